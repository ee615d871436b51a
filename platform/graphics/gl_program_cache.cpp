/*
 * Picks, builds and feeds the GL program that a draw needs. Use reduces the device state to a key,
 * Find looks that key up or builds its program from hosted shader bodies and generated
 * fixed-function sources, and Use then makes the program current and sets its uniforms and matrix
 * palette. Hosted shaders are known by serial; when one dies it calls Forget, which drops the
 * programs built with it. Forget and the cache's destructor make the context current themselves,
 * while the other methods expect it to be current already.
 */
#include "platform/graphics/gl_program_cache.h"

#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/gl_program.h"
#include "platform/graphics/gl_shader_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// One cache entry: it owns a GL program and the uniform locations looked up once after linking. A
// program of 0 marks a key whose build failed. GL ignores uniform calls with location -1, so the
// setters pass each location without testing it.
struct gl_program_cache_c::program_t {
  GLuint program = 0;
  // Uniform locations, -1 where the program has none.
  GLint pixel_offset = -1, viewport = -1, projection = -1, tween_factor = -1;
  GLint light_position = -1, light_direction = -1, light_diffuse = -1, light_specular = -1, light_ambient = -1;
  GLint light_range = -1, light_attenuation = -1, light_spot = -1;
  GLint material_diffuse = -1, material_ambient = -1, material_specular = -1, material_emissive = -1, material_power = -1;
  GLint ambient = -1, fog = -1, texture_matrix = -1, point = -1, point_scale = -1;
  GLint texture_factor = -1, bump = -1, bump_luminance = -1, fog_color = -1, alpha_ref = -1;
  GLint vertex_constants = -1, pixel_constants = -1;
  // Number of registers Use uploads for each hosted stage; 0 skips the upload.
  GLint vertex_constant_count = 0, pixel_constant_count = 0;

  // Calls GL, so an entry may only be erased while the context is current.
  ~program_t()
  {
    if (program)
      glDeleteProgram(program);
  }
};

namespace {

using matrix_t = gfx_matrix_t;

// With row vectors the product applies _a first and _b second, so world times view takes a model
// point into camera space.
matrix_t Multiply(const matrix_t& _a, const matrix_t& _b)
{
  matrix_t result{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k)
        result.m[r][c] += _a.m[r][k] * _b.m[k][c];
  return result;
}

// Row-vector normals go through the inverse transpose of the upper 3x3.
// A singular matrix keeps its own 3x3 (a flattened object still lights).
matrix_t NormalMatrix(const matrix_t& _m)
{
  const auto& a = _m.m;
  // Cofactors of the first row, with their signs folded into the order of the terms; the same
  // three then give the determinant by expansion along that row.
  const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const float determinant = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // Only the upper 3x3 is written below, so the translation of _m never reaches a normal.
  matrix_t result = matrix_t::Identity();
  // The limit is on the determinant, not on the scale: a uniform scale of 1e-7 has determinant
  // 1e-21 and already counts as singular.
  if (std::fabs(determinant) < 1e-20f) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        result.m[r][c] = a[r][c];
    return result;
  }
  // A scale of (2, 1, 1) has determinant 2, so f is 0.5 and the diagonal becomes (0.5, 1, 1):
  // normals shrink along the axis the object was stretched on.
  const float f = 1.0f / determinant;
  // Transpose of the inverse = cofactors / determinant.
  result.m[0][0] = c00 * f;
  result.m[0][1] = c01 * f;
  result.m[0][2] = c02 * f;
  result.m[1][0] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * f;
  result.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * f;
  result.m[1][2] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * f;
  result.m[2][0] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * f;
  result.m[2][1] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * f;
  result.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * f;
  return result;
}

// Takes the point as a row vector with w = 1, so row 3 adds the translation; there is no division
// by w.
void TransformPoint(const gfx_vector_t& _v, const matrix_t& _m, float _out[3])
{
  for (int c = 0; c < 3; ++c)
    _out[c] = _v.x * _m.m[0][c] + _v.y * _m.m[1][c] + _v.z * _m.m[2][c] + _m.m[3][c];
}

// Leaves row 3 out, since a direction does not move with the camera, and normalises the result
// because the view may scale.
void TransformDirection(const gfx_vector_t& _v, const matrix_t& _m, float _out[3])
{
  for (int c = 0; c < 3; ++c)
    _out[c] = _v.x * _m.m[0][c] + _v.y * _m.m[1][c] + _v.z * _m.m[2][c];
  const float length = std::sqrt(_out[0] * _out[0] + _out[1] * _out[1] + _out[2] * _out[2]);
  // A zero direction stays zero instead of becoming NaN.
  if (length > 0.0f)
    for (int c = 0; c < 3; ++c)
      _out[c] /= length;
}

void Set(GLint _location, const gfx_color_value_t& _color)
{
  glUniform4f(_location, _color.r, _color.g, _color.b, _color.a);
}

// FNV-1a: each byte is xored in, then the hash is multiplied by the 64-bit prime. _hash carries
// over from call to call, so several fields can be chained into one value.
void Hash(size_t& _hash, const void* _data, size_t _size)
{
  const auto* bytes = static_cast<const uint8*>(_data);
  for (size_t i = 0; i < _size; ++i)
    _hash = (_hash ^ bytes[i]) * 1099511628211ull;
}

// Registers a hosted program reads: the size GL gives its register array.
GLint ActiveArraySize(GLuint _program, const char* _name)
{
  const GLchar* names[1] = {_name};
  GLuint index = GL_INVALID_INDEX;
  glGetUniformIndices(_program, 1, names, &index);
  // GL lists an array uniform under its name with [0] added, so that form is tried when the bare
  // name is not found. If neither is active the program does not read the array, and the answer is
  // 0.
  if (index == GL_INVALID_INDEX) {
    const std::string element = std::string(_name) + "[0]";
    names[0] = element.c_str();
    glGetUniformIndices(_program, 1, names, &index);
    if (index == GL_INVALID_INDEX)
      return 0;
  }
  // The linker may trim elements that are not used from the end of an array, so this can be
  // smaller than the size the source declares.
  GLint size = 0;
  glGetActiveUniformsiv(_program, 1, &index, GL_UNIFORM_SIZE, &size);
  return size;
}

} // namespace

// The shader holds its cache weakly: one that outlives the cache finds nothing to lock and leaves
// no work behind.
gl_hosted_shader_t::~gl_hosted_shader_t()
{
  if (auto owner = cache.lock())
    owner->Forget(serial);
}

// Starts from the FNV offset basis and chains the four parts of the key. They are hashed as raw
// bytes, so keys that compare equal must also match byte for byte, padding included.
size_t gl_program_cache_c::key_hash_t::operator()(const key_t& _key) const
{
  size_t hash = 14695981039346656037ull;
  Hash(hash, &_key.vertex_shader, sizeof(_key.vertex_shader));
  Hash(hash, &_key.pixel_shader, sizeof(_key.pixel_shader));
  Hash(hash, &_key.vertex, sizeof(_key.vertex));
  Hash(hash, &_key.pixel, sizeof(_key.pixel));
  return hash;
}

std::shared_ptr<gl_program_cache_c> gl_program_cache_c::Create(std::shared_ptr<gl_context_c> _context)
{
  // The cache has to live in a shared_ptr from the start, because the shaders it creates are given
  // weak_from_this.
  std::shared_ptr<gl_program_cache_c> cache(new gl_program_cache_c(std::move(_context)));
  // The program of the start state must build, or the device is of no use.
  gfx_device_state_t state;
  state.SetDefaults(false, 1, 1);
  gl_vertex_inputs_t inputs;
  inputs.size[gl_location_position] = 3;
  const int kinds[gfx_max_texture_stages] = {};
  // On failure the only reference is dropped here, and the destructor frees the palette buffer
  // again.
  if (!cache->Use(state, inputs, kinds))
    return nullptr;
  return cache;
}

gl_program_cache_c::gl_program_cache_c(std::shared_ptr<gl_context_c> _context) : context(std::move(_context))
{
  glCreateBuffers(1, &palette_buffer);
  // Room for two tables of gl_palette_size matrices: world-view matrices first, normal matrices
  // behind them. The storage is immutable, and without GL_DYNAMIC_STORAGE_BIT the
  // glNamedBufferSubData calls in UploadPalette would fail.
  glNamedBufferStorage(palette_buffer, GLsizeiptr(2 * gl_palette_size * sizeof(matrix_t)), nullptr, GL_DYNAMIC_STORAGE_BIT);
}

gl_program_cache_c::~gl_program_cache_c()
{
  context->MakeCurrent();
  // Emptied by hand rather than left to member destruction, so that the programs are deleted while
  // the context is held and current.
  programs.clear();
  glDeleteBuffers(1, &palette_buffer);
}

std::shared_ptr<gfx_vertex_shader_c> gl_program_cache_c::CreateVertexShader(std::string_view _body, std::string& _log)
{
  // A trial compile that reports errors at creation instead of at the first draw. The shader
  // object is thrown away and the text kept, since Find builds whole programs from the body.
  const GLuint shader = GlCompileShader(GL_VERTEX_SHADER, GlHostedVertexSource(_body).c_str(), _log);
  if (!shader)
    return nullptr;
  glDeleteShader(shader);
  return std::make_shared<gl_vertex_shader_c>(weak_from_this(), next_serial++, std::string(_body));
}

std::shared_ptr<gfx_pixel_shader_c> gl_program_cache_c::CreatePixelShader(std::string_view _body, std::string& _log)
{
  // The trial covers just one alpha function and fog setting; Find generates the source again for
  // the settings each key carries.
  const GLuint shader = GlCompileShader(GL_FRAGMENT_SHADER, GlHostedPixelSource(_body, 0, false).c_str(), _log);
  if (!shader)
    return nullptr;
  glDeleteShader(shader);
  return std::make_shared<gl_pixel_shader_c>(weak_from_this(), next_serial++, std::string(_body));
}

void gl_program_cache_c::Forget(uint64 _serial)
{
  // Erasing an entry deletes its GL program, so the context must be current first. Vertex and
  // pixel shaders take their serials from one counter, so testing both halves of the key cannot
  // hit the programs of another shader.
  context->MakeCurrent();
  std::erase_if(programs, [_serial](const auto& _entry) {
    return _entry.first.vertex_shader == _serial || _entry.first.pixel_shader == _serial;
  });
}

// Returns the program for _key, building it on first use, or null if it does not build. _vertex
// and _pixel must be the shaders whose serials are in the key, and null where that stage is
// fixed-function. The entry is held by unique_ptr, so the pointer survives later insertions, but
// not a Forget that erases it.
gl_program_cache_c::program_t* gl_program_cache_c::Find(const key_t& _key, const gl_hosted_shader_t* _vertex, const gl_hosted_shader_t* _pixel)
{
  const auto found = programs.find(_key);
  if (found != programs.end())
    return found->second->program ? found->second.get() : nullptr;
  const std::string vertex = _vertex ? GlHostedVertexSource(_vertex->GetBody()) : GlFixedVertexSource(_key.vertex);
  // Alpha function and fog are part of the generated source, so one hosted body can end up in
  // several programs.
  const std::string pixel = _pixel ? GlHostedPixelSource(_pixel->GetBody(), _key.pixel.alpha_func, _key.pixel.fog)
                                   : GlFixedPixelSource(_key.pixel);
  std::string log;
  auto program = std::make_unique<program_t>();
  program->program = GlBuildProgram(vertex.c_str(), pixel.c_str(), log);
  if (!program->program) {
    // Kept as a failure, so the draws of this state do not build it again.
    last_log = log;
    programs.emplace(_key, std::move(program));
    return nullptr;
  }
  // Looks names up through the local program pointer, so every use has to come before that pointer
  // is moved into the map at the end.
  auto at = [&](const char* _name) { return glGetUniformLocation(program->program, _name); };
  program_t& p = *program;
  p.pixel_offset = at("u_pixel_offset");
  p.viewport = at("u_viewport");
  p.projection = at("u_projection");
  p.tween_factor = at("u_tween_factor");
  p.light_position = at("u_light_position");
  p.light_direction = at("u_light_direction");
  p.light_diffuse = at("u_light_diffuse");
  p.light_specular = at("u_light_specular");
  p.light_ambient = at("u_light_ambient");
  p.light_range = at("u_light_range");
  p.light_attenuation = at("u_light_attenuation");
  p.light_spot = at("u_light_spot");
  p.material_diffuse = at("u_material_diffuse");
  p.material_ambient = at("u_material_ambient");
  p.material_specular = at("u_material_specular");
  p.material_emissive = at("u_material_emissive");
  p.material_power = at("u_material_power");
  p.ambient = at("u_ambient");
  p.fog = at("u_fog");
  p.texture_matrix = at("u_texture_matrix");
  p.point = at("u_point");
  p.point_scale = at("u_point_scale");
  p.texture_factor = at("u_texture_factor");
  p.bump = at("u_bump");
  p.bump_luminance = at("u_bump_luminance");
  p.fog_color = at("u_fog_color");
  p.alpha_ref = at("u_alpha_ref");
  p.vertex_constants = at(gl_vertex_constants_name);
  p.pixel_constants = at(gl_pixel_constants_name);
  // The cap limits how many registers Use reads from the device state, whatever array size a
  // shader body declares.
  p.vertex_constant_count = std::min<GLint>(ActiveArraySize(p.program, gl_vertex_constants_name), gfx_max_vertex_shader_constants);
  p.pixel_constant_count = std::min<GLint>(ActiveArraySize(p.program, gl_pixel_constants_name), gfx_max_pixel_shader_constants);
  return programs.emplace(_key, std::move(program)).first->second.get();
}

// Makes the program for this state current and sets its uniforms. On false the current program and
// its uniforms are unchanged, and the draw has nothing valid to run with.
bool gl_program_cache_c::Use(const gfx_device_state_t& _state, const gl_vertex_inputs_t& _inputs, const int _kinds[gfx_max_texture_stages])
{
  // A stage with no shader set gives null here and is drawn by the fixed-function source.
  auto* vertex_shader = dynamic_cast<gl_vertex_shader_c*>(_state.vertex_shader.get());
  auto* pixel_shader = dynamic_cast<gl_pixel_shader_c*>(_state.pixel_shader.get());
  // Screen-space vertices never pass through a vertex program.
  if (_inputs.screen_space)
    vertex_shader = nullptr;
  key_t key;
  // The pixel key comes first because the vertex key depends on it. With a fixed pixel stage that
  // uses two texture stages, the vertex side is asked for 2 coordinate sets; a hosted pixel shader
  // gets all of them, whatever the stage states say.
  key.pixel = GlPixelKey(_state, _inputs, _kinds);
  // Point sprites replace every set.
  const uint coordinate_sets = pixel_shader ? gfx_max_texture_stages : key.pixel.point_sprite ? 0 : key.pixel.stage_count;
  // A hosted body replaces the fixed texture stages, so only alpha function and fog stay in the
  // key. Clearing the rest lets draws that differ just in stage states share one program.
  if (pixel_shader) {
    const gl_ff_pixel_key_t full = key.pixel;
    key.pixel = {};
    key.pixel.alpha_func = full.alpha_func;
    key.pixel.fog = full.fog;
    key.pixel_shader = pixel_shader->GetHosted().GetSerial();
  }
  if (vertex_shader)
    key.vertex_shader = vertex_shader->GetHosted().GetSerial();
  else
    key.vertex = GlVertexKey(_state, _inputs, coordinate_sets);

  const program_t* program = Find(key, vertex_shader ? &vertex_shader->GetHosted() : nullptr,
                                  pixel_shader ? &pixel_shader->GetHosted() : nullptr);
  if (!program)
    return false;
  // Must come before the setters: glUniform calls write to the program that is current.
  glUseProgram(program->program);
  SetVertexUniforms(*program, _state, key.vertex);
  // The palette serves fixed-function vertex programs that transform; hosted vertex shaders and
  // screen-space vertices do without it.
  if (!vertex_shader && !_inputs.screen_space)
    UploadPalette(_state, key.vertex);
  SetPixelUniforms(*program, _state);
  // Sends registers 0 to count - 1 in one call, which relies on the registers lying back to back
  // in the device state.
  if (program->vertex_constant_count)
    glUniform4fv(program->vertex_constants, program->vertex_constant_count, _state.vertex_constants[0].data());
  if (program->pixel_constant_count)
    glUniform4fv(program->pixel_constants, program->pixel_constant_count, _state.pixel_constants[0].data());
  return true;
}

void gl_program_cache_c::UploadPalette(const gfx_device_state_t& _state, const gl_ff_vertex_key_t& _key)
{
  // At least one, since an unblended draw still needs world matrix 0. For indexed blending the
  // loop below searches from the top for the last matrix that is not identity: with blend_matrices
  // 2 and world[5] the last one set, count becomes 6.
  uint count = std::max<uint>(1, _key.blend_matrices);
  // Indexed blending may reach any matrix that was set.
  if (_key.indexed)
    for (uint i = gl_palette_size; i > count; --i)
      if (!(_state.world[i - 1] == matrix_t::Identity())) {
        count = i;
        break;
      }
  matrix_t matrices[2 * gl_palette_size];
  for (uint i = 0; i < count; ++i) {
    // The normal matrix is taken from world times view, not from world alone, so normals land in
    // camera space, where SetVertexUniforms puts the lights.
    matrices[i] = Multiply(_state.world[i], _state.view);
    matrices[gl_palette_size + i] = NormalMatrix(matrices[i]);
  }
  // Two uploads, because the normal matrices start at gl_palette_size whatever count is. Only the
  // first count entries of each half were filled in, so only those are sent.
  glNamedBufferSubData(palette_buffer, 0, GLsizeiptr(count * sizeof(matrix_t)), matrices);
  glNamedBufferSubData(palette_buffer, GLintptr(gl_palette_size * sizeof(matrix_t)), GLsizeiptr(count * sizeof(matrix_t)),
                       &matrices[gl_palette_size]);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, palette_buffer);
}

void gl_program_cache_c::SetVertexUniforms(const program_t& _program, const gfx_device_state_t& _state, const gl_ff_vertex_key_t& _key)
{
  const gfx_viewport_t& v = _state.viewport;
  float offset_x, offset_y;
  GlPixelCentreOffset(v.width, v.height, offset_x, offset_y);
  glUniform2f(_program.pixel_offset, offset_x, offset_y);
  glUniform4f(_program.viewport, float(v.x), float(v.y), float(v.width), float(v.height));
  // Sent without transposing: GL reads each row as a column, so matrix * vector in GLSL gives the
  // same result as the row vector times matrix used here.
  glUniformMatrix4fv(_program.projection, 1, GL_FALSE, &_state.projection.m[0][0]);
  glUniform1f(_program.tween_factor, _state.RenderFloat(gfx_rs_e::tween_factor));

  // Enabled lights are packed to the front in slot order: if only slots 1 and 4 are on, they
  // become lights 0 and 1. Without lights in the key the light uniforms are left as they were.
  if (_key.light_count) {
    float position[gfx_max_lights][3] = {}, direction[gfx_max_lights][3] = {}, attenuation[gfx_max_lights][3] = {};
    float spot[gfx_max_lights][3] = {}, range[gfx_max_lights] = {};
    float diffuse[gfx_max_lights][4] = {}, specular[gfx_max_lights][4] = {}, ambient[gfx_max_lights][4] = {};
    uint n = 0;
    for (const gfx_light_slot_t& slot : _state.lights) {
      // Stops filling at the key's light count, which keeps n within the arrays as long as that
      // count is at most gfx_max_lights.
      if (!slot.enabled || n == _key.light_count)
        continue;
      const gfx_light_t& l = slot.light;
      // Lights are given in world space; the camera sees them through the view.
      TransformPoint(l.position, _state.view, position[n]);
      TransformDirection(l.direction, _state.view, direction[n]);
      attenuation[n][0] = l.attenuation0;
      attenuation[n][1] = l.attenuation1;
      attenuation[n][2] = l.attenuation2;
      range[n] = l.range;
      // Theta and phi are whole cone angles.
      spot[n][0] = std::cos(l.theta * 0.5f);
      // Half the angle as a cosine can be compared directly with the dot product of two unit
      // directions: a phi of pi/3 gives cos(pi/6), about 0.866.
      spot[n][1] = std::cos(l.phi * 0.5f);
      spot[n][2] = l.falloff;
      const gfx_color_value_t* colors[3] = {&l.diffuse, &l.specular, &l.ambient};
      // Each target points to the rows of one colour array, so targets[c][n] is colour c of packed
      // light n and one loop fills all three arrays.
      float(*targets[3])[4] = {diffuse, specular, ambient};
      for (int c = 0; c < 3; ++c) {
        targets[c][n][0] = colors[c]->r;
        targets[c][n][1] = colors[c]->g;
        targets[c][n][2] = colors[c]->b;
        targets[c][n][3] = colors[c]->a;
      }
      ++n;
    }
    glUniform3fv(_program.light_position, GLsizei(n), &position[0][0]);
    glUniform3fv(_program.light_direction, GLsizei(n), &direction[0][0]);
    glUniform3fv(_program.light_attenuation, GLsizei(n), &attenuation[0][0]);
    glUniform3fv(_program.light_spot, GLsizei(n), &spot[0][0]);
    glUniform1fv(_program.light_range, GLsizei(n), range);
    glUniform4fv(_program.light_diffuse, GLsizei(n), &diffuse[0][0]);
    glUniform4fv(_program.light_specular, GLsizei(n), &specular[0][0]);
    glUniform4fv(_program.light_ambient, GLsizei(n), &ambient[0][0]);
  }
  const gfx_material_t& m = _state.material;
  Set(_program.material_diffuse, m.diffuse);
  Set(_program.material_ambient, m.ambient);
  Set(_program.material_specular, m.specular);
  Set(_program.material_emissive, m.emissive);
  glUniform1f(_program.material_power, m.power);
  float ambient[4];
  GlUnpackColor(_state.Render(gfx_rs_e::ambient), ambient);
  glUniform4fv(_program.ambient, 1, ambient);

  // The factor is worked out once here instead of per vertex or pixel: a start of 10 and an end of
  // 60 give 1 / 50 = 0.02.
  const float start = _state.RenderFloat(gfx_rs_e::fog_start), end = _state.RenderFloat(gfx_rs_e::fog_end);
  // Equal start and end make a step at the end rather than a division by zero.
  const float scale = end != start ? 1.0f / (end - start) : 1e30f;
  glUniform4f(_program.fog, start, end, _state.RenderFloat(gfx_rs_e::fog_density), scale);
  // Sends the matrices of all stages in one call, so they must lie back to back as plain blocks of
  // 16 floats.
  glUniformMatrix4fv(_program.texture_matrix, gfx_max_texture_stages, GL_FALSE, &_state.texture[0].m[0][0]);
  glUniform4f(_program.point, _state.RenderFloat(gfx_rs_e::point_size), _state.RenderFloat(gfx_rs_e::point_size_min),
              _state.RenderFloat(gfx_rs_e::point_size_max), float(v.height));
  glUniform3f(_program.point_scale, _state.RenderFloat(gfx_rs_e::point_scale_a), _state.RenderFloat(gfx_rs_e::point_scale_b),
              _state.RenderFloat(gfx_rs_e::point_scale_c));
}

// Runs for hosted pixel shaders too; uniforms their program lacks have location -1 and are
// ignored.
void gl_program_cache_c::SetPixelUniforms(const program_t& _program, const gfx_device_state_t& _state)
{
  float color[4];
  GlUnpackColor(_state.Render(gfx_rs_e::texture_factor), color);
  glUniform4fv(_program.texture_factor, 1, color);
  GlUnpackColor(_state.Render(gfx_rs_e::fog_color), color);
  glUniform4fv(_program.fog_color, 1, color);
  // Only the low byte counts, so 0x1FF acts as 255. It is passed as an integer from 0 to 255, not
  // scaled to 0..1.
  glUniform1i(_program.alpha_ref, GLint(_state.Render(gfx_rs_e::alpha_ref) & 0xFF));
  float bump[gfx_max_texture_stages][4], luminance[gfx_max_texture_stages][2];
  for (uint i = 0; i < gfx_max_texture_stages; ++i) {
    // These stage states hold the bits of a float in an integer word, so they are reinterpreted,
    // not converted: 0x3F800000 means 1.0.
    bump[i][0] = GfxBitsFloat(_state.Stage(i, gfx_tss_e::bump_env_mat00));
    bump[i][1] = GfxBitsFloat(_state.Stage(i, gfx_tss_e::bump_env_mat01));
    bump[i][2] = GfxBitsFloat(_state.Stage(i, gfx_tss_e::bump_env_mat10));
    bump[i][3] = GfxBitsFloat(_state.Stage(i, gfx_tss_e::bump_env_mat11));
    luminance[i][0] = GfxBitsFloat(_state.Stage(i, gfx_tss_e::bump_env_lscale));
    luminance[i][1] = GfxBitsFloat(_state.Stage(i, gfx_tss_e::bump_env_loffset));
  }
  glUniform4fv(_program.bump, gfx_max_texture_stages, &bump[0][0]);
  glUniform2fv(_program.bump_luminance, gfx_max_texture_stages, &luminance[0][0]);
}
