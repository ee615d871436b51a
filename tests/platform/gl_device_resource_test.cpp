// Buffers, declarations, render targets, reset, gamma and display modes of
// the OpenGL device.

#include "gl_device_fixture.h"

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_api.h"
#include "platform/graphics/gl_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

std::shared_ptr<gfx_vertex_buffer_c> ScreenQuads(gfx_device_c& _device)
{
  // Two rectangles as strips: left half red, right half green.
  const screen_vertex_t vertices[8] = {
    {-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0}, {7.5f, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0},
    {-0.5f, 15.5f, 0.5f, 1, 0xFFFF0000, 0, 0}, {7.5f, 15.5f, 0.5f, 1, 0xFFFF0000, 0, 0},
    {7.5f, -0.5f, 0.5f, 1, 0xFF00FF00, 0, 0},  {15.5f, -0.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
    {7.5f, 15.5f, 0.5f, 1, 0xFF00FF00, 0, 0},  {15.5f, 15.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
  };
  std::shared_ptr<gfx_vertex_buffer_c> buffer;
  EXPECT_EQ(_device.CreateVertexBuffer(sizeof(vertices), gfx_usage_write_only, gfx_pool_e::default_pool, buffer), gfx_result_e::ok);
  void* data = nullptr;
  // A size of 0 locks the whole buffer, which the copy of all eight vertices relies on.
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), gfx_result_e::ok);
  std::memcpy(data, vertices, sizeof(vertices));
  EXPECT_EQ(buffer->Unlock(), gfx_result_e::ok);
  return buffer;
}

TEST_F(gl_device_test, DrawPrimitiveStartsAtTheGivenVertex)
{
  // The test keeps no pointer to the buffer, so the draw below relies on the device holding on to
  // it.
  Device().SetStreamSource(0, ScreenQuads(Device()), 0, sizeof(screen_vertex_t));
  // Start vertex 4 with two triangles reads vertices 4 to 7, the green strip. Starting at 0
  // instead would turn the left half red and leave the right half black.
  ASSERT_EQ(Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 4, 2), gfx_result_e::ok);
  const std::vector<uint32> pixels = Capture();
  EXPECT_EQ(pixels[8 * size + 4], 0xFF000000u);
  EXPECT_EQ(pixels[8 * size + 12], 0xFF00FF00u);
}

TEST_F(gl_device_test, IndexedDrawsTakeBothIndexSizesAndABaseVertex)
{
  for (gfx_format_e format : {gfx_format_e::index16, gfx_format_e::index32}) {
    // Without this clear the green of the 16-bit pass could hide a 32-bit pass that draws nothing.
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    // Both triangles run clockwise, top left, top right, bottom left and then top right, bottom
    // right, bottom left, so the default culling keeps them.
    const uint indices[6] = {0, 1, 2, 1, 3, 2};
    const uint index_size = format == gfx_format_e::index16 ? 2 : 4;
    std::shared_ptr<gfx_index_buffer_c> buffer;
    // Room for eight indices: 16 bytes with the 16-bit format and 32 bytes with the 32-bit one.
    ASSERT_EQ(Device().CreateIndexBuffer(6 * index_size + 2 * index_size, gfx_usage_write_only, format, gfx_pool_e::default_pool, buffer),
              gfx_result_e::ok);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, gfx_lock_discard), gfx_result_e::ok);
    // Two unused indices first: the draw starts at index 2.
    std::memset(data, 0xFF, 2 * index_size);
    for (int i = 0; i < 6; ++i) {
      if (index_size == 2) {
        // Narrowed first, so that two bytes of a 16-bit value are copied and not a part of the
        // wider one.
        const uint16 value = uint16(indices[i]);
        std::memcpy(static_cast<uint8*>(data) + (i + 2) * 2, &value, 2);
      } else {
        std::memcpy(static_cast<uint8*>(data) + (i + 2) * 4, &indices[i], 4);
      }
    }
    ASSERT_EQ(buffer->Unlock(), gfx_result_e::ok);
    Device().SetStreamSource(0, ScreenQuads(Device()), 0, sizeof(screen_vertex_t));
    Device().SetIndices(buffer);
    // Base vertex 4, lowest index 0, four vertices, start index 2, two triangles. Index 3 thus
    // reads vertex 3 + 4 = 7, and only the green half may appear; a base that is ignored would
    // draw the red one.
    ASSERT_EQ(Device().DrawIndexedPrimitive(gfx_primitive_e::triangle_list, 4, 0, 4, 2, 2), gfx_result_e::ok);
    const std::vector<uint32> pixels = Capture();
    EXPECT_EQ(pixels[8 * size + 4], 0xFF000000u) << uint(format);
    EXPECT_EQ(pixels[8 * size + 12], 0xFF00FF00u) << uint(format);
  }
}

// Tells three refusals apart: a size that memory cannot provide, arguments that are wrong in
// themselves, and a format the device does not offer.
TEST_F(gl_device_test, ResourcesOfImpossibleSizesAreRefused)
{
  std::shared_ptr<gfx_vertex_buffer_c> vertices;
  std::shared_ptr<gfx_index_buffer_c> indices;
  std::shared_ptr<gfx_texture_c> texture;
  // Only 16 bytes short of 2^32, so any rounding up or adding in 32 bits could wrap round to a
  // small size that would then seem to fit.
  EXPECT_EQ(Device().CreateVertexBuffer(0xFFFFFFF0u, 0, gfx_pool_e::default_pool, vertices), gfx_result_e::out_of_memory);
  EXPECT_EQ(Device().CreateIndexBuffer(0xFFFFFFF0u, 0, gfx_format_e::index32, gfx_pool_e::default_pool, indices), gfx_result_e::out_of_memory);
  EXPECT_EQ(Device().CreateVertexBuffer(0, 0, gfx_pool_e::default_pool, vertices), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().CreateIndexBuffer(8, 0, gfx_format_e::a8, gfx_pool_e::default_pool, indices), gfx_result_e::invalid_call);
  gfx_caps_t caps;
  Device().GetDeviceCaps(caps);
  // One texel wider than the limit the device itself reports, so the test holds on machines with
  // different limits.
  EXPECT_EQ(Device().CreateTexture(caps.max_texture_width + 1, 1, 1, 0, gfx_format_e::l8, gfx_pool_e::managed, texture), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().CreateTexture(4, 4, 1, 0, gfx_format_e::p8, gfx_pool_e::managed, texture), gfx_result_e::not_available);
  // A failed creation must leave the caller's pointer empty, also after several attempts with the
  // same one.
  EXPECT_FALSE(vertices);
  EXPECT_FALSE(indices);
  EXPECT_FALSE(texture);
}

TEST_F(gl_device_test, BufferLocksAreCheckedAndUnlockUploadsOnlyWrites)
{
  std::shared_ptr<gfx_vertex_buffer_c> buffer = ScreenQuads(Device());
  void* data = nullptr;
  // One byte more than the buffer holds. The next call starts beyond the end, where a size of 0
  // must not pass as the rest of the buffer.
  EXPECT_EQ(buffer->Lock(0, buffer->GetSize() + 1, &data, 0), gfx_result_e::invalid_call);
  EXPECT_EQ(buffer->Lock(buffer->GetSize() + 4, 0, &data, 0), gfx_result_e::invalid_call);
  // The refused locks above must not count as locks, so there is nothing to unlock yet.
  EXPECT_EQ(buffer->Unlock(), gfx_result_e::invalid_call);
  // Starts at the first vertex of the green strip: with 28 bytes a vertex the offset is 112.
  ASSERT_EQ(buffer->Lock(4 * sizeof(screen_vertex_t), 0, &data, gfx_lock_read_only), gfx_result_e::ok);
  // A buffer takes one lock at a time; the refusal must leave the first lock in force, as the
  // write and the Unlock below depend on it.
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), gfx_result_e::invalid_call);
  // Writing under a read-only lock does not reach the device.
  static_cast<screen_vertex_t*>(data)[0].color = 0xFF0000FF;
  ASSERT_EQ(buffer->Unlock(), gfx_result_e::ok);
  Device().SetStreamSource(0, buffer, 0, sizeof(screen_vertex_t));
  Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 4, 2);
  // Column 8 of row 0 is the pixel next to vertex 4, the one recoloured above, so a blue that had
  // reached the device would show most clearly here.
  EXPECT_EQ(Capture()[0 * size + 8], 0xFF00FF00u);
}

TEST_F(gl_device_test, DeclarationsFeedTwoStreams)
{
  struct position_t {
    float x, y, z, rhw;
  };
  const position_t positions[4] = {{-0.5f, -0.5f, 0.5f, 1}, {15.5f, -0.5f, 0.5f, 1}, {-0.5f, 15.5f, 0.5f, 1}, {15.5f, 15.5f, 0.5f, 1}};
  const uint32 colors[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  std::shared_ptr<gfx_vertex_buffer_c> first, second;
  ASSERT_EQ(Device().CreateVertexBuffer(sizeof(positions), 0, gfx_pool_e::managed, first), gfx_result_e::ok);
  ASSERT_EQ(Device().CreateVertexBuffer(sizeof(colors), 0, gfx_pool_e::managed, second), gfx_result_e::ok);
  void* data;
  first->Lock(0, 0, &data, 0);
  std::memcpy(data, positions, sizeof(positions));
  first->Unlock();
  second->Lock(0, 0, &data, 0);
  std::memcpy(data, colors, sizeof(colors));
  second->Unlock();
  std::shared_ptr<gfx_vertex_declaration_c> declaration;
  // Each element gives stream, byte offset, type, usage and usage index. Position comes from
  // stream 0 and colour from stream 1, both at offset 0.
  ASSERT_EQ(Device().CreateVertexDeclaration({{0, 0, gfx_decl_type_e::float4, gfx_decl_usage_e::position_t, 0},
                                              {1, 0, gfx_decl_type_e::color, gfx_decl_usage_e::color, 0}},
                                             declaration),
            gfx_result_e::ok);
  // Takes the place of the vertex format set by the fixture, which would look for the colour
  // inside stream 0.
  Device().SetVertexDeclaration(declaration);
  Device().SetStreamSource(0, first, 0, sizeof(position_t));
  // The stride is one packed colour, 4 bytes, independent of the 16 bytes of a position in the
  // other stream.
  Device().SetStreamSource(1, second, 0, 4);
  ASSERT_EQ(Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 0, 2), gfx_result_e::ok);
  EXPECT_EQ(Capture()[8 * size + 8], 0xFF0000FFu);
  // A stream the declaration reads must have a buffer.
  Device().SetStreamSource(1, nullptr, 0, 0);
  // Stream 0 is still complete here, so the missing colour stream alone must make the draw fail.
  EXPECT_EQ(Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 0, 2), gfx_result_e::invalid_call);
}

// Quad draws from user memory, and that call takes the buffer off stream 0. The draw after it is
// refused although a buffer was set before; code that mixes both kinds of draw must set its stream
// again.
TEST_F(gl_device_test, UserPointerDrawsLeaveStreamZeroUnset)
{
  Device().SetStreamSource(0, ScreenQuads(Device()), 0, sizeof(screen_vertex_t));
  Quad(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(Device().DrawPrimitive(gfx_primitive_e::triangle_strip, 0, 2), gfx_result_e::invalid_call);
}

TEST_F(gl_device_test, RenderTargetTextureKeepsTheTopLeftOrigin)
{
  std::shared_ptr<gfx_texture_c> target;
  ASSERT_EQ(Device().CreateTexture(8, 8, 1, gfx_usage_render_target, gfx_format_e::a8r8g8b8, gfx_pool_e::default_pool, target),
            gfx_result_e::ok);
  std::shared_ptr<gfx_surface_c> back_buffer;
  // Held so that the window's own buffer can be set again after drawing to the texture.
  ASSERT_EQ(Device().GetRenderTarget(0, back_buffer), gfx_result_e::ok);
  ASSERT_EQ(Device().SetRenderTarget(0, target->GetSurfaceLevel(0)), gfx_result_e::ok);
  // Setting a target also sets the viewport to the whole of it, so it goes from 16 to 8 here and
  // back to 16 below without a call to SetViewport.
  EXPECT_EQ(Device().GetViewport().width, 8u);
  Device().Clear(gfx_clear_target, 0xFF00FF00, 1.0f, 0);
  // The rectangle fills the top left quarter of the 8 x 8 target. Only one quarter is red, so a
  // flip in either direction would move it.
  Quad(0, 0, 4, 4, 0xFFFF0000);
  ASSERT_EQ(Device().SetRenderTarget(0, back_buffer), gfx_result_e::ok);
  EXPECT_EQ(Device().GetViewport().width, size);
  Device().SetTexture(0, target);
  // Drawn at twice the size: target pixels 0 to 3 cover screen pixels 0 to 7. A target stored
  // upside down would bring the red to row 12 of column 2.
  TexturedQuad(0, 0, 16, 16);
  const std::vector<uint32> pixels = Capture();
  EXPECT_EQ(pixels[2 * size + 2], 0xFFFF0000u);
  EXPECT_EQ(pixels[2 * size + 12], 0xFF00FF00u);
  EXPECT_EQ(pixels[12 * size + 2], 0xFF00FF00u);
  // A render target is not locked; a plain texture is not a target.
  gfx_locked_rect_t locked;
  EXPECT_EQ(target->LockRect(0, locked, nullptr, 0), gfx_result_e::invalid_call);
  // A valid texture made without the render target usage, so the usage is the reason for the
  // refusal below.
  std::shared_ptr<gfx_texture_c> plain = MakeTexture(gfx_format_e::a8r8g8b8, 1, 1, {0, 0, 0, 0});
  EXPECT_EQ(Device().SetRenderTarget(0, plain->GetSurfaceLevel(0)), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().SetRenderTarget(0, nullptr), gfx_result_e::invalid_call);
}

// Targets of 32 bits are stored in the window's byte order: what is drawn
// to one comes back with its channels in place, and a target without alpha
// reads as opaque.
TEST_F(gl_device_test, ThirtyTwoBitRenderTargetsKeepTheirChannels)
{
  struct case_t {
    gfx_format_e format;
    uint32 read;
  };
  for (const case_t& c : {case_t{gfx_format_e::a8r8g8b8, 0x40123456u}, case_t{gfx_format_e::x8r8g8b8, 0xFF123456u}}) {
    SCOPED_TRACE(int(c.format));
    std::shared_ptr<gfx_texture_c> target;
    ASSERT_EQ(Device().CreateTexture(size, size, 1, gfx_usage_render_target, c.format, gfx_pool_e::default_pool, target),
              gfx_result_e::ok);
    std::shared_ptr<gfx_surface_c> back_buffer;
    ASSERT_EQ(Device().GetRenderTarget(0, back_buffer), gfx_result_e::ok);
    ASSERT_EQ(Device().SetRenderTarget(0, target->GetSurfaceLevel(0)), gfx_result_e::ok);
    // The alpha of 0x40 is neither zero nor full, and the three colour bytes all differ, so a
    // swapped channel or a lost alpha changes the result.
    Device().Clear(gfx_clear_target, 0x40123456, 1.0f, 0);
    ASSERT_EQ(Device().SetRenderTarget(0, back_buffer), gfx_result_e::ok);
    // Opaque black makes sure that the colour read back comes from the texture and not from an
    // earlier pass.
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetTexture(0, target);
    TexturedQuad(0, 0, 16, 16);
    const std::vector<uint32> pixels = Capture();
    EXPECT_EQ(pixels[5 * size + 7], c.read);
    // Takes the target off the stage before the next pass makes its own and draws into it.
    Device().SetTexture(0, nullptr);
  }
}

// Draws that go back and forth between the back buffer and a target of its
// size (the glow buffer) each reach only their own target, with their own
// colour mask, also after a target of another size came between.
TEST_F(gl_device_test, DrawsSwitchingBetweenTheBackBufferAndATargetOfItsSizeReachOnlyTheirs)
{
  std::shared_ptr<gfx_texture_c> beside, small;
  // Two targets of different kinds: one as large as the back buffer, to switch with it directly,
  // and a smaller one that forces a change of size in between.
  ASSERT_EQ(Device().CreateTexture(size, size, 1, gfx_usage_render_target, gfx_format_e::a8r8g8b8, gfx_pool_e::default_pool, beside),
            gfx_result_e::ok);
  ASSERT_EQ(Device().CreateTexture(8, 8, 1, gfx_usage_render_target, gfx_format_e::a8r8g8b8, gfx_pool_e::default_pool, small),
            gfx_result_e::ok);
  std::shared_ptr<gfx_surface_c> back_buffer;
  ASSERT_EQ(Device().GetRenderTarget(0, back_buffer), gfx_result_e::ok);
  const uint32 all = gfx_color_write_red | gfx_color_write_green | gfx_color_write_blue | gfx_color_write_alpha;

  Device().Clear(gfx_clear_target | gfx_clear_zbuffer, 0xFF0000FF, 1.0f, 0);
  ASSERT_EQ(Device().SetRenderTarget(0, beside->GetSurfaceLevel(0)), gfx_result_e::ok);
  Device().Clear(gfx_clear_target, 0xFF00FF00, 1.0f, 0);
  Quad(0, 0, 4, 4, 0xFFFF0000);
  ASSERT_EQ(Device().SetRenderTarget(0, back_buffer), gfx_result_e::ok);
  Quad(8, 8, 12, 12, 0xFFFFFFFF);
  ASSERT_EQ(Device().SetRenderTarget(0, small->GetSurfaceLevel(0)), gfx_result_e::ok);
  Device().Clear(gfx_clear_target, 0xFFFF00FF, 1.0f, 0);
  ASSERT_EQ(Device().SetRenderTarget(0, beside->GetSurfaceLevel(0)), gfx_result_e::ok);
  // Only red and alpha may change, so a white rectangle over the target's green becomes yellow,
  // 0xFFFFFF00.
  Device().SetRenderState(gfx_rs_e::color_write_enable, gfx_color_write_red | gfx_color_write_alpha);
  Quad(12, 0, 16, 4, 0xFFFFFFFF);
  ASSERT_EQ(Device().SetRenderTarget(0, back_buffer), gfx_result_e::ok);
  // A different mask for the other target: white over blue with only green and alpha open gives
  // 0xFF00FFFF. A mask left over from the target before would give 0xFFFF00FF.
  Device().SetRenderState(gfx_rs_e::color_write_enable, gfx_color_write_green | gfx_color_write_alpha);
  Quad(0, 12, 4, 16, 0xFFFFFFFF);
  // All channels are opened again, since the second half of the test draws and clears with full
  // colour.
  Device().SetRenderState(gfx_rs_e::color_write_enable, all);

  const std::vector<uint32> back = Capture();
  // Blue shows that the red rectangle stayed in the other target; the sample at column 14 of row 2
  // does the same for the one drawn with the red mask.
  EXPECT_EQ(back[2 * size + 2], 0xFF0000FFu);
  EXPECT_EQ(back[10 * size + 10], 0xFFFFFFFFu);
  EXPECT_EQ(back[2 * size + 14], 0xFF0000FFu);
  EXPECT_EQ(back[14 * size + 2], 0xFF00FFFFu);

  // Drawn into and read back within one scene.
  Device().Clear(gfx_clear_target | gfx_clear_zbuffer, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(Device().SetRenderTarget(0, beside->GetSurfaceLevel(0)), gfx_result_e::ok);
  // The target is not cleared this time. Its earlier contents must have survived the present, and
  // the new blue rectangle is added to them.
  Quad(4, 4, 8, 8, 0xFF0000FF);
  ASSERT_EQ(Device().SetRenderTarget(0, back_buffer), gfx_result_e::ok);
  Device().SetTexture(0, beside);
  TexturedQuad(0, 0, 16, 16);
  Device().SetTexture(0, nullptr);
  const std::vector<uint32> target = Capture();
  // The five samples visit the new blue rectangle, the old red one, two places where only the back
  // buffer was drawn to, and the yellow from the masked draw.
  EXPECT_EQ(target[6 * size + 6], 0xFF0000FFu);
  EXPECT_EQ(target[2 * size + 2], 0xFFFF0000u);
  EXPECT_EQ(target[10 * size + 10], 0xFF00FF00u);
  EXPECT_EQ(target[2 * size + 14], 0xFFFFFF00u);
  EXPECT_EQ(target[14 * size + 2], 0xFF00FF00u);
}

TEST_F(gl_device_test, ResetTakesTheNewSizeAndRestoresTheStartState)
{
  // These two values differ from the defaults, so the checks after the reset can tell whether the
  // states were really restored.
  Device().SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none));
  Device().SetTextureStageState(1, gfx_tss_e::color_op, uint32(gfx_texture_op_e::add));
  Device().EndScene();
  // Unequal width and height, so that a mix-up of the two would show in the viewport.
  gfx_present_parameters_t smaller = parameters;
  smaller.back_buffer_width = 8;
  smaller.back_buffer_height = 4;
  ASSERT_EQ(Device().Reset(smaller), gfx_result_e::ok);
  EXPECT_EQ(Device().TestCooperativeLevel(), gfx_result_e::ok);
  // Made for hardware processing, the device does not switch.
  EXPECT_EQ(Device().SetSoftwareVertexProcessing(true), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().GetRenderState(gfx_rs_e::cull_mode), uint32(gfx_cull_e::ccw));
  EXPECT_EQ(Device().GetRenderState(gfx_rs_e::z_enable), uint32(gfx_zbuffer_e::on));
  EXPECT_EQ(Device().GetRenderState(gfx_rs_e::color_vertex), 1u);
  EXPECT_EQ(Device().GetRenderState(gfx_rs_e::local_viewer), 1u);
  EXPECT_EQ(Device().GetRenderState(gfx_rs_e::fog_table_mode), uint32(gfx_fog_e::none));
  EXPECT_EQ(Device().GetRenderState(gfx_rs_e::diffuse_material_source), uint32(gfx_material_source_e::color1));
  // The first stage starts with modulate and the later ones disabled; the check of stage 1 would
  // fail if its add had outlived the reset.
  EXPECT_EQ(Device().GetTextureStageState(1, gfx_tss_e::color_op), uint32(gfx_texture_op_e::disable));
  EXPECT_EQ(Device().GetTextureStageState(0, gfx_tss_e::color_op), uint32(gfx_texture_op_e::modulate));
  EXPECT_EQ(Device().GetSamplerState(3, gfx_samp_e::address_u), uint32(gfx_address_e::wrap));
  const gfx_viewport_t viewport = Device().GetViewport();
  EXPECT_EQ(viewport.width, 8u);
  EXPECT_EQ(viewport.height, 4u);
  std::shared_ptr<gfx_surface_c> surface;
  ASSERT_EQ(Device().CreateOffscreenPlainSurface(8, 4, gfx_format_e::a8r8g8b8, gfx_pool_e::scratch, surface), gfx_result_e::ok);
  // No scene is open here: Clear and Present are used outside of one.
  Device().Clear(gfx_clear_target, 0xFF123456, 1.0f, 0);
  ASSERT_EQ(Device().Present(), gfx_result_e::ok);
  ASSERT_EQ(Device().GetFrontBufferData(*surface), gfx_result_e::ok);
  gfx_locked_rect_t locked;
  surface->LockRect(locked, nullptr, gfx_lock_read_only);
  // The last pixel of the last row, number 31 of 32. The index takes the rows as tightly packed,
  // 32 bytes each.
  EXPECT_EQ(static_cast<const uint32*>(locked.bits)[8 * 4 - 1], 0xFF123456u);
  surface->UnlockRect();
  // A back buffer the device cannot make leaves the old one in place.
  gfx_present_parameters_t wrong = parameters;
  wrong.back_buffer_format = gfx_format_e::dxt1;
  // The refusal must come without a half-made change: the viewport check that follows still finds
  // the width of the earlier, successful reset.
  EXPECT_EQ(Device().Reset(wrong), gfx_result_e::fail);
  EXPECT_EQ(Device().GetViewport().width, 8u);
  Device().BeginScene();
}

TEST_F(gl_device_test, PresentShowsTheFrameUprightThroughTheGammaRamp)
{
  gfx_gamma_ramp_t inverse;
  // Entry 0 becomes 65535 and entry 255 becomes 65535 - 255 * 257 = 0, so the ramp turns each
  // channel into its complement.
  for (uint i = 0; i < 256; ++i)
    inverse.red[i] = inverse.green[i] = inverse.blue[i] = uint16(65535 - i * 257);
  Device().SetGammaRamp(inverse);
  Device().Clear(gfx_clear_target, 0xFF204080, 1.0f, 0);
  Quad(0, 8, 16, 16, 0xFFFFFFFF);  // the lower half white
  const std::vector<uint32> captured = Capture();
  // Capture shows the frame as drawn, without the ramp.
  EXPECT_EQ(captured[0], 0xFF204080u);
  // The window's rows start at its bottom.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  uint8 bottom[4] = {}, top[4] = {};
  // Row 1 from the bottom of the window is row 14 of the frame, in the white half; row 14 from the
  // bottom is row 1 of the frame. An upside-down present would swap the two results.
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
  glReadPixels(1, 14, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
  // White goes through the inverse ramp to 0 in all three channels.
  EXPECT_EQ(bottom[0], 0);
  EXPECT_EQ(bottom[1], 0);
  EXPECT_EQ(bottom[2], 0);
  // 0x20 becomes 255 - 32 = 223, which is 0xDF, and likewise 0x40 becomes 0xBF and 0x80 becomes
  // 0x7F. One step is allowed for rounding.
  EXPECT_NEAR(top[0], 0xDF, 1);
  EXPECT_NEAR(top[1], 0xBF, 1);
  EXPECT_NEAR(top[2], 0x7F, 1);
}

TEST_F(gl_device_test, AnIdentityRampIsNotAppliedAtPresent)
{
  struct case_t {
    int offset;  // added to every entry of i * 257
    bool pass;
  };
  // Entries that round to their own index in 8 bits change nothing.
  for (const case_t& c : {case_t{0, false}, case_t{-128, false}, case_t{127, false}, case_t{400, true}}) {
    gfx_gamma_ramp_t ramp;
    // Clamped, because the offsets would push the first or last entries out of 16 bits: -128 at
    // index 0 stays 0, and 127 at index 255 stays 65535.
    for (uint i = 0; i < 256; ++i)
      ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16(std::clamp(int(i * 257) + c.offset, 0, 65535));
    Device().SetGammaRamp(ramp);
    // Index 1 shows the limits: 257 - 128 = 129 and 257 + 127 = 384 both round to 1 when divided
    // by 257, but 257 + 400 = 657 rounds to 3. The cast relies on the fixture's device being a
    // gl_device_c.
    EXPECT_EQ(static_cast<gl_device_c&>(Device()).PresentsThroughGammaRamp(), c.pass) << c.offset;
    Device().Clear(gfx_clear_target, 0xFF204080, 1.0f, 0);
    Quad(0, 8, 16, 16, 0xFFFFFFFF);
    Capture();
    // The window shows the frame upright either way.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    uint8 bottom[4] = {}, top[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    glReadPixels(1, 14, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
    // Without the ramp the colours must arrive exactly. An offset of 400 is about 1.6 steps of
    // 257, so 0x20 becomes 34 instead of 32, hence the tolerance of 2.
    EXPECT_NEAR(bottom[0], 0xFF, c.pass ? 2 : 0) << c.offset;
    EXPECT_NEAR(top[0], 0x20, c.pass ? 2 : 0) << c.offset;
    EXPECT_NEAR(top[1], 0x40, c.pass ? 2 : 0) << c.offset;
    EXPECT_NEAR(top[2], 0x80, c.pass ? 2 : 0) << c.offset;
  }
  gfx_gamma_ramp_t identity;
  for (uint i = 0; i < 256; ++i)
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16(i * 257);
  // The loop ends with the ramp that changes colours, so an identity is set in its place.
  Device().SetGammaRamp(identity);
}

// Edge pixels of a diagonal: full or empty with one sample, partly covered
// with four.
int PartlyCoveredPixels(gfx_device_c& _device)
{
  // The device may be a second one that the fixture never prepared, so the function does its own
  // clear, scene, vertex format and stage set-up. It expects no open scene and leaves none open.
  _device.Clear(gfx_clear_target | gfx_clear_zbuffer, 0xFF000000, 1.0f, 0);
  _device.BeginScene();
  _device.SetFVF(screen_fvf);
  _device.SetTextureStageState(0, gfx_tss_e::color_arg1, gfx_ta_diffuse);
  _device.SetTextureStageState(0, gfx_tss_e::color_op, uint32(gfx_texture_op_e::select_arg1));
  // The long edge falls by 11 rows over 16 columns and so cuts through many pixels. The other two
  // edges lie on pixel borders and add no partial cover.
  const screen_vertex_t triangle[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {15.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                       {-0.5f, 10.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  EXPECT_EQ(_device.DrawPrimitiveUP(gfx_primitive_e::triangle_list, 1, triangle, sizeof(screen_vertex_t)), gfx_result_e::ok);
  _device.EndScene();
  _device.Present();
  std::shared_ptr<gfx_surface_c> surface;
  _device.CreateOffscreenPlainSurface(gl_device_test_size, gl_device_test_size, gfx_format_e::a8r8g8b8, gfx_pool_e::scratch, surface);
  EXPECT_EQ(_device.GetFrontBufferData(*surface), gfx_result_e::ok);
  gfx_locked_rect_t locked;
  surface->LockRect(locked, nullptr, gfx_lock_read_only);
  int partly = 0;
  for (uint i = 0; i < gl_device_test_size * gl_device_test_size; ++i) {
    // Red is bits 16 to 23 of the word, and it equals the other channels because the triangle is
    // white on black.
    const uint32 red = (static_cast<const uint32*>(locked.bits)[i] >> 16) & 0xFF;
    // With four samples, cover of one, two or three quarters gives about 64, 128 or 191, inside
    // the limits. Empty pixels with 0 and full ones with 255 are not counted.
    partly += red > 0x10 && red < 0xF0;
  }
  surface->UnlockRect();
  return partly;
}

TEST_F(gl_device_test, MultisampledBackBufferCoversEdgesInPart)
{
  if (Adapter().CheckDeviceMultiSampleType(gfx_format_e::a8r8g8b8, true, 4) != gfx_result_e::ok)
    GTEST_SKIP() << "no multisampling here";
  // The fixture has a scene open, and the helper begins its own.
  Device().EndScene();
  // The counterpart to the check below: with one sample each pixel is all or nothing, so any
  // partial value there must come from multisampling.
  EXPECT_EQ(PartlyCoveredPixels(Device()), 0);
  SDL_Window* other = SDL_CreateWindow("multisampled", 0, 0, int(size), int(size), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(other, nullptr);
  gfx_present_parameters_t multisampled = parameters;
  multisampled.multisample_type = 4;
  // This local name hides the fixture's device, while Device() still returns the shared one.
  std::unique_ptr<gfx_device_c> device;
  ASSERT_EQ(Adapter().CreateDevice(other, gfx_create_hardware_vertex_processing, multisampled, device), gfx_result_e::ok);
  EXPECT_GT(PartlyCoveredPixels(*device), 4);
  // Released by hand before its window is destroyed; at the end of the scope it would be too late.
  device.reset();
  SDL_DestroyWindow(other);
  Device().BeginScene();
}

TEST_F(gl_device_test, AdapterOffersItsModesForBothDisplayFormats)
{
  for (gfx_format_e format : {gfx_format_e::x8r8g8b8, gfx_format_e::r5g6b5}) {
    const uint count = Adapter().GetAdapterModeCount(format);
    ASSERT_GE(count, 1u);
    // The starting value must compare no higher than the first mode, since the loop checks that
    // one against it too.
    gfx_display_mode_t previous;
    for (uint i = 0; i < count; ++i) {
      gfx_display_mode_t mode;
      ASSERT_EQ(Adapter().EnumAdapterModes(format, i, mode), gfx_result_e::ok);
      EXPECT_EQ(mode.format, format);
      EXPECT_GT(mode.width, 0u);
      EXPECT_GT(mode.height, 0u);
      // Modes come in ascending order of width, then height, then refresh rate. Equal neighbours
      // are allowed.
      EXPECT_LE(std::tie(previous.width, previous.height, previous.refresh_rate), std::tie(mode.width, mode.height, mode.refresh_rate));
      previous = mode;
    }
    gfx_display_mode_t mode;
    // The count is one past the last valid index.
    EXPECT_EQ(Adapter().EnumAdapterModes(format, count, mode), gfx_result_e::invalid_call);
  }
  EXPECT_EQ(GfxFormatBitsPerPixel(gfx_format_e::x8r8g8b8), 32u);
  EXPECT_EQ(GfxFormatBitsPerPixel(gfx_format_e::r5g6b5), 16u);
  // A format with alpha is good for a back buffer but is not a display format, so it has no modes.
  EXPECT_EQ(Adapter().GetAdapterModeCount(gfx_format_e::a8r8g8b8), 0u);
  gfx_display_mode_t desktop;
  ASSERT_EQ(Adapter().GetAdapterDisplayMode(desktop), gfx_result_e::ok);
  // Asks for the mode the desktop already has, so the test should not visibly change the screen.
  EXPECT_EQ(Adapter().ChangeDisplayMode(window, desktop), gfx_result_e::ok);
  EXPECT_EQ(Adapter().ChangeDisplayMode(window, {123, 45, 0, gfx_format_e::x8r8g8b8}), gfx_result_e::not_available);
  EXPECT_EQ(Adapter().RestoreDisplayMode(), gfx_result_e::ok);
}

TEST_F(gl_device_test, AdapterChecksFormatsAsTheDeviceHoldsThem)
{
  const gfx_format_e display = gfx_format_e::x8r8g8b8;
  for (gfx_format_e format : {gfx_format_e::l8, gfx_format_e::a8, gfx_format_e::x8r8g8b8, gfx_format_e::a8r8g8b8,
                              gfx_format_e::r5g6b5, gfx_format_e::x1r5g5b5, gfx_format_e::a1r5g5b5, gfx_format_e::x4r4g4b4,
                              gfx_format_e::a4r4g4b4, gfx_format_e::dxt1, gfx_format_e::dxt3, gfx_format_e::dxt5,
                              gfx_format_e::v8u8}) {
    // The same format is asked for twice, as a flat texture and as a cube map, because support for
    // one does not imply the other.
    EXPECT_EQ(Adapter().CheckDeviceFormat(display, 0, gfx_resource_type_e::texture, format), gfx_result_e::ok) << uint(format);
    EXPECT_EQ(Adapter().CheckDeviceFormat(display, 0, gfx_resource_type_e::cube_texture, format), gfx_result_e::ok) << uint(format);
  }
  // Palette textures are refused here just as CreateTexture refuses them, so a caller that asks
  // first gets the same answer.
  EXPECT_NE(Adapter().CheckDeviceFormat(display, 0, gfx_resource_type_e::texture, gfx_format_e::p8), gfx_result_e::ok);
  EXPECT_EQ(Adapter().CheckDeviceFormat(display, gfx_usage_depth_stencil, gfx_resource_type_e::surface, gfx_format_e::d24s8), gfx_result_e::ok);
  EXPECT_NE(Adapter().CheckDeviceFormat(display, gfx_usage_depth_stencil, gfx_resource_type_e::surface, gfx_format_e::d15s1), gfx_result_e::ok);
  EXPECT_EQ(Adapter().CheckDeviceFormat(display, gfx_usage_render_target, gfx_resource_type_e::texture, display), gfx_result_e::ok);
  EXPECT_EQ(Adapter().CheckDepthStencilMatch(display, display, gfx_format_e::d16), gfx_result_e::ok);
  EXPECT_EQ(Adapter().CheckDeviceType(display, display, true), gfx_result_e::ok);
  // A sample type of 0 means no multisampling, which must be accepted on every machine where these
  // tests run.
  EXPECT_EQ(Adapter().CheckDeviceMultiSampleType(display, true, 0), gfx_result_e::ok);
  gfx_caps_t caps;
  ASSERT_EQ(Adapter().GetDeviceCaps(caps), gfx_result_e::ok);
  // W-buffering is not offered; two-sided stencil is.
  EXPECT_EQ(caps.raster_caps & gfx_raster_w_buffer, 0u);
  EXPECT_NE(caps.stencil_caps & gfx_stencil_caps_two_sided, 0u);
  EXPECT_GE(caps.max_vertex_blend_matrix_index, 37u);
  EXPECT_GE(caps.max_vertex_blend_matrices, 4u);
}

} // namespace

// Uploaded levels live on the device only; a later lock must still see what
// was written, and a partial write must keep the rest of the level.
TEST_F(gl_device_test, LockingAnUploadedTextureAgainSeesItsLevels)
{
  struct case_t {
    gfx_format_e format;
    uint width, height;
    gfx_rect_t rect;     // rewritten by the second lock
  };
  // The rectangles are left, top, right and bottom: two texels inside a level, the whole last row
  // of a level with an odd width, and the top right block of a compressed one. Compressed
  // rectangles must lie on multiples of 4.
  for (const case_t& c : {case_t{gfx_format_e::a8r8g8b8, 4, 4, {1, 1, 3, 2}}, case_t{gfx_format_e::r5g6b5, 3, 3, {0, 2, 3, 3}},
                          case_t{gfx_format_e::dxt1, 8, 8, {4, 0, 8, 4}}}) {
    SCOPED_TRACE(int(c.format));
    std::shared_ptr<gfx_texture_c> texture;
    ASSERT_EQ(Device().CreateTexture(c.width, c.height, 2, 0, c.format, gfx_pool_e::managed, texture), gfx_result_e::ok);
    std::vector<std::vector<uint8>> levels;
    for (uint level = 0; level < 2; ++level) {
      gfx_locked_rect_t locked;
      ASSERT_EQ(texture->LockRect(level, locked, nullptr, 0), gfx_result_e::ok);
      // Rows of blocks for dxt1: 8 / 4 = 2 at level 0 and 4 / 4 = 1 at level 1. The lower limit of
      // 1 keeps small levels from having no rows.
      const uint rows = c.format == gfx_format_e::dxt1 ? std::max((c.height >> level) / 4, 1u) : std::max(c.height >> level, 1u);
      // Counts whole pitches, so any padding at the end of a row is written and compared as well.
      // The name hides the fixture's size inside this loop.
      const uint size = rows * uint(locked.pitch);
      levels.emplace_back(size);
      for (uint i = 0; i < size; ++i)
        levels.back()[i] = uint8(i * 7 + level * 50 + 1);
      std::memcpy(locked.bits, levels.back().data(), size);
      ASSERT_EQ(texture->UnlockRect(level), gfx_result_e::ok);
    }
    auto read = [&](uint _level) {
      gfx_locked_rect_t locked;
      EXPECT_EQ(texture->LockRect(_level, locked, nullptr, gfx_lock_read_only), gfx_result_e::ok);
      // Copied out before the unlock, because the pointer may only be used while the lock is held.
      std::vector<uint8> bytes(static_cast<uint8*>(locked.bits), static_cast<uint8*>(locked.bits) + levels[_level].size());
      EXPECT_EQ(texture->UnlockRect(_level), gfx_result_e::ok);
      return bytes;
    };
    EXPECT_EQ(read(1), levels[1]);
    // Overwrite one rectangle of level 0 with zeros.
    gfx_locked_rect_t locked;
    ASSERT_EQ(texture->LockRect(0, locked, &c.rect, 0), gfx_result_e::ok);
    const bool blocks = c.format == gfx_format_e::dxt1;
    const uint texel_bytes = blocks ? 8 : GfxFormatPitch(c.format, 1);
    const uint step = blocks ? 4 : 1;
    // Two texels of 4 bytes give 8, three texels of 2 bytes give 6, and one block of dxt1 gives 8.
    const uint row_bytes = (uint(c.rect.right - c.rect.left) / step) * texel_bytes;
    for (uint row = 0; row < uint(c.rect.bottom - c.rect.top) / step; ++row) {
      std::memset(static_cast<uint8*>(locked.bits) + row * uint(locked.pitch), 0, row_bytes);
      // The locked pointer starts at the rectangle, while the expected bytes start at the level,
      // so the offset of the corner is added here. With a pitch of 16 the first case begins at 1 *
      // 16 + 1 * 4 = 20.
      const size_t at = (size_t(c.rect.top) / step + row) * uint(locked.pitch) + (size_t(c.rect.left) / step) * texel_bytes;
      std::memset(&levels[0][at], 0, row_bytes);
    }
    ASSERT_EQ(texture->UnlockRect(0), gfx_result_e::ok);
    // Compares the whole level: zeros inside the rectangle and the first pattern everywhere else.
    EXPECT_EQ(read(0), levels[0]);
  }
}

// A static buffer's bytes live on the device once written; a later lock
// still reads them, and a partial write keeps the rest.
TEST_F(gl_device_test, LockingAWrittenBufferAgainSeesItsBytes)
{
  // Runs once as a static and once as a dynamic buffer, since both must keep what was written.
  for (uint usage : {0u, uint(gfx_usage_dynamic)}) {
    SCOPED_TRACE(usage);
    std::shared_ptr<gfx_index_buffer_c> buffer;
    ASSERT_EQ(Device().CreateIndexBuffer(64, usage, gfx_format_e::index16, gfx_pool_e::managed, buffer), gfx_result_e::ok);
    std::vector<uint8> expected(64);
    for (uint i = 0; i < 64; ++i)
      expected[i] = uint8(i * 3 + 1);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), gfx_result_e::ok);
    std::memcpy(data, expected.data(), 64);
    ASSERT_EQ(buffer->Unlock(), gfx_result_e::ok);
    // Offset 16 and size 8: the returned pointer already stands at byte 16, so the write below
    // starts at its beginning.
    ASSERT_EQ(buffer->Lock(16, 8, &data, 0), gfx_result_e::ok);
    std::memset(data, 0xAB, 8);
    std::memset(&expected[16], 0xAB, 8);
    ASSERT_EQ(buffer->Unlock(), gfx_result_e::ok);
    ASSERT_EQ(buffer->Lock(0, 0, &data, gfx_lock_read_only), gfx_result_e::ok);
    // Bytes 0 to 15 and 24 to 63 must still hold the first pattern, which fails if the partial
    // lock dropped or overwrote the rest.
    EXPECT_EQ(std::vector<uint8>(static_cast<uint8*>(data), static_cast<uint8*>(data) + 64), expected);
    ASSERT_EQ(buffer->Unlock(), gfx_result_e::ok);
  }
}
