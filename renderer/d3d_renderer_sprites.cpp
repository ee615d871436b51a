#include <algorithm>
#include <cmath>

#include "renderer/d3d_geometry.h"
#include "renderer/d3d_renderer.h"
#include "renderer/d3d_texture.h"
#include "scene/anim_sprite.h"
#include "scene/map.h"
#include "scene/sprite.h"

namespace {

using stage_op_t = d3d_setup_c::stage_op_t;
using op_e = gfx_texture_op_e;

stage_op_t Select(uint _argument) { return {op_e::select_arg1, gfx_ta_current, _argument, gfx_ta_current}; }
stage_op_t Op(op_e _op, uint _a1, uint _a2) { return {_op, gfx_ta_current, _a1, _a2}; }
stage_op_t MultiplyAdd(uint _a0, uint _a1, uint _a2) { return {op_e::multiply_add, _a0, _a1, _a2}; }

const d3d_texture_c* TextureAt(const map_c& _map, float _time) { return static_cast<const d3d_texture_c*>(_map.GetTexture(_time)); }

// The quad of the sprite geometry whose vertex alpha matches an opacity.
int QuadOf(float _opacity) { return std::clamp(int(_opacity * 255.0f), 0, 255); }

} // namespace

float d3d_renderer_c::SetupSpritePass(const sprite_c& _sprite)
{
  uint flags = _sprite.GetFlags();
  float opacity = std::clamp((1.0f - _sprite.GetTotalDissolve()) * scene_opacity, 0.0f, 1.0f);
  bool additive = flags & sprite_additive;
  bool blended = opacity < 1.0f || (flags & sprite_alpha_blending);
  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  SetWorldMatrix(0, _sprite.GetViewTransformation());
  SetNormalizeNormals(false);
  SetCullMode(gfx_cull_e::none);
  SetClipping(_sprite.GetClipFlags() != 0);
  SetDepth(depth_test && (flags & object_depth_test), !blended, gfx_cmp_e::less);
  SetStencilOff();
  SetAlphaTest(_sprite.GetAlphaThreshold() > 0.0f, _sprite.GetAlphaThreshold());
  SetBlending(blended, blended ? gfx_blend_e::src_alpha : gfx_blend_e::one, additive ? gfx_blend_e::one : gfx_blend_e::inv_src_alpha);
  SetGouraud(false);
  SetSpecular(false);
  SetFog(fog_on && (flags & object_affected_by_fog) ? &fog : nullptr, additive);
  SetLighting(false);
  SetStreams(sprite_geometry, nullptr);
  SetVertexFormat(0, render_op_t(true, 0, 0, false, true, 1));
  d3d_setup_c::SetPixelShader(0);
  return opacity;
}

void d3d_renderer_c::DrawSpriteQuad(int _quad)
{
  // The 256 quads are one strip: quad k begins at primitive 4k.
  if (sprite_geometry)
    sprite_geometry->Draw(0, 4 * _quad, 2);
}

void d3d_renderer_c::DrawSprite(const sprite_c& _sprite)
{
  const map_c* map = _sprite.GetMap();
  if (device_lost || !in_3d || !map)
    return;
  float opacity = SetupSpritePass(_sprite);
  const d3d_texture_c* texture = TextureAt(*map, 0.0f);
  bool translucent = opacity < 1.0f;
  SetStage(0, Select(gfx_ta_texture), translucent ? Op(op_e::modulate, gfx_ta_texture, gfx_ta_current) : Select(gfx_ta_texture),
           texture);
  if (texture)
    SetSampler(0, texture->level_count > 1, map->filtering, false, 0);
  DisableStage(1);
  SetColorVertex(translucent);
  DrawSpriteQuad(translucent ? QuadOf(opacity) : 255);
}

void d3d_renderer_c::DrawAnimSprite(const anim_sprite_c& _sprite, float _frame_time)
{
  const map_c* map = _sprite.GetMap();
  if (device_lost || !in_3d || !map)
    return;
  float opacity = SetupSpritePass(_sprite);
  bool translucent = opacity < 1.0f;
  const auto* sequence = dynamic_cast<const sequent_map_c*>(map);
  bool blend_frames = (_sprite.GetFlags() & sprite_filtering) && sequence && sequence->frame_rate > 0.0f &&
                      (GetCaps().texture_op_caps & GfxTextureOpCap(op_e::multiply_add)) && GetCaps().max_simultaneous_textures >= 2 &&
                      GetStageCount() >= 2;
  int quad = 255;
  if (blend_frames) {
    // The frame position the time stands for; the two textures come from
    // the sequence, so looping and ping-pong apply to both.
    float position = _frame_time * sequence->frame_rate - float(sequence->first_frame);
    float whole = std::floor(position);
    float l = position - whole;
    float rate = sequence->frame_rate;
    const d3d_texture_c* a = TextureAt(*map, (float(sequence->first_frame) + whole + 0.5f) / rate);
    const d3d_texture_c* b = TextureAt(*map, (float(sequence->first_frame) + whole + 1.5f) / rate);
    const uint inverse_factor = gfx_ta_tfactor | gfx_ta_complement;
    if (translucent) {
      SetTextureFactor(vector3_c(l, l, l), opacity * (1.0f - l));
      SetStage(0, Op(op_e::modulate, gfx_ta_texture, inverse_factor), Op(op_e::modulate, gfx_ta_texture, gfx_ta_tfactor), a);
      SetStage(1, MultiplyAdd(gfx_ta_current, gfx_ta_texture, gfx_ta_tfactor), MultiplyAdd(gfx_ta_current, gfx_ta_texture, gfx_ta_diffuse), b);
      quad = QuadOf(opacity * l);
    } else {
      SetTextureFactor(vector3_c(l, l, l), l);
      SetStage(0, Op(op_e::modulate, gfx_ta_texture, inverse_factor), Op(op_e::modulate, gfx_ta_texture, inverse_factor), a);
      SetStage(1, MultiplyAdd(gfx_ta_current, gfx_ta_texture, gfx_ta_tfactor), MultiplyAdd(gfx_ta_current, gfx_ta_texture, gfx_ta_tfactor), b);
    }
    for (uint stage = 0; stage < 2; ++stage) {
      const d3d_texture_c* texture = stage == 0 ? a : b;
      if (texture)
        SetSampler(stage, texture->level_count > 1, map->filtering, false, 0);
    }
    DisableStage(2);
  } else {
    const d3d_texture_c* texture = TextureAt(*map, _frame_time);
    SetStage(0, Select(gfx_ta_texture), translucent ? Op(op_e::modulate, gfx_ta_texture, gfx_ta_diffuse) : Select(gfx_ta_texture),
             texture);
    if (texture)
      SetSampler(0, texture->level_count > 1, map->filtering, false, 0);
    DisableStage(1);
    if (translucent)
      quad = QuadOf(opacity);
  }
  SetColorVertex(translucent);
  DrawSpriteQuad(quad);
}
