/*
 * Puts the recorder in front of contents held in memory. Locks ask the recorder first and reach
 * the memory only when not made to fail, while unlocks go to the memory first and are recorded
 * after, so an injected unlock failure still runs the memory's unlock.
 */
#include "platform/graphics/fake_resources.h"

gfx_result_e fake_buffer_store_c::Lock(uint _offset, uint _size, void** _data, uint _flags)
{
  if (!recorder->Record("Lock", {_offset, _size, _flags}))
    return gfx_result_e::fail;
  return memory.Lock(_offset, _size, _data, _flags);
}

gfx_result_e fake_buffer_store_c::Unlock()
{
  uint offset, size;
  const gfx_result_e result = memory.Unlock(offset, size);
  if (!recorder->Record("Unlock"))
    return gfx_result_e::fail;
  return result;
}

gfx_surface_desc_t fake_texture_store_c::GetLevelDesc(uint _level) const
{
  gfx_surface_desc_t desc;
  desc.format = memory.GetFormat();
  desc.usage = usage;
  desc.pool = pool;
  // A level past the last one is described as 0 by 0, with format, usage and pool still filled in.
  desc.width = _level < memory.GetLevelCount() ? memory.LevelWidth(_level) : 0;
  desc.height = _level < memory.GetLevelCount() ? memory.LevelHeight(_level) : 0;
  return desc;
}

gfx_result_e fake_texture_store_c::LockRect(uint _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags)
{
  if (!recorder->Record("LockRect", {_face, _level, _flags}))
    return gfx_result_e::fail;
  // Tested after recording, so the refused attempt still shows in the record and an injected
  // failure wins over invalid_call.
  if ((usage & gfx_usage_render_target) && pool == gfx_pool_e::default_pool)
    return gfx_result_e::invalid_call;
  return memory.LockRect(_face, _level, _locked, _rect, _flags);
}

gfx_result_e fake_texture_store_c::UnlockRect(uint _face, uint _level)
{
  bool written;
  const gfx_result_e result = memory.UnlockRect(_face, _level, written);
  if (!recorder->Record("UnlockRect", {_face, _level}))
    return gfx_result_e::fail;
  return result;
}
