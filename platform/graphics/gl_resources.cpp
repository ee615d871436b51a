#include "platform/graphics/gl_resources.h"

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_block_decode.h"
#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/gl_frame_recorder.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Buffers

gl_buffer_store_c::gl_buffer_store_c(std::shared_ptr<gl_context_c> _context, uint _size, uint _usage, gfx_pool_e _pool)
  : context(std::move(_context)), memory(_size), usage(_usage), pool(_pool)
{
  glCreateBuffers(1, &name);
  glNamedBufferData(name, GLsizeiptr(_size), nullptr, (_usage & gfx_usage_dynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

gl_buffer_store_c::~gl_buffer_store_c()
{
  context->MakeCurrent();
  glDeleteBuffers(1, &name);
}

gfx_result_e gl_buffer_store_c::Lock(uint _offset, uint _size, void** _data, uint _flags)
{
  const bool released = memory.Released();
  const gfx_result_e result = memory.Lock(_offset, _size, _data, _flags);
  if (result == gfx_result_e::ok && released) {
    // A buffer locked again keeps its bytes from then on; what a lock may
    // read comes back from GL (write-only and discarding locks read none).
    keep_bytes = true;
    if (!(usage & gfx_usage_write_only) && !(_flags & gfx_lock_discard)) {
      context->MakeCurrent();
      glGetNamedBufferSubData(name, 0, GLsizeiptr(memory.GetSize()), memory.GetData());
    }
  }
  if (result == gfx_result_e::ok && (_flags & gfx_lock_discard) && !(_flags & gfx_lock_read_only)) {
    // Orphan the old storage so draws still reading it are not waited for.
    context->MakeCurrent();
    glInvalidateBufferData(name);
  }
  return result;
}

gfx_result_e gl_buffer_store_c::Unlock()
{
  uint offset = 0, size = 0;
  const gfx_result_e result = memory.Unlock(offset, size);
  if (result == gfx_result_e::ok && size) {
    context->MakeCurrent();
    glNamedBufferSubData(name, GLintptr(offset), GLsizeiptr(size), memory.GetData() + offset);
    if (gl_frame_recorder_c* recorder = GlFrameRecorder())
      recorder->BufferWritten(name);
    // Static buffers are written once: GL holds the data, a copy here
    // would only double it. Dynamic ones are rewritten in parts.
    if (!keep_bytes && !(usage & gfx_usage_dynamic))
      memory.Release();
  }
  return result;
}

// ---------------------------------------------------------------------------
// Textures

namespace {

// The texels of a compressed level, decoded by GL itself where the CPU
// decoder has not the rasteriser's arithmetic: they are then those it would
// have sampled from the blocks.
std::vector<uint8> DecodeLevel(GLenum _internal_format, GLsizei _width, GLsizei _height, GLsizei _size, const uint8* _blocks)
{
  std::vector<uint8> texels(size_t(_width) * size_t(_height) * 4);
  GLuint scratch = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &scratch);
  glTextureStorage2D(scratch, 1, _internal_format, _width, _height);
  glCompressedTextureSubImage2D(scratch, 0, 0, 0, _width, _height, _internal_format, _size, _blocks);
  glGetTextureImage(scratch, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
  glDeleteTextures(1, &scratch);
  return texels;
}

} // namespace

gl_texture_store_c::gl_texture_store_c(std::shared_ptr<gl_context_c> _context, bool _cube, uint _width, uint _height,
                                       uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool)
  : context(std::move(_context)), memory(_format, _width, _height, _levels, _cube ? 6 : 1), usage(_usage), pool(_pool)
{
  const gl_texture_format_t f = GetHeldFormat();
  if (!f.internal_format || _width == 0 || _height == 0)
    return;
  glCreateTextures(_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &name);
  if (!GlAllocateTexture(name, _cube, _width, _height, GetLevelCount(), _usage, f)) {
    glDeleteTextures(1, &name);
    name = 0;
    return;
  }
  glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
  glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(GetLevelCount() - 1));
}

gl_texture_store_c::~gl_texture_store_c()
{
  if (name) {
    context->MakeCurrent();
    glDeleteTextures(1, &name);
  }
}

gl_texture_format_t gl_texture_store_c::GetHeldFormat() const
{
  gl_texture_format_t f = GlTextureFormat(GetFormat());
  if (f.compressed) {
    f.internal_format = GL_RGBA8;
    f.format = GL_RGBA;
    f.type = GL_UNSIGNED_BYTE;
    f.compressed = false;
  }
  return f;
}

gfx_surface_desc_t gl_texture_store_c::GetLevelDesc(uint _level) const
{
  gfx_surface_desc_t desc;
  desc.format = GetFormat();
  desc.type = gfx_resource_type_e::surface;
  desc.usage = usage;
  desc.pool = pool;
  desc.width = _level < GetLevelCount() ? memory.LevelWidth(_level) : 0;
  desc.height = _level < GetLevelCount() ? memory.LevelHeight(_level) : 0;
  return desc;
}

gfx_result_e gl_texture_store_c::LockRect(uint _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags)
{
  // Render targets live on the device only.
  if (usage & gfx_usage_render_target)
    return gfx_result_e::invalid_call;
  const bool released = memory.ReleasedLevel(_face, _level);
  const gfx_result_e result = memory.LockRect(_face, _level, _locked, _rect, _flags);
  if (result == gfx_result_e::ok && released) {
    keep_levels = true;
    ReadBack(_face, _level);
  }
  return result;
}

void gl_texture_store_c::ReadBack(uint _face, uint _level)
{
  context->MakeCurrent();
  // Only plain levels are released after their upload: levels held decoded
  // keep their blocks, so what GL holds here is the level as it was locked.
  const gl_texture_format_t f = GetHeldFormat();
  const GLsizei w = GLsizei(memory.LevelWidth(_level)), h = GLsizei(memory.LevelHeight(_level));
  const GLsizei size = GLsizei(memory.GetLevelSize(_level));
  uint8* data = memory.GetLevelData(_face, _level);
  // Cube faces are layers 0-5, as UnlockRect writes them.
  const GLint layer = IsCube() ? GLint(_face) : 0;
  glGetTextureSubImage(name, GLint(_level), 0, 0, layer, w, h, 1, f.format, f.type, size, data);
}

gfx_result_e gl_texture_store_c::UnlockRect(uint _face, uint _level)
{
  bool written = false;
  const gfx_result_e result = memory.UnlockRect(_face, _level, written);
  if (result != gfx_result_e::ok || !written)
    return result;
  context->MakeCurrent();
  const gl_texture_format_t f = GetHeldFormat();
  const GLsizei w = GLsizei(memory.LevelWidth(_level)), h = GLsizei(memory.LevelHeight(_level));
  const GLsizei size = GLsizei(memory.GetLevelSize(_level));
  const uint8* data = memory.GetLevelData(_face, _level);
  const bool decoded = HeldDecoded();
  std::vector<uint8> texels;
  if (decoded && GlDecodesBlocks(GetFormat())) {
    texels.resize(size_t(w) * size_t(h) * 4);
    GlDecodeBlocks(GetFormat(), uint(w), uint(h), data, texels.data());
    data = texels.data();
  } else if (decoded) {
    texels = DecodeLevel(GlTextureFormat(GetFormat()).internal_format, w, h, size, data);
    data = texels.data();
  }
  // Cube faces are layers 0-5 of the cube map in face order.
  if (IsCube()) {
    glTextureSubImage3D(name, GLint(_level), 0, 0, GLint(_face), w, h, 1, f.format, f.type, data);
  } else {
    glTextureSubImage2D(name, GLint(_level), 0, 0, w, h, f.format, f.type, data);
  }
  if (glGetError() != GL_NO_ERROR)
    return gfx_result_e::fail;
  if (gl_frame_recorder_c* recorder = GlFrameRecorder())
    recorder->TextureWritten(name);
  // The GL texture holds the level now: a second copy in memory would
  // only double what every texture costs.
  if (!keep_levels && !decoded)
    memory.ReleaseLevel(_face, _level);
  return gfx_result_e::ok;
}

void gl_texture_store_c::SetBaseLevel(uint _level)
{
  const uint level = std::min(_level, GetLevelCount() - 1);
  if (level != base_level) {
    base_level = level;
    glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, GLint(level));
  }
}

bool GlAllocateTexture(GLuint _name, bool _cube, uint _width, uint _height, uint _levels, uint _usage, const gl_texture_format_t& _format)
{
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!_cube && _levels == 1 && (_usage & gfx_usage_render_target) && _format.internal_format == GL_RGBA8 && _format.format == GL_BGRA) {
    // Only an unsized format lets the driver store the texels in the order
    // of the data it is given; a sized one takes its own (R, G, B, A), and
    // the window copy becomes a draw through a shader the driver compiles
    // on the first present.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, _name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(_width), GLsizei(_height), 0, _format.format, _format.type, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    GLint red = 0, alpha = 0;
    glGetTextureLevelParameteriv(_name, 0, GL_TEXTURE_RED_SIZE, &red);
    glGetTextureLevelParameteriv(_name, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    if (glGetError() == GL_NO_ERROR && red == 8 && alpha == 8)
      return true;
    // A driver that chose fewer bits gets the sized format after all.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  glTextureStorage2D(_name, GLsizei(_levels), _format.internal_format, GLsizei(_width), GLsizei(_height));
  return glGetError() == GL_NO_ERROR;
}

gl_texture_store_c* GlTextureStore(gfx_base_texture_c* _texture)
{
  if (auto* texture = dynamic_cast<gl_texture_c*>(_texture))
    return &texture->GetStore();
  if (auto* cube = dynamic_cast<gl_cube_texture_c*>(_texture))
    return &cube->GetStore();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Surfaces

gl_surface_c::gl_surface_c(uint _width, uint _height, gfx_format_e _format, gfx_pool_e _pool)
  : memory(_format, _width, _height, 1, 1), pool(_pool)
{
}

gfx_surface_desc_t gl_surface_c::GetDesc() const
{
  if (store)
    return store->GetLevelDesc(level);
  gfx_surface_desc_t desc;
  desc.format = memory.GetFormat();
  desc.pool = pool;
  desc.width = memory.LevelWidth(0);
  desc.height = memory.LevelHeight(0);
  return desc;
}

gfx_result_e gl_surface_c::LockRect(gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags)
{
  return store ? store->LockRect(face, level, _locked, _rect, _flags) : memory.LockRect(0, 0, _locked, _rect, _flags);
}

gfx_result_e gl_surface_c::UnlockRect()
{
  bool written;
  return store ? store->UnlockRect(face, level) : memory.UnlockRect(0, 0, written);
}
