/*
 * Keeps a copy of the device's render state and passes a call on only when a value really changes.
 * Setup reads the capabilities, then Reset's starting values are sent to the device by
 * SetDefaults, so that copy and device agree from the first setter on. Every later change of a
 * cached state has to go through these setters, since a direct device call would leave the copy
 * stale and a needed call would be skipped. Without a successful Setup there is no setup_device,
 * and the setters send nothing.
 */
#include "renderer/d3d_setup.h"

#include <algorithm>

#include "renderer/d3d_texture.h"

bool d3d_setup_c::Setup(gfx_device_c* _device, int _vertex_processing, bool _w_buffer, bool _stencil, int _light_count,
                        uint _anisotropy)
{
  // Clears what an earlier Setup left, so the method can be called again on another device.
  Reset();
  if (!_device || !GfxSucceeded(_device->GetDeviceCaps(caps)))
    return false;
  if (!GfxSucceeded(_device->GetRenderTarget(0, default_target)))
    return false;
  // Set only after both queries worked: the early returns above leave it null, which keeps the
  // setters idle.
  setup_device = _device;
  vertex_processing_mode = _vertex_processing;
  w_buffer = _w_buffer;
  stencil = _stencil;
  // At least one target is kept even if the device reports 0, so target 0 can be used in any case.
  target_count = std::clamp<uint>(caps.num_simultaneous_rts, 1, gfx_max_render_targets);
  stage_count = std::min<uint>(caps.max_texture_blend_stages, gfx_max_texture_stages);
  // A negative request becomes 0 lights, and the upper limit is the size the renderer allows, not
  // one read from the device.
  light_count = uint(std::clamp(_light_count, 0, int(gfx_max_lights)));
  // Needs caps to be filled already. A request of 16 on a device that allows 8 gives 8, and a
  // request of 0 gives 1.
  anisotropy = std::max(1u, std::min(_anisotropy, GetMaxAnisotropy()));
  // Records what the device already has bound, so asking for the default target does not bind it
  // again.
  targets[0].surface = default_target;
  if (!CreateDeviceObjects()) {
    Reset();
    return false;
  }
  SetDefaults();
  // Comes last, to cache the viewport the device really has in place of the zeros from Reset.
  ForgetViewport();
  return true;
}

// Gives the device the values the caches start from.
void d3d_setup_c::SetDefaults()
{
  // The calls below go straight to the device, not through the setters: those would compare with
  // the cache, find the value already there and send nothing.
  gfx_device_c* device = setup_device;
  device->SetRenderState(gfx_rs_e::z_enable, uint32(gfx_zbuffer_e::off));
  device->SetRenderState(gfx_rs_e::z_write_enable, 0);
  // Depth function, cull mode, fill mode and blend factors are sent from the members Reset has
  // just filled. The other states are sent as constants, so a changed default there must be
  // changed in Reset as well.
  device->SetRenderState(gfx_rs_e::z_func, depth_function);
  device->SetRenderState(gfx_rs_e::cull_mode, cull_mode);
  device->SetRenderState(gfx_rs_e::fill_mode, fill_mode);
  device->SetRenderState(gfx_rs_e::shade_mode, uint32(gfx_shade_e::flat));
  device->SetRenderState(gfx_rs_e::alpha_test_enable, 0);
  // SetAlphaTest changes only the reference value, so this comparison holds for all alpha tests
  // made through it: a pixel passes if its alpha is at least the reference.
  device->SetRenderState(gfx_rs_e::alpha_func, uint32(gfx_cmp_e::greater_equal));
  device->SetRenderState(gfx_rs_e::alpha_ref, 0);
  device->SetRenderState(gfx_rs_e::alpha_blend_enable, 0);
  device->SetRenderState(gfx_rs_e::src_blend, source_blend);
  device->SetRenderState(gfx_rs_e::dest_blend, destination_blend);
  device->SetRenderState(gfx_rs_e::specular_enable, 0);
  device->SetRenderState(gfx_rs_e::lighting, 0);
  device->SetRenderState(gfx_rs_e::color_vertex, 0);
  device->SetRenderState(gfx_rs_e::normalize_normals, 0);
  device->SetRenderState(gfx_rs_e::clipping, 0);
  // SetScissor makes the same test, so a device without scissor support never gets a scissor call
  // from either place.
  if (caps.raster_caps & gfx_raster_scissor_test)
    device->SetRenderState(gfx_rs_e::scissor_test_enable, 0);
  device->SetRenderState(gfx_rs_e::range_fog_enable, 1);
  device->SetRenderState(gfx_rs_e::point_scale_a, GfxFloatBits(0.0f));
  device->SetRenderState(gfx_rs_e::point_scale_b, GfxFloatBits(0.0f));
  device->SetRenderState(gfx_rs_e::point_scale_c, GfxFloatBits(1.0f));
  // Stencil states are sent only if Setup was told that there is a stencil buffer, and the
  // counterclockwise set only if the device can treat the two sides apart.
  if (stencil) {
    device->SetRenderState(gfx_rs_e::stencil_enable, 0);
    device->SetRenderState(gfx_rs_e::stencil_ref, 0);
    device->SetRenderState(gfx_rs_e::stencil_func, uint32(gfx_cmp_e::always));
    device->SetRenderState(gfx_rs_e::stencil_pass, uint32(gfx_stencil_op_e::keep));
    device->SetRenderState(gfx_rs_e::stencil_fail, uint32(gfx_stencil_op_e::keep));
    device->SetRenderState(gfx_rs_e::stencil_z_fail, uint32(gfx_stencil_op_e::keep));
    if (caps.stencil_caps & gfx_stencil_caps_two_sided) {
      device->SetRenderState(gfx_rs_e::ccw_stencil_func, uint32(gfx_cmp_e::always));
      device->SetRenderState(gfx_rs_e::ccw_stencil_pass, uint32(gfx_stencil_op_e::keep));
      device->SetRenderState(gfx_rs_e::ccw_stencil_fail, uint32(gfx_stencil_op_e::keep));
      device->SetRenderState(gfx_rs_e::ccw_stencil_z_fail, uint32(gfx_stencil_op_e::keep));
      device->SetRenderState(gfx_rs_e::two_sided_stencil_mode, 0);
    }
  }
  device->SetRenderState(gfx_rs_e::fog_enable, 0);
  device->SetRenderState(gfx_rs_e::fog_vertex_mode, uint32(gfx_fog_e::linear));
  device->SetRenderState(gfx_rs_e::fog_color, 0);
  device->SetRenderState(gfx_rs_e::fog_start, GfxFloatBits(0.0f));
  device->SetRenderState(gfx_rs_e::fog_end, GfxFloatBits(1.0f));
  device->SetRenderState(gfx_rs_e::fog_density, GfxFloatBits(1.0f));
  device->SetRenderState(gfx_rs_e::point_size, GfxFloatBits(1.0f));
  device->SetRenderState(gfx_rs_e::point_scale_enable, 0);
  device->SetRenderState(gfx_rs_e::point_sprite_enable, 0);
  device->SetRenderState(gfx_rs_e::vertex_blend, uint32(gfx_vertex_blend_e::disable));
  device->SetRenderState(gfx_rs_e::indexed_vertex_blend_enable, 0);
  device->SetRenderState(gfx_rs_e::tween_factor, GfxFloatBits(0.0f));
  device->SetRenderState(gfx_rs_e::texture_factor, 0);
  device->SetRenderState(gfx_rs_e::ambient, 0);
  device->SetMaterial(gfx_material_t{});
  for (uint slot = 0; slot < light_count; ++slot) {
    gfx_light_t light;
    light.type = gfx_light_type_e::point;
    light.attenuation0 = 1.0f;
    light.range = GfxBitsFloat(0x5F7FFFFF);
    device->SetLight(slot, light);
    device->LightEnable(slot, false);
  }
  // Only a device made for mixed processing can switch between the two kinds, so the others are
  // not asked.
  if (vertex_processing_mode == mixed_processing)
    device->SetSoftwareVertexProcessing(false);
  for (uint stage = 0; stage < stage_count; ++stage) {
    device->SetTextureStageState(stage, gfx_tss_e::color_op, uint32(gfx_texture_op_e::disable));
    device->SetTextureStageState(stage, gfx_tss_e::alpha_op, uint32(gfx_texture_op_e::disable));
    for (gfx_tss_e argument : {gfx_tss_e::color_arg0, gfx_tss_e::color_arg1, gfx_tss_e::color_arg2, gfx_tss_e::alpha_arg0,
                               gfx_tss_e::alpha_arg1, gfx_tss_e::alpha_arg2})
      device->SetTextureStageState(stage, argument, gfx_ta_current);
    // Each stage starts by reading the texture coordinate set with its own number.
    device->SetTextureStageState(stage, gfx_tss_e::tex_coord_index, stage);
    device->SetTextureStageState(stage, gfx_tss_e::texture_transform_flags, gfx_ttf_disable);
    for (gfx_tss_e element : {gfx_tss_e::bump_env_mat00, gfx_tss_e::bump_env_mat01, gfx_tss_e::bump_env_mat10, gfx_tss_e::bump_env_mat11})
      device->SetTextureStageState(stage, element, GfxFloatBits(0.0f));
    // A device can have more blending stages than textures: with 8 stages and 4 textures, stages 4
    // to 7 get their states but no texture call.
    if (stage < caps.max_simultaneous_textures)
      device->SetTexture(stage, nullptr);
  }
  for (uint sampler = 0; sampler < std::min<uint>(caps.max_simultaneous_textures, gfx_max_samplers); ++sampler) {
    // The degree is sent only here. SetSampler later just chooses whether the anisotropic filter
    // is used.
    if (anisotropy > 1)
      device->SetSamplerState(sampler, gfx_samp_e::max_anisotropy, anisotropy);
    device->SetSamplerState(sampler, gfx_samp_e::mag_filter, uint32(gfx_filter_e::point));
    device->SetSamplerState(sampler, gfx_samp_e::min_filter, uint32(gfx_filter_e::point));
    device->SetSamplerState(sampler, gfx_samp_e::mip_filter, uint32(gfx_filter_e::none));
    device->SetSamplerState(sampler, gfx_samp_e::max_mip_level, 0);
    device->SetSamplerState(sampler, gfx_samp_e::address_u, uint32(gfx_address_e::clamp));
    device->SetSamplerState(sampler, gfx_samp_e::address_v, uint32(gfx_address_e::clamp));
  }
  device->SetFVF(0);
  device->SetVertexDeclaration(nullptr);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  // Both streams and the indices are unbound to match the null pointers Reset leaves in the cache;
  // SetStreams would otherwise skip a call that unbinds a leftover buffer.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetStreamSource(1, nullptr, 0, 0);
  device->SetIndices(nullptr);
}

void d3d_setup_c::Reset()
{
  // Runs first, while setup_device and caps still describe the device the objects belong to.
  ReleaseDeviceObjects();
  setup_device = nullptr;
  declaration.reset();
  // From here on the members take the values that SetDefaults gives the device. If the two differ,
  // the first setter call that asks for the cached value is dropped and the device keeps the other
  // one.
  stencil_function = ccw_stencil_function = uint32(gfx_cmp_e::always);
  for (uint i = 0; i < 3; ++i)
    stencil_ops[i] = ccw_stencil_ops[i] = uint32(gfx_stencil_op_e::keep);
  stencil_reference = 0;
  fog_mode = uint32(gfx_fog_e::linear);
  fog_color = 0;
  fog_start = 0.0f;
  fog_end = fog_density = point_size = 1.0f;
  blend_weight_count = 0;
  tween_factor = 0.0f;
  texture_factor = ambient = 0;
  material = {};
  light_count = 0;
  for (light_slot_t& light : lights)
    light = {};
  anisotropy = 1;
  // The cache shares ownership of surfaces and buffers, so clearing the slots is what lets go of
  // them.
  default_target.reset();
  for (target_slot_t& target : targets)
    target = {};
  for (stage_slot_t& stage : stages)
    stage = {};
  for (sampler_slot_t& sampler : samplers)
    sampler = {};
  for (auto& stream : streams)
    stream.reset();
  strides[0] = strides[1] = 0;
  indices.reset();
  caps = {};
  // A zero bit stands for a state that is off, or flat in the case of shading, just as SetDefaults
  // sends it.
  flags = 0;
  viewport = {0, 0, 0, 0, 0.0f, 1.0f};
  scissor = {};
  cull_mode = uint32(gfx_cull_e::none);
  fill_mode = uint32(gfx_fill_e::solid);
  depth_function = uint32(gfx_cmp_e::less);
  alpha_reference = 0;
  source_blend = uint32(gfx_blend_e::one);
  destination_blend = uint32(gfx_blend_e::zero);
  fvf = 0;
  vertex_shader = pixel_shader = 0;
  target_count = stage_count = 0;
  w_buffer = stencil = far_plane = false;
}

void d3d_setup_c::ForgetViewport()
{
  // Reads the device's own viewport, so setup_device must not be null; Setup and SetTarget both
  // make sure of that before the call.
  viewport = setup_device->GetViewport();
  // A rectangle that no ordinary request equals, so the next enabled SetScissor sends its own.
  scissor = {-1, -1, -1, -1};
}

void d3d_setup_c::SetFlag(uint32 _flag, gfx_rs_e _state, bool _on)
{
  // The masked bit is turned into a bool before the comparison, since a flag's bit value need not
  // be 1.
  if (!setup_device || ((flags & _flag) != 0) == _on)
    return;
  setup_device->SetRenderState(_state, _on);
  flags = _on ? flags | _flag : flags & ~_flag;
}

// _cache refers to the member that mirrors _state; passing the wrong member would make later
// comparisons meaningless.
void d3d_setup_c::SetState(uint32& _cache, gfx_rs_e _state, uint32 _value)
{
  if (!setup_device || _cache == _value)
    return;
  setup_device->SetRenderState(_state, _value);
  _cache = _value;
}

void d3d_setup_c::SetViewport(int _x, int _y, int _width, int _height)
{
  // Negative values become 0 before the cast, where they would otherwise turn into huge unsigned
  // numbers. With far_plane set, the depth range shrinks to 1..1 and everything drawn lands at the
  // farthest depth.
  gfx_viewport_t wanted{uint(std::max(_x, 0)), uint(std::max(_y, 0)), uint(std::max(_width, 0)), uint(std::max(_height, 0)),
                        far_plane ? 1.0f : 0.0f, 1.0f};
  // The comparison covers the depth range too, so pinning gets through even when the rectangle
  // stays the same.
  if (!setup_device || wanted == viewport)
    return;
  setup_device->SetViewport(wanted);
  viewport = wanted;
}

void d3d_setup_c::PinToFarPlane(bool _pinned)
{
  if (far_plane == _pinned)
    return;
  // Must be set before the call below, because SetViewport takes the depth range from it.
  far_plane = _pinned;
  // An empty cached viewport is not sent again; the next SetViewport call brings the new depth
  // range with it.
  if (setup_device && viewport.width != 0 && viewport.height != 0)
    SetViewport(int(viewport.x), int(viewport.y), int(viewport.width), int(viewport.height));
}

void d3d_setup_c::SetScissor(bool _enable, int _x, int _y, int _width, int _height)
{
  if (!setup_device || !(caps.raster_caps & gfx_raster_scissor_test))
    return;
  SetFlag(flag_scissor, gfx_rs_e::scissor_test_enable, _enable);
  // The device wants edges, not a size: x = 10 with a width of 100 gives a right edge of 110.
  gfx_rect_t rect{_x, _y, _x + _width, _y + _height};
  // When the scissor is switched off the rectangle is left alone, so the cached one stays true for
  // the next time it is enabled.
  if (_enable && !(rect == scissor)) {
    setup_device->SetScissorRect(rect);
    scissor = rect;
  }
}

void d3d_setup_c::SetDepth(bool _test, bool _write, gfx_cmp_e _function)
{
  if (!setup_device)
    return;
  // Pinned drawing overrides the caller. Its depth is exactly 1, equal to a buffer cleared to 1,
  // so less_equal lets it show where nothing nearer was drawn, while less would reject it. Writing
  // is off because the far value adds nothing.
  if (far_plane) {
    _test = true;
    _write = false;
    _function = gfx_cmp_e::less_equal;
  }
  bool was_testing = flags & flag_depth_test;
  if (was_testing != _test) {
    // This state has three values, off, z and w, so it cannot go through SetFlag, which sends only
    // 0 or 1.
    setup_device->SetRenderState(gfx_rs_e::z_enable, uint32(!_test ? gfx_zbuffer_e::off : w_buffer ? gfx_zbuffer_e::use_w : gfx_zbuffer_e::on));
    flags = _test ? flags | flag_depth_test : flags & ~flag_depth_test;
  }
  // Writing counts only together with testing: a request to write without a test switches writing
  // off.
  SetFlag(flag_depth_write, gfx_rs_e::z_write_enable, _test && _write);
  if (_test)
    SetState(depth_function, gfx_rs_e::z_func, uint32(_function));
}

void d3d_setup_c::SetAlphaTest(bool _enable, float _threshold)
{
  SetFlag(flag_alpha_test, gfx_rs_e::alpha_test_enable, _enable);
  // The fraction is cut off and the result kept within a byte: 0.5 gives 127, and 1.5 gives 255.
  if (_enable)
    SetState(alpha_reference, gfx_rs_e::alpha_ref, uint32(std::clamp(int(_threshold * 255.0f), 0, 255)));
}

void d3d_setup_c::SetBlending(bool _enable, gfx_blend_e _source, gfx_blend_e _destination)
{
  SetFlag(flag_blending, gfx_rs_e::alpha_blend_enable, _enable);
  // The factors have no effect while blending is off, so they are left as they are and may save a
  // call later.
  if (_enable) {
    SetState(source_blend, gfx_rs_e::src_blend, uint32(_source));
    SetState(destination_blend, gfx_rs_e::dest_blend, uint32(_destination));
  }
}

void d3d_setup_c::SetGouraud(bool _on)
{
  // Written out here because the shade mode takes enum values in place of the 0 or 1 that SetFlag
  // sends.
  if (!setup_device || ((flags & flag_gouraud) != 0) == _on)
    return;
  setup_device->SetRenderState(gfx_rs_e::shade_mode, uint32(_on ? gfx_shade_e::gouraud : gfx_shade_e::flat));
  flags = _on ? flags | flag_gouraud : flags & ~flag_gouraud;
}

void d3d_setup_c::SetStreams(std::shared_ptr<gfx_vertex_buffer_c> _stream0, uint _stride0,
                             std::shared_ptr<gfx_vertex_buffer_c> _stream1, uint _stride1,
                             std::shared_ptr<gfx_index_buffer_c> _indices)
{
  if (!setup_device)
    return;
  // The stride is compared as well, since one buffer can be read with different vertex sizes. The
  // cached pointer keeps the bound buffer alive, so a new buffer cannot turn up at the same
  // address and pass for the old one.
  if (streams[0] != _stream0 || strides[0] != _stride0) {
    setup_device->SetStreamSource(0, _stream0, 0, _stride0);
    // The move comes after the device call, which still needs the pointer.
    streams[0] = std::move(_stream0);
    strides[0] = _stride0;
  }
  if (streams[1] != _stream1 || strides[1] != _stride1) {
    setup_device->SetStreamSource(1, _stream1, 0, _stride1);
    streams[1] = std::move(_stream1);
    strides[1] = _stride1;
  }
  if (indices != _indices) {
    setup_device->SetIndices(_indices);
    indices = std::move(_indices);
  }
}

void d3d_setup_c::SetTarget(uint _index, bool _red, bool _green, bool _blue, bool _alpha, const d3d_texture_c* _texture)
{
  if (!setup_device || _index >= target_count)
    return;
  target_slot_t& slot = targets[_index];
  // With no texture, target 0 falls back to the default surface, while a higher target is unbound
  // by a null one.
  std::shared_ptr<gfx_surface_c> surface = _texture ? _texture->surface : nullptr;
  if (!surface && _index == 0)
    surface = default_target;
  if (surface != slot.surface) {
    setup_device->SetRenderTarget(_index, surface);
    slot.surface = surface;
    // A new first target brings the device's viewport and scissor rectangle
    // to its whole surface.
    if (_index == 0)
      ForgetViewport();
  }
  uint mask = (_red ? uint(gfx_color_write_red) : 0u) | (_green ? uint(gfx_color_write_green) : 0u) |
              (_blue ? uint(gfx_color_write_blue) : 0u) | (_alpha ? uint(gfx_color_write_alpha) : 0u);
  // A device without this capability never gets a mask, and the cached mask stays unchanged.
  if ((caps.primitive_misc_caps & gfx_pmisc_color_write_enable) && mask != slot.mask) {
    static const gfx_rs_e states[] = {gfx_rs_e::color_write_enable, gfx_rs_e::color_write_enable1,
                                      gfx_rs_e::color_write_enable2, gfx_rs_e::color_write_enable3};
    setup_device->SetRenderState(states[_index], mask);
    slot.mask = mask;
  }
}

void d3d_setup_c::ResetTargets(uint _first)
{
  // A start of 1 unbinds the additional targets and leaves the first one alone; a start of 0 also
  // brings back the default surface.
  for (uint index = _first; index < target_count; ++index)
    SetTarget(index, true, true, true, true, nullptr);
}

void d3d_setup_c::SetSampler(uint _sampler, bool _mip, bool _filter, bool _wrap, uint _max_level)
{
  if (!setup_device || _sampler >= gfx_max_samplers)
    return;
  sampler_slot_t& slot = samplers[_sampler];
  gfx_filter_e mag = _filter ? gfx_filter_e::linear : gfx_filter_e::point;
  // Anisotropic filtering is used for shrinking only; enlarging stays linear. It needs a degree
  // above 1 from Setup.
  gfx_filter_e min = _filter ? (anisotropy > 1 ? gfx_filter_e::anisotropic : gfx_filter_e::linear)
                             : gfx_filter_e::point;
  // Without mipmaps _filter does not matter here. With them it chooses between blending two levels
  // and taking the nearest one.
  gfx_filter_e mip = _mip ? (_filter ? gfx_filter_e::linear : gfx_filter_e::point) : gfx_filter_e::none;
  auto set = [&](gfx_samp_e _state, uint32& _cache, uint32 _value) {
    if (_cache != _value) {
      setup_device->SetSamplerState(_sampler, _state, _value);
      _cache = _value;
    }
  };
  // Copies as plain numbers let one lambda compare filters and level alike; the slot gets its
  // typed values back below.
  uint32 values[4] = {uint32(slot.mag), uint32(slot.min), uint32(slot.mip), slot.max_level};
  set(gfx_samp_e::mag_filter, values[0], uint32(mag));
  set(gfx_samp_e::min_filter, values[1], uint32(min));
  set(gfx_samp_e::mip_filter, values[2], uint32(mip));
  set(gfx_samp_e::max_mip_level, values[3], _max_level);
  slot.mag = mag;
  slot.min = min;
  slot.mip = mip;
  slot.max_level = _max_level;
  // Both directions share one cached value, so u and v cannot be set apart from each other here.
  if (slot.wrap != _wrap) {
    uint32 address = uint32(_wrap ? gfx_address_e::wrap : gfx_address_e::clamp);
    setup_device->SetSamplerState(_sampler, gfx_samp_e::address_u, address);
    setup_device->SetSamplerState(_sampler, gfx_samp_e::address_v, address);
    slot.wrap = _wrap;
  }
}

bool d3d_setup_c::VertexShaderSupported(uint _major, uint _minor, bool _software) const
{
  uint wanted = GfxShaderVersion(_major, _minor);
  // Vertex shaders run on the processor here, so the device's own version does not count: anything
  // up to 3.0 is accepted.
  if (vertex_processing_mode == software_processing || (vertex_processing_mode == mixed_processing && _software))
    return wanted < GfxShaderVersion(3, 1);
  return caps.vertex_shader_version >= wanted;
}

bool d3d_setup_c::PixelShaderSupported(uint _major, uint _minor) const
{
  return caps.pixel_shader_version >= GfxShaderVersion(_major, _minor);
}

uint d3d_setup_c::GetMaxAnisotropy() const
{
  // Gives 1, not 0, when the device has no anisotropic filtering, so the result can serve as an
  // upper limit in Setup.
  return (caps.raster_caps & gfx_raster_anisotropy) && caps.max_anisotropy > 1 ? caps.max_anisotropy : 1;
}

bool d3d_setup_c::NeedsSoftwareProcessing(bool _shader, bool _tweening, bool _blending, uint _matrices) const
{
  if (vertex_processing_mode == software_processing)
    return true;
  // A pure hardware device cannot switch, so the answer is no whatever the capabilities below
  // would say.
  if (vertex_processing_mode == hardware_processing)
    return false;
  // Tweening reads its two sets of vertices from two streams, so it needs both of them and the
  // capability itself.
  if (_tweening && (caps.max_streams < 2 || !(caps.vertex_processing_caps & gfx_vtxpcaps_tweening)))
    return true;
  // Half of the matrix indices count, less one: a highest index of 255 gives 256 / 2 - 1 = 127, so
  // 128 matrices need software. An index of 0 gives -1, which sends any blending to software; the
  // casts to int keep that -1 from wrapping.
  if (_blending && (caps.max_vertex_blend_matrices < 4 || !(caps.decl_types & gfx_dtcaps_ubyte4) ||
                    int(caps.max_vertex_blend_matrix_index + 1) / 2 - 1 < int(_matrices)))
    return true;
  return _shader && caps.vertex_shader_version < GfxShaderVersion(1, 1);
}
