/*
 * Pairs a shared recorder with contents in memory to form stores, which the wrapper templates turn
 * into buffers and textures. A surface holds no contents of its own kind: it forwards locks and
 * its description to a texture store, adding its face and level. That store is either part of a
 * texture or made by the surface for itself.
 */
#pragma once

// Resources of the fake device: contents in memory, every lock recorded,
// failures injected through the recorder ("Lock", "Unlock", "LockRect",
// "UnlockRect").

#include "platform/graphics/device.h"
#include "platform/graphics/fake_recorder.h"
#include "platform/graphics/memory_resources.h"
#include "platform/graphics/resource_wrappers.h"

#include <memory>

// Serves vertex and index buffers alike. Usage and pool are only kept to be reported back; they do
// not change what Lock accepts.
class fake_buffer_store_c {
public:
  fake_buffer_store_c(std::shared_ptr<fake_recorder_c> _recorder, uint _size, uint _usage, gfx_pool_e _pool)
    : recorder(std::move(_recorder)), memory(_size), usage(_usage), pool(_pool) {}
  gfx_result_e Lock(uint _offset, uint _size, void** _data, uint _flags);
  gfx_result_e Unlock();
  uint GetSize() const { return memory.GetSize(); }
  uint GetUsage() const { return usage; }
  gfx_pool_e GetPool() const { return pool; }
  // Reads the contents without a lock, so nothing is added to the record.
  const uint8* GetData() const { return memory.GetData(); }

private:
  // Must not be null, since Lock and Unlock go through it; shared ownership keeps it alive as long
  // as the buffer.
  std::shared_ptr<fake_recorder_c> recorder;
  gfx_buffer_memory_c memory;
  uint usage;
  gfx_pool_e pool;
};

// Unlike in the buffer store, usage and pool matter here: LockRect refuses a render target in the
// default pool.
class fake_texture_store_c {
public:
  fake_texture_store_c(std::shared_ptr<fake_recorder_c> _recorder, uint _faces, uint _width, uint _height, uint _levels,
                       uint _usage, gfx_format_e _format, gfx_pool_e _pool)
    : recorder(std::move(_recorder)), memory(_format, _width, _height, _levels, _faces), usage(_usage), pool(_pool) {}
  gfx_surface_desc_t GetLevelDesc(uint _level) const;
  gfx_result_e LockRect(uint _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags);
  gfx_result_e UnlockRect(uint _face, uint _level);
  uint GetLevelCount() const { return memory.GetLevelCount(); }
  uint GetUsage() const { return usage; }
  // What the locks wrote into a level.
  uint8* GetLevelData(uint _face, uint _level) { return memory.GetLevelData(_face, _level); }

private:
  std::shared_ptr<fake_recorder_c> recorder;
  gfx_level_memory_c memory;
  uint usage;
  gfx_pool_e pool;
};

// A level of a texture, the back buffer or a plain surface in memory.
class fake_surface_c final : public gfx_surface_c {
public:
  // The store is held by plain pointer, so _store must outlive the surface; holding _owner ensures
  // that when the store is part of that texture.
  fake_surface_c(std::shared_ptr<gfx_base_texture_c> _owner, fake_texture_store_c& _store, uint _face, uint _level)
    : owner(std::move(_owner)), store(&_store), face(_face), level(_level) {}
  // A surface without a texture makes its own store of one face and one level, so face and level
  // stay 0 and GetContainer returns null.
  fake_surface_c(std::shared_ptr<fake_recorder_c> _recorder, uint _width, uint _height, gfx_format_e _format, uint _usage, gfx_pool_e _pool)
    : plain(std::make_unique<fake_texture_store_c>(std::move(_recorder), 1, _width, _height, 1, _usage, _format, _pool)), store(plain.get()) {}

  gfx_surface_desc_t GetDesc() const override { return store->GetLevelDesc(level); }
  gfx_result_e LockRect(gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags) override
  {
    return store->LockRect(face, level, _locked, _rect, _flags);
  }
  gfx_result_e UnlockRect() override { return store->UnlockRect(face, level); }
  gfx_base_texture_c* GetContainer() const override { return owner.get(); }
  uint8* GetData() { return store->GetLevelData(face, level); }

private:
  std::shared_ptr<gfx_base_texture_c> owner;
  // Set only for a surface without a texture. It must stay declared before store, whose
  // initializer reads it.
  std::unique_ptr<fake_texture_store_c> plain;
  fake_texture_store_c* store;
  uint face = 0, level = 0;
};

using fake_vertex_buffer_c = gfx_vertex_buffer_over_c<fake_buffer_store_c>;
using fake_index_buffer_c = gfx_index_buffer_over_c<fake_buffer_store_c>;
using fake_texture_c = gfx_texture_over_c<fake_texture_store_c, fake_surface_c>;
using fake_cube_texture_c = gfx_cube_texture_over_c<fake_texture_store_c, fake_surface_c>;

// Keeps the element list as given and returns it by reference, valid for as long as the
// declaration lives.
class fake_vertex_declaration_c final : public gfx_vertex_declaration_c {
public:
  explicit fake_vertex_declaration_c(std::vector<gfx_vertex_element_t> _elements) : elements(std::move(_elements)) {}
  const std::vector<gfx_vertex_element_t>& GetElements() const override { return elements; }

private:
  std::vector<gfx_vertex_element_t> elements;
};
