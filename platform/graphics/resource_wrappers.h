/*
 * Turns calls on the abstract buffer and texture classes into calls on a store held by value
 * inside each wrapper. Constructor arguments are forwarded to build that store in place, and its
 * results come back unchanged. The wrappers keep no lock state and check no lock arguments, so
 * pairing, ranges and flags are the store's concern. The index buffer adds a format of its own,
 * and the two texture classes add surfaces that share ownership of the texture. GetStore gives the
 * owner of a concrete wrapper direct access to the same store.
 */
#pragma once

// The device's resource interfaces over a back end's store, which holds the
// contents and does the work; the back ends differ only in their stores.

#include "platform/graphics/device.h"

#include <memory>
#include <utility>

template <class store_t>
class gfx_vertex_buffer_over_c final : public gfx_vertex_buffer_c {
public:
  template <class... args_t>
  explicit gfx_vertex_buffer_over_c(args_t&&... _args) : store(std::forward<args_t>(_args)...) {}
  uint GetSize() const override { return store.GetSize(); }
  uint GetUsage() const override { return store.GetUsage(); }
  gfx_pool_e GetPool() const override { return store.GetPool(); }
  gfx_result_e Lock(uint _offset, uint _size, void** _data, uint _flags) override { return store.Lock(_offset, _size, _data, _flags); }
  gfx_result_e Unlock() override { return store.Unlock(); }
  store_t& GetStore() { return store; }

private:
  store_t store;
};

template <class store_t>
class gfx_index_buffer_over_c final : public gfx_index_buffer_c {
public:
  // The format is taken off the front and kept here; the store's constructor receives just the
  // arguments after it.
  template <class... args_t>
  explicit gfx_index_buffer_over_c(gfx_format_e _format, args_t&&... _args) : store(std::forward<args_t>(_args)...), format(_format) {}
  uint GetSize() const override { return store.GetSize(); }
  uint GetUsage() const override { return store.GetUsage(); }
  gfx_pool_e GetPool() const override { return store.GetPool(); }
  gfx_result_e Lock(uint _offset, uint _size, void** _data, uint _flags) override { return store.Lock(_offset, _size, _data, _flags); }
  gfx_result_e Unlock() override { return store.Unlock(); }
  gfx_format_e GetFormat() const override { return format; }
  store_t& GetStore() { return store; }

private:
  store_t store;
  gfx_format_e format;
};

// Surfaces are made as surface_t(owner, store, face, level) and keep their
// texture alive.
template <class store_t, class surface_t>
class gfx_texture_over_c final : public gfx_texture_c, public std::enable_shared_from_this<gfx_texture_over_c<store_t, surface_t>> {
public:
  template <class... args_t>
  explicit gfx_texture_over_c(args_t&&... _args) : store(std::forward<args_t>(_args)...) {}
  gfx_resource_type_e GetType() const override { return gfx_resource_type_e::texture; }
  uint GetLevelCount() const override { return store.GetLevelCount(); }
  gfx_surface_desc_t GetLevelDesc(uint _level) const override { return store.GetLevelDesc(_level); }
  std::shared_ptr<gfx_surface_c> GetSurfaceLevel(uint _level) override
  {
    // Levels count from zero: with 4 levels, 3 is the last one that gets a surface and 4 yields
    // null.
    if (_level >= store.GetLevelCount())
      return nullptr;
    // shared_from_this needs the texture to be owned by a shared_ptr already; on one made any
    // other way it throws std::bad_weak_ptr. The store handed over is a member of this texture,
    // which is why the owner goes along with it.
    return std::make_shared<surface_t>(this->shared_from_this(), store, 0, _level);
  }
  gfx_result_e LockRect(uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags) override
  {
    // A plain texture is face 0 of its store, so the same store interface can serve cube textures
    // too. UnlockRect must name the same face.
    return store.LockRect(0, _level, _locked, _rect, _flags);
  }
  gfx_result_e UnlockRect(uint _level) override { return store.UnlockRect(0, _level); }
  store_t& GetStore() { return store; }

private:
  store_t store;
};

template <class store_t, class surface_t>
class gfx_cube_texture_over_c final : public gfx_cube_texture_c,
                                      public std::enable_shared_from_this<gfx_cube_texture_over_c<store_t, surface_t>> {
public:
  template <class... args_t>
  explicit gfx_cube_texture_over_c(args_t&&... _args) : store(std::forward<args_t>(_args)...) {}
  gfx_resource_type_e GetType() const override { return gfx_resource_type_e::cube_texture; }
  uint GetLevelCount() const override { return store.GetLevelCount(); }
  gfx_surface_desc_t GetLevelDesc(uint _level) const override { return store.GetLevelDesc(_level); }
  std::shared_ptr<gfx_surface_c> GetCubeMapSurface(gfx_cube_face_e _face, uint _level) override
  {
    // The cast to uint makes one comparison enough for the face: a negative value would turn into
    // a huge one and be refused as well. Faces 0 to 5 pass.
    if (_level >= store.GetLevelCount() || uint(_face) >= 6)
      return nullptr;
    return std::make_shared<surface_t>(this->shared_from_this(), store, uint(_face), _level);
  }
  gfx_result_e LockRect(gfx_cube_face_e _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags) override
  {
    // Face and level go on as they are, without the check made for surfaces, so the store has to
    // answer for a pair that does not exist.
    return store.LockRect(uint(_face), _level, _locked, _rect, _flags);
  }
  gfx_result_e UnlockRect(gfx_cube_face_e _face, uint _level) override { return store.UnlockRect(uint(_face), _level); }
  store_t& GetStore() { return store; }

private:
  store_t store;
};
