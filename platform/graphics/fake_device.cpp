/*
 * Stands in for a graphics device without drawing anything. A call to the device interface passes
 * its name and some numbers to the shared recorder, which can make it fail; only then are the
 * arguments judged, and what is accepted lands in the state block or in newly made in-memory
 * resources. The scene flag ties calls together: draws need BeginScene before them, and Present
 * needs EndScene. The two loss flags steer Present, TestCooperativeLevel and Reset, and a
 * successful Reset rebuilds the back buffer and the state from the new parameters.
 */
#include "platform/graphics/fake_device.h"

#include "platform/graphics/device_format.h"

#include <algorithm>
#include <cstring>

namespace {

// The recorder takes arguments as integers. A plain conversion to uint64 would drop the fraction,
// so a depth of 0.5 would be recorded as 0; going through GfxFloatBits avoids that.
uint64 FloatWord(float _value) { return GfxFloatBits(_value); }

} // namespace

fake_device_c::fake_device_c(std::shared_ptr<fake_recorder_c> _recorder, const gfx_caps_t& _caps, uint _behaviour,
                             const gfx_present_parameters_t& _parameters)
  : recorder(std::move(_recorder)), caps(_caps), behaviour(_behaviour), parameters(_parameters)
{
  // Identity ramp: multiplying by 257 spreads 0..255 evenly over the full 16 bits, so 0 stays 0,
  // 128 becomes 32896 and 255 becomes 65535.
  for (uint i = 0; i < 256; ++i)
    gamma_ramp.red[i] = gamma_ramp.green[i] = gamma_ramp.blue[i] = uint16(i * 257);
  // Reads recorder, behaviour and parameters, so it has to run after the initialisers have filled
  // them.
  MakeBackBuffer();
}

// Shared by the constructor and Reset, so a reset device starts from the same state as a new one.
// The gamma ramp, palette and present count are not touched here and therefore survive a reset.
void fake_device_c::MakeBackBuffer()
{
  // Not handed to Track: the device itself holds this default-pool surface, and tracking it would
  // make Reset refuse every time.
  back_buffer = std::make_shared<fake_surface_c>(recorder, parameters.back_buffer_width, parameters.back_buffer_height,
                                                 parameters.back_buffer_format, gfx_usage_render_target, gfx_pool_e::default_pool);
  // The defaults come first, so that the two values set below, which depend on this device, are
  // not overwritten by them.
  state.SetDefaults(parameters.enable_auto_depth_stencil, parameters.back_buffer_width, parameters.back_buffer_height);
  state.software_vertex_processing = (behaviour & gfx_create_software_vertex_processing) != 0;
  state.render_targets[0] = back_buffer;
  // Widened to size_t before multiplying, so the product is not computed in uint. A 640 x 480 back
  // buffer gives 307200 zero words.
  front_buffer.assign(size_t(parameters.back_buffer_width) * parameters.back_buffer_height, 0);
}

// Callers do this before their own checks, so a call they go on to refuse with invalid_call is in
// the record too.
gfx_result_e fake_device_c::Call(const char* _name, std::vector<uint64> _args)
{
  return recorder->Record(_name, std::move(_args)) ? gfx_result_e::ok : gfx_result_e::fail;
}

void fake_device_c::InjectDeviceLoss()
{
  lost = true;
  // Withdraws an AllowReset given before this loss; each injected loss needs its own permission.
  resettable = false;
}

gfx_result_e fake_device_c::GetDeviceCaps(gfx_caps_t& _caps) const
{
  _caps = caps;
  // Goes to the recorder directly because Call is not const. The capabilities are already copied
  // out by now, even when the result is fail.
  return recorder->Record("GetDeviceCaps") ? gfx_result_e::ok : gfx_result_e::fail;
}

gfx_result_e fake_device_c::TestCooperativeLevel()
{
  Call("TestCooperativeLevel");
  if (!lost)
    return gfx_result_e::ok;
  // The answer rests on the two flags alone: device_lost while the test withholds the reset,
  // device_not_reset once AllowReset was called. Asking does not end the loss; only a successful
  // Reset does.
  return resettable ? gfx_result_e::device_not_reset : gfx_result_e::device_lost;
}

gfx_result_e fake_device_c::Reset(gfx_present_parameters_t& _parameters)
{
  if (Call("Reset", {_parameters.back_buffer_width, _parameters.back_buffer_height}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // A device that is not lost may be reset at any time; AllowReset matters only after a loss.
  if (lost && !resettable)
    return gfx_result_e::device_lost;
  // Entries are weak and stay listed after their resource dies, so the dead ones must go first;
  // otherwise long released resources would still block the reset.
  default_pool.erase(std::remove_if(default_pool.begin(), default_pool.end(), [](const std::weak_ptr<void>& _resource) { return _resource.expired(); }),
                     default_pool.end());
  // Whatever is left is still owned by someone, possibly by this device: an index buffer bound
  // with SetIndices stays alive through the state until it is unbound. Refusing here leaves
  // parameters, state and loss flags as they were, so the caller can release the resource and try
  // again.
  if (!default_pool.empty())
    return gfx_result_e::invalid_call;
  // Has to precede MakeBackBuffer, which takes size and format from the member and not from the
  // argument.
  parameters = _parameters;
  in_scene = false;
  lost = resettable = false;
  MakeBackBuffer();
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::Present()
{
  // The result is kept rather than returned at once, because an open scene, and after it a lost
  // device, take precedence over an injected failure. The count grows only when none of the three
  // applies.
  const gfx_result_e result = Call("Present");
  if (in_scene)
    return gfx_result_e::invalid_call;
  if (lost)
    return gfx_result_e::device_lost;
  if (result == gfx_result_e::ok)
    ++present_count;
  return result;
}

gfx_result_e fake_device_c::EvictManagedResources() { return Call("EvictManagedResources"); }

gfx_result_e fake_device_c::BeginScene()
{
  const gfx_result_e result = Call("BeginScene");
  // Beginning twice gives invalid_call even if the recorder also failed the call. An injected
  // failure outside a scene leaves the scene closed, so draws that follow are refused.
  if (result != gfx_result_e::ok || in_scene)
    return in_scene ? gfx_result_e::invalid_call : result;
  in_scene = true;
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::EndScene()
{
  const gfx_result_e result = Call("EndScene");
  // Mirror of BeginScene: without an open scene the answer is invalid_call, whatever the recorder
  // said. An injected failure inside a scene leaves it open, so Present keeps refusing until a
  // later EndScene succeeds.
  if (result != gfx_result_e::ok || !in_scene)
    return !in_scene ? gfx_result_e::invalid_call : result;
  in_scene = false;
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::SetSoftwareVertexProcessing(bool _software)
{
  const gfx_result_e result = Call("SetSoftwareVertexProcessing", {_software});
  if (result != gfx_result_e::ok)
    return result;
  // Checked after recording, so the attempt shows up in the record although the mode stays as the
  // device was created.
  if (!(behaviour & gfx_create_mixed_vertex_processing))
    return gfx_result_e::invalid_call;
  state.software_vertex_processing = _software;
  return gfx_result_e::ok;
}

void fake_device_c::SetGammaRamp(const gfx_gamma_ramp_t& _ramp)
{
  // There is no result to return, so an injected failure shows only in GetGammaRamp still giving
  // the old ramp.
  if (Call("SetGammaRamp") == gfx_result_e::ok)
    gamma_ramp = _ramp;
}

gfx_result_e fake_device_c::GetFrontBufferData(gfx_surface_c& _destination)
{
  if (Call("GetFrontBufferData") != gfx_result_e::ok)
    return gfx_result_e::fail;
  auto* surface = dynamic_cast<fake_surface_c*>(&_destination);
  const gfx_surface_desc_t desc = _destination.GetDesc();
  // The destination may be larger than the back buffer but not smaller, as the copy below writes
  // full back-buffer rows into it. The cast comes first because only the fake surface gives direct
  // access to its bytes.
  if (!surface || desc.format != gfx_format_e::a8r8g8b8 || desc.width < parameters.back_buffer_width ||
      desc.height < parameters.back_buffer_height)
    return gfx_result_e::invalid_call;
  // A test may have given fewer pixels: the rest reads as zero.
  front_buffer.resize(size_t(parameters.back_buffer_width) * parameters.back_buffer_height);
  uint8* bytes = surface->GetData();
  // Copied row by row because the two widths may differ. With a 640 wide back buffer and a 1024
  // wide destination, row 1 is read from word 640 and written at byte 4096, and 2560 bytes are
  // copied; the rest of each destination row keeps its contents.
  for (uint y = 0; y < parameters.back_buffer_height; ++y)
    std::memcpy(bytes + size_t(y) * desc.width * 4, &front_buffer[size_t(y) * parameters.back_buffer_width], parameters.back_buffer_width * 4);
  return gfx_result_e::ok;
}

// ---------------------------------------------------------------------------
// Resources

gfx_result_e fake_device_c::CreateVertexBuffer(uint _size, uint _usage, gfx_pool_e _pool, std::shared_ptr<gfx_vertex_buffer_c>& _buffer)
{
  if (Call("CreateVertexBuffer", {_size, _usage, uint64(_pool)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  if (_size == 0)
    return gfx_result_e::invalid_call;
  // Too large is reported apart from a wrong argument, so a test can reach the caller's
  // out-of-memory path without allocating anything. On every failure _buffer is left untouched.
  if (_size > gfx_max_buffer_size)
    return gfx_result_e::out_of_memory;
  auto buffer = std::make_shared<fake_vertex_buffer_c>(recorder, _size, _usage, _pool);
  // Must come before the move below: a moved-from pointer is empty, and Reset would take its entry
  // for a released resource.
  Track(buffer, _pool);
  _buffer = std::move(buffer);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::CreateIndexBuffer(uint _size, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_index_buffer_c>& _buffer)
{
  if (Call("CreateIndexBuffer", {_size, _usage, uint64(_format), uint64(_pool)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  if (_size == 0 || (_format != gfx_format_e::index16 && _format != gfx_format_e::index32))
    return gfx_result_e::invalid_call;
  if (_size > gfx_max_buffer_size)
    return gfx_result_e::out_of_memory;
  auto buffer = std::make_shared<fake_index_buffer_c>(_format, recorder, _size, _usage, _pool);
  Track(buffer, _pool);
  _buffer = std::move(buffer);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::CreateTexture(uint _width, uint _height, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_texture_c>& _texture)
{
  if (Call("CreateTexture", {_width, _height, _levels, _usage, uint64(_format), uint64(_pool)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // The limits come from the capabilities given at creation, so a test can shrink them to provoke
  // a refusal. A format with zero bits per pixel is treated as one that cannot be stored.
  if (_width == 0 || _height == 0 || _width > caps.max_texture_width || _height > caps.max_texture_height ||
      GfxFormatBitsPerPixel(_format) == 0)
    return gfx_result_e::invalid_call;
  auto texture = std::make_shared<fake_texture_c>(recorder, 1, _width, _height, _levels, _usage, _format, _pool);
  Track(texture, _pool);
  _texture = std::move(texture);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::CreateCubeTexture(uint _edge, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_cube_texture_c>& _texture)
{
  if (Call("CreateCubeTexture", {_edge, _levels, _usage, uint64(_format), uint64(_pool)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  if (_edge == 0 || _edge > caps.max_texture_width || GfxFormatBitsPerPixel(_format) == 0)
    return gfx_result_e::invalid_call;
  // Six faces where CreateTexture passes one. The edge serves as both width and height, which is
  // why it is checked against the width limit alone.
  auto texture = std::make_shared<fake_cube_texture_c>(recorder, 6, _edge, _edge, _levels, _usage, _format, _pool);
  Track(texture, _pool);
  _texture = std::move(texture);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::CreateOffscreenPlainSurface(uint _width, uint _height, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_surface_c>& _surface)
{
  if (Call("CreateOffscreenPlainSurface", {_width, _height, uint64(_format), uint64(_pool)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  if (_width == 0 || _height == 0 || GfxFormatBitsPerPixel(_format) == 0)
    return gfx_result_e::invalid_call;
  auto surface = std::make_shared<fake_surface_c>(recorder, _width, _height, _format, 0, _pool);
  Track(surface, _pool);
  _surface = std::move(surface);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::CreateVertexDeclaration(const std::vector<gfx_vertex_element_t>& _elements, std::shared_ptr<gfx_vertex_declaration_c>& _declaration)
{
  if (Call("CreateVertexDeclaration", {_elements.size()}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // The elements are taken as given and only their number is recorded. A declaration belongs to no
  // pool, so it never holds up a reset.
  _declaration = std::make_shared<fake_vertex_declaration_c>(_elements);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::GetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c>& _surface)
{
  if (Call("GetRenderTarget", {_index}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Both limits are needed: the capability value is supplied from outside and could exceed the
  // size of the array indexed below.
  if (_index >= caps.num_simultaneous_rts || _index >= gfx_max_render_targets)
    return gfx_result_e::invalid_call;
  _surface = state.render_targets[_index];
  // An empty slot within the limits also sets _surface to null, and is told apart from a bad index
  // by not_available.
  return _surface ? gfx_result_e::ok : gfx_result_e::not_available;
}

gfx_result_e fake_device_c::SetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c> _surface)
{
  // Read before the surface is moved into the state. The address goes into the record as a number,
  // 0 when there is no surface or no container, so a test can compare it with a pointer it holds.
  const uint64 container = _surface ? uint64(reinterpret_cast<uintptr_t>(_surface->GetContainer())) : 0;
  if (Call("SetRenderTarget", {_index, _surface != nullptr, container}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  return state.SetRenderTarget(_index, std::move(_surface), caps.num_simultaneous_rts);
}

// ---------------------------------------------------------------------------
// States

gfx_result_e fake_device_c::SetViewport(const gfx_viewport_t& _viewport)
{
  if (Call("SetViewport", {_viewport.x, _viewport.y, _viewport.width, _viewport.height, FloatWord(_viewport.min_z), FloatWord(_viewport.max_z)}) !=
      gfx_result_e::ok)
    return gfx_result_e::fail;
  return state.SetViewport(_viewport);
}

gfx_result_e fake_device_c::SetScissorRect(const gfx_rect_t& _rect)
{
  // Going through int64 keeps the sign of a negative edge: -1 is recorded as the word with all
  // bits set, and casting that back to int64 gives -1 again.
  if (Call("SetScissorRect", {uint64(int64(_rect.left)), uint64(int64(_rect.top)), uint64(int64(_rect.right)), uint64(int64(_rect.bottom))}) !=
      gfx_result_e::ok)
    return gfx_result_e::fail;
  return state.SetScissorRect(_rect);
}

gfx_result_e fake_device_c::SetRenderState(gfx_rs_e _state, uint32 _value)
{
  const gfx_result_e result = Call("SetRenderState", {uint64(_state), _value});
  // An injected failure leaves the state unchanged; otherwise the state block decides the result.
  // The stage, sampler, transform and light setters follow the same pattern.
  return result == gfx_result_e::ok ? state.SetRenderState(_state, _value) : result;
}

gfx_result_e fake_device_c::SetTextureStageState(uint _stage, gfx_tss_e _state, uint32 _value)
{
  const gfx_result_e result = Call("SetTextureStageState", {_stage, uint64(_state), _value});
  return result == gfx_result_e::ok ? state.SetTextureStageState(_stage, _state, _value) : result;
}

gfx_result_e fake_device_c::SetSamplerState(uint _sampler, gfx_samp_e _state, uint32 _value)
{
  const gfx_result_e result = Call("SetSamplerState", {_sampler, uint64(_state), _value});
  return result == gfx_result_e::ok ? state.SetSamplerState(_sampler, _state, _value) : result;
}

gfx_result_e fake_device_c::SetTexture(uint _stage, std::shared_ptr<gfx_base_texture_c> _texture)
{
  if (Call("SetTexture", {_stage, uint64(reinterpret_cast<uintptr_t>(_texture.get()))}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Guards the array access below. A refused texture leaves the earlier binding in place.
  if (_stage >= gfx_max_samplers)
    return gfx_result_e::invalid_call;
  state.textures[_stage] = std::move(_texture);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::SetTransform(gfx_transform_e _transform, const gfx_matrix_t& _matrix)
{
  // The matrix is not part of the record; a test reads it back with GetTransform.
  const gfx_result_e result = Call("SetTransform", {uint64(_transform)});
  return result == gfx_result_e::ok ? state.SetTransform(_transform, _matrix) : result;
}

gfx_result_e fake_device_c::SetLight(uint _index, const gfx_light_t& _light)
{
  const gfx_result_e result = Call("SetLight", {_index, uint64(_light.type)});
  return result == gfx_result_e::ok ? state.SetLight(_index, _light) : result;
}

gfx_result_e fake_device_c::LightEnable(uint _index, bool _enable)
{
  const gfx_result_e result = Call("LightEnable", {_index, _enable});
  return result == gfx_result_e::ok ? state.LightEnable(_index, _enable) : result;
}

gfx_result_e fake_device_c::SetMaterial(const gfx_material_t& _material)
{
  const gfx_result_e result = Call("SetMaterial");
  if (result == gfx_result_e::ok)
    state.material = _material;
  return result;
}

gfx_result_e fake_device_c::SetPaletteEntries(uint _palette, const gfx_palette_entry_t* _entries)
{
  if (Call("SetPaletteEntries", {_palette}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  if (!_entries)
    return gfx_result_e::invalid_call;
  // The caller must supply 256 entries, as no count is passed to check. One palette is kept
  // whatever the number, so the last successful call wins; the number itself is found only in the
  // record.
  palette.assign(_entries, _entries + 256);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::SetCurrentTexturePalette(uint _palette) { return Call("SetCurrentTexturePalette", {_palette}); }

gfx_result_e fake_device_c::SetStreamSource(uint _stream, std::shared_ptr<gfx_vertex_buffer_c> _buffer, uint _offset, uint _stride)
{
  if (Call("SetStreamSource", {_stream, uint64(reinterpret_cast<uintptr_t>(_buffer.get())), _offset, _stride}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  return state.SetStreamSource(_stream, std::move(_buffer), _offset, _stride);
}

gfx_result_e fake_device_c::SetIndices(std::shared_ptr<gfx_index_buffer_c> _buffer)
{
  if (Call("SetIndices", {uint64(reinterpret_cast<uintptr_t>(_buffer.get()))}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Replaces the earlier binding and drops the state's hold on that buffer; passing null unbinds.
  state.indices = std::move(_buffer);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::SetFVF(uint _fvf)
{
  if (Call("SetFVF", {_fvf}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  state.SetFVF(_fvf);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::SetVertexDeclaration(std::shared_ptr<gfx_vertex_declaration_c> _declaration)
{
  if (Call("SetVertexDeclaration", {uint64(reinterpret_cast<uintptr_t>(_declaration.get()))}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  state.SetVertexDeclaration(std::move(_declaration));
  return gfx_result_e::ok;
}

// ---------------------------------------------------------------------------
// Drawing

gfx_result_e fake_device_c::Clear(uint _flags, uint32 _color, float _z, uint _stencil)
{
  if (Call("Clear", {_flags, _color, FloatWord(_z), _stencil}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Only the automatic depth buffer is considered, and only these formats count as having stencil
  // bits. With d24s8 both clears pass; without an automatic depth buffer either flag gives
  // invalid_call, while a colour-only clear still succeeds.
  const bool stencil = parameters.enable_auto_depth_stencil &&
                       (parameters.auto_depth_stencil_format == gfx_format_e::d24s8 || parameters.auto_depth_stencil_format == gfx_format_e::d15s1 ||
                        parameters.auto_depth_stencil_format == gfx_format_e::d24x4s4);
  if (((_flags & gfx_clear_zbuffer) && !parameters.enable_auto_depth_stencil) || ((_flags & gfx_clear_stencil) && !stencil))
    return gfx_result_e::invalid_call;
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::DrawPrimitive(gfx_primitive_e _type, uint _start_vertex, uint _primitive_count)
{
  if (Call("DrawPrimitive", {uint64(_type), _start_vertex, _primitive_count}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Checks just what a draw cannot do without, an open scene and a buffer on stream 0; the vertex
  // range is not compared with the buffer's size.
  return in_scene && state.streams[0].buffer ? gfx_result_e::ok : gfx_result_e::invalid_call;
}

gfx_result_e fake_device_c::DrawIndexedPrimitive(gfx_primitive_e _type, int _base_vertex, uint _min_index, uint _vertex_count, uint _start_index, uint _primitive_count)
{
  // The base vertex may be negative, so it is widened with its sign, as in SetScissorRect.
  if (Call("DrawIndexedPrimitive", {uint64(_type), uint64(int64(_base_vertex)), _min_index, _vertex_count, _start_index, _primitive_count}) !=
      gfx_result_e::ok)
    return gfx_result_e::fail;
  return in_scene && state.streams[0].buffer && state.indices ? gfx_result_e::ok : gfx_result_e::invalid_call;
}

gfx_result_e fake_device_c::DrawPrimitiveUP(gfx_primitive_e _type, uint _primitive_count, const void* _data, uint _stride)
{
  if (Call("DrawPrimitiveUP", {uint64(_type), _primitive_count, _stride}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Drawing from user memory unbinds stream 0, so a DrawPrimitive that follows gets invalid_call
  // until SetStreamSource is called again. This happens even when the check below refuses the
  // draw, but not after an injected failure.
  state.streams[0] = {};
  return in_scene && _data && _stride ? gfx_result_e::ok : gfx_result_e::invalid_call;
}
