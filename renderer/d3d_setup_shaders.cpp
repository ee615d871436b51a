/*
 * Makes the vertex declarations, built-in shaders and constant tables, and sends shader constants
 * by register or by name. CreateDeviceObjects fills arrays indexed by vertex format or shader
 * number; the named setters look a register up in the stored tables and hand it to the register
 * setters. They therefore do nothing before the tables exist or after ReleaseDeviceObjects.
 */
#include <algorithm>

#include "renderer/d3d_geometry.h"
#include "renderer/d3d_setup.h"

// Returns at the first failure, leaving what was already made in its slots for
// ReleaseDeviceObjects to clear.
bool d3d_setup_c::CreateDeviceObjects()
{
  gfx_device_c* device = setup_device;
  // The loops cover 4 * 2 * 2 * 2 * 4 * 2 * 2 = 512 combinations, matching the size of
  // vertex_declarations.
  for (int weights = 0; weights < 4; ++weights)
    for (int indices = 0; indices < 2; ++indices)
      for (int normal = 0; normal < 2; ++normal)
        for (int color = 0; color < 2; ++color)
          for (int sets = 0; sets < 4; ++sets)
            for (int position2 = 0; position2 < 2; ++position2)
              for (int normal2 = 0; normal2 < 2; ++normal2) {
                // Indices number one more than the weights, as the last weight is implied: 2
                // weights go with 3 indices.
                render_op_t format(true, uint32(weights), indices ? uint32(weights + 1) : 0u, normal, color, uint32(sets));
                render_op_t second(position2, 0, 0, normal2, false, 0);
                auto& slot = vertex_declarations[GetVertexDeclarationIndex(format, second)];
                slot = BuildVertexDeclaration(device, weights, indices, normal, color, sets, position2, normal2, true);
                if (!slot)
                  return false;
              }
  for (uint entry = 0; entry < gfx_builtin_vertex_entry_count; ++entry)
    for (int version = 0; version < 2; ++version) {
      // Version 0x0101 splits into 1 and 1. Support is asked with software processing on, so a
      // mixed device also gets shaders its hardware cannot run.
      const gfx_shader_code_t* code = GfxBuiltinVertexShader(entry, version == 1);
      if (!code || !VertexShaderSupported(code->version >> 8, code->version & 0xFF, true))
        continue;
      if (!GfxSucceeded(device->CreateVertexShader(*code, vertex_shaders[entry][version])) || !vertex_shaders[entry][version])
        return false;
    }
  // One table, read from the 1.1 code, serves both versions, so a 2.0 build must keep its
  // constants in the same registers.
  for (uint entry = 0; entry < gfx_builtin_vertex_entry_count; ++entry)
    if (const gfx_shader_code_t* code = GfxBuiltinVertexShader(entry, false))
      vertex_tables[entry] = std::make_unique<gfx_shader_constant_table_c>(*code);
  for (uint entry = 0; entry < gfx_builtin_pixel_entry_count; ++entry) {
    const gfx_shader_code_t* code = GfxBuiltinPixelShader(entry);
    if (!code)
      continue;
    // An unsupported shader is no failure: its slot stays null, which HasPixelShader reports,
    // while its table is still made.
    if (PixelShaderSupported(code->version >> 8, code->version & 0xFF) &&
        (!GfxSucceeded(device->CreatePixelShader(*code, pixel_shaders[entry])) || !pixel_shaders[entry]))
      return false;
    // The table carries the sampler names as well.
    pixel_tables[entry] = std::make_unique<gfx_shader_constant_table_c>(*code);
  }
  return true;
}

// Gives up only these arrays' references; a declaration also held by the declaration member lives
// on until that is cleared.
void d3d_setup_c::ReleaseDeviceObjects()
{
  for (auto& table : pixel_tables)
    table.reset();
  for (auto& shader : pixel_shaders)
    shader.reset();
  for (auto& table : vertex_tables)
    table.reset();
  for (auto& pair : vertex_shaders)
    pair[0].reset(), pair[1].reset();
  for (auto& declaration_slot : vertex_declarations)
    declaration_slot.reset();
}

bool d3d_setup_c::HasVertexShader(int _shader, bool _version20) const
{
  return _shader > 0 && uint(_shader) < gfx_builtin_vertex_entry_count && vertex_shaders[_shader][_version20 ? 1 : 0] != nullptr;
}

bool d3d_setup_c::HasPixelShader(int _shader) const
{
  return _shader > 0 && uint(_shader) < gfx_builtin_pixel_entry_count && pixel_shaders[_shader] != nullptr;
}

int d3d_setup_c::FindVertexConstant(int _shader, const char* _name) const
{
  gfx_shader_constant_t constant;
  // The number is checked before it indexes the table array, and 0 stands for no shader.
  if (_shader <= 0 || uint(_shader) >= gfx_builtin_vertex_entry_count || !vertex_tables[_shader] || !_name ||
      !vertex_tables[_shader]->FindConstant(_name, constant))
    return -1;
  return int(constant.register_index);
}

void d3d_setup_c::SetVertexConstant(uint _register, float _x, float _y, float _z, float _w)
{
  const float values[4] = {_x, _y, _z, _w};
  if (setup_device && _register < gfx_max_vertex_shader_constants)
    setup_device->SetVertexShaderConstantF(_register, values, 1);
}

// Here w defaults to 1, but to 0 in the form taking floats, so a vector and its three components
// give different registers.
void d3d_setup_c::SetVertexConstant(uint _register, const vector3_c& _value, float _w)
{
  SetVertexConstant(_register, _value.x, _value.y, _value.z, _w);
}

void d3d_setup_c::SetVertexConstantMatrix(uint _register, const matrix44_c& _matrix)
{
  if (!setup_device || _register + 4 > gfx_max_vertex_shader_constants)
    return;
  // Element m[3][0] lands at index 3, the w of the first register, so a shader can form each
  // output component as one dot product with a register.
  float transposed[16];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      transposed[column * 4 + row] = _matrix.m[row][column];
  setup_device->SetVertexShaderConstantF(_register, transposed, 4);
}

void d3d_setup_c::SetVertexConstantByName(int _shader, const char* _name, float _x, float _y, float _z, float _w)
{
  int index = FindVertexConstant(_shader, _name);
  if (index >= 0)
    SetVertexConstant(uint(index), _x, _y, _z, _w);
}

void d3d_setup_c::SetVertexConstantByName(int _shader, const char* _name, const vector3_c& _value, float _w)
{
  SetVertexConstantByName(_shader, _name, _value.x, _value.y, _value.z, _w);
}

void d3d_setup_c::SetVertexConstantMatrixByName(int _shader, const char* _name, const matrix44_c& _matrix)
{
  int index = FindVertexConstant(_shader, _name);
  if (index >= 0)
    SetVertexConstantMatrix(uint(index), _matrix);
}

// The count is in registers of four floats: a count of 2 at register 6 reads 8 floats and fills 6
// and 7.
void d3d_setup_c::SetPixelConstant(uint _register, const float* _values, uint _count)
{
  if (setup_device && _values && _register + _count <= gfx_max_pixel_shader_constants)
    setup_device->SetPixelShaderConstantF(_register, _values, _count);
}

void d3d_setup_c::SetPixelConstantByName(int _shader, const char* _name, const float* _values, uint _count)
{
  gfx_shader_constant_t constant;
  if (_shader <= 0 || uint(_shader) >= gfx_builtin_pixel_entry_count || !pixel_tables[_shader] || !_name ||
      !pixel_tables[_shader]->FindConstant(_name, constant))
    return;
  // The caller's count, not the constant's size in the table, decides how far the write runs.
  SetPixelConstant(constant.register_index, _values, _count);
}

// Only looks the register up; the setting is done by SetSamplerByName.
bool d3d_setup_c::SetNamedSampler(int _shader, const char* _name, uint& _register) const
{
  return _shader > 0 && uint(_shader) < gfx_builtin_pixel_entry_count && pixel_tables[_shader] && _name &&
         pixel_tables[_shader]->FindSampler(_name, _register);
}

void d3d_setup_c::SetSamplerByName(int _shader, const char* _name, bool _mip, bool _filter, bool _wrap)
{
  uint sampler = 0;
  if (SetNamedSampler(_shader, _name, sampler))
    SetSampler(sampler, _mip, _filter, _wrap, 0);
}
