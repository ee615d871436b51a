// The programmable stages of the fake device: shaders made from programs
// the capabilities allow, shader and constant settings kept in the state.

#include "platform/graphics/fake_device.h"
#include "platform/graphics/fake_shaders.h"

// Call comes before the program is checked, so its failure takes precedence over invalid_call.
// _shader is written only on success and otherwise keeps what it held.
gfx_result_e fake_device_c::CreateVertexShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_vertex_shader_c>& _shader)
{
  if (Call("CreateVertexShader", {_code.version}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // A version above the capability still passes when the device's behaviour runs any vertex
  // shader.
  if (_code.kind != gfx_shader_kind_e::vertex || (_code.version > caps.vertex_shader_version && !GfxRunsAnyVertexShader(behaviour)))
    return gfx_result_e::invalid_call;
  _shader = std::make_shared<fake_vertex_shader_c>(_code);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::CreatePixelShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_pixel_shader_c>& _shader)
{
  if (Call("CreatePixelShader", {_code.version}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Pixel programs have no such exception: a version above the capability is refused whatever the
  // behaviour.
  if (_code.kind != gfx_shader_kind_e::pixel || _code.version > caps.pixel_shader_version)
    return gfx_result_e::invalid_call;
  _shader = std::make_shared<fake_pixel_shader_c>(_code);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::SetVertexShader(std::shared_ptr<gfx_vertex_shader_c> _shader)
{
  // The shader's address is passed as a number, which must happen before the pointer is moved into
  // the state. An empty pointer takes the same path and leaves no shader set.
  if (Call("SetVertexShader", {uint64(reinterpret_cast<uintptr_t>(_shader.get()))}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  state.vertex_shader = std::move(_shader);
  return gfx_result_e::ok;
}

gfx_result_e fake_device_c::SetPixelShader(std::shared_ptr<gfx_pixel_shader_c> _shader)
{
  // On failure the state keeps the pixel shader set before.
  if (Call("SetPixelShader", {uint64(reinterpret_cast<uintptr_t>(_shader.get()))}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  state.pixel_shader = std::move(_shader);
  return gfx_result_e::ok;
}

// Call gets the first register and the count but not the values. Those go to the state, whose own
// result is returned.
gfx_result_e fake_device_c::SetVertexShaderConstantF(uint _register, const float* _data, uint _count)
{
  if (Call("SetVertexShaderConstantF", {_register, _count}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  return state.SetVertexShaderConstantF(_register, _data, _count);
}

gfx_result_e fake_device_c::SetPixelShaderConstantF(uint _register, const float* _data, uint _count)
{
  if (Call("SetPixelShaderConstantF", {_register, _count}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  return state.SetPixelShaderConstantF(_register, _data, _count);
}
