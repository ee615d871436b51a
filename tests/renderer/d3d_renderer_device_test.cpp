/*
 * Checks what the renderer decides while creating its device, by altering a fake adapter first and
 * reading the outcome afterwards. A test edits the adapter's caps, modes or formats, or makes a
 * named call fail through the recorder, then creates a renderer and compares its getters and the
 * fake device's present parameters with what was expected. The order matters, because the choices
 * are made during creation and a later change to the adapter does not alter them. Full screen
 * switching, mode listing and adapter details follow the same pattern, while the light maps and
 * built-in geometry are checked by calling static functions directly.
 */
#include <gtest/gtest.h>

#include "image/image.h"
#include "scene/primitive_set.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_texture.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "fake_renderer_fixture.h"

#include <SDL2/SDL.h>

#include <string>

namespace {

using velmora_test::fake_renderer_test_c;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own. The
// adapter, the recorder, the current device and MakeRenderer all come from the base.
class D3dRendererDevice : public fake_renderer_test_c {};

// The depth formats checked for use as a depth buffer, in order.
std::vector<gfx_format_e> DepthFormatsTried(fake_recorder_c& _recorder)
{
  std::vector<gfx_format_e> tried;
  // The size test comes first so that indexing the arguments is valid. Argument 1 holds the usage
  // and argument 3 the format, so a check of a format for some other use is left out of the list.
  for (const fake_call_t& call : _recorder.GetCalls())
    if (call.name == "CheckDeviceFormat" && call.args.size() == 4 && (call.args[1] & gfx_usage_depth_stencil))
      tried.push_back(gfx_format_e(call.args[3]));
  return tried;
}

} // namespace

TEST_F(D3dRendererDevice, CapableDeviceTakesTheDesktopAndHardwareProcessing)
{
  // The fixture's unaltered adapter is the baseline here: its desktop is 1024 by 768, and nothing
  // but a stencil buffer is asked for. The other tests change one or two properties from this
  // state.
  auto renderer = MakeRenderer(render_config_stencil_buffer);
  ASSERT_NE(renderer->GetDevice(), nullptr);
  EXPECT_EQ(renderer->GetDisplayWidth(), 1024);
  EXPECT_EQ(renderer->GetDisplayHeight(), 768);
  EXPECT_EQ(renderer->GetVertexProcessing(), d3d_info_c::hardware_processing);
  // Compared for equality rather than by testing a bit, so any additional creation flag would fail
  // the test as well.
  EXPECT_EQ(Device()->GetBehaviour(), uint(gfx_create_hardware_vertex_processing));
  const gfx_present_parameters_t& parameters = Device()->GetPresentParameters();
  EXPECT_EQ(parameters.back_buffer_width, 1024u);
  EXPECT_EQ(parameters.back_buffer_format, gfx_format_e::x8r8g8b8);
  EXPECT_FALSE(parameters.windowed);
  EXPECT_EQ(parameters.full_screen_refresh_rate, 60u);
  EXPECT_EQ(parameters.presentation_interval, uint(gfx_present_interval_immediate));
  EXPECT_EQ(parameters.auto_depth_stencil_format, gfx_format_e::d24s8);
  EXPECT_TRUE(renderer->HasStencilBuffer());
  // The desktop format is x8r8g8b8, whose eight x bits carry no colour, so 24 is expected rather
  // than 32. The depth and stencil counts below likewise split d24s8 into 24 and 8.
  EXPECT_EQ(renderer->GetColorBits(), 24);
  EXPECT_EQ(renderer->GetDepthBits(), 24);
  EXPECT_EQ(renderer->GetStencilBits(), 8);
  EXPECT_EQ(renderer->GetMaxLights(), 4);
  EXPECT_EQ(renderer->GetTextureFormat(int(format_e::grayscale), false), gfx_format_e::l8);
  EXPECT_EQ(renderer->GetTextureFormat(int(format_e::dxt5), true), gfx_format_e::dxt5);
  EXPECT_EQ(renderer->GetTextureFormat(int(format_e::unspecified), false), gfx_format_e::unknown);
  ASSERT_NE(renderer->GetDiffuseMap(), nullptr);
  EXPECT_EQ(renderer->GetDiffuseMap()->format, gfx_format_e::l8);
  // Seven levels make a full chain for a map 64 pixels wide: 64, 32, 16, 8, 4, 2 and 1.
  EXPECT_EQ(renderer->GetDiffuseMap()->level_count, 7);
  for (int i = 0; i < 10; ++i)
    ASSERT_NE(renderer->GetSpecularMap(i), nullptr);
  EXPECT_EQ(renderer->GetGlowBuffer(), nullptr);  // glow not asked for
}

TEST_F(D3dRendererDevice, PresentationIntervalsLowerOrRefuseVerticalSync)
{
  struct case_t {
    uint intervals;
    bool vertical_sync;
    bool created;
    uint interval;
  };
  const case_t cases[] = {
      {gfx_present_interval_immediate, true, true, gfx_present_interval_immediate},
      {gfx_present_interval_immediate, false, false, 0},
      {gfx_present_interval_one, false, true, gfx_present_interval_one},
      {gfx_present_interval_one, true, false, 0},
      {gfx_present_interval_one | gfx_present_interval_immediate, true, true, gfx_present_interval_one},
  };
  for (const case_t& c : cases) {
    // The caps have to be in place before MakeRenderer, which reads them while it creates the
    // device. The renderer of one row is destroyed at the end of the loop body, before the next
    // row changes them.
    adapter->caps.presentation_intervals = c.intervals;
    auto renderer = MakeRenderer(c.vertical_sync ? uint32(render_config_vertical_sync) : 0u);
    // A refused row still yields a renderer object, only without a device. The assertion ends the
    // test on a mismatch, so the dereference of Device() below is reached only when creation went
    // as the row says.
    ASSERT_EQ(renderer->GetDevice() != nullptr, c.created) << c.intervals << " " << c.vertical_sync;
    if (c.created) {
      EXPECT_EQ(Device()->GetPresentParameters().presentation_interval, c.interval);
    }
  }
}

TEST_F(D3dRendererDevice, MissingCapsLowerVertexProcessing)
{
  // Without these declaration types the renderer drops from hardware to mixed processing, and the
  // light count still follows the device's own limit of 2.
  adapter->caps.decl_types = 0;
  adapter->caps.max_active_lights = 2;
  {
    auto renderer = MakeRenderer();
    EXPECT_EQ(renderer->GetVertexProcessing(), d3d_info_c::mixed_processing);
    EXPECT_EQ(Device()->GetBehaviour(), uint(gfx_create_mixed_vertex_processing));
    EXPECT_EQ(renderer->GetMaxLights(), 2);
  }
  // The earlier edits stay in force, so the device still reports 2 lights. Losing directional
  // lights pushes processing down to software, where the renderer reports 4 lights regardless of
  // that limit. The inner scope above has already destroyed the mixed renderer.
  adapter->caps.vertex_processing_caps &= ~gfx_vtxpcaps_directional_lights;
  auto renderer = MakeRenderer();
  EXPECT_EQ(renderer->GetVertexProcessing(), d3d_info_c::software_processing);
  EXPECT_EQ(renderer->GetMaxLights(), 4);
}

TEST_F(D3dRendererDevice, BlendMatrixIndexBelow37MeansMixed)
{
  // Both sides of the limit are tried: 36 is one too low for hardware processing and 37 is just
  // enough.
  adapter->caps.max_vertex_blend_matrix_index = 36;
  EXPECT_EQ(MakeRenderer()->GetVertexProcessing(), d3d_info_c::mixed_processing);
  adapter->caps.max_vertex_blend_matrix_index = 37;
  EXPECT_EQ(MakeRenderer()->GetVertexProcessing(), d3d_info_c::hardware_processing);
}

TEST_F(D3dRendererDevice, DepthCandidatesFollowStencilQualityAndDesktopDepth)
{
  struct case_t {
    uint32 flags;
    gfx_format_e desktop;
    // Only the start of the search is compared, so a row need not list candidates that come after
    // these.
    std::vector<gfx_format_e> first_tried;
    gfx_format_e chosen;
  };
  using enum gfx_format_e;
  // With a stencil buffer, a 16-bit desktop or the low quality flag puts d15s1 first; this adapter
  // does not accept it, so d24s8 is taken. Without stencil, the 16-bit desktop gets d16 and the
  // 32-bit one d32, and the high quality flag starts at d32 even on the 16-bit desktop.
  const case_t cases[] = {
      {render_config_stencil_buffer, r5g6b5, {d15s1, d24s8}, d24s8},
      {render_config_stencil_buffer, x8r8g8b8, {d24s8}, d24s8},
      {render_config_stencil_buffer | render_config_depth_test_low, x8r8g8b8, {d15s1, d24s8}, d24s8},
      {0, r5g6b5, {d16}, d16},
      {0, x8r8g8b8, {d32}, d32},
      {render_config_depth_test_high, r5g6b5, {d32}, d32},
  };
  for (const case_t& c : cases) {
    adapter->desktop_mode.format = c.desktop;
    // Forgets the format checks of the previous row, which would otherwise stand at the front of
    // the list and be compared in place of this row's.
    Recorder().Clear();
    auto renderer = MakeRenderer(c.flags);
    ASSERT_NE(renderer->GetDevice(), nullptr);
    std::vector<gfx_format_e> tried = DepthFormatsTried(Recorder());
    // Taking the smaller size means the list is only ever cut. If fewer formats were tried than
    // the row names, it stays short and the comparison fails instead of being padded with default
    // values.
    tried.resize(std::min(tried.size(), c.first_tried.size()));
    EXPECT_EQ(tried, c.first_tried) << c.flags;
    EXPECT_EQ(Device()->GetPresentParameters().auto_depth_stencil_format, c.chosen);
  }
}

TEST_F(D3dRendererDevice, StencilNeedsEveryStencilOperation)
{
  // One missing operation is enough to give up stencil altogether. The depth format then becomes
  // d32, the same as for a renderer on a 32-bit desktop that never asked for stencil.
  adapter->caps.stencil_caps &= ~GfxStencilCap(gfx_stencil_op_e::decr);
  auto renderer = MakeRenderer(render_config_stencil_buffer);
  EXPECT_FALSE(renderer->HasStencilBuffer());
  EXPECT_EQ(Device()->GetPresentParameters().auto_depth_stencil_format, gfx_format_e::d32);
}

TEST_F(D3dRendererDevice, PalettedGrayscaleGivesPalettedLightingMaps)
{
  // Both edits are needed: with l8 gone and p8 accepted, grayscale is mapped to the paletted
  // format, and the lighting maps follow it.
  adapter->texture_formats.erase(gfx_format_e::l8);
  adapter->texture_formats.insert(gfx_format_e::p8);
  auto renderer = MakeRenderer();
  EXPECT_EQ(renderer->GetTextureFormat(int(format_e::grayscale), false), gfx_format_e::p8);
  EXPECT_EQ(renderer->GetDiffuseMap()->format, gfx_format_e::p8);
  ASSERT_EQ(Device()->GetPalette().size(), 256u);
  // The palette maps an index to the same brightness, so entry 200 holds 200 and grayscale bytes
  // can serve as indices unchanged.
  EXPECT_EQ(Device()->GetPalette()[200].red, 200);
  EXPECT_EQ(Device()->GetPalette()[200].flags, 0);  // no alpha palette
}

TEST_F(D3dRendererDevice, WithoutGrayscaleFormatsLightingMapsAreBgr)
{
  // Here neither l8 nor p8 is accepted, so grayscale has no texture format at all. The lighting
  // maps are still made, as 32-bit colour, and no palette is set.
  adapter->texture_formats.erase(gfx_format_e::l8);
  auto renderer = MakeRenderer();
  EXPECT_EQ(renderer->GetTextureFormat(int(format_e::grayscale), false), gfx_format_e::unknown);
  EXPECT_EQ(renderer->GetDiffuseMap()->format, gfx_format_e::x8r8g8b8);
  EXPECT_TRUE(Device()->GetPalette().empty());
}

TEST_F(D3dRendererDevice, GlowBuffersNeedTheirCapabilities)
{
  struct case_t {
    uint texture_caps_removed;
    uint pixel_shader_version;
    bool glow;
  };
  for (case_t c : {case_t{0, GfxShaderVersion(2, 0), true}, case_t{gfx_ptex_nonpow2_conditional, GfxShaderVersion(2, 0), false},
                   case_t{0, GfxShaderVersion(1, 4), false}}) {
    // Each row starts from the caps of a fresh adapter. Clearing bits in the adapter's current
    // caps instead would carry one row's removal over into the next.
    fake_adapter_c defaults;
    adapter->caps.texture_caps = defaults.caps.texture_caps & ~c.texture_caps_removed;
    adapter->caps.pixel_shader_version = c.pixel_shader_version;
    auto renderer = MakeRenderer(render_config_glow_buffer);
    // Missing glow support is not an error: the device is created in every row, and the four glow
    // buffers are either all present or all absent.
    ASSERT_NE(renderer->GetDevice(), nullptr);
    EXPECT_EQ(renderer->GetGlowBuffer() != nullptr, c.glow);
    EXPECT_EQ(renderer->GetSmallGlowBuffer() != nullptr, c.glow);
    EXPECT_EQ(renderer->GetTallGlowBuffer() != nullptr, c.glow);
    EXPECT_EQ(renderer->GetBlurredGlowBuffer() != nullptr, c.glow);
  }
}

TEST_F(D3dRendererDevice, SmallGlowBufferIsAnEighth)
{
  // An odd size shows how the division rounds: 1023 / 8 is 127.875 and gives 127, and 767 / 8 is
  // 95.875 and gives 95. A size divisible by eight would hide the truncation.
  adapter->desktop_mode.width = 1023;
  adapter->desktop_mode.height = 767;
  adapter->modes.push_back({1023, 767, 60, gfx_format_e::x8r8g8b8});
  auto renderer = MakeRenderer(render_config_glow_buffer);
  ASSERT_NE(renderer->GetGlowBuffer(), nullptr);
  EXPECT_EQ(renderer->GetGlowBuffer()->definition.width, 1023);
  EXPECT_EQ(renderer->GetSmallGlowBuffer()->definition.width, 127);
  EXPECT_EQ(renderer->GetSmallGlowBuffer()->definition.height, 95);
  // The small buffer blurred down keeps its width at the display's height.
  EXPECT_EQ(renderer->GetTallGlowBuffer()->definition.width, 127);
  EXPECT_EQ(renderer->GetTallGlowBuffer()->definition.height, 767);
  EXPECT_EQ(renderer->GetBlurredGlowBuffer()->definition.width, 127);
  // Two rows more than the 95 of the small buffer, so the two heights must not be taken as equal.
  EXPECT_EQ(renderer->GetBlurredGlowBuffer()->definition.height, 97);
  EXPECT_NE(renderer->GetGlowBuffer()->surface, nullptr);
}

TEST_F(D3dRendererDevice, AntialiasingTakesTheFirstAcceptedSampleCount)
{
  // The device accepts 2 and 3 samples, and 0 for none. The plain and high settings both settle on
  // 3, the largest accepted, and the low setting settles on 2. Without the antialiasing flag the
  // count stays 0.
  adapter->multisample_counts = {0, 2, 3};
  struct case_t {
    uint32 flags;
    uint samples;
  };
  for (case_t c : {case_t{0, 0}, case_t{render_config_antialiasing | render_config_antialiasing_high, 3},
                   case_t{render_config_antialiasing, 3}, case_t{render_config_antialiasing | render_config_antialiasing_low, 2}}) {
    auto renderer = MakeRenderer(c.flags);
    EXPECT_EQ(Device()->GetPresentParameters().multisample_type, c.samples) << c.flags;
  }
}

TEST_F(D3dRendererDevice, RefusedStepsLeaveNothingBehind)
{
  // The steps fail one at a time. GetRenderTarget is asked of a device that already exists, so
  // that row also proves that a finished device is released again when a later step fails.
  for (const char* call : {"GetDeviceCaps", "GetAdapterIdentifier", "CreateDevice", "GetRenderTarget"}) {
    Recorder().Fail(call);
    auto renderer = MakeRenderer();
    EXPECT_EQ(renderer->GetDevice(), nullptr) << call;
    EXPECT_EQ(renderer->GetAdapter(), nullptr) << call;
    EXPECT_EQ(renderer->GetDiffuseMap(), nullptr) << call;
    EXPECT_EQ(Device(), nullptr) << call;
    // Lifts the failure so that the next row has just one failing call, its own.
    Recorder().Succeed(call);
  }
  // A refusal of another kind: no call fails here, but a device without line caps is turned down
  // all the same.
  adapter->caps.line_caps = 0;
  EXPECT_EQ(MakeRenderer()->GetDevice(), nullptr);
}

TEST_F(D3dRendererDevice, TextureUploadFailureDuringCreationReleasesAndPassesOn)
{
  Recorder().Fail("CreateTexture");
  d3d_render_config_c config;
  // Declared outside the try block so that it outlives the exception and can be examined
  // afterwards. Unlike the refused steps above, a texture that cannot be created is reported by
  // throwing, not by a missing device alone.
  d3d_renderer_c renderer(config);
  try {
    renderer.CreateDevice(nullptr, false);
    FAIL() << "no exception";
  } catch (const d3d_error_c& error) {
    EXPECT_EQ(error.GetCause(), d3d_error_c::create_texture);
  }
  EXPECT_EQ(renderer.GetDevice(), nullptr);
  EXPECT_EQ(Device(), nullptr);
}

TEST_F(D3dRendererDevice, LightMapsFallFromTheCentre)
{
  image_c specular(32, 32, format_e::grayscale);
  // The expected bytes agree with 255 * (1 - d * d) ^ (power / 2), cut to a whole number, where d
  // is the distance from the centre divided by half the width. One pixel off the centre of 32, d
  // is 1/16 and the result is 4.6, stored as 4; one pixel off diagonally it is below 1, stored as
  // 0.
  d3d_renderer_c::PaintLightMap(specular, 2048.0f);
  // Reads one byte per pixel, so it suits the grayscale map only. Rows are stepped by the pitch,
  // which need not equal the width.
  auto at = [](const image_c& _image, int _x, int _y) { return _image.GetData()[_y * _image.GetPitch() + _x]; };
  EXPECT_EQ(at(specular, 16, 16), 255);
  EXPECT_EQ(at(specular, 15, 16), 4);
  EXPECT_EQ(at(specular, 17, 16), 4);
  EXPECT_EQ(at(specular, 16, 15), 4);
  EXPECT_EQ(at(specular, 16, 17), 4);
  EXPECT_EQ(at(specular, 17, 17), 0);
  EXPECT_EQ(at(specular, 0, 0), 0);

  image_c diffuse(64, 64, format_e::bgr);
  d3d_renderer_c::PaintLightMap(diffuse, 1.0f);
  // The bgr format takes four bytes per pixel, hence the factor. At 16 of 32 pixels from the
  // centre d is 0.5, and with power 1 the value is 255 * sqrt(0.75) = 220.8, stored as 220 in all
  // three colours.
  const uint8* pixel = diffuse.GetData() + 32 * diffuse.GetPitch() + 48 * 4;  // 16 right of the centre
  EXPECT_EQ(pixel[0], 220);
  EXPECT_EQ(pixel[1], 220);
  EXPECT_EQ(pixel[2], 220);
  EXPECT_EQ(pixel[3], 0);
}

// A ring at the middle of a scene's view keeps its shape on any screen: the
// camera's projection takes the shape of the surface, full screen on the
// desktop or a window on it, whatever the desktop's shape.
TEST_F(D3dRendererDevice, RoundStaysRoundOnScreensOfAnyShape)
{
  struct case_t {
    int desktop_width, desktop_height;
    // 0: full screen.
    int window_width, window_height;
  } const cases[] = {
      {1024, 768, 0, 0}, {1920, 1080, 0, 0}, {1280, 1024, 0, 0},  {1080, 1920, 0, 0},
      {1920, 1080, 1024, 768}, {1024, 768, 1280, 720},
  };
  // SDL must have its video part running before a window can be created. The matching
  // SDL_QuitSubSystem at the end keeps its count balanced for other tests.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  for (const case_t& c : cases) {
    SCOPED_TRACE("desktop " + std::to_string(c.desktop_width) + "x" + std::to_string(c.desktop_height) + ", window " +
                 std::to_string(c.window_width) + "x" + std::to_string(c.window_height));
    adapter->desktop_mode.width = uint(c.desktop_width);
    adapter->desktop_mode.height = uint(c.desktop_height);
    SDL_Window* window = nullptr;
    if (c.window_width > 0) {
      window = SDL_CreateWindow("view", 0, 0, c.window_width, c.window_height, SDL_WINDOW_HIDDEN);
      ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    d3d_renderer_c renderer{d3d_render_config_c()};
    ASSERT_TRUE(renderer.CreateDevice(window, window != nullptr));
    // The expected size is the window's when there is one, and the desktop's otherwise. Mixing the
    // two up would show in the rows where their shapes differ.
    const int width = window ? c.window_width : c.desktop_width;
    const int height = window ? c.window_height : c.desktop_height;
    ASSERT_EQ(renderer.GetDisplayWidth(), width);
    ASSERT_EQ(renderer.GetDisplayHeight(), height);

    scene_c scene("view", &renderer);
    camera_c* camera = scene.CreateCamera("eye");
    camera->zoom = 30.0f / 9.0f;
    scene.SetCurrentCamera(camera);
    // The projection is read after Prepare, when the scene already knows its current camera and
    // the renderer's display size.
    scene.Prepare();
    // A ring of radius 1 at depth 30, across and up in pixels.
    const matrix44_c& projection = camera->GetProjection();
    // A projected view is two units wide and high, so multiplying by the whole width or height
    // gives the ring's diameter in pixels. With zoom 30/9, 768 rows give 30/9 / 30 * 768 = 85.3,
    // which is the height divided by 9.
    const float across = projection.m[0][0] / 30.0f * float(width);
    const float up = projection.m[1][1] / 30.0f * float(height);
    EXPECT_NEAR(across / up, 1.0f, 1e-5f);
    EXPECT_NEAR(up, float(height) / 9.0f, 1e-3f);
    // The device goes before the window it was created on, so it never refers to a destroyed
    // window.
    renderer.ReleaseDevice();
    if (window)
      SDL_DestroyWindow(window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(D3dRendererDevice, FullScreenRendererSwitchesAndRestoresTheMode)
{
  {
    // The 16 is the colour depth, which selects r5g6b5 below. The block ends the renderer's life,
    // so the checks after it see what its destructor did to the display mode.
    fullscreen_d3d_renderer_c renderer(nullptr, d3d_render_config_c(), d3d_display_config_c(800, 600, 16, 0));
    ASSERT_NE(adapter->GetChangedMode(), nullptr);
    EXPECT_EQ(adapter->GetChangedMode()->width, 800u);
    EXPECT_EQ(adapter->GetChangedMode()->format, gfx_format_e::r5g6b5);
    EXPECT_EQ(renderer.GetDisplayWidth(), 800);
    EXPECT_EQ(Device()->GetPresentParameters().back_buffer_height, 600u);
  }
  EXPECT_EQ(adapter->GetChangedMode(), nullptr);
  EXPECT_EQ(Recorder().Count("RestoreDisplayMode"), 1u);
}

// The window goes full screen in the desktop's own mode, which switches
// nothing, and leaves it with the renderer.
TEST_F(D3dRendererDevice, FullScreenRendererWithoutModeKeepsTheDesktop)
{
  {
    // A width of 0 means that no mode was chosen, and the height of 600 is then ignored too: the
    // desktop's 1024 by 768 is used.
    fullscreen_d3d_renderer_c renderer(nullptr, d3d_render_config_c(), d3d_display_config_c(0, 600, 32, 0));
    EXPECT_EQ(renderer.GetDisplayWidth(), 1024);
    ASSERT_NE(adapter->GetChangedMode(), nullptr);
    EXPECT_EQ(adapter->GetChangedMode()->width, 1024u);
    EXPECT_EQ(adapter->GetChangedMode()->height, 768u);
  }
  EXPECT_EQ(Recorder().Count("ChangeDisplayMode"), 1u);
  EXPECT_EQ(Recorder().Count("RestoreDisplayMode"), 1u);
  EXPECT_EQ(adapter->GetChangedMode(), nullptr);
  // A window that cannot go full screen still gets its renderer.
  Recorder().Fail("ChangeDisplayMode");
  {
    fullscreen_d3d_renderer_c renderer(nullptr, d3d_render_config_c(), d3d_display_config_c());
    EXPECT_EQ(renderer.GetDisplayWidth(), 1024);
  }
  // The count is still the one from the first renderer. Since the second never managed to change
  // the mode, it has nothing to restore.
  EXPECT_EQ(Recorder().Count("RestoreDisplayMode"), 1u);
}

TEST_F(D3dRendererDevice, FullScreenFailuresThrowTheirCauses)
{
  try {
    // The adapter offers no mode of this size, so construction stops with the display mode as its
    // cause.
    fullscreen_d3d_renderer_c renderer(nullptr, d3d_render_config_c(), d3d_display_config_c(1600, 1200, 32, 0));
    FAIL() << "no exception";
  } catch (const d3d_error_c& error) {
    EXPECT_EQ(error.GetCause(), d3d_error_c::display_mode);
  }
  Recorder().Fail("CreateDevice");
  try {
    // This mode exists, so it is switched to before device creation fails. C++ does not run the
    // destructor of an object whose constructor threw, so the mode has to be given back while the
    // constructor is being left.
    fullscreen_d3d_renderer_c renderer(nullptr, d3d_render_config_c(), d3d_display_config_c(800, 600, 32, 0));
    FAIL() << "no exception";
  } catch (const d3d_error_c& error) {
    EXPECT_EQ(error.GetCause(), d3d_error_c::create_device);
  }
  // The mode changed for the device that failed is given back.
  EXPECT_EQ(adapter->GetChangedMode(), nullptr);
}

TEST_F(D3dRendererDevice, DisplayModesListThirtyTwoBitsBeforeSixteen)
{
  adapter->modes.push_back({640, 480, 85, gfx_format_e::x8r8g8b8});
  d3d_renderer_c renderer{d3d_render_config_c()};
  // Starts with an entry no adapter offers, to show that the list is replaced and not appended to.
  std::vector<d3d_display_config_c> modes{d3d_display_config_c(1, 1, 1, 1)};
  ASSERT_TRUE(renderer.EnumerateDisplayModes(modes));
  // Sorted by width and height, then colour depth, then refresh rate, with smaller values first.
  // The 85 Hz mode was added to the adapter last, yet it comes third here.
  const std::vector<d3d_display_config_c> expected = {
      {640, 480, 16, 60}, {640, 480, 32, 60}, {640, 480, 32, 85}, {800, 600, 16, 60},
      {800, 600, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60}};
  EXPECT_EQ(modes, expected);
}

TEST_F(D3dRendererDevice, AModeThatFailsToEnumerateIsSkipped)
{
  Recorder().Fail("EnumAdapterModes");
  auto renderer = MakeRenderer();
  std::vector<d3d_display_config_c> modes;
  // Modes that cannot be read are left out without making the whole listing fail, so success
  // together with an empty list is a valid result.
  EXPECT_TRUE(renderer->EnumerateDisplayModes(modes));
  EXPECT_TRUE(modes.empty());
}

TEST_F(D3dRendererDevice, AdapterInfoWithAndWithoutADevice)
{
  string_c driver, description, version;
  // With no device created, the details are read from the adapter at the time of the call, which
  // is why this renderer is the one affected when that read fails below.
  d3d_renderer_c idle{d3d_render_config_c()};
  ASSERT_TRUE(idle.GetAdapterInfo(driver, description, version));
  EXPECT_EQ(driver, "fake");
  EXPECT_EQ(description, "Recording graphics device");
  EXPECT_EQ(version, "1.2.3.4");

  auto renderer = MakeRenderer();
  adapter->identifier.driver_version = 0;  // the device keeps what it read at creation
  ASSERT_TRUE(renderer->GetAdapterInfo(driver, description, version));
  EXPECT_EQ(version, "1.2.3.4");

  Recorder().Fail("GetAdapterIdentifier");
  EXPECT_FALSE(idle.GetAdapterInfo(driver, description, version));
  EXPECT_EQ(driver, "");
}

// Plain TEST, since the geometry is built by a static function and needs neither adapter nor
// device.
TEST(D3dRendererBuiltins, SpriteGeometryHas256GroupsOfOpacity)
{
  geometry_def_c sprite = d3d_renderer_c::MakeSpriteGeometryDef();
  EXPECT_EQ(sprite.name, "Sprite Geometry");
  EXPECT_EQ(sprite.format, render_op_t(true, 0, 0, false, true, 1));
  ASSERT_EQ(sprite.primitive_sets.size(), 1u);
  EXPECT_TRUE(sprite.Validate());
  const std::vector<vertex_t>& vertices = sprite.primitive_sets[0]->vertices;
  ASSERT_EQ(vertices.size(), 1024u);
  for (int group : {0, 1, 128, 255}) {
    // Four vertices per group, so group 128 starts at vertex 512, and 256 groups make the 1024
    // above. The corners run top left, top right, bottom left, bottom right, with texture y
    // growing downwards.
    const vertex_t* corners = &vertices[group * 4];
    EXPECT_EQ(corners[0].position, vector3_c(-1, 1, 0));
    EXPECT_EQ(corners[1].position, vector3_c(1, 1, 0));
    EXPECT_EQ(corners[2].position, vector3_c(-1, -1, 0));
    EXPECT_EQ(corners[3].position, vector3_c(1, -1, 0));
    EXPECT_EQ(corners[3].texture_coordinates[0].x, 1.0f);
    EXPECT_EQ(corners[2].texture_coordinates[0].y, 1.0f);
    EXPECT_EQ(corners[0].texture_coordinates[0].x, 0.0f);
    for (int corner = 0; corner < 4; ++corner) {
      // The alpha equals the group's number, so an opacity is picked by choosing which group to
      // draw: 0 is invisible, 255 opaque.
      EXPECT_EQ(corners[corner].color.alpha, group);
      EXPECT_EQ(corners[corner].color.red, 255);
      EXPECT_EQ(corners[corner].color.blue, 255);
    }
  }
}

TEST(D3dRendererBuiltins, SkyBoxFacesFaceInward)
{
  geometry_def_c sky = d3d_renderer_c::MakeSkyBoxGeometryDef();
  EXPECT_EQ(sky.name, "Sky Box Geometry");
  EXPECT_EQ(sky.format, render_op_t(true, 0, 0, false, false, 1));
  ASSERT_EQ(sky.primitive_sets.size(), 6u);
  EXPECT_TRUE(sky.Validate());
  // Each face lies on its plane of the cube: +X, -X, +Y, -Y, +Z, -Z.
  const float axis_value[6] = {1, -1, 1, -1, 1, -1};
  for (int face = 0; face < 6; ++face) {
    const std::vector<vertex_t>& vertices = sky.primitive_sets[face]->vertices;
    ASSERT_EQ(vertices.size(), 4u);
    for (const vertex_t& vertex : vertices) {
      const float coordinates[3] = {vertex.position.x, vertex.position.y, vertex.position.z};
      // Faces come in pairs per axis, so halving the number gives the coordinate to test: face 3
      // gives 1, the y coordinate, which must be -1.
      EXPECT_EQ(coordinates[face / 2], axis_value[face]) << face;
    }
    EXPECT_EQ(vertices[0].texture_coordinates[0].x, 0.0f);
    EXPECT_EQ(vertices[3].texture_coordinates[0].y, 1.0f);
  }
  // Pins the direction a face is laid out in. Looking along -Z from inside a left-handed cube, +X
  // is on the left, where texture x is 0.
  EXPECT_EQ(sky.primitive_sets[5]->vertices[0].position, vector3_c(1, 1, -1));
}

TEST_F(D3dRendererDevice, LightingMapsFallBackToTheOtherChannelOrder)
{
  // Takes away both formats the lighting maps would rather use, l8 and then x8r8g8b8, and leaves
  // x8b8g8r8 as the one to fall back on.
  adapter->texture_formats.erase(gfx_format_e::l8);
  adapter->texture_formats.erase(gfx_format_e::x8r8g8b8);
  adapter->texture_formats.insert(gfx_format_e::x8b8g8r8);
  auto renderer = MakeRenderer();
  ASSERT_NE(renderer->GetDevice(), nullptr);
  EXPECT_EQ(renderer->GetDiffuseMap()->format, gfx_format_e::x8b8g8r8);
  // Index 9 is the last of the ten specular maps, so the fallback is seen to hold to the end of
  // the set.
  EXPECT_EQ(renderer->GetSpecularMap(9)->format, gfx_format_e::x8b8g8r8);
}
