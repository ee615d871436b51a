/*
 * Keeps one device's state in plain arrays and smart pointers, so that a back end can read it when
 * it draws or a test can inspect it. SetDefaults writes the starting values; the setters then
 * check indices and store, returning invalid_call and leaving the record unchanged on a bad
 * argument. Render, stage and sampler states are 32-bit words indexed by their enum, floats being
 * stored as their bits. Some setters affect each other: render target 0 decides the viewport and
 * scissor rectangle, and a vertex format and a declaration displace one another.
 */
#include "platform/graphics/device_state.h"

// Render targets are the one group left alone here, so whatever was bound stays bound. Viewport
// and scissor come from the passed size instead of from target 0, so this can run before any
// target is set.
void gfx_device_state_t::SetDefaults(bool _depth_buffer, uint _width, uint _height)
{
  // Float states share the 32-bit words with the integer states, so 1.0f has to go in as its bits,
  // 0x3F800000; storing the integer 1 would read back as a tiny fraction.
  const uint32 one = GfxFloatBits(1.0f);
  // Clearing first gives each state not listed below the value 0, which turns off alpha test,
  // blending, fog, stencil and scissor test and makes fog_start 0.0f. Moving this below the set
  // calls would wipe them.
  render.fill(0);
  auto set = [this](gfx_rs_e _state, uint32 _value) { render[uint(_state)] = _value; };
  set(gfx_rs_e::z_enable, uint32(_depth_buffer ? gfx_zbuffer_e::on : gfx_zbuffer_e::off));
  set(gfx_rs_e::fill_mode, uint32(gfx_fill_e::solid));
  set(gfx_rs_e::shade_mode, uint32(gfx_shade_e::gouraud));
  set(gfx_rs_e::z_write_enable, 1);
  set(gfx_rs_e::src_blend, uint32(gfx_blend_e::one));
  set(gfx_rs_e::dest_blend, uint32(gfx_blend_e::zero));
  set(gfx_rs_e::cull_mode, uint32(gfx_cull_e::ccw));
  set(gfx_rs_e::z_func, uint32(gfx_cmp_e::less_equal));
  set(gfx_rs_e::alpha_func, uint32(gfx_cmp_e::always));
  set(gfx_rs_e::fog_table_mode, uint32(gfx_fog_e::none));
  set(gfx_rs_e::fog_end, one);
  set(gfx_rs_e::fog_density, one);
  set(gfx_rs_e::stencil_fail, uint32(gfx_stencil_op_e::keep));
  set(gfx_rs_e::stencil_z_fail, uint32(gfx_stencil_op_e::keep));
  set(gfx_rs_e::stencil_pass, uint32(gfx_stencil_op_e::keep));
  set(gfx_rs_e::stencil_func, uint32(gfx_cmp_e::always));
  set(gfx_rs_e::stencil_mask, 0xFFFFFFFF);
  set(gfx_rs_e::stencil_write_mask, 0xFFFFFFFF);
  set(gfx_rs_e::texture_factor, 0xFFFFFFFF);
  set(gfx_rs_e::clipping, 1);
  set(gfx_rs_e::lighting, 1);
  set(gfx_rs_e::fog_vertex_mode, uint32(gfx_fog_e::none));
  set(gfx_rs_e::color_vertex, 1);
  set(gfx_rs_e::local_viewer, 1);
  set(gfx_rs_e::diffuse_material_source, uint32(gfx_material_source_e::color1));
  set(gfx_rs_e::specular_material_source, uint32(gfx_material_source_e::color2));
  set(gfx_rs_e::ambient_material_source, uint32(gfx_material_source_e::material));
  set(gfx_rs_e::emissive_material_source, uint32(gfx_material_source_e::material));
  set(gfx_rs_e::vertex_blend, uint32(gfx_vertex_blend_e::disable));
  set(gfx_rs_e::point_size, one);
  set(gfx_rs_e::point_size_min, one);
  set(gfx_rs_e::point_scale_a, one);
  set(gfx_rs_e::point_size_max, GfxFloatBits(64.0f));
  set(gfx_rs_e::color_write_enable, 0xF);
  set(gfx_rs_e::color_write_enable1, 0xF);
  set(gfx_rs_e::color_write_enable2, 0xF);
  set(gfx_rs_e::color_write_enable3, 0xF);
  set(gfx_rs_e::ccw_stencil_fail, uint32(gfx_stencil_op_e::keep));
  set(gfx_rs_e::ccw_stencil_z_fail, uint32(gfx_stencil_op_e::keep));
  set(gfx_rs_e::ccw_stencil_pass, uint32(gfx_stencil_op_e::keep));
  set(gfx_rs_e::ccw_stencil_func, uint32(gfx_cmp_e::always));

  for (uint i = 0; i < gfx_max_texture_stages; ++i) {
    auto& s = stage[i];
    s.fill(0);
    // Only stage 0 starts active; the others are disabled but still get complete arguments, so
    // enabling one later needs just its operation.
    s[uint(gfx_tss_e::color_op)] = uint32(i == 0 ? gfx_texture_op_e::modulate : gfx_texture_op_e::disable);
    s[uint(gfx_tss_e::color_arg1)] = gfx_ta_texture;
    s[uint(gfx_tss_e::color_arg2)] = gfx_ta_current;
    s[uint(gfx_tss_e::alpha_op)] = uint32(i == 0 ? gfx_texture_op_e::select_arg1 : gfx_texture_op_e::disable);
    s[uint(gfx_tss_e::alpha_arg1)] = gfx_ta_texture;
    s[uint(gfx_tss_e::alpha_arg2)] = gfx_ta_current;
    // Each stage starts with the coordinate set of its own number, stage 3 reading set 3, with no
    // generation bits in the high part.
    s[uint(gfx_tss_e::tex_coord_index)] = i;
    s[uint(gfx_tss_e::texture_transform_flags)] = gfx_ttf_disable;
    s[uint(gfx_tss_e::color_arg0)] = gfx_ta_current;
    s[uint(gfx_tss_e::alpha_arg0)] = gfx_ta_current;
    s[uint(gfx_tss_e::result_arg)] = gfx_ta_current;
  }
  for (auto& s : sampler) {
    s.fill(0);
    s[uint(gfx_samp_e::address_u)] = uint32(gfx_address_e::wrap);
    s[uint(gfx_samp_e::address_v)] = uint32(gfx_address_e::wrap);
    s[uint(gfx_samp_e::address_w)] = uint32(gfx_address_e::wrap);
    s[uint(gfx_samp_e::mag_filter)] = uint32(gfx_filter_e::point);
    s[uint(gfx_samp_e::min_filter)] = uint32(gfx_filter_e::point);
    s[uint(gfx_samp_e::mip_filter)] = uint32(gfx_filter_e::none);
    s[uint(gfx_samp_e::max_anisotropy)] = 1;
  }
  // Resetting the pointers gives up this record's share of each texture; the streams, indices,
  // declaration and shaders below are released the same way.
  for (auto& t : textures)
    t.reset();
  view = projection = gfx_matrix_t::Identity();
  world.fill(gfx_matrix_t::Identity());
  texture.fill(gfx_matrix_t::Identity());
  // Emptying the list also forgets which lights were set, so enabling one afterwards yields the
  // default directional light again.
  lights.clear();
  material = {};
  viewport = {0, 0, _width, _height, 0.0f, 1.0f};
  scissor = {0, 0, int(_width), int(_height)};
  for (auto& s : streams)
    s = {};
  indices.reset();
  fvf = 0;
  declaration.reset();
  software_vertex_processing = false;
  vertex_shader.reset();
  pixel_shader.reset();
  vertex_constants = {};
  pixel_constants = {};
}

gfx_result_e gfx_device_state_t::SetRenderState(gfx_rs_e _state, uint32 _value)
{
  // The enum's own count value is refused too, as it equals the array size. The value itself is
  // stored without a check against the state's enum.
  if (uint(_state) >= render.size())
    return gfx_result_e::invalid_call;
  render[uint(_state)] = _value;
  return gfx_result_e::ok;
}

gfx_result_e gfx_device_state_t::SetTextureStageState(uint _stage, gfx_tss_e _state, uint32 _value)
{
  // All stages have equally long rows, so the first row's size bounds the state for any stage.
  if (_stage >= stage.size() || uint(_state) >= stage[0].size())
    return gfx_result_e::invalid_call;
  stage[_stage][uint(_state)] = _value;
  return gfx_result_e::ok;
}

gfx_result_e gfx_device_state_t::SetSamplerState(uint _sampler, gfx_samp_e _state, uint32 _value)
{
  if (_sampler >= sampler.size() || uint(_state) >= sampler[0].size())
    return gfx_result_e::invalid_call;
  sampler[_sampler][uint(_state)] = _value;
  return gfx_result_e::ok;
}

// A template so that the setter and the const getter share one lookup: state_t is deduced as const
// or not, and the returned pointer follows it. Null means the id names no matrix.
template <class state_t>
static auto* FindTransformIn(state_t& _state, gfx_transform_e _transform)
{
  const uint id = uint(_transform);
  // All returns must deduce the same pointer type, which a bare nullptr would not allow.
  decltype(&_state.view) none = nullptr;
  if (_transform == gfx_transform_e::view)
    return &_state.view;
  if (_transform == gfx_transform_e::projection)
    return &_state.projection;
  // Texture ids run from 2 to 9, so id 5 is texture[3]. World ids start at 16 and end at 271; 10
  // to 15 belong to neither range and fall through to null.
  if (id >= uint(gfx_transform_e::texture0) && id < uint(gfx_transform_e::texture0) + gfx_max_texture_stages)
    return &_state.texture[id - uint(gfx_transform_e::texture0)];
  if (id >= uint(gfx_transform_e::world0) && id < uint(gfx_transform_e::world0) + gfx_max_world_matrices)
    return &_state.world[id - uint(gfx_transform_e::world0)];
  return none;
}

gfx_result_e gfx_device_state_t::SetTransform(gfx_transform_e _transform, const gfx_matrix_t& _matrix)
{
  gfx_matrix_t* slot = FindTransformIn(*this, _transform);
  if (!slot)
    return gfx_result_e::invalid_call;
  *slot = _matrix;
  return gfx_result_e::ok;
}

gfx_matrix_t gfx_device_state_t::GetTransform(gfx_transform_e _transform) const
{
  const gfx_matrix_t* slot = FindTransformIn(*this, _transform);
  // An unknown id reads as identity, so a caller cannot tell it from a matrix that was never
  // changed.
  return slot ? *slot : gfx_matrix_t::Identity();
}

gfx_result_e gfx_device_state_t::SetLight(uint _index, const gfx_light_t& _light)
{
  if (_index >= gfx_light_index_limit)
    return gfx_result_e::invalid_call;
  // The list grows on demand up to the limit of 256. Setting light 5 in an empty list creates
  // slots 0 to 5, the first five holding default, disabled lights.
  if (_index >= lights.size())
    lights.resize(_index + 1);
  // Only the light is replaced; the enabled flag keeps its value, so a lit light can be changed
  // without enabling it again.
  lights[_index].light = _light;
  return gfx_result_e::ok;
}

gfx_result_e gfx_device_state_t::LightEnable(uint _index, bool _enable)
{
  if (_index >= gfx_light_index_limit)
    return gfx_result_e::invalid_call;
  // Enabling a light never set gives the default directional light.
  if (_index >= lights.size())
    lights.resize(_index + 1);
  // A light counts as never set when it equals a default-constructed one, so one explicitly set to
  // those values gets the white diffuse and +z direction as well. A light that is already enabled
  // is left as it is.
  if (_enable && !lights[_index].enabled && lights[_index].light == gfx_light_t{}) {
    lights[_index].light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    lights[_index].light.direction = {0.0f, 0.0f, 1.0f};
  }
  lights[_index].enabled = _enable;
  return gfx_result_e::ok;
}

template <size_t count>
static gfx_result_e SetConstants(std::array<std::array<float, 4>, count>& _registers, uint _register, const float* _data, uint _count)
{
  // Testing _register first keeps the subtraction from wrapping, and subtracting avoids a sum that
  // could overflow. With 32 registers, register 30 takes 2 but not 3. A count of 0 is accepted
  // even with null data or a register just past the end.
  if (_register > count || _count > count - _register || (_count && !_data))
    return gfx_result_e::invalid_call;
  for (uint i = 0; i < _count; ++i)
    for (uint j = 0; j < 4; ++j)
      _registers[_register + i][j] = _data[i * 4 + j];
  return gfx_result_e::ok;
}

gfx_result_e gfx_device_state_t::SetVertexShaderConstantF(uint _register, const float* _data, uint _count)
{
  return SetConstants(vertex_constants, _register, _data, _count);
}

gfx_result_e gfx_device_state_t::SetPixelShaderConstantF(uint _register, const float* _data, uint _count)
{
  return SetConstants(pixel_constants, _register, _data, _count);
}

gfx_result_e gfx_device_state_t::SetViewport(const gfx_viewport_t& _viewport)
{
  // Render target 0 must be bound before this call, since it is dereferenced without a test.
  const gfx_surface_desc_t desc = render_targets[0]->GetDesc();
  // The far edge may touch the target's edge: on a target 640 wide, x 600 with width 40 passes and
  // width 41 does not.
  if (_viewport.width == 0 || _viewport.height == 0 || _viewport.x + _viewport.width > desc.width ||
      _viewport.y + _viewport.height > desc.height)
    return gfx_result_e::invalid_call;
  viewport = _viewport;
  return gfx_result_e::ok;
}

gfx_result_e gfx_device_state_t::SetScissorRect(const gfx_rect_t& _rect)
{
  // An empty rectangle is allowed, unlike an empty viewport, and the target's size is not
  // consulted.
  if (_rect.left > _rect.right || _rect.top > _rect.bottom)
    return gfx_result_e::invalid_call;
  scissor = _rect;
  return gfx_result_e::ok;
}

gfx_result_e gfx_device_state_t::SetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c> _surface, uint _targets)
{
  // A null surface unbinds any target but 0. The index must be below both the device's own number
  // of targets and the array size.
  if (_index >= _targets || _index >= gfx_max_render_targets || (_index == 0 && !_surface) ||
      (_surface && !(_surface->GetDesc().usage & gfx_usage_render_target)))
    return gfx_result_e::invalid_call;
  render_targets[_index] = std::move(_surface);
  if (_index == 0) {
    // The description is read through the stored pointer because _surface was moved from above.
    // Binding another index leaves viewport and scissor as they are.
    const gfx_surface_desc_t desc = render_targets[0]->GetDesc();
    viewport = {0, 0, desc.width, desc.height, 0.0f, 1.0f};
    scissor = {0, 0, int(desc.width), int(desc.height)};
  }
  return gfx_result_e::ok;
}

gfx_result_e gfx_device_state_t::SetStreamSource(uint _stream, std::shared_ptr<gfx_vertex_buffer_c> _buffer, uint _offset, uint _stride)
{
  if (_stream >= gfx_max_streams)
    return gfx_result_e::invalid_call;
  // A null buffer unbinds the stream; offset and stride are stored as given.
  streams[_stream] = {std::move(_buffer), _offset, _stride};
  return gfx_result_e::ok;
}

void gfx_device_state_t::SetFVF(uint _fvf)
{
  fvf = _fvf;
  // Format 0 leaves a bound declaration in place, whereas SetVertexDeclaration clears the format
  // even when given null.
  if (_fvf)
    declaration.reset();
}

void gfx_device_state_t::SetVertexDeclaration(std::shared_ptr<gfx_vertex_declaration_c> _declaration)
{
  declaration = std::move(_declaration);
  fvf = 0;
}

uint32 gfx_device_state_t::GetRenderState(gfx_rs_e _state) const
{
  return uint(_state) < render.size() ? render[uint(_state)] : 0;
}

uint32 gfx_device_state_t::GetTextureStageState(uint _stage, gfx_tss_e _state) const
{
  return _stage < stage.size() && uint(_state) < stage[0].size() ? stage[_stage][uint(_state)] : 0;
}

uint32 gfx_device_state_t::GetSamplerState(uint _sampler, gfx_samp_e _state) const
{
  return _sampler < sampler.size() && uint(_state) < sampler[0].size() ? sampler[_sampler][uint(_state)] : 0;
}
