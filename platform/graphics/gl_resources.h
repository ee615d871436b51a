#pragma once

// OpenGL resources of the device: buffers, textures, cube textures,
// surfaces and vertex declarations. Locks work on a copy in memory that
// Unlock sends to the GL object, so every pool keeps its contents and
// survives anything the device does.

#include "platform/graphics/device.h"
#include "platform/graphics/gl_api.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/gl_conventions.h"
#include "platform/graphics/memory_resources.h"
#include "platform/graphics/resource_wrappers.h"

#include <memory>
#include <utility>
#include <vector>

// Storage and lock bookkeeping shared by vertex and index buffers.
class gl_buffer_store_c {
public:
  gl_buffer_store_c(std::shared_ptr<gl_context_c> _context, uint _size, uint _usage, gfx_pool_e _pool);
  ~gl_buffer_store_c();
  gl_buffer_store_c(const gl_buffer_store_c&) = delete;
  gl_buffer_store_c& operator=(const gl_buffer_store_c&) = delete;

  gfx_result_e Lock(uint _offset, uint _size, void** _data, uint _flags);
  gfx_result_e Unlock();
  GLuint GetName() const { return name; }
  uint GetSize() const { return memory.GetSize(); }
  uint GetUsage() const { return usage; }
  gfx_pool_e GetPool() const { return pool; }

private:
  std::shared_ptr<gl_context_c> context;
  GLuint name = 0;
  gfx_buffer_memory_c memory;
  uint usage;
  gfx_pool_e pool;
  bool keep_bytes = false;   // set once the buffer is locked after its bytes went
};

// The GL texture behind a 2D or cube texture, with its level copies.
class gl_texture_store_c {
public:
  // Check Valid() afterwards: false when GL refused the storage.
  gl_texture_store_c(std::shared_ptr<gl_context_c> _context, bool _cube, uint _width, uint _height, uint _levels,
                     uint _usage, gfx_format_e _format, gfx_pool_e _pool);
  ~gl_texture_store_c();
  gl_texture_store_c(const gl_texture_store_c&) = delete;
  gl_texture_store_c& operator=(const gl_texture_store_c&) = delete;

  bool Valid() const { return name != 0; }
  GLuint GetName() const { return name; }
  bool IsCube() const { return memory.GetFaceCount() == 6; }
  uint GetLevelCount() const { return memory.GetLevelCount(); }
  uint GetUsage() const { return usage; }
  gfx_format_e GetFormat() const { return memory.GetFormat(); }
  gfx_surface_desc_t GetLevelDesc(uint _level) const;
  // Block-compressed levels are held decoded, as 8-bit RGBA: the
  // rasteriser works in software, where a compressed texture costs a block
  // decode at every fetch. The blocks stay in memory, as GL cannot give
  // them back.
  bool HeldDecoded() const { return GlTextureFormat(GetFormat()).compressed; }
  // The format of what GL holds: the device format's, or 8-bit RGBA for
  // levels held decoded.
  gl_texture_format_t GetHeldFormat() const;

  gfx_result_e LockRect(uint _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags);
  gfx_result_e UnlockRect(uint _face, uint _level);
  // Base level by the sampler's most detailed level; set only on change.
  void SetBaseLevel(uint _level);
  // Trades the GL texture with another of the same size, format and
  // parameters: a swap chain flips its buffers this way instead of copying.
  void ExchangeName(GLuint& _other) { std::swap(name, _other); }

private:
  // Fills a level's bytes from the GL texture.
  void ReadBack(uint _face, uint _level);

  std::shared_ptr<gl_context_c> context;
  GLuint name = 0;
  gfx_level_memory_c memory;
  // Levels are not kept in memory once uploaded, until one has to be read
  // back for a lock: a texture locked again keeps its levels from then on.
  bool keep_levels = false;
  uint usage;
  gfx_pool_e pool;
  uint base_level = 0;
};

// The GL texture behind a bound texture, or null.
gl_texture_store_c* GlTextureStore(gfx_base_texture_c* _texture);

// Gives a texture made by glCreateTextures its levels in the format GL is
// to hold them in; false, with GL's error taken, when GL refuses them.
// Render targets of 32 bits keep their texels in the window's byte order
// (B, G, R, A), so that presenting one is a plain copy to the window and a
// frame reads back without a conversion.
bool GlAllocateTexture(GLuint _name, bool _cube, uint _width, uint _height, uint _levels, uint _usage, const gl_texture_format_t& _format);

// A level of a face of a texture, or a plain surface in memory.
class gl_surface_c final : public gfx_surface_c {
public:
  // A level of a texture; the surface keeps the texture alive.
  gl_surface_c(std::shared_ptr<gfx_base_texture_c> _owner, gl_texture_store_c& _store, uint _face, uint _level)
    : owner(std::move(_owner)), store(&_store), face(_face), level(_level) {}
  // A plain surface in memory.
  gl_surface_c(uint _width, uint _height, gfx_format_e _format, gfx_pool_e _pool);

  gfx_surface_desc_t GetDesc() const override;
  gfx_result_e LockRect(gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags) override;
  gfx_result_e UnlockRect() override;
  gfx_base_texture_c* GetContainer() const override { return owner.get(); }

  gl_texture_store_c* GetStore() const { return store; }
  uint GetFace() const { return face; }
  uint GetLevel() const { return level; }
  // Memory of a plain surface, null for texture levels.
  uint8* GetMemory() { return store ? nullptr : memory.GetLevelData(0, 0); }

private:
  std::shared_ptr<gfx_base_texture_c> owner;
  gl_texture_store_c* store = nullptr;
  uint face = 0, level = 0;
  // plain surfaces
  gfx_level_memory_c memory{gfx_format_e::unknown, 1, 1, 1, 1};
  gfx_pool_e pool = gfx_pool_e::scratch;
};

using gl_vertex_buffer_c = gfx_vertex_buffer_over_c<gl_buffer_store_c>;
using gl_index_buffer_c = gfx_index_buffer_over_c<gl_buffer_store_c>;
using gl_texture_c = gfx_texture_over_c<gl_texture_store_c, gl_surface_c>;
using gl_cube_texture_c = gfx_cube_texture_over_c<gl_texture_store_c, gl_surface_c>;

class gl_vertex_declaration_c final : public gfx_vertex_declaration_c {
public:
  explicit gl_vertex_declaration_c(std::vector<gfx_vertex_element_t> _elements) : elements(std::move(_elements)) {}
  const std::vector<gfx_vertex_element_t>& GetElements() const override { return elements; }

private:
  std::vector<gfx_vertex_element_t> elements;
};
