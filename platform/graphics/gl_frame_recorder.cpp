#include "platform/graphics/gl_frame_recorder.h"

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/gl_program_cache.h"
#include "platform/graphics/gl_resources.h"

#include <cstring>
#include <vector>

namespace {

gl_frame_recorder_c* active_recorder = nullptr;

// Vertex attribute locations and texture units a draw may use.
constexpr GLuint attribute_count = 16;
constexpr GLuint unit_count = 2 * gl_cube_unit_base;

// GL keeps an error flag until someone asks for it, and asking clears it:
// no call can look at the flag and leave it, nor raise it again. An error
// of the device's calls belongs to whoever checks it after them, whether a
// frame is recorded or not, so the recorder never asks for the flag. Each
// of its queries is instead one GL answers without an error for the
// objects and state the device makes.
GLint Integer(GLenum _name)
{
  GLint value = 0;
  glGetIntegerv(_name, &value);
  return value;
}

// Components and whether they are integers, for the uniform types the
// device's programs declare; 0 for any other.
uint UniformComponents(GLenum _type, bool& _integer)
{
  _integer = false;
  switch (_type) {
  case GL_FLOAT: return 1;
  case GL_FLOAT_VEC2: return 2;
  case GL_FLOAT_VEC3: return 3;
  case GL_FLOAT_VEC4: return 4;
  case GL_FLOAT_MAT3: return 9;
  case GL_FLOAT_MAT4: return 16;
  case GL_INT:
  case GL_BOOL:
  case GL_SAMPLER_2D:
  case GL_SAMPLER_CUBE:
    _integer = true;
    return 1;
  case GL_INT_VEC2:
  case GL_BOOL_VEC2: _integer = true; return 2;
  case GL_INT_VEC3:
  case GL_BOOL_VEC3: _integer = true; return 3;
  case GL_INT_VEC4:
  case GL_BOOL_VEC4: _integer = true; return 4;
  default: return 0;
  }
}

} // namespace

gl_frame_recorder_c* GlFrameRecorder()
{
  return active_recorder;
}

void SetGlFrameRecorder(gl_frame_recorder_c* _recorder)
{
  active_recorder = _recorder;
}

gl_frame_recorder_c::gl_frame_recorder_c(const std::string& _path) : file(std::fopen(_path.c_str(), "wb"))
{
  U32(gl_record_magic);
  U32(gl_record_version);
  Write(payload);
}

gl_frame_recorder_c::~gl_frame_recorder_c()
{
  Close();
}

void gl_frame_recorder_c::Close()
{
  if (file)
    std::fclose(file);
  file = nullptr;
  recording = armed = false;
}

void gl_frame_recorder_c::U32(uint32 _value)
{
  const uint8 bytes[4] = {uint8(_value), uint8(_value >> 8), uint8(_value >> 16), uint8(_value >> 24)};
  Bytes(bytes, sizeof(bytes));
}

void gl_frame_recorder_c::F32(float _value)
{
  uint32 bits = 0;
  std::memcpy(&bits, &_value, sizeof(bits));
  U32(bits);
}

void gl_frame_recorder_c::U64(uint64 _value)
{
  U32(uint32(_value));
  U32(uint32(_value >> 32));
}

void gl_frame_recorder_c::Bytes(const void* _data, size_t _size)
{
  const uint8* bytes = static_cast<const uint8*>(_data);
  if (_size)
    payload.insert(payload.end(), bytes, bytes + _size);
}

void gl_frame_recorder_c::Write(std::vector<uint8>& _bytes)
{
  if (file && !_bytes.empty() && std::fwrite(_bytes.data(), 1, _bytes.size(), file) != _bytes.size())
    Close();
  _bytes.clear();
}

void gl_frame_recorder_c::Begin(gl_record_e _tag)
{
  tag = _tag;
  payload.clear();
}

void gl_frame_recorder_c::End()
{
  std::vector<uint8> body;
  body.swap(payload);
  U32(uint32(tag));
  U32(uint32(body.size()));
  Write(payload);
  Write(body);
}

// program: name, vertex source, fragment source (strings). Written from the
// start, since the programs of a frame are mostly built long before it.
void gl_frame_recorder_c::ProgramBuilt(GLuint _program, const char* _vertex_source, const char* _fragment_source)
{
  if (!file || done)
    return;
  Begin(gl_record_e::program);
  U32(_program);
  for (const char* source : {_vertex_source, _fragment_source}) {
    const size_t length = std::strlen(source);
    U32(uint32(length));
    Bytes(source, length);
  }
  End();
}

// texture: name, cube (0/1), levels, internal format, transfer format,
// transfer type, compressed (0/1), swizzle x4, width, height, has levels
// (0/1); then, with levels, for each face and level a blob.
void gl_frame_recorder_c::SendTexture(GLuint _name, const gl_texture_store_c* _store, bool _cube)
{
  if (_name == 0 || sent_textures.count(_name))
    return;
  sent_textures.insert(_name);
  GLint levels = 0, internal_format = 0, width = 0, height = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  glGetTextureParameteriv(_name, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
  glGetTextureParameteriv(_name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glGetTextureLevelParameteriv(_name, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal_format);
  // Render targets of 32 bits are made with the unsized format (the driver
  // picks their byte order); a replay allocates the sized one they hold.
  if (internal_format == GL_RGBA)
    internal_format = GL_RGBA8;
  glGetTextureLevelParameteriv(_name, 0, GL_TEXTURE_WIDTH, &width);
  glGetTextureLevelParameteriv(_name, 0, GL_TEXTURE_HEIGHT, &height);
  const bool cube = _store ? _store->IsCube() : _cube;
  gl_texture_format_t format;
  if (_store)
    format = _store->GetHeldFormat();
  Begin(gl_record_e::texture);
  U32(_name);
  U32(cube ? 1 : 0);
  U32(uint32(std::max(levels, 1)));
  U32(uint32(internal_format));
  U32(format.format);
  U32(format.type);
  U32(format.compressed ? 1 : 0);
  for (GLint value : swizzle)
    I32(value);
  U32(uint32(width));
  U32(uint32(height));
  U32(_store ? 1 : 0);
  if (!_store) {
    End();
    return;
  }
  std::vector<uint8> data;
  for (uint face = 0; face < (cube ? 6u : 1u); ++face)
    for (uint level = 0; level < uint(std::max(levels, 1)); ++level) {
      const gfx_surface_desc_t desc = _store->GetLevelDesc(level);
      const uint size = _store->HeldDecoded() ? desc.width * desc.height * 4 : GfxFormatLevelSize(_store->GetFormat(), desc.width, desc.height);
      data.assign(size, 0);
      // GL holds no level compressed: block formats are held decoded.
      glGetTextureSubImage(_name, GLint(level), 0, 0, GLint(face), GLsizei(desc.width), GLsizei(desc.height), 1,
                           format.format, format.type, GLsizei(size), data.data());
      U32(size);
      Bytes(data.data(), size);
    }
  End();
}

// buffer: name, blob of its contents.
void gl_frame_recorder_c::SendBuffer(GLuint _buffer)
{
  if (_buffer == 0 || sent_buffers.count(_buffer))
    return;
  sent_buffers.insert(_buffer);
  GLint64 size = 0;
  glGetNamedBufferParameteri64v(_buffer, GL_BUFFER_SIZE, &size);
  std::vector<uint8> data(size_t(std::max<GLint64>(size, 0)));
  if (!data.empty())
    glGetNamedBufferSubData(_buffer, 0, GLsizeiptr(data.size()), data.data());
  Begin(gl_record_e::buffer);
  U32(_buffer);
  U32(uint32(data.size()));
  Bytes(data.data(), data.size());
  End();
}

// target: colour texture, its level, its layer (-1 for a whole 2D level),
// second colour texture (0 for none), depth buffer width, height and
// internal format (0 for none).
void gl_frame_recorder_c::Target()
{
  const GLuint framebuffer = GLuint(Integer(GL_DRAW_FRAMEBUFFER_BINDING));
  // The window's framebuffer has no colour attachments to ask about (the
  // device only ever draws into its own).
  auto attachment = [framebuffer](GLenum _attachment, GLenum _parameter) {
    GLint value = 0;
    if (framebuffer != 0)
      glGetNamedFramebufferAttachmentParameteriv(framebuffer, _attachment, _parameter, &value);
    return value;
  };
  const bool color0 = attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_TEXTURE;
  const GLuint texture0 = color0 ? GLuint(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)) : 0;
  const bool color1 = attachment(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_TEXTURE;
  const GLuint texture1 = color1 ? GLuint(attachment(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)) : 0;
  GLint level = 0, layer = -1;
  bool cube0 = false;
  if (color0) {
    level = attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
    // The attachment names the face of a cube map it holds (0 for any other
    // texture), however the face was attached: the texture's own target is
    // a query some drivers refuse.
    const GLint face = attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE);
    if (face >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
      cube0 = true;
      layer = face - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    }
  }
  GLint depth_width = 0, depth_height = 0, depth_format = 0;
  if (attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_RENDERBUFFER) {
    const GLuint depth = GLuint(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    glGetNamedRenderbufferParameteriv(depth, GL_RENDERBUFFER_WIDTH, &depth_width);
    glGetNamedRenderbufferParameteriv(depth, GL_RENDERBUFFER_HEIGHT, &depth_height);
    glGetNamedRenderbufferParameteriv(depth, GL_RENDERBUFFER_INTERNAL_FORMAT, &depth_format);
  }
  SendTexture(texture0, nullptr, cube0);
  // The second colour attachment is only ever a 2D texture.
  SendTexture(texture1, nullptr, false);
  Begin(gl_record_e::target);
  U32(texture0);
  I32(level);
  I32(layer);
  U32(texture1);
  I32(depth_width);
  I32(depth_height);
  U32(uint32(depth_format));
  End();
}

// clear: target; flags (1 colour, 2 depth, 4 stencil), draw buffer,
// colour x4, depth, stencil, box x4 (x, y, width, height).
void gl_frame_recorder_c::Clear(uint _flags, const float _rgba[4], float _depth, GLint _stencil, GLint _draw_buffer,
                                const GLint _box[4])
{
  if (!recording || !file)
    return;
  Target();
  Begin(gl_record_e::clear);
  U32(_flags);
  I32(_draw_buffer);
  for (int i = 0; i < 4; ++i)
    F32(_rgba[i]);
  F32(_depth);
  I32(_stencil);
  for (int i = 0; i < 4; ++i)
    I32(_box[i]);
  End();
}

// draw: target; then
//   program;
//   viewport x4, depth range x2, scissor test, scissor box x4;
//   cull test, cull face, polygon mode;
//   depth test, depth function, depth mask;
//   stencil test, then for front and back: function, reference, value
//   mask, fail, depth fail, pass; stencil write mask;
//   blend test, source and destination colour, source and destination
//   alpha factors, colour and alpha equations;
//   colour masks x4 of draw buffers 0 and 1;
//   for each of the 16 units: texture (0 none), and with one: base
//   level, min filter, mag filter, wrap s, t, r, anisotropy, LOD bias,
//   border colour x4;
//   for each of the 16 attributes: enabled, and enabled: size, type,
//   normalised, relative offset, binding, else the current value x4;
//   binding count, and per binding: index, buffer, offset (64 bits),
//   stride; element buffer;
//   uniform count, and per uniform: name (string), integer (0/1),
//   component count, values;
//   block bytes (the uniform buffer at binding 0, when the program has
//   blocks): blob;
//   indexed (0/1), mode, first, count, index type, index offset (64 bits),
//   base vertex.
void gl_frame_recorder_c::Draw(const gfx_device_state_t& _state, const gl_recorded_call_t& _call)
{
  if (!recording || !file)
    return;
  Target();
  // Textures and buffers go first: the draw is replayed as it is read.
  for (uint i = 0; i < gfx_max_texture_stages; ++i)
    if (gl_texture_store_c* store = _state.textures[i] ? GlTextureStore(_state.textures[i].get()) : nullptr)
      SendTexture(store->GetName(), store, store->IsCube());
  GLuint bindings[attribute_count] = {};
  bool bound[attribute_count] = {};
  for (GLuint location = 0; location < attribute_count; ++location) {
    GLint enabled = 0, binding = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_BINDING, &binding);
    if (enabled && binding >= 0 && GLuint(binding) < attribute_count)
      bound[binding] = true;
  }
  for (GLuint binding = 0; binding < attribute_count; ++binding)
    if (bound[binding]) {
      GLint buffer = 0;
      glGetIntegeri_v(GL_VERTEX_BINDING_BUFFER, binding, &buffer);
      bindings[binding] = GLuint(buffer);
      SendBuffer(bindings[binding]);
    }
  const GLuint element_buffer = GLuint(Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING));
  if (_call.indexed)
    SendBuffer(element_buffer);

  Begin(gl_record_e::draw);
  const GLuint program = GLuint(Integer(GL_CURRENT_PROGRAM));
  U32(program);
  GLint viewport[4] = {}, scissor[4] = {};
  GLfloat depth_range[2] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetFloatv(GL_DEPTH_RANGE, depth_range);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  for (GLint value : viewport)
    I32(value);
  F32(depth_range[0]);
  F32(depth_range[1]);
  U32(glIsEnabled(GL_SCISSOR_TEST));
  for (GLint value : scissor)
    I32(value);
  U32(glIsEnabled(GL_CULL_FACE));
  I32(Integer(GL_CULL_FACE_MODE));
  GLint polygon_mode[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
  I32(polygon_mode[0]);
  U32(glIsEnabled(GL_DEPTH_TEST));
  I32(Integer(GL_DEPTH_FUNC));
  I32(Integer(GL_DEPTH_WRITEMASK));
  U32(glIsEnabled(GL_STENCIL_TEST));
  for (GLenum name : {GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL,
                      GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK,
                      GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_STENCIL_WRITEMASK})
    I32(Integer(name));
  U32(glIsEnabled(GL_BLEND));
  for (GLenum name : {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB,
                      GL_BLEND_EQUATION_ALPHA})
    I32(Integer(name));
  for (GLuint buffer = 0; buffer < 2; ++buffer) {
    GLboolean mask[4] = {};
    glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, mask);
    for (GLboolean value : mask)
      U32(value);
  }

  const GLint active_unit = Integer(GL_ACTIVE_TEXTURE);
  for (GLuint unit = 0; unit < unit_count; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    const GLuint texture = GLuint(Integer(unit < gl_cube_unit_base ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP));
    U32(texture);
    if (texture == 0)
      continue;
    const GLuint sampler = GLuint(Integer(GL_SAMPLER_BINDING));
    GLint base_level = 0;
    glGetTextureParameteriv(texture, GL_TEXTURE_BASE_LEVEL, &base_level);
    I32(base_level);
    for (GLenum name : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
      GLint value = 0;
      glGetSamplerParameteriv(sampler, name, &value);
      I32(value);
    }
    GLfloat values[6] = {1.0f, 0.0f};
    glGetSamplerParameterfv(sampler, GL_TEXTURE_MAX_ANISOTROPY, &values[0]);
    glGetSamplerParameterfv(sampler, GL_TEXTURE_LOD_BIAS, &values[1]);
    glGetSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, &values[2]);
    for (GLfloat value : values)
      F32(value);
  }
  glActiveTexture(GLenum(active_unit));

  for (GLuint location = 0; location < attribute_count; ++location) {
    GLint enabled = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    U32(enabled ? 1 : 0);
    if (enabled) {
      for (GLenum name : {GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED,
                          GL_VERTEX_ATTRIB_RELATIVE_OFFSET, GL_VERTEX_ATTRIB_BINDING}) {
        GLint value = 0;
        glGetVertexAttribiv(location, name, &value);
        I32(value);
      }
    } else {
      GLfloat current[4] = {};
      glGetVertexAttribfv(location, GL_CURRENT_VERTEX_ATTRIB, current);
      for (GLfloat value : current)
        F32(value);
    }
  }
  uint binding_count = 0;
  for (bool used : bound)
    binding_count += used ? 1 : 0;
  U32(binding_count);
  for (GLuint binding = 0; binding < attribute_count; ++binding) {
    if (!bound[binding])
      continue;
    GLint64 offset = 0;
    GLint stride = 0;
    glGetInteger64i_v(GL_VERTEX_BINDING_OFFSET, binding, &offset);
    glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, binding, &stride);
    U32(binding);
    U32(bindings[binding]);
    U64(uint64(offset));
    I32(stride);
  }
  U32(element_buffer);

  // Every value of every uniform outside a block, by name.
  GLint uniforms = 0, name_length = 0, blocks = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &name_length);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  struct value_t {
    std::string name;
    bool integer = false;
    uint components = 0;
  };
  std::vector<value_t> values;
  std::vector<char> name(size_t(std::max(name_length, 1)) + 16);
  for (GLuint index = 0; index < GLuint(std::max(uniforms, 0)); ++index) {
    GLint block = -1, size = 0;
    GLenum type = 0;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
    glGetActiveUniform(program, index, GLsizei(name.size()), nullptr, &size, &type, name.data());
    value_t value;
    value.components = UniformComponents(type, value.integer);
    if (block != -1 || value.components == 0)
      continue;
    std::string base = name.data();
    const bool array = base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0;
    if (array)
      base.resize(base.size() - 3);
    for (GLint element = 0; element < size; ++element) {
      value.name = array ? base + "[" + std::to_string(element) + "]" : base;
      values.push_back(value);
    }
  }
  U32(uint32(values.size()));
  for (const value_t& value : values) {
    const GLint location = glGetUniformLocation(program, value.name.c_str());
    U32(uint32(value.name.size()));
    Bytes(value.name.data(), value.name.size());
    U32(value.integer ? 1 : 0);
    U32(value.components);
    if (value.integer) {
      GLint data[16] = {};
      glGetUniformiv(program, location, data);
      for (uint i = 0; i < value.components; ++i)
        I32(data[i]);
    } else {
      GLfloat data[16] = {};
      glGetUniformfv(program, location, data);
      for (uint i = 0; i < value.components; ++i)
        F32(data[i]);
    }
  }
  std::vector<uint8> block_bytes;
  if (blocks > 0) {
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &buffer);
    GLint64 size = 0;
    if (buffer)
      glGetNamedBufferParameteri64v(GLuint(buffer), GL_BUFFER_SIZE, &size);
    block_bytes.resize(size_t(std::max<GLint64>(size, 0)));
    if (!block_bytes.empty())
      glGetNamedBufferSubData(GLuint(buffer), 0, GLsizeiptr(block_bytes.size()), block_bytes.data());
  }
  U32(uint32(block_bytes.size()));
  Bytes(block_bytes.data(), block_bytes.size());

  U32(_call.indexed ? 1 : 0);
  U32(_call.mode);
  I32(_call.first);
  I32(_call.count);
  U32(_call.index_type);
  U64(_call.index_offset);
  I32(_call.base_vertex);
  End();
}

// present: the texture shown.
void gl_frame_recorder_c::Present(GLuint _texture)
{
  if (recording && file) {
    // The device presents its back buffer, a 2D texture.
    SendTexture(_texture, nullptr, false);
    Begin(gl_record_e::present);
    U32(_texture);
    End();
    done = true;
    Close();
    return;
  }
  if (armed && file) {
    armed = false;
    recording = true;
  }
}
