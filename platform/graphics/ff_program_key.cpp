/*
 * Reduces device state and vertex inputs to the keys from which the GLSL is generated. Settings
 * that cannot affect the program are folded away: unread arguments become 0, modes out of range
 * fall back to none, and flags are set only where something uses them, so equivalent states share
 * a key. The pixel key walks the stages in order until one ends the cascade. The vertex key leaves
 * early for screen-space vertices; otherwise it settles lighting and coordinates first, since the
 * normalize and viewer flags depend on both.
 */
#include "platform/graphics/ff_program_key.h"

#include <algorithm>

namespace {

// Which of the three arguments an operation reads.
void UsedArguments(uint32 _op, bool& _a0, bool& _a1, bool& _a2)
{
  const gfx_texture_op_e op = gfx_texture_op_e(_op);
  _a0 = op == gfx_texture_op_e::multiply_add || op == gfx_texture_op_e::lerp;
  const bool none = op == gfx_texture_op_e::disable || op == gfx_texture_op_e::bump_env_map ||
                    op == gfx_texture_op_e::bump_env_map_luminance;
  // So select_arg1 reads a1 alone, modulate reads a1 and a2, lerp reads all three and disable
  // none.
  _a1 = !none && op != gfx_texture_op_e::select_arg2;
  _a2 = !none && op != gfx_texture_op_e::select_arg1;
}

// The mask drops the modifier bits, so a complemented or alpha-replicated texture still counts as
// read.
bool ReadsTexture(uint32 _argument) { return (_argument & gfx_ta_select_mask) == gfx_ta_texture; }

bool IsBump(uint32 _op)
{
  return _op == uint32(gfx_texture_op_e::bump_env_map) || _op == uint32(gfx_texture_op_e::bump_env_map_luminance);
}

uint8 ColorSource(const gfx_device_state_t& _state, gfx_rs_e _which, const gl_vertex_inputs_t& _inputs)
{
  // With vertex colours switched off the source states are ignored altogether.
  if (!_state.Render(gfx_rs_e::color_vertex))
    return gl_source_material;
  // A source colour the vertex does not have falls back to the material.
  const uint32 source = _state.Render(_which);
  if (source == uint32(gfx_material_source_e::color1) && _inputs.size[gl_location_color0])
    return gl_source_color0;
  if (source == uint32(gfx_material_source_e::color2) && _inputs.size[gl_location_color1])
    return gl_source_color1;
  return gl_source_material;
}

} // namespace

// Builds the key stage by stage. Stages after the one that ends the loop keep their zero defaults,
// so settings left on them do not make the keys differ.
gl_ff_pixel_key_t GlPixelKey(const gfx_device_state_t& _state, const gl_vertex_inputs_t& _inputs, const int _kinds[gfx_max_texture_stages])
{
  gl_ff_pixel_key_t key;
  bool bumped = false;
  for (uint i = 0; i < gfx_max_texture_stages; ++i) {
    const uint32 color_op = _state.Stage(i, gfx_tss_e::color_op);
    // Zero and values beyond lerp end the cascade just as disable does.
    if (color_op == uint32(gfx_texture_op_e::disable) || color_op == 0 || color_op > uint32(gfx_texture_op_e::lerp))
      break;
    gl_ff_pixel_key_t::stage_t& stage = key.stages[i];
    bool a0, a1, a2;
    UsedArguments(color_op, a0, a1, a2);
    stage.color_op = uint16(color_op);
    stage.color_arg0 = a0 ? uint16(_state.Stage(i, gfx_tss_e::color_arg0)) : 0;
    stage.color_arg1 = a1 ? uint16(_state.Stage(i, gfx_tss_e::color_arg1)) : 0;
    stage.color_arg2 = a2 ? uint16(_state.Stage(i, gfx_tss_e::color_arg2)) : 0;
    uint32 alpha_op = _state.Stage(i, gfx_tss_e::alpha_op);
    // Bump operations are colour operations only; elsewhere they and an
    // unknown operation keep the alpha.
    if (alpha_op > uint32(gfx_texture_op_e::lerp) || IsBump(alpha_op))
      alpha_op = uint32(gfx_texture_op_e::disable);
    // The three flags are reused for the alpha operation, so the colour arguments must already be
    // stored.
    UsedArguments(alpha_op, a0, a1, a2);
    stage.alpha_op = uint16(alpha_op);
    stage.alpha_arg0 = a0 ? uint16(_state.Stage(i, gfx_tss_e::alpha_arg0)) : 0;
    stage.alpha_arg1 = a1 ? uint16(_state.Stage(i, gfx_tss_e::alpha_arg1)) : 0;
    stage.alpha_arg2 = a2 ? uint16(_state.Stage(i, gfx_tss_e::alpha_arg2)) : 0;
    // Bump operations and the blends by texture alpha read the texture without naming it as an
    // argument, so they are tested separately.
    const bool uses_texture = IsBump(color_op) || ReadsTexture(stage.color_arg0) || ReadsTexture(stage.color_arg1) ||
                              ReadsTexture(stage.color_arg2) || ReadsTexture(stage.alpha_arg0) || ReadsTexture(stage.alpha_arg1) ||
                              ReadsTexture(stage.alpha_arg2) || color_op == uint32(gfx_texture_op_e::blend_texture_alpha) ||
                              color_op == uint32(gfx_texture_op_e::blend_texture_alpha_pm) ||
                              alpha_op == uint32(gfx_texture_op_e::blend_texture_alpha) ||
                              alpha_op == uint32(gfx_texture_op_e::blend_texture_alpha_pm);
    // A bound texture that nothing reads is dropped here, which spares the program a sampler and
    // lets the key match a stage without one.
    stage.texture = uses_texture ? uint16(std::clamp(_kinds[i], 0, 2)) : 0;
    const uint32 transform = _state.Stage(i, gfx_tss_e::texture_transform_flags);
    // The component count sits in the bits below the projected flag. A projected count of 3 stores
    // 2, the index of the z component; counts outside 2 to 4 give no division.
    const uint count = transform & (gfx_ttf_projected - 1);
    if ((transform & gfx_ttf_projected) && count >= 2 && count <= 4)
      stage.projected = uint16(count - 1);
    // Must be read before the next line replaces bumped with this stage's own operation. Cube and
    // untextured stages ignore the offset.
    stage.bumped = bumped && stage.texture == 1;
    bumped = IsBump(color_op);
    key.stage_count = uint16(i + 1);
  }
  key.specular = _state.Render(gfx_rs_e::specular_enable) != 0;
  key.fog = _state.Render(gfx_rs_e::fog_enable) != 0;
  if (_state.Render(gfx_rs_e::alpha_test_enable)) {
    const uint32 func = _state.Render(gfx_rs_e::alpha_func);
    // A comparison that always passes needs no test, so it is stored as 0 like an unknown one.
    key.alpha_func = uint16(func >= uint32(gfx_cmp_e::never) && func < uint32(gfx_cmp_e::always) ? func : 0);
  }
  key.flat = _state.Render(gfx_rs_e::shade_mode) == uint32(gfx_shade_e::flat);
  key.point_sprite = _state.Render(gfx_rs_e::point_sprite_enable) != 0 && _inputs.points && !_inputs.screen_space;
  return key;
}

// Builds the key in an order that matters: lighting and the coordinate sources are filled in
// before the flags derived from them at the end.
gl_ff_vertex_key_t GlVertexKey(const gfx_device_state_t& _state, const gl_vertex_inputs_t& _inputs, uint _coordinate_sets)
{
  gl_ff_vertex_key_t key;
  const uint stages = std::min(_coordinate_sets, gfx_max_texture_stages);
  // Screen-space vertices skip lighting, blending, vertex fog and coordinate generation, so only
  // the second colour and the coordinate sets enter their key.
  if (_inputs.screen_space) {
    key.screen_space = 1;
    key.color1 = _inputs.size[gl_location_color1] != 0;
    for (uint i = 0; i < stages; ++i) {
      // The mask removes the generation mode, and the cap of 7 keeps the index within the eight
      // coordinate sets.
      const uint index = std::min<uint32>(_state.Stage(i, gfx_tss_e::tex_coord_index) & gfx_tci_index_mask, 7);
      key.coords[i].index = uint8(index);
      key.coords[i].input_size = _inputs.size[gl_location_texcoord0 + index];
    }
    return key;
  }
  key.normal = _inputs.size[gl_location_normal] != 0;
  key.lighting = _state.Render(gfx_rs_e::lighting) != 0;
  if (key.lighting) {
    // Recorded only under lighting; unlit vertices pass both their colours through whatever this
    // setting is.
    key.specular = _state.Render(gfx_rs_e::specular_enable) != 0;
    key.diffuse_source = ColorSource(_state, gfx_rs_e::diffuse_material_source, _inputs);
    key.specular_source = key.specular ? ColorSource(_state, gfx_rs_e::specular_material_source, _inputs) : 0;
    key.ambient_source = ColorSource(_state, gfx_rs_e::ambient_material_source, _inputs);
    key.emissive_source = ColorSource(_state, gfx_rs_e::emissive_material_source, _inputs);
    // Enabled lights are packed without gaps: slots 0 and 3 become key lights 0 and 1. Whatever
    // fills the light uniforms must use the same order. Lights beyond gfx_max_lights are left out.
    for (const gfx_light_slot_t& slot : _state.lights)
      if (slot.enabled && key.light_count < gfx_max_lights)
        key.light_type[key.light_count++] = uint8(slot.light.type);
  }

  const uint32 blend = _state.Render(gfx_rs_e::vertex_blend);
  const bool indexed = _state.Render(gfx_rs_e::indexed_vertex_blend_enable) != 0;
  if (blend == uint32(gfx_vertex_blend_e::tweening)) {
    // Tweening has effect only on what the vertex supplies twice; without a second position the
    // first is used as it is.
    key.tween_position = _inputs.size[gl_location_position1] != 0;
    key.tween_normal = key.normal && _inputs.size[gl_location_normal1] != 0;
  } else if (blend >= uint32(gfx_vertex_blend_e::weights1) && blend <= uint32(gfx_vertex_blend_e::weights3)) {
    // One matrix more than the vertex has weights: two weights blend three matrices, the last
    // taking the remainder.
    key.blend_matrices = uint8(blend + 1);
    key.indexed = indexed;
  } else if (blend == uint32(gfx_vertex_blend_e::weights0) && indexed) {
    // No weights but an index: a single matrix, picked by that index, with the full weight.
    key.blend_matrices = 1;
    key.indexed = 1;
  }

  if (_state.Render(gfx_rs_e::fog_enable)) {
    // Table fog is not offered; a table mode is computed per vertex.
    const uint32 table = _state.Render(gfx_rs_e::fog_table_mode);
    // A table mode takes precedence over the vertex mode.
    const uint32 mode = table != uint32(gfx_fog_e::none) ? table : _state.Render(gfx_rs_e::fog_vertex_mode);
    key.fog_mode = uint8(mode <= uint32(gfx_fog_e::linear) ? mode : 0);
    // Range fog applies only when the mode came from the vertex setting, so a table mode keeps
    // using depth.
    key.range_fog = key.fog_mode && table == uint32(gfx_fog_e::none) && _state.Render(gfx_rs_e::range_fog_enable);
  }
  key.point_scale = _state.Render(gfx_rs_e::point_scale_enable) != 0;

  for (uint i = 0; i < stages; ++i) {
    const uint32 coordinates = _state.Stage(i, gfx_tss_e::tex_coord_index);
    gl_ff_vertex_key_t::coord_t& coord = key.coords[i];
    // Clearing the index bits leaves the generation mode, a multiple of the camera-normal flag, so
    // the division yields 0 for plain input, 1 for the normal and so on. gl_coord_source_e must
    // keep that order; larger values are capped at the sphere map.
    coord.source = uint8(std::min<uint32>((coordinates & ~uint32(gfx_tci_index_mask)) / gfx_tci_camera_space_normal, gl_coord_sphere_map));
    if (coord.source == gl_coord_input) {
      // Stored for plain input only, so an index left beside a generated source does not split
      // keys.
      coord.index = uint8(std::min<uint32>(coordinates & gfx_tci_index_mask, 7));
      coord.input_size = _inputs.size[gl_location_texcoord0 + coord.index];
    }
    // Drops the projected flag, since the division belongs to the pixel stage: a projected count
    // of 3 is stored as 3.
    const uint32 count = _state.Stage(i, gfx_tss_e::texture_transform_flags) & (gfx_ttf_projected - 1);
    coord.transform = uint8(count <= 4 ? count : 0);
  }
  bool reads_normal = key.lighting, reads_eye = key.specular;
  for (const gl_ff_vertex_key_t::coord_t& coord : key.coords) {
    // The camera position comes from the vertex position alone; the other generated sources need
    // the normal. Sets beyond stages still hold the input source and add nothing.
    reads_normal = reads_normal || (coord.source != gl_coord_input && coord.source != gl_coord_camera_position);
    reads_eye = reads_eye || coord.source == gl_coord_camera_reflection || coord.source == gl_coord_sphere_map;
  }
  // With nothing reading the normal or the eye direction these stay 0, however the render states
  // are set.
  key.normalize = reads_normal && _state.Render(gfx_rs_e::normalize_normals);
  key.local_viewer = reads_eye && _state.Render(gfx_rs_e::local_viewer);
  return key;
}
