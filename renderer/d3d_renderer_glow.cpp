#include "renderer/d3d_renderer.h"

#include <cmath>

#include "foundation/usage_record.h"
#include "renderer/d3d_texture.h"

// The glow post pass: what glowing materials drew into the glow buffer is
// blurred across into the small buffer, then down, and added to the frame.
// Blurring down onto the frame itself would cost fifteen filtered taps a
// pixel; the taps move by whole texels across, so filtering across commutes
// with the blur, and the blur down runs into a buffer of the small one's
// width that the frame adds, filtered, at one texel a pixel. Where the taps
// move by whole texels down as well (a viewport of the display's height),
// they share one fraction down too: the blur runs at the small buffer's
// rows, with one more beyond each edge for the clamped taps there, and the
// frame filters it both ways. Otherwise it runs at the frame's rows.

namespace {

constexpr int glow_pixel_shader = 1;
constexpr int glow_taps = 7;

} // namespace

void d3d_renderer_c::GlowWeights(float _strength, float _weights[8][4])
{
  float gauss[glow_taps + 1];
  float sum = 0.0f;
  for (int k = 0; k <= glow_taps; ++k) {
    gauss[k] = std::exp(-float(k * k) * 0.055555f);
    sum += k == 0 ? gauss[k] : 2.0f * gauss[k];
  }
  for (int i = 0; i <= glow_taps; ++i) {
    const float w = _strength * gauss[i] / sum;
    _weights[i][0] = _weights[i][1] = _weights[i][2] = w;
    _weights[i][3] = 1.0f;
  }
}

void d3d_renderer_c::Glow(float _strength)
{
  if (!glow_buffer || !glow_buffer_small || !glow_buffer_tall || !glow_buffer_blurred || !(_strength > 0.0f) || !Begin2D())
    return;
  const int x8 = viewport_x / 8, y8 = viewport_y / 8;
  const int w8 = viewport_width / 8, h8 = viewport_height / 8;
  // A viewport under eight pixels has no texel in the small buffer to blur.
  if (w8 == 0 || h8 == 0)
    return;
  const float dx = 1.0f / float(w8), dy = 1.0f / float(h8);

  float weights[8][4];
  GlowWeights(_strength, weights);
  Set2DState(false);
  SetPixelShader(glow_pixel_shader);
  SetPixelConstantByName(glow_pixel_shader, "weight", &weights[0][0], 8);
  render_op_t format;
  format.texture_set_count = 1;
  SetVertexFormat(0, format);
  const stage_op_t select_texture{gfx_texture_op_e::select_arg1, gfx_ta_current, gfx_ta_texture, gfx_ta_current};
  auto set_delta = [&](float _x, float _y) {
    float delta[glow_taps][4];
    for (int k = 1; k <= glow_taps; ++k) {
      delta[k - 1][0] = float(k) * _x;
      delta[k - 1][1] = float(k) * _y;
      delta[k - 1][2] = delta[k - 1][3] = 0.0f;
    }
    SetPixelConstantByName(glow_pixel_shader, "delta", &delta[0][0], glow_taps);
  };

  // Across, into the small buffer.
  SetTarget(0, true, true, true, true, glow_buffer_small);
  d3d_setup_c::SetViewport(x8, y8, w8, h8);
  SetBlending(false, gfx_blend_e::one, gfx_blend_e::zero);
  SetStage(0, select_texture, select_texture, glow_buffer);
  DisableStage(1);
  SetSamplerByName(glow_pixel_shader, "image", false, false, false);
  set_delta(dx, 0.0f);
  // The glow reaches the frame only when the device took every pass.
  bool taken = DrawTexturedScreenRect(float(x8), float(y8), float(x8 + w8), float(y8 + h8), -dx, 0.0f, 1.0f - dx, 1.0f);

  // Down, into the blurred buffer or the tall one; what the frame reads of
  // it, from top to bottom of the viewport, in (_v0, _v1).
  const int small_width = glow_buffer_small->definition.width, small_height = glow_buffer_small->definition.height;
  SetStage(0, select_texture, select_texture, glow_buffer_small);
  set_delta(0.0f, dy);
  const d3d_texture_c* blurred;
  float v0, v1;
  if (h8 == small_height) {
    // Row r holds the blur about small row r - 1, at texel centres.
    blurred = glow_buffer_blurred;
    SetTarget(0, true, true, true, true, blurred);
    d3d_setup_c::SetViewport(0, 0, small_width, small_height + 2);
    SetSamplerByName(glow_pixel_shader, "image", false, false, false);
    taken &= DrawTexturedScreenRect(0.0f, 0.0f, float(small_width), float(small_height + 2), 0.0f, -dy, 1.0f, 1.0f + dy);
    v0 = 1.0f / float(small_height + 2);
    v1 = float(small_height + 1) / float(small_height + 2);
  } else {
    // The small buffer's columns at their centres and the frame's rows.
    blurred = glow_buffer_tall;
    const float frame_height = float(blurred->definition.height);
    SetTarget(0, true, true, true, true, blurred);
    d3d_setup_c::SetViewport(0, viewport_y, small_width, viewport_height);
    SetSamplerByName(glow_pixel_shader, "image", false, true, false);
    taken &= DrawTexturedScreenRect(0.0f, float(viewport_y), float(small_width), float(viewport_y + viewport_height), 0.0f,
                                    0.0f, 1.0f, 1.0f);
    v0 = float(viewport_y) / frame_height;
    v1 = float(viewport_y + viewport_height) / frame_height;
  }

  // Added onto the frame, filtered as the small buffer would be.
  SetPixelShader(0);
  SetTarget(0, true, true, true, true, nullptr);
  d3d_setup_c::SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
  SetBlending(true, gfx_blend_e::one, gfx_blend_e::one);
  SetStage(0, select_texture, select_texture, blurred);
  SetSampler(0, false, true, false, 0);
  taken &= DrawTexturedScreenRect(float(viewport_x), float(viewport_y), float(viewport_x + viewport_width),
                                  float(viewport_y + viewport_height), -dx, v0, 1.0f - dx, v1);
  if (taken)
    usage_record_c::Count("draw", "glow");
}
