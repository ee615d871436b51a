/*
 * Turns scene-level state (materials, lights, fog, stencil, transforms, vertex formats, texture
 * stages) into device calls. Cached setters compare the wanted value with the last one sent, call
 * the device on a difference and then store it; transforms go out uncompared. This holds only
 * while these states change through this class, since a direct device call would leave the cache
 * stale. SetVertexFormat and SetPixelShader pick from the objects CreateDeviceObjects stored, so
 * those must be made first.
 */
#include <algorithm>
#include <cmath>

#include "renderer/d3d_geometry.h"
#include "renderer/d3d_renderer.h"
#include "renderer/d3d_setup.h"
#include "renderer/d3d_texture.h"
#include "scene/light.h"

namespace {

gfx_color_value_t ColorValue(const vector3_c& _color, float _alpha) { return {_color.x, _color.y, _color.z, _alpha}; }

// Value-initialization supplies the zeros of the fourth column, and only its last entry becomes 1.
// World and texture transforms both pass through here.
gfx_matrix_t Extend(const matrix34_c& _matrix)
{
  gfx_matrix_t result{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      result.m[row][column] = _matrix.m[row][column];
  result.m[3][3] = 1.0f;
  return result;
}

bool IsBlack(const vector3_c& _color) { return _color.x == 0.0f && _color.y == 0.0f && _color.z == 0.0f; }

} // namespace

// Stops as soon as the remaining states cannot matter. Skipped states keep both their device value
// and their cached one, so the two still agree when stencil is enabled again.
void d3d_setup_c::SetStencil(bool _enable, uint _reference, gfx_cmp_e _function, gfx_stencil_op_e _pass, gfx_stencil_op_e _fail,
                             gfx_stencil_op_e _depth_fail, bool _two_sided, gfx_cmp_e _ccw_function, gfx_stencil_op_e _ccw_pass,
                             gfx_stencil_op_e _ccw_fail, gfx_stencil_op_e _ccw_depth_fail)
{
  if (!setup_device || !stencil)
    return;
  SetFlag(flag_stencil, gfx_rs_e::stencil_enable, _enable);
  if (!_enable)
    return;
  SetState(stencil_reference, gfx_rs_e::stencil_ref, _reference);
  SetState(stencil_function, gfx_rs_e::stencil_func, uint32(_function));
  SetState(stencil_ops[0], gfx_rs_e::stencil_pass, uint32(_pass));
  SetState(stencil_ops[1], gfx_rs_e::stencil_fail, uint32(_fail));
  SetState(stencil_ops[2], gfx_rs_e::stencil_z_fail, uint32(_depth_fail));
  if (!(caps.stencil_caps & gfx_stencil_caps_two_sided))
    return;
  // Sent for one-sided drawing too; otherwise a two-sided mode left on earlier would go on
  // applying the counter-clockwise states.
  SetFlag(flag_two_sided, gfx_rs_e::two_sided_stencil_mode, _two_sided);
  if (!_two_sided)
    return;
  SetState(ccw_stencil_function, gfx_rs_e::ccw_stencil_func, uint32(_ccw_function));
  SetState(ccw_stencil_ops[0], gfx_rs_e::ccw_stencil_pass, uint32(_ccw_pass));
  SetState(ccw_stencil_ops[1], gfx_rs_e::ccw_stencil_fail, uint32(_ccw_fail));
  SetState(ccw_stencil_ops[2], gfx_rs_e::ccw_stencil_z_fail, uint32(_ccw_depth_fail));
}

void d3d_setup_c::SetFog(const d3d_fog_t* _fog, bool _black)
{
  if (!setup_device)
    return;
  SetFlag(flag_fog, gfx_rs_e::fog_enable, _fog != nullptr);
  if (!_fog)
    return;
  gfx_fog_e mode = _fog->mode == 1 ? gfx_fog_e::exp : _fog->mode == 2 ? gfx_fog_e::exp2 : gfx_fog_e::linear;
  SetState(fog_mode, gfx_rs_e::fog_vertex_mode, uint32(mode));
  SetState(fog_color, gfx_rs_e::fog_color, _black ? 0u : d3d_renderer_c::ConvertColor(_fog->color));
  // Render states take 32-bit integers, so a float travels as its bit pattern while the cache
  // keeps the float for comparing.
  auto set_float = [this](float& _cache, gfx_rs_e _state, float _value) {
    if (_cache != _value) {
      setup_device->SetRenderState(_state, GfxFloatBits(_value));
      _cache = _value;
    }
  };
  if (mode != gfx_fog_e::linear)
    set_float(fog_density, gfx_rs_e::fog_density, _fog->density > 0.0f ? std::min(_fog->density, 1.0f) : 0.0f);
  else {
    // Start is clamped first because end is clamped against it: start 50 with end 20 gives 50 and
    // 50, start -5 with end 10 gives 0 and 10.
    float start = std::max(_fog->start, 0.0f);
    set_float(fog_start, gfx_rs_e::fog_start, start);
    set_float(fog_end, gfx_rs_e::fog_end, std::max(_fog->end, start));
  }
}

void d3d_setup_c::SetPointSize(float _size, bool _scaling)
{
  if (!setup_device)
    return;
  // With a device maximum of 64.5, cut to 64, an unscaled 100 becomes 64 and 0.25 becomes 1. The
  // inner max keeps the upper bound at 1 or more, as std::clamp is undefined for reversed bounds.
  float size = _size;
  if (!_scaling)
    size = std::clamp(size, 1.0f, std::max(1.0f, std::trunc(caps.max_point_size)));
  if (!(size == point_size)) {
    setup_device->SetRenderState(gfx_rs_e::point_size, GfxFloatBits(size));
    point_size = size;
  }
  SetFlag(flag_point_scale, gfx_rs_e::point_scale_enable, _scaling);
}

void d3d_setup_c::SetTweenFactor(float _factor)
{
  // Negatives and NaN fall to 0. Comparing after the clamp means 1.7 followed by 2.5 costs at most
  // one device call.
  float factor = _factor > 0.0f ? std::min(_factor, 1.0f) : 0.0f;
  if (!setup_device || factor == tween_factor)
    return;
  setup_device->SetRenderState(gfx_rs_e::tween_factor, GfxFloatBits(factor));
  tween_factor = factor;
}

void d3d_setup_c::SetTextureFactor(const vector3_c& _color, float _alpha)
{
  // Alpha takes the bits from 24 up. The packed word is what gets compared, so colours that
  // convert alike count as unchanged.
  SetState(texture_factor, gfx_rs_e::texture_factor, d3d_renderer_c::ConvertColor(_color) | (d3d_renderer_c::ColorChannel(_alpha) << 24));
}

void d3d_setup_c::SetAmbient(const vector3_c& _color) { SetState(ambient, gfx_rs_e::ambient, d3d_renderer_c::ConvertColor(_color)); }

void d3d_setup_c::SetMaterial(const vector3_c& _emissive, const vector3_c& _diffuse, const vector3_c& _specular, float _power,
                              float _alpha)
{
  if (!setup_device)
    return;
  gfx_material_t wanted;
  wanted.diffuse = ColorValue(_diffuse, _alpha);
  wanted.ambient = ColorValue(_diffuse, 0.0f);
  wanted.emissive = ColorValue(_emissive, 0.0f);
  // Otherwise both fields keep their defaults, so materials differing only in a specular part that
  // lights nothing compare equal and cause no call.
  if (!IsBlack(_specular) && _power > 0.0f) {
    wanted.specular = ColorValue(_specular, 0.0f);
    wanted.power = _power;
  }
  if (wanted == material)
    return;
  setup_device->SetMaterial(wanted);
  material = wanted;
}

// The slot caches the light's raw inputs, not the device light derived from them, so an unchanged
// light returns before any of that is worked out. Switching the light on is left to EnableLights.
void d3d_setup_c::SetLight(uint _slot, const light_c& _light)
{
  if (!setup_device || _slot >= light_count)
    return;
  light_slot_t& slot = lights[_slot];
  const matrix34_c& world = _light.GetWorldTransformation();
  vector3_c position = world.GetTranslation();
  vector3_c direction(world.m[2][0], world.m[2][1], world.m[2][2]);
  vector3_c color = _light.GetEffectiveColor();
  float range = _light.GetFalloffDistance();
  float cone = _light.GetConeAngle(), edge = _light.GetConeEdgeAngle();
  uint flags = _light.GetFlags();
  // The set flag is false until the first upload, forcing it even if the light happens to match
  // the slot's zeroed fields.
  if (slot.set && slot.position == position && slot.direction == direction && slot.color == color && slot.range == range &&
      slot.cone == cone && slot.edge == edge && slot.flags == flags)
    return;
  gfx_light_t light;
  // Later tests override earlier ones: light_distant with light_spot gives a spot, and none of the
  // three flags gives a point light.
  light.type = gfx_light_type_e::point;
  if (flags & light_distant)
    light.type = gfx_light_type_e::directional;
  if (flags & light_point)
    light.type = gfx_light_type_e::point;
  if (flags & light_spot)
    light.type = gfx_light_type_e::spot;
  if (flags & light_affect_diffuse)
    light.diffuse = ColorValue(color, 0.0f);
  if (flags & light_affect_specular)
    light.specular = ColorValue(color, 0.0f);
  light.position = {position.x, position.y, position.z};
  light.direction = {direction.x, direction.y, direction.z};
  float d = std::max(range, 0.0f);
  // The device divides intensity by a0 + a1*x + a2*x*x at distance x. For d = 10 the squared form
  // has a2 = 0.01 and range 50, the linear form a1 = 0.1 and range 250; either term reaches 25 at
  // its range, so the cutoff comes at about 1/25 of the intensity.
  if (_light.HasSquaredFalloff()) {
    light.range = 5.0f * d;
    light.attenuation2 = 1.0f / (d * d);
  } else if (_light.HasLinearFalloff()) {
    light.range = 25.0f * d;
    light.attenuation1 = 1.0f / d;
  } else {
    light.attenuation0 = 1.0f;
    light.range = GfxBitsFloat(0x5F7FFFFF);
  }
  // Theta is the inner cone of full intensity, phi the outer one where the light ends: cone 0.8
  // with edge 0.2 gives 0.6 and 0.8.
  if (light.type == gfx_light_type_e::spot) {
    light.falloff = 1.0f;
    light.theta = cone - edge;
    light.phi = cone;
  }
  setup_device->SetLight(_slot, light);
  // This replaces the whole slot, so enabled is passed back in; losing it would make EnableLights
  // misjudge what the device has on.
  slot = {position, direction, color, range, cone, edge, flags, true, slot.enabled};
}

void d3d_setup_c::EnableLights(uint _count)
{
  if (!setup_device)
    return;
  // Visits all slots because a smaller count must switch off lights left from before: going from 3
  // to 1 disables slots 1 and 2 and leaves slot 0 alone.
  for (uint slot = 0; slot < light_count; ++slot) {
    bool on = slot < _count;
    if (lights[slot].enabled != on) {
      setup_device->LightEnable(slot, on);
      lights[slot].enabled = on;
    }
  }
}

void d3d_setup_c::SetProjectionMatrix(const matrix44_c& _matrix)
{
  if (!setup_device)
    return;
  gfx_matrix_t matrix;
  // Copied in storage order, untransposed, unlike the matrices SetVertexConstantMatrix sends to
  // shaders.
  std::copy(_matrix.GetData(), _matrix.GetData() + 16, &matrix.m[0][0]);
  setup_device->SetTransform(gfx_transform_e::projection, matrix);
}

void d3d_setup_c::SetWorldMatrix(uint _index, const matrix34_c& _matrix)
{
  if (setup_device && _index < gfx_max_world_matrices)
    setup_device->SetTransform(GfxWorldTransform(_index), Extend(_matrix));
}

// Indices come from the first geometry alone; the second supplies only vertices. A null geometry
// turns into null buffers with stride 0.
void d3d_setup_c::SetStreams(const d3d_geometry_c* _geometry, const d3d_geometry_c* _second)
{
  SetStreams(_geometry ? _geometry->vertex_buffer : nullptr, _geometry ? uint(_geometry->vertex_size) : 0u,
             _second ? _second->vertex_buffer : nullptr, _second ? uint(_second->vertex_size) : 0u,
             _geometry ? _geometry->index_buffer : nullptr);
}

void d3d_setup_c::SetVertexFormat(int _vertex_shader, const render_op_t& _format, const render_op_t& _second, bool _blending,
                                  uint _matrices)
{
  if (!setup_device)
    return;
  bool tweening = _second.has_position || _second.has_normal;
  bool blending = _blending && !tweening;
  // Settled before the shader is chosen, since it decides whether version 2.0 may run. Only a
  // mixed device switches per draw; the others keep their fixed mode.
  bool software = vertex_processing_mode == software_processing;
  if (vertex_processing_mode == mixed_processing) {
    software = NeedsSoftwareProcessing(_vertex_shader != 0, tweening, blending, _matrices);
    if (software != ((flags & flag_software) != 0)) {
      setup_device->SetSoftwareVertexProcessing(software);
      flags = software ? flags | flag_software : flags & ~flag_software;
    }
  }
  uint wanted_fvf = 0;
  std::shared_ptr<gfx_vertex_declaration_c> wanted_declaration;
  if (_format.has_position)
    wanted_declaration = vertex_declarations[GetVertexDeclarationIndex(_format, _second)];
  else if (!_format.has_normal)
    wanted_fvf = gfx_fvf_xyzrhw | (_format.has_color ? uint(gfx_fvf_diffuse) : 0u) | GfxFvfTexCount(std::min<uint>(_format.texture_set_count, 8));
  // An FVF and a declaration replace one another on the device, so they are compared as a pair and
  // only one is set. When neither is wanted, a null declaration goes out.
  if (wanted_fvf != fvf || wanted_declaration != declaration) {
    if (wanted_fvf != 0)
      setup_device->SetFVF(wanted_fvf);
    else
      setup_device->SetVertexDeclaration(wanted_declaration);
    fvf = wanted_fvf;
    declaration = wanted_declaration;
  }
  if (_vertex_shader != vertex_shader) {
    std::shared_ptr<gfx_vertex_shader_c> shader;
    // Slot 1 holds the 2.0 build, slot 0 the 1.1 build. Number 0 or one out of range leaves the
    // pointer null, which selects fixed-function vertex processing.
    if (_vertex_shader > 0 && uint(_vertex_shader) < gfx_builtin_vertex_entry_count) {
      shader = vertex_shaders[_vertex_shader][1];
      if (!shader || !VertexShaderSupported(2, 0, software))
        shader = vertex_shaders[_vertex_shader][0];
    }
    setup_device->SetVertexShader(shader);
    vertex_shader = _vertex_shader;
  }
  uint weights = std::min<uint>(_format.blend_weight_count, 3);
  if (tweening == ((flags & flag_tweening) != 0) && blending == ((flags & flag_indexed_blend) != 0) && weights == blend_weight_count)
    return;
  // Reads the old flag, so it must come before flags is updated below.
  if (blending != ((flags & flag_indexed_blend) != 0))
    setup_device->SetRenderState(gfx_rs_e::indexed_vertex_blend_enable, blending);
  // Counts 1 to 3 convert straight to the enumerator; 0 weights has its own, so that it stays
  // distinct from blending being off.
  gfx_vertex_blend_e blend = tweening ? gfx_vertex_blend_e::tweening
                             : !blending ? gfx_vertex_blend_e::disable
                             : weights == 0 ? gfx_vertex_blend_e::weights0
                                            : gfx_vertex_blend_e(weights);
  setup_device->SetRenderState(gfx_rs_e::vertex_blend, uint32(blend));
  flags = tweening ? flags | flag_tweening : flags & ~flag_tweening;
  flags = blending ? flags | flag_indexed_blend : flags & ~flag_indexed_blend;
  blend_weight_count = weights;
}

void d3d_setup_c::SetPixelShader(int _pixel_shader)
{
  if (!setup_device || _pixel_shader == pixel_shader)
    return;
  // A number without a shader sends null, handing pixel work back to the texture stages. The
  // number is cached all the same, so repeating it makes no further call.
  std::shared_ptr<gfx_pixel_shader_c> shader;
  if (_pixel_shader > 0 && uint(_pixel_shader) < gfx_builtin_pixel_entry_count)
    shader = pixel_shaders[_pixel_shader];
  setup_device->SetPixelShader(shader);
  pixel_shader = _pixel_shader;
}

// Sends an argument only where the operation reads it. Switching to select_arg1 with a new arg2
// leaves arg2 alone on the device and in the cache, so a later operation that reads it compares
// against what the device really holds.
void d3d_setup_c::SetStageOps(uint _stage, stage_slot_t& _slot, const stage_op_t& _color, const stage_op_t& _alpha)
{
  auto apply = [&](stage_op_t& _cache, const stage_op_t& _op, bool _is_alpha) {
    gfx_tss_e op_state = _is_alpha ? gfx_tss_e::alpha_op : gfx_tss_e::color_op;
    gfx_tss_e args[3] = {_is_alpha ? gfx_tss_e::alpha_arg0 : gfx_tss_e::color_arg0, _is_alpha ? gfx_tss_e::alpha_arg1 : gfx_tss_e::color_arg1,
                         _is_alpha ? gfx_tss_e::alpha_arg2 : gfx_tss_e::color_arg2};
    if (_cache.op != _op.op) {
      setup_device->SetTextureStageState(_stage, op_state, uint32(_op.op));
      _cache.op = _op.op;
    }
    using op_e = gfx_texture_op_e;
    if (_op.op == op_e::disable || _op.op == op_e::bump_env_map || _op.op == op_e::bump_env_map_luminance)
      return;
    auto set_arg = [&](uint& _cached, uint _value, gfx_tss_e _state) {
      if (_cached != _value) {
        setup_device->SetTextureStageState(_stage, _state, _value);
        _cached = _value;
      }
    };
    if (_op.op == op_e::multiply_add || _op.op == op_e::lerp)
      set_arg(_cache.arg0, _op.arg0, args[0]);
    if (_op.op != op_e::select_arg2)
      set_arg(_cache.arg1, _op.arg1, args[1]);
    if (_op.op != op_e::select_arg1)
      set_arg(_cache.arg2, _op.arg2, args[2]);
  };
  apply(_slot.color, _color, false);
  apply(_slot.alpha, _alpha, true);
}

void d3d_setup_c::SetStage(uint _stage, const stage_op_t& _color, const stage_op_t& _alpha, const d3d_texture_c* _texture,
                           int _coordinates, const matrix34_c* _transform, float _bump_scale)
{
  if (!setup_device || _stage >= stage_count)
    return;
  stage_slot_t& slot = stages[_stage];
  SetStageOps(_stage, slot, _color, _alpha);
  // A stage past the texture limit still gets its operations, but no texture, coordinates or
  // transform.
  if (_stage < caps.max_simultaneous_textures) {
    std::shared_ptr<gfx_base_texture_c> texture = _texture ? _texture->GetBaseTexture() : nullptr;
    if (texture != slot.texture) {
      setup_device->SetTexture(_stage, texture);
      slot.texture = texture;
    }
    if (texture) {
      uint coordinates = _coordinates < 0 ? _stage : uint(_coordinates);
      if (coordinates != slot.coordinates) {
        setup_device->SetTextureStageState(_stage, gfx_tss_e::tex_coord_index, coordinates);
        slot.coordinates = coordinates;
      }
      uint transform_flags = gfx_ttf_disable;
      if (_transform) {
        // The matrix has no cache and is sent each time; only the flags are compared. A cube map
        // is looked up by direction and needs three coordinates, other textures take two.
        setup_device->SetTransform(GfxTextureTransform(_stage), Extend(*_transform));
        transform_flags = texture->GetType() == gfx_resource_type_e::cube_texture ? gfx_ttf_count3 : gfx_ttf_count2;
      }
      if (transform_flags != slot.transform_flags) {
        setup_device->SetTextureStageState(_stage, gfx_tss_e::texture_transform_flags, transform_flags);
        slot.transform_flags = transform_flags;
      }
    }
  }
  // The scale fills the diagonal of the 2x2 bump matrix, so u and v offsets scale alike, and one
  // cached value covers both entries.
  if (_color.op == gfx_texture_op_e::bump_env_map && _bump_scale != slot.bump_scale) {
    setup_device->SetTextureStageState(_stage, gfx_tss_e::bump_env_mat00, GfxFloatBits(_bump_scale));
    setup_device->SetTextureStageState(_stage, gfx_tss_e::bump_env_mat11, GfxFloatBits(_bump_scale));
    slot.bump_scale = _bump_scale;
  }
}
