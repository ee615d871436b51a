// bench_dogfight_peer: a plain SDL2 + OpenGL program that replays a frame
// the game recorded (its programs, textures, buffers, render targets,
// clears, draws and present) a number of times, and writes its peak
// resident set. bench_dogfight sets it beside the game's own for the same
// frame: what the game holds beyond it is the engine's.
//
//   bench_dogfight_peer <recording> [<width> <height> [<frames>]]
//
// Output: "draws <n> per frame, <programs> programs, <textures> textures,
// <buffers> buffers" and "peak <MiB> MiB". The recording's layout is the
// one the game's frame recorder documents (a tag, a payload size and the
// payload per record); it is read here on its own, records of other kinds
// skipped.

#include "bench/support/peer_window.h"

#include <SDL.h>

#ifndef GL_GLEXT_PROTOTYPES
// Makes glext.h declare the newer GL entry points as functions, which the direct calls and the
// uniform setter tables below need. It has to come before the GL headers.
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t magic = 0x4d524656, version = 2;
// These values are the tags stored in the recording, so they change only together with the
// recorder.
enum : uint32_t { record_program = 1, record_texture = 2, record_buffer = 3, record_target = 4, record_clear = 5,
                  record_draw = 6, record_present = 7 };
// Both counts are part of the draw record's layout: Draw reads that many units and attributes
// without a count in the file. Changing either would shift every field that follows.
constexpr uint32_t attribute_count = 16, unit_count = 16;
// Anything larger in a recording is damage, not a frame.
constexpr uint32_t largest_blob = 256u << 20;

// Reads the recording as it replays, so that the peer holds no more of it
// than the record in hand: its bytes are not part of what it draws.
class reader_c {
public:
  // If this throws, the destructor does not run, so fclose is never given a null file.
  explicit reader_c(const char* _path) : file(std::fopen(_path, "rb"))
  {
    if (!file)
      throw std::runtime_error(std::string("cannot open ") + _path);
  }
  ~reader_c() { std::fclose(file); }
  reader_c(const reader_c&) = delete;
  reader_c& operator=(const reader_c&) = delete;

  // Peeks one byte and puts it back, so it belongs between records. A file cut inside a tag still
  // gives false here, and the read that follows throws.
  bool AtEnd()
  {
    const int next = std::fgetc(file);
    if (next == EOF)
      return true;
    std::ungetc(next, file);
    return false;
  }
  uint32_t U32()
  {
    unsigned char bytes[4];
    Read(bytes, sizeof(bytes));
    // Puts the bytes together low byte first, whatever the host's byte order: 01 02 00 00 gives
    // 0x0201, which is 513. The casts keep the top byte's shift out of signed arithmetic.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  }
  int32_t I32() { return int32_t(U32()); }
  float F32()
  {
    const uint32_t bits = U32();
    float value = 0.0f;
    // Copies the bit pattern rather than converting the number: 0x3f800000 becomes 1.0, not
    // 1065353216.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  uint64_t U64()
  {
    // The low half has to be read in a statement of its own. With both reads in one expression the
    // compiler could take them in either order.
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
  }
  std::string String()
  {
    std::string text(Size(), '\0');
    Read(text.data(), text.size());
    return text;
  }
  std::vector<unsigned char> Blob()
  {
    std::vector<unsigned char> bytes(Size());
    Read(bytes.data(), bytes.size());
    return bytes;
  }
  void Skip(uint32_t _size)
  {
    if (std::fseek(file, long(_size), SEEK_CUR) != 0)
      throw std::runtime_error("the recording ends early");
  }

private:
  // Length prefix of strings and blobs. It is checked before the caller allocates, so a damaged
  // length ends in an exception and not in a huge allocation.
  uint32_t Size()
  {
    const uint32_t size = U32();
    if (size > largest_blob)
      throw std::runtime_error("the recording is damaged");
    return size;
  }
  void Read(void* _data, size_t _size)
  {
    // An empty string or blob reads nothing, and an empty vector's data pointer, which may be
    // null, does not reach fread.
    if (_size && std::fread(_data, 1, _size, file) != _size)
      throw std::runtime_error("the recording ends early");
  }

  // Owned by the reader from construction to destruction, which is why copying is deleted.
  std::FILE* file;
};

// Compile errors are not looked at here. A shader that failed makes the link fail, and UseProgram
// checks that.
GLuint Compile(GLenum _type, const std::string& _source)
{
  GLuint shader = glCreateShader(_type);
  const char* text = _source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// Replays the recording, keeping the GL objects it made between frames.
class replay_c {
public:
  // Plays records up to and including the first present, then returns, leaving what follows
  // unread. The payload size serves only to skip unknown kinds, so each handler must consume
  // exactly its own payload, or the next tag is read from the wrong place.
  void Frame(reader_c& _reader, SDL_Window* _window)
  {
    while (!_reader.AtEnd()) {
      const uint32_t tag = _reader.U32();
      const uint32_t size = _reader.U32();
      switch (tag) {
      case record_program: Program(_reader); break;
      case record_texture: Texture(_reader); break;
      case record_buffer: Buffer(_reader); break;
      case record_target: Target(_reader); break;
      case record_clear: Clear(_reader); break;
      case record_draw: Draw(_reader); break;
      case record_present: Present(_reader, _window); return;
      default: _reader.Skip(size); break;
      }
    }
    throw std::runtime_error("the recording has no present");
  }

  // Only counts up. The caller zeroes it before a frame to get a per-frame figure.
  int draws = 0;
  // Counts programs that are built at the moment. A recorded program that no draw has used is not
  // among them.
  size_t Programs() const { return programs.size(); }
  size_t Textures() const { return textures.size(); }
  size_t Buffers() const { return buffers.size(); }

private:
  struct source_t {
    std::string vertex, fragment;
  };

  // Stores the sources and leaves compiling to the first draw that needs them. If the sources
  // under a name changed, the program built from the old ones is deleted, so that UseProgram
  // builds it anew.
  void Program(reader_c& _reader)
  {
    const uint32_t name = _reader.U32();
    source_t source;
    source.vertex = _reader.String();
    source.fragment = _reader.String();
    // A name the game used again for a later program means that program;
    // the same one read again in the next frame is the one built already.
    auto known = sources.find(name);
    if (known != sources.end() && known->second.vertex == source.vertex && known->second.fragment == source.fragment)
      return;
    sources[name] = std::move(source);
    auto built = programs.find(name);
    if (built != programs.end()) {
      glDeleteProgram(built->second);
      programs.erase(built);
    }
  }

  // Returns the built program, or compiles and links it on first use. Throws when the name has no
  // recorded source or the link fails.
  GLuint UseProgram(uint32_t _name)
  {
    auto found = programs.find(_name);
    if (found != programs.end())
      return found->second;
    auto source = sources.find(_name);
    if (source == sources.end())
      throw std::runtime_error("a draw uses a program the recording lacks");
    const GLuint vertex = Compile(GL_VERTEX_SHADER, source->second.vertex);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, source->second.fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them here and frees them along with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
      throw std::runtime_error("a recorded program does not build");
    return programs[_name] = program;
  }

  // Creates the texture the first time its name appears and uploads levels whenever the record
  // carries them. Format, size and swizzle are read each time but used for creation only, since
  // the storage is immutable.
  void Texture(reader_c& _reader)
  {
    const uint32_t name = _reader.U32();
    const bool cube = _reader.U32() != 0;
    const GLsizei levels = GLsizei(_reader.U32());
    const GLenum internal_format = _reader.U32(), format = _reader.U32(), type = _reader.U32();
    const bool compressed = _reader.U32() != 0;
    GLint swizzle[4];
    for (GLint& value : swizzle)
      value = _reader.I32();
    const GLsizei width = GLsizei(_reader.U32()), height = GLsizei(_reader.U32());
    const bool has_levels = _reader.U32() != 0;
    // Must be asked before the next line, because operator[] inserts the missing name and count
    // would then find it.
    const bool made = textures.count(name) != 0;
    GLuint& texture = textures[name];
    if (!made) {
      glCreateTextures(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &texture);
      glTextureStorage2D(texture, levels, internal_format, width, height);
      glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
      glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    // Without level data the texture has storage but no contents from the recording, as suits one
    // that is drawn into.
    if (!has_levels)
      return;
    for (GLint face = 0; face < (cube ? 6 : 1); ++face)
      for (GLint level = 0; level < levels; ++level) {
        // Levels come again when the game wrote the texture during the
        // frame; every replay uploads them as the game did.
        const std::vector<unsigned char> bytes = _reader.Blob();
        const GLsizei size = GLsizei(bytes.size());
        // Each level halves the size, with 1 as the floor: an 8x2 texture has levels 8x2, 4x1, 2x1
        // and 1x1, where the plain shift would give height 0 from level 2 on.
        const GLsizei w = std::max(1, width >> level), h = std::max(1, height >> level);
        // Cube faces are layers 0-5.
        if (compressed && cube)
          glCompressedTextureSubImage3D(texture, level, 0, 0, face, w, h, 1, internal_format, size, bytes.data());
        else if (compressed)
          glCompressedTextureSubImage2D(texture, level, 0, 0, w, h, internal_format, size, bytes.data());
        else if (cube)
          glTextureSubImage3D(texture, level, 0, 0, face, w, h, 1, format, type, bytes.data());
        else
          glTextureSubImage2D(texture, level, 0, 0, w, h, format, type, bytes.data());
      }
  }

  // Creates or refills a vertex or index buffer. The GL object stays the same for a name,
  // whichever branch is taken, so a later draw finds it by the recorded name.
  void Buffer(reader_c& _reader)
  {
    const uint32_t name = _reader.U32();
    const std::vector<unsigned char> data = _reader.Blob();
    const unsigned char* bytes = data.data();
    const uint32_t size = uint32_t(data.size());
    auto found = buffers.find(name);
    if (found == buffers.end()) {
      GLuint buffer = 0;
      glCreateBuffers(1, &buffer);
      glNamedBufferData(buffer, size, bytes, GL_STATIC_DRAW);
      buffers.emplace(name, std::make_pair(buffer, size));
    } else if (found->second.second == size) {
      // Same size as before: the contents are overwritten in place and the storage is kept.
      glNamedBufferSubData(found->second.first, 0, size, bytes);
    } else {
      // Another size needs new storage. The stored size must follow, since the next record under
      // this name is compared with it: 4096 bytes, then 8192, then 8192 again allocates twice and
      // overwrites once.
      glNamedBufferData(found->second.first, size, bytes, GL_STREAM_DRAW);
      found->second.second = size;
    }
  }

  // Looks up the GL buffer for a recorded name. An unknown name gives 0, which GL takes as no
  // buffer.
  GLuint Buffer(uint32_t _name) const
  {
    auto found = buffers.find(_name);
    return found == buffers.end() ? 0 : found->second.first;
  }
  // As with buffers, an unknown name gives 0, which Draw takes as an empty unit.
  GLuint TextureName(uint32_t _name) const
  {
    auto found = textures.find(_name);
    return found == textures.end() ? 0 : found->second;
  }

  // Binds the framebuffer for a combination of attachments, building it the first time that
  // combination appears. The textures must be recorded earlier, as their names are looked up only
  // while building. Textures are not deleted between frames, so a cached framebuffer stays valid.
  void Target(reader_c& _reader)
  {
    const uint32_t color0 = _reader.U32();
    const GLint level = _reader.I32(), layer = _reader.I32();
    const uint32_t color1 = _reader.U32();
    const GLsizei depth_width = _reader.I32(), depth_height = _reader.I32();
    const GLenum depth_format = _reader.U32();
    const auto key = std::make_tuple(color0, level, layer, color1, depth_width, depth_height, depth_format);
    // A new key starts as 0, which marks a framebuffer still to be made.
    GLuint& framebuffer = framebuffers[key];
    if (framebuffer == 0) {
      glCreateFramebuffers(1, &framebuffer);
      if (layer >= 0)
        glNamedFramebufferTextureLayer(framebuffer, GL_COLOR_ATTACHMENT0, TextureName(color0), level, layer);
      else
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, TextureName(color0), level);
      // By default a framebuffer draws to its first colour attachment alone, so a second one also
      // needs the draw buffer list.
      if (color1) {
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT1, TextureName(color1), 0);
        const GLenum draw_buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glNamedFramebufferDrawBuffers(framebuffer, 2, draw_buffers);
      }
      if (depth_format) {
        // Depth buffers are shared by size and format: two targets that both ask for 800x600 in
        // one format attach the same renderbuffer and see each other's depth values.
        GLuint& depth = depth_buffers[std::make_tuple(depth_width, depth_height, depth_format)];
        if (depth == 0) {
          glCreateRenderbuffers(1, &depth);
          glNamedRenderbufferStorage(depth, depth_format, depth_width, depth_height);
        }
        // A format that holds both depth and stencil goes on the combined attachment point; on the
        // depth point alone the stencil test would have no buffer.
        const bool stencil = depth_format == GL_DEPTH24_STENCIL8 || depth_format == GL_DEPTH32F_STENCIL8;
        glNamedFramebufferRenderbuffer(framebuffer, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                       GL_RENDERBUFFER, depth);
      }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  }

  // Clears a box of the bound target. Bit 1 of the flags selects colour, 2 depth and 4 stencil, so
  // 3 clears colour and depth, and 7 clears all three. The payload is read whole whichever bits
  // are set.
  void Clear(reader_c& _reader)
  {
    const uint32_t flags = _reader.U32();
    const GLint draw_buffer = _reader.I32();
    GLfloat rgba[4];
    for (GLfloat& value : rgba)
      value = _reader.F32();
    const GLfloat depth = _reader.F32();
    const GLint stencil = _reader.I32();
    GLint box[4];
    for (GLint& value : box)
      value = _reader.I32();
    // GL clears obey the scissor, which is how the box limits them. The scissor and write masks
    // set here stay behind; Draw sets them again from its own record.
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    if (flags & 1) {
      // Write masks apply to clears too. Without opening them, a mask left by the previous draw
      // would hold back part of the clear.
      glColorMaski(GLuint(draw_buffer), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearBufferfv(GL_COLOR, draw_buffer, rgba);
    }
    if (flags & 6) {
      glDepthMask(GL_TRUE);
      glStencilMask(0xFF);
      // Depth and stencil together are cleared by one call; with a single bit set, the other part
      // must keep its contents.
      if ((flags & 6) == 6)
        glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
      else if (flags & 2)
        glClearBufferfv(GL_DEPTH, 0, &depth);
      else
        glClearBufferiv(GL_STENCIL, 0, &stencil);
    }
  }

  static void Enable(GLenum _capability, bool _on)
  {
    if (_on)
      glEnable(_capability);
    else
      glDisable(_capability);
  }

  // Replays one draw: all its state, then the call itself. The state is applied as it is read, so
  // the order of the reads is the file's layout and cannot be rearranged. Nothing is compared with
  // the previous draw; the recorded state is set in full each time.
  void Draw(reader_c& _reader)
  {
    const GLuint program = UseProgram(_reader.U32());
    glUseProgram(program);
    GLint viewport[4], scissor[4];
    for (GLint& value : viewport)
      value = _reader.I32();
    const GLfloat near = _reader.F32(), far = _reader.F32();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDepthRangef(near, far);
    Enable(GL_SCISSOR_TEST, _reader.U32() != 0);
    for (GLint& value : scissor)
      value = _reader.I32();
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    Enable(GL_CULL_FACE, _reader.U32() != 0);
    glCullFace(_reader.U32());
    glPolygonMode(GL_FRONT_AND_BACK, _reader.U32());
    Enable(GL_DEPTH_TEST, _reader.U32() != 0);
    glDepthFunc(_reader.U32());
    glDepthMask(_reader.U32() ? GL_TRUE : GL_FALSE);
    Enable(GL_STENCIL_TEST, _reader.U32() != 0);
    // The record holds the front face's six stencil values first, then the back face's.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
      const GLenum function = _reader.U32();
      const GLint reference = _reader.I32();
      const GLuint mask = _reader.U32();
      glStencilFuncSeparate(face, function, reference, mask);
      const GLenum fail = _reader.U32(), depth_fail = _reader.U32(), pass = _reader.U32();
      glStencilOpSeparate(face, fail, depth_fail, pass);
    }
    glStencilMask(_reader.U32());
    Enable(GL_BLEND, _reader.U32() != 0);
    const GLenum source_rgb = _reader.U32(), destination_rgb = _reader.U32();
    const GLenum source_alpha = _reader.U32(), destination_alpha = _reader.U32();
    glBlendFuncSeparate(source_rgb, destination_rgb, source_alpha, destination_alpha);
    // Read ahead of the call because C++ does not fix the order in which arguments are evaluated.
    // Two reads in one argument list could swap the colour and alpha equations.
    const GLenum equation_rgb = _reader.U32();
    glBlendEquationSeparate(equation_rgb, _reader.U32());
    // Masks are recorded for two draw buffers, matching the two colour attachments Target can set
    // up.
    for (GLuint buffer = 0; buffer < 2; ++buffer) {
      GLboolean mask[4];
      for (GLboolean& value : mask)
        value = _reader.U32() ? GL_TRUE : GL_FALSE;
      glColorMaski(buffer, mask[0], mask[1], mask[2], mask[3]);
    }

    for (GLuint unit = 0; unit < unit_count; ++unit) {
      const GLuint texture = TextureName(_reader.U32());
      glBindTextureUnit(unit, texture);
      // An empty unit has no further fields in the recording, so reading on would eat into the
      // next unit's name.
      if (texture == 0)
        continue;
      // The base level belongs to the texture and is not sampler state, so it is set on the
      // texture itself.
      glTextureParameteri(texture, GL_TEXTURE_BASE_LEVEL, _reader.I32());
      // One sampler per unit, made on first use and given new values at each draw. A bound sampler
      // overrides the texture's own filter and wrap settings.
      GLuint& sampler = samplers[unit];
      if (sampler == 0)
        glCreateSamplers(1, &sampler);
      for (GLenum name : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(sampler, name, _reader.I32());
      glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, _reader.F32());
      glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, _reader.F32());
      GLfloat border[4];
      for (GLfloat& value : border)
        value = _reader.F32();
      glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
      glBindSampler(unit, sampler);
    }

    // A single vertex array serves all draws, with its attributes rewritten for each.
    if (vertex_array == 0)
      glCreateVertexArrays(1, &vertex_array);
    for (GLuint location = 0; location < attribute_count; ++location) {
      if (_reader.U32()) {
        const GLint size = _reader.I32();
        const GLenum type = _reader.U32();
        const GLboolean normalised = _reader.U32() ? GL_TRUE : GL_FALSE;
        const GLuint offset = _reader.U32(), binding = _reader.U32();
        glVertexArrayAttribFormat(vertex_array, location, size, type, normalised, offset);
        glVertexArrayAttribBinding(vertex_array, location, binding);
        glEnableVertexArrayAttrib(vertex_array, location);
      } else {
        // A disabled attribute feeds the shader a constant. That value is context state, not part
        // of the vertex array, hence the separate call.
        GLfloat current[4];
        for (GLfloat& value : current)
          value = _reader.F32();
        glDisableVertexArrayAttrib(vertex_array, location);
        glVertexAttrib4fv(location, current);
      }
    }
    // Checked against the limit before the loop, so a damaged count is not followed through the
    // file.
    const uint32_t bindings = _reader.U32();
    if (bindings > attribute_count)
      throw std::runtime_error("the recording is damaged");
    for (uint32_t i = 0; i < bindings; ++i) {
      const GLuint binding = _reader.U32(), buffer = Buffer(_reader.U32());
      const uint64_t offset = _reader.U64();
      glVertexArrayVertexBuffer(vertex_array, binding, buffer, GLintptr(offset), _reader.I32());
    }
    glVertexArrayElementBuffer(vertex_array, Buffer(_reader.U32()));
    glBindVertexArray(vertex_array);

    // Each uniform carries its name, an integer flag, a component count and that many values.
    const uint32_t uniforms = _reader.U32();
    for (uint32_t i = 0; i < uniforms; ++i) {
      const std::string name = _reader.String();
      const bool integer = _reader.U32() != 0;
      const uint32_t components = _reader.U32();
      // Accepts 1 to 4 components of either kind, and 9 or 16 for float matrices. Nine floats
      // pass, while nine integers or six floats throw. The check also keeps the index into the
      // setter tables and the 16-element arrays in range.
      if (components == 0 || components > 16 || (components > 4 && (integer || (components != 9 && components != 16))))
        throw std::runtime_error("the recording is damaged");
      // A name the linked program does not have gives -1, which the setters ignore. The values are
      // still read below, to stay in step with the file.
      const GLint location = glGetUniformLocation(program, name.c_str());
      using integers_t = void (*)(GLuint, GLint, GLsizei, const GLint*);
      using floats_t = void (*)(GLuint, GLint, GLsizei, const GLfloat*);
      static const integers_t integer_setters[4] = {glProgramUniform1iv, glProgramUniform2iv, glProgramUniform3iv,
                                                    glProgramUniform4iv};
      static const floats_t float_setters[4] = {glProgramUniform1fv, glProgramUniform2fv, glProgramUniform3fv,
                                                glProgramUniform4fv};
      GLint integers[16];
      GLfloat floats[16];
      for (uint32_t k = 0; k < components; ++k) {
        if (integer)
          integers[k] = _reader.I32();
        else
          floats[k] = _reader.F32();
      }
      if (integer)
        integer_setters[components - 1](program, location, 1, integers);
      else if (components <= 4)
        float_setters[components - 1](program, location, 1, floats);
      else if (components == 9)
        glProgramUniformMatrix3fv(program, location, 1, GL_FALSE, floats);
      else
        glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, floats);
    }
    // Contents of the uniform block, empty when the draw has none.
    const std::vector<unsigned char> block_data = _reader.Blob();
    const unsigned char* block = block_data.data();
    const uint32_t block_size = uint32_t(block_data.size());
    if (block_size) {
      if (uniform_buffer == 0) {
        glCreateBuffers(1, &uniform_buffer);
        // Immutable storage accepts glNamedBufferSubData only if it was created with this flag.
        glNamedBufferStorage(uniform_buffer, block_size, nullptr, GL_DYNAMIC_STORAGE_BIT);
        uniform_buffer_size = block_size;
      }
      glNamedBufferSubData(uniform_buffer, 0, std::min(block_size, uniform_buffer_size), block);
      glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniform_buffer);
    }

    // All seven fields are present for both kinds of draw, so they are read before choosing; a
    // plain draw leaves the index fields unused, an indexed one leaves first unused.
    const bool indexed = _reader.U32() != 0;
    const GLenum mode = _reader.U32();
    const GLint first = _reader.I32();
    const GLsizei count = _reader.I32();
    const GLenum index_type = _reader.U32();
    const uint64_t index_offset = _reader.U64();
    const GLint base_vertex = _reader.I32();
    // With an element buffer bound, the pointer argument is a byte offset into that buffer, hence
    // the cast from a number.
    if (indexed)
      glDrawElementsBaseVertex(mode, count, index_type, reinterpret_cast<const void*>(uintptr_t(index_offset)), base_vertex);
    else
      glDrawArrays(mode, first, count);
    ++draws;
  }

  // Copies the recorded final texture to the window and swaps. This ends the frame.
  void Present(reader_c& _reader, SDL_Window* _window)
  {
    const GLuint texture = TextureName(_reader.U32());
    if (present_framebuffer == 0)
      glCreateFramebuffers(1, &present_framebuffer);
    // Attached anew each time, as the presented texture may differ from one present to the next.
    glNamedFramebufferTexture(present_framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    GLint width = 0, height = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A blit is cut by the scissor, so a box left by the last draw or clear would leave part of
    // the window untouched.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Row 0 of the recorded frame is its top.
    glBlitNamedFramebuffer(present_framebuffer, 0, 0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(_window);
  }

  std::map<uint32_t, source_t> sources;
  std::map<uint32_t, GLuint> programs;
  std::map<uint32_t, GLuint> textures;
  // The GL buffer and its size in bytes, by recorded name.
  std::map<uint32_t, std::pair<GLuint, uint32_t>> buffers;
  // The key fields stand in the order Target builds them: first colour texture, level, layer,
  // second colour texture, depth width, depth height, depth format.
  std::map<std::tuple<uint32_t, GLint, GLint, uint32_t, GLsizei, GLsizei, GLenum>, GLuint> framebuffers;
  std::map<std::tuple<GLsizei, GLsizei, GLenum>, GLuint> depth_buffers;
  // Zero means not made yet, here and for the three objects below; each is created by the first
  // draw or present that needs it.
  GLuint samplers[unit_count] = {};
  GLuint vertex_array = 0, uniform_buffer = 0, present_framebuffer = 0;
  uint32_t uniform_buffer_size = 0;
};

// Reads the process's peak resident set from Linux's status file, where it stands in kB: "VmHWM:
// 204800 kB" gives 200.0. The 6 skips the label, and strtod passes over the blanks and stops at
// the unit. Returns 0 if the line is not found.
double PeakMiB()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0.0;
}

} // namespace

int main(int _argc, char** _argv)
{
  if (_argc != 2 && _argc != 4 && _argc != 5) {
    std::fprintf(stderr, "usage: bench_dogfight_peer <recording> [<width> <height> [<frames>]]\n");
    return 2;
  }
  int width = 800, height = 600, frames = 30;
  if (_argc >= 4) {
    width = std::atoi(_argv[2]);
    height = std::atoi(_argv[3]);
  }
  if (_argc == 5)
    frames = std::atoi(_argv[4]);
  // atoi gives 0 for text that is not a number, so such arguments are turned away here as well.
  if (width <= 0 || height <= 0 || frames <= 0) {
    std::fprintf(stderr, "bench_dogfight_peer: sizes and frames are positive\n");
    return 2;
  }
  peer_window_c peer("bench_dogfight_peer", width, height, 4, 5);
  if (!peer.Valid())
    return 1;
  int status = 0;
  try {
    // The recording's drawing conventions: top-left origin, depth 0..1,
    // clockwise front faces, first-vertex colours.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Recorded texture rows are packed without padding. Under GL's default alignment of 4, a row
    // of three RGB texels would be taken as 12 bytes instead of 9.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    reader_c header(_argv[1]);
    if (header.U32() != magic || header.U32() != version)
      throw std::runtime_error("not a frame recording of this version");
    replay_c replay;
    for (int frame = 0; frame < frames; ++frame) {
      // Opens the file afresh for each frame, and the two reads step over the magic and version
      // checked above. The replay object outlives the loop, so later frames reuse the GL objects
      // of the first.
      reader_c reader(_argv[1]);
      reader.U32();
      reader.U32();
      // Reset per frame, so the figure printed below is the last frame's count and not the sum.
      replay.draws = 0;
      replay.Frame(reader, peer.Window());
    }
    // Waits until GL has carried out all the work, so the peak read below covers the whole replay.
    glFinish();
    std::printf("draws %d per frame, %zu programs, %zu textures, %zu buffers\n", replay.draws, replay.Programs(),
                replay.Textures(), replay.Buffers());
    std::printf("peak %.1f MiB\n", PeakMiB());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_dogfight_peer: %s\n", failure.what());
    status = 1;
  }
  return status;
}
