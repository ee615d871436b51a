#include "renderer/d3d_renderer.h"

#include <algorithm>
#include <cmath>

#include "foundation/usage_record.h"
#include "renderer/d3d_draw_helpers.h"
#include "renderer/d3d_geometry.h"
#include "renderer/d3d_texture.h"
#include "scene/anim_sprite.h"
#include "scene/flare.h"
#include "scene/map.h"
#include "scene/sprite.h"

// Sprites, flares and animated sprites: one quad of the shared sprite
// geometry, placed and sized by the sprite's view transformation. The
// geometry holds 256 quads whose vertex alpha is their number / 255, so a
// sprite's opacity picks a quad instead of rewriting vertex colours.

namespace {

using namespace d3d_draw;

d3d_texture_c* TextureOf(const map_c& _map, float _frame) { return dynamic_cast<d3d_texture_c*>(_map.GetTexture(_frame)); }

// The quad whose vertex alpha is the opacity, truncated to 1/255 steps.
int QuadOf(float _opacity) { return std::clamp(int(_opacity * 255.0f), 0, 255); }

} // namespace

float d3d_renderer_c::SetupSpritePass(const null_object_c& _object)
{
  const uint flags = _object.GetFlags();
  const bool additive = flags & sprite_additive;
  float opacity = (1.0f - _object.GetTotalDissolve()) * scene_opacity;
  opacity = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
  // Additive sprites blend even when opaque: drawn without blending, a
  // flare's black surround would cover what lies behind it.
  const bool blended = opacity < 1.0f || (flags & sprite_alpha_blending) || additive;
  const float threshold = [&] {
    auto* sprite = dynamic_cast<const sprite_c*>(&_object);
    return sprite ? sprite->GetAlphaThreshold() : 0.0f;
  }();

  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  SetWorldMatrix(0, _object.GetViewTransformation());
  SetNormalizeNormals(false);
  SetCullMode(gfx_cull_e::none);
  SetClipping(_object.GetClipFlags() != 0);
  SetDepth(depth_test && (flags & object_depth_test), !blended, gfx_cmp_e::less);
  SetStencilOff();
  SetAlphaTest(threshold > 0.0f, threshold);
  SetBlending(blended, blended ? gfx_blend_e::src_alpha : gfx_blend_e::one,
              additive ? gfx_blend_e::one : gfx_blend_e::inv_src_alpha);
  SetGouraud(false);
  SetSpecular(false);
  SetFog(fog_on && (flags & object_affected_by_fog) ? &fog : nullptr, additive);
  SetLighting(false);
  SetStreams(sprite_geometry, nullptr);
  SetVertexFormat(0, render_op_t(true, 0, 0, false, true, 1));
  d3d_setup_c::SetPixelShader(0);
  return opacity;
}

void d3d_renderer_c::SetSpriteSampler(uint _sampler, const d3d_texture_c& _texture, const map_c& _map)
{
  SetSampler(_sampler, _texture.level_count > 1, _map.filtering, false, 0);
}

void d3d_renderer_c::DrawSprite(const sprite_c& _sprite)
{
  const map_c* map = _sprite.GetMap();
  d3d_texture_c* texture = map ? TextureOf(*map, 0.0f) : nullptr;
  if (device_lost || !in_3d || !texture || !sprite_geometry)
    return;
  const float opacity = SetupSpritePass(_sprite);
  const bool translucent = opacity < 1.0f;
  SetStage(0, select_texture, translucent ? Op(op_e::modulate, gfx_ta_texture, gfx_ta_current) : select_texture, texture, 0,
           nullptr, 0.0f);
  SetSpriteSampler(0, *texture, *map);
  DisableStage(1);
  SetColorVertex(translucent);
  // The sun's flare comes through here too: it must not stand for a sprite.
  if (sprite_geometry->Draw(0, 4 * (translucent ? QuadOf(opacity) : 255), 2))
    usage_record_c::Count("draw", dynamic_cast<const flare_c*>(&_sprite) ? "flare" : "sprite");
}

void d3d_renderer_c::DrawAnimSprite(const anim_sprite_c& _sprite, float _frame)
{
  const map_c* map = _sprite.GetMap();
  if (device_lost || !in_3d || !map || !sprite_geometry)
    return;
  const gfx_caps_t& caps = GetCaps();
  const auto* sequence = dynamic_cast<const sequent_map_c*>(map);
  const bool blend_frames = (_sprite.GetFlags() & sprite_filtering) && sequence && sequence->frame_rate > 0.0f &&
                            (caps.texture_op_caps & GfxTextureOpCap(op_e::multiply_add)) &&
                            caps.max_simultaneous_textures >= 2 && GetStageCount() >= 2;
  // The frame position the time stands for and its fraction l; both
  // textures come from the sequence at the middle of their frames, so its
  // looping and ping-pong apply to both.
  float l = 0.0f;
  d3d_texture_c* first = nullptr;
  d3d_texture_c* second = nullptr;
  if (blend_frames) {
    const float rate = sequence->frame_rate, start = float(sequence->first_frame);
    const float position = _frame * rate - start;
    const float whole = std::floor(position);
    l = position - whole;
    first = TextureOf(*map, (start + whole + 0.5f) / rate);
    second = TextureOf(*map, (start + whole + 1.5f) / rate);
  } else
    first = TextureOf(*map, _frame);
  if (!first || (blend_frames && !second))
    return;
  const float opacity = SetupSpritePass(_sprite);
  const bool translucent = opacity < 1.0f;
  int quad = 255;
  if (blend_frames) {
    // The two frames weighted by the fraction: first × (1 − l) + second × l.
    const uint one_minus_factor = gfx_ta_tfactor | gfx_ta_complement;
    if (translucent) {
      SetTextureFactor(vector3_c(l, l, l), opacity * (1.0f - l));
      SetStage(0, Op(op_e::modulate, gfx_ta_texture, one_minus_factor), Op(op_e::modulate, gfx_ta_texture, gfx_ta_tfactor),
               first, 0, nullptr, 0.0f);
      SetStage(1, Op3(op_e::multiply_add, gfx_ta_current, gfx_ta_texture, gfx_ta_tfactor),
               Op3(op_e::multiply_add, gfx_ta_current, gfx_ta_texture, gfx_ta_diffuse), second, 0, nullptr, 0.0f);
      quad = QuadOf(opacity * l);
    } else {
      SetTextureFactor(vector3_c(l, l, l), l);
      const stage_op_t first_part = Op(op_e::modulate, gfx_ta_texture, one_minus_factor);
      const stage_op_t second_part = Op3(op_e::multiply_add, gfx_ta_current, gfx_ta_texture, gfx_ta_tfactor);
      SetStage(0, first_part, first_part, first, 0, nullptr, 0.0f);
      SetStage(1, second_part, second_part, second, 0, nullptr, 0.0f);
    }
    SetSpriteSampler(0, *first, *map);
    SetSpriteSampler(1, *second, *map);
    DisableStage(2);
  } else {
    SetStage(0, select_texture, translucent ? Op(op_e::modulate, gfx_ta_texture, gfx_ta_diffuse) : select_texture, first,
             0, nullptr, 0.0f);
    SetSpriteSampler(0, *first, *map);
    DisableStage(1);
    if (translucent)
      quad = QuadOf(opacity);
  }
  SetColorVertex(translucent);
  if (sprite_geometry->Draw(0, 4 * quad, 2))
    usage_record_c::Count("draw", "anim sprite");
}
