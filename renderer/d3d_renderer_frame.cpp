/*
 * The code brackets drawing between BeginScene and EndScene, clears, captures and presents the
 * frame, and brings a lost device back. Clear, CaptureFrame, Swap and ResetDevice first run End3D
 * and EndFrame, so that an open scene is closed before they go on. The device_lost flag ties them
 * together: Swap sets it when presenting reports the loss, beginning, clearing and capturing then
 * return early, and ResetDevice drops it as its last step.
 */
#include "renderer/d3d_renderer.h"

#include <cstring>

#include "image/image.h"
#include "renderer/d3d_font.h"
#include "renderer/d3d_texture.h"

bool d3d_renderer_c::BeginFrame()
{
  // Refusing a call inside an open frame keeps BeginScene and EndScene paired.
  if (device_lost || in_frame || display_width == 0 || display_height == 0 || viewport_width == 0 || viewport_height == 0 ||
      !device)
    return false;
  device->BeginScene();
  in_frame = true;
  return true;
}

bool d3d_renderer_c::EndFrame()
{
  if (device_lost || !in_frame)
    return false;
  SetStreams(nullptr, 0, nullptr, 0, nullptr);
  SetPixelShader(0);
  render_op_t idle;
  idle.has_normal = true;
  SetVertexFormat(0, idle);
  for (uint stage = 0; stage < GetCaps().max_texture_blend_stages; ++stage)
    DisableStage(stage);
  ResetTargets(0);
  device->EndScene();
  in_frame = false;
  return true;
}

void d3d_renderer_c::Clear(const vector3_c& _color, int _stencil_value, bool _target, bool _depth, bool _stencil, bool _glow)
{
  End3D();
  EndFrame();
  if (device_lost || !device || display_width == 0 || display_height == 0 || viewport_width == 0 || viewport_height == 0)
    return;
  // Direct3D fails a whole clear that names a stencil buffer the device lacks, so the flag is
  // dropped when there are no stencil bits.
  bool stencil = _stencil && stencil_bits != 0;
  if (!_target && !_depth && !stencil)
    return;
  // The first target is chosen before the viewport: choosing it resets the
  // device's viewport.
  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  // Direct3D confines a clear to the viewport and the scissor rectangle, so pixels outside the
  // viewport keep their values.
  d3d_setup_c::SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
  SetScissor(false, 0, 0, 0, 0);
  uint flags = (_target ? uint(gfx_clear_target) : 0u) | (_depth ? uint(gfx_clear_zbuffer) : 0u) | (stencil ? uint(gfx_clear_stencil) : 0u);
  device->Clear(flags, ConvertColor(_color), 1.0f, uint(_stencil_value));
  // Black adds nothing when the glow is later added to the frame.
  if (_glow && glow_buffer) {
    SetTarget(0, true, true, true, true, glow_buffer);
    ResetTargets(1);
    device->Clear(gfx_clear_target, 0, 1.0f, 0);
  }
}

int d3d_renderer_c::CaptureFrame(image_c& _image)
{
  End3D();
  EndFrame();
  if (device_lost || !device || display_width == 0 || display_height == 0 || viewport_width == 0 || viewport_height == 0)
    return 0;
  std::shared_ptr<gfx_surface_c> surface;
  if (!GfxSucceeded(device->CreateOffscreenPlainSurface(display_width, display_height, gfx_format_e::a8r8g8b8,
                                                        gfx_pool_e::scratch, surface)))
    return 0;
  if (!GfxSucceeded(device->GetFrontBufferData(*surface)))
    return 0;
  // The locked bits start at the viewport's corner, while the pitch still steps over a whole
  // surface row.
  gfx_rect_t rect{viewport_x, viewport_y, viewport_x + viewport_width, viewport_y + viewport_height};
  gfx_locked_rect_t locked;
  if (!GfxSucceeded(surface->LockRect(locked, &rect, gfx_lock_read_only)))
    return 0;
  _image.Create(viewport_width, viewport_height, format_e::bgr);
  if (_image.IsValid()) {
    int row_length = _image.GetPitch();
    const uint8* source = static_cast<const uint8*>(locked.bits);
    if (locked.pitch == row_length)
      std::memcpy(_image.GetData(), source, _image.GetDataSize());
    else
      for (int row = 0; row < viewport_height; ++row)
        std::memcpy(_image.GetData() + size_t(row) * row_length, source + size_t(row) * locked.pitch, row_length);
  }
  surface->UnlockRect();
  return 0;
}

void d3d_renderer_c::Swap()
{
  End3D();
  EndFrame();
  if (!device)
    return;
  if (device->Present() != gfx_result_e::device_lost)
    return;
  device_lost = true;
  // The device can be reset only once it reports device_not_reset. Until then the flag stays set,
  // and the next Swap presents and tests again.
  if (device->TestCooperativeLevel() == gfx_result_e::device_not_reset)
    ResetDevice();
}

void d3d_renderer_c::ResetDevice()
{
  End3D();
  EndFrame();
  if (!device)
    return;
  // Direct3D refuses a reset while default-pool resources such as render targets are alive, so
  // buffers go first. The glow pointers are nulled because a failed reset returns before new ones
  // exist.
  device->EvictManagedResources();
  ReleaseGeometryBuffers();
  delete glow_buffer_blurred;
  delete glow_buffer_tall;
  delete glow_buffer_small;
  delete glow_buffer;
  glow_buffer_blurred = glow_buffer_tall = glow_buffer_small = glow_buffer = nullptr;
  d3d_setup_c::Reset();
  if (!GfxSucceeded(device->Reset(present_parameters))) {
    device_lost = true;
    return;
  }
  // A reset device comes back with default states, so Setup must run again before buffers are
  // created and filled.
  if (!Setup(device.get(), vertex_processing, w_buffering, stencil_buffer, max_lights)) {
    device_lost = true;
    return;
  }
  CreateGlowBuffers();
  RefillGeometries();
  device_lost = false;
}

void d3d_renderer_c::SetDisplaySize(int _width, int _height)
{
  int old_height = display_height;
  display_width = _width;
  display_height = _height;
  if (!device)
    return;
  // A negative size becomes 0 here, since the unsigned cast would turn it into a huge one.
  present_parameters.back_buffer_width = uint(std::max(_width, 0));
  present_parameters.back_buffer_height = uint(std::max(_height, 0));
  ResetDevice();
  if (_height != old_height)
    for (d3d_font_c* font : fonts)
      font->SetDisplayHeight(_height);
}

void d3d_renderer_c::SetViewport(int _x, int _y, int _width, int _height)
{
  // The rectangle is only stored; Clear, for one, hands it to the device.
  viewport_x = _x;
  viewport_y = _y;
  viewport_width = _width;
  viewport_height = _height;
}

void d3d_renderer_c::SetGammaRamp(const std::vector<vector3_c>& _ramp)
{
  if (_ramp.size() != gamma_ramp_size || !device)
    return;
  gfx_gamma_ramp_t ramp;
  auto convert = [](float _value) -> uint16 {
    float scaled = _value * 65535.0f;
    // The negated test also sends NaN to 0, whose cast would be undefined. An input of 0.5 scales
    // to 32767.5 and is cut to 32767.
    if (!(scaled > 0.0f))
      return 0;
    return scaled >= 65535.0f ? 65535 : uint16(scaled);
  };
  for (uint i = 0; i < gamma_ramp_size; ++i) {
    ramp.red[i] = convert(_ramp[i].x);
    ramp.green[i] = convert(_ramp[i].y);
    ramp.blue[i] = convert(_ramp[i].z);
  }
  device->SetGammaRamp(ramp);
}
