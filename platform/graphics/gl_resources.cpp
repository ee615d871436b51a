#include "platform/graphics/gl_resources.h"

#include "platform/graphics/device_format.h"
#include "platform/graphics/gl_conventions.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Buffers

gl_buffer_store_c::gl_buffer_store_c(std::shared_ptr<gl_context_c> _context, uint _size, uint _usage, gfx_pool_e _pool)
  : context(std::move(_context)), copy(_size), usage(_usage), pool(_pool)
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
  if (!_data || locked || _offset > copy.size())
    return gfx_result_e::invalid_call;
  const uint size = _size ? _size : uint(copy.size()) - _offset;
  if (size > copy.size() - _offset)
    return gfx_result_e::invalid_call;
  locked = true;
  read_only = (_flags & gfx_lock_read_only) != 0;
  lock_offset = _offset;
  lock_size = size;
  if ((_flags & gfx_lock_discard) && !read_only) {
    // Orphan the old storage so draws still reading it are not waited for.
    context->MakeCurrent();
    glInvalidateBufferData(name);
  }
  *_data = copy.data() + _offset;
  return gfx_result_e::ok;
}

gfx_result_e gl_buffer_store_c::Unlock()
{
  if (!locked)
    return gfx_result_e::invalid_call;
  locked = false;
  if (!read_only && lock_size) {
    context->MakeCurrent();
    glNamedBufferSubData(name, GLintptr(lock_offset), GLsizeiptr(lock_size), copy.data() + lock_offset);
  }
  return gfx_result_e::ok;
}

// ---------------------------------------------------------------------------
// Textures

gl_texture_store_c::gl_texture_store_c(std::shared_ptr<gl_context_c> _context, bool _cube, uint _width, uint _height,
                                       uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool)
  : context(std::move(_context)), cube(_cube), width(_width), height(_height), levels(_levels), usage(_usage),
    format(_format), pool(_pool)
{
  const gl_texture_format_t f = GlTextureFormat(_format);
  if (!f.internal_format || _width == 0 || _height == 0)
    return;
  const uint full = GfxFullLevelCount(_width, _height);
  if (levels == 0 || levels > full)
    levels = full;
  while (glGetError() != GL_NO_ERROR) {
  }
  glCreateTextures(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &name);
  glTextureStorage2D(name, GLsizei(levels), f.internal_format, GLsizei(width), GLsizei(height));
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    name = 0;
    return;
  }
  glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
  glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
  level_copies.resize(size_t(levels) * (cube ? 6 : 1));
}

gl_texture_store_c::~gl_texture_store_c()
{
  if (name) {
    context->MakeCurrent();
    glDeleteTextures(1, &name);
  }
}

uint gl_texture_store_c::LevelWidth(uint _level) const { return GfxLevelExtent(width, _level); }
uint gl_texture_store_c::LevelHeight(uint _level) const { return GfxLevelExtent(height, _level); }

gfx_surface_desc_t gl_texture_store_c::GetLevelDesc(uint _level) const
{
  gfx_surface_desc_t desc;
  desc.format = format;
  desc.type = gfx_resource_type_e::surface;
  desc.usage = usage;
  desc.pool = pool;
  desc.width = _level < levels ? LevelWidth(_level) : 0;
  desc.height = _level < levels ? LevelHeight(_level) : 0;
  return desc;
}

gl_texture_store_c::level_t* gl_texture_store_c::Level(uint _face, uint _level)
{
  if (_level >= levels || _face >= (cube ? 6u : 1u))
    return nullptr;
  return &level_copies[size_t(_face) * levels + _level];
}

gfx_result_e gl_texture_store_c::LockRect(uint _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags)
{
  level_t* level = Level(_face, _level);
  // Render targets live on the device only.
  if (!level || level->locked || (usage & gfx_usage_render_target))
    return gfx_result_e::invalid_call;
  const uint w = LevelWidth(_level), h = LevelHeight(_level);
  size_t offset;
  if (!GfxLockOffset(format, w, h, _rect, offset))
    return gfx_result_e::invalid_call;
  if (level->copy.empty())
    level->copy.resize(GfxFormatLevelSize(format, w, h));
  level->locked = true;
  level->read_only = (_flags & gfx_lock_read_only) != 0;
  _locked.pitch = int(GfxFormatPitch(format, w));
  _locked.bits = level->copy.data() + offset;
  return gfx_result_e::ok;
}

gfx_result_e gl_texture_store_c::UnlockRect(uint _face, uint _level)
{
  level_t* level = Level(_face, _level);
  if (!level || !level->locked)
    return gfx_result_e::invalid_call;
  level->locked = false;
  if (level->read_only)
    return gfx_result_e::ok;
  context->MakeCurrent();
  const gl_texture_format_t f = GlTextureFormat(format);
  const GLsizei w = GLsizei(LevelWidth(_level)), h = GLsizei(LevelHeight(_level));
  // Cube faces are layers 0-5 of the cube map in face order.
  if (f.compressed) {
    if (cube)
      glCompressedTextureSubImage3D(name, GLint(_level), 0, 0, GLint(_face), w, h, 1, f.internal_format,
                                    GLsizei(level->copy.size()), level->copy.data());
    else
      glCompressedTextureSubImage2D(name, GLint(_level), 0, 0, w, h, f.internal_format, GLsizei(level->copy.size()),
                                    level->copy.data());
  } else if (cube) {
    glTextureSubImage3D(name, GLint(_level), 0, 0, GLint(_face), w, h, 1, f.format, f.type, level->copy.data());
  } else {
    glTextureSubImage2D(name, GLint(_level), 0, 0, w, h, f.format, f.type, level->copy.data());
  }
  return glGetError() == GL_NO_ERROR ? gfx_result_e::ok : gfx_result_e::fail;
}

void gl_texture_store_c::SetBaseLevel(uint _level)
{
  const uint level = std::min(_level, levels - 1);
  if (level != base_level) {
    base_level = level;
    glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, GLint(level));
  }
}

std::shared_ptr<gfx_surface_c> gl_texture_c::GetSurfaceLevel(uint _level)
{
  if (_level >= store.GetLevelCount())
    return nullptr;
  return std::make_shared<gl_surface_c>(shared_from_this(), store, 0, _level);
}

std::shared_ptr<gfx_surface_c> gl_cube_texture_c::GetCubeMapSurface(gfx_cube_face_e _face, uint _level)
{
  if (_level >= store.GetLevelCount() || uint(_face) >= 6)
    return nullptr;
  return std::make_shared<gl_surface_c>(shared_from_this(), store, uint(_face), _level);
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
  : memory(GfxFormatLevelSize(_format, _width, _height))
{
  desc.format = _format;
  desc.pool = _pool;
  desc.width = _width;
  desc.height = _height;
}

gfx_surface_desc_t gl_surface_c::GetDesc() const
{
  return store ? store->GetLevelDesc(level) : desc;
}

gfx_result_e gl_surface_c::LockRect(gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags)
{
  if (store)
    return store->LockRect(face, level, _locked, _rect, _flags);
  size_t offset;
  if (locked || !GfxLockOffset(desc.format, desc.width, desc.height, _rect, offset))
    return gfx_result_e::invalid_call;
  locked = true;
  _locked.pitch = int(GfxFormatPitch(desc.format, desc.width));
  _locked.bits = memory.data() + offset;
  return gfx_result_e::ok;
}

gfx_result_e gl_surface_c::UnlockRect()
{
  if (store)
    return store->UnlockRect(face, level);
  if (!locked)
    return gfx_result_e::invalid_call;
  locked = false;
  return gfx_result_e::ok;
}
