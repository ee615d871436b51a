/*
 * Holds the bytes of buffers and texture levels in memory and keeps track of their locks. A lock
 * hands out a pointer into the bytes, and the unlock tells the caller what may have been written,
 * so that it can be uploaded. Once the bytes are held elsewhere they can be released; the next
 * lock allocates them again as zeros, and a caller that needs the old contents must fill them in.
 * A buffer or level takes one lock at a time.
 */
#include "platform/graphics/memory_resources.h"

#include "platform/graphics/device_format.h"

gfx_result_e gfx_buffer_memory_c::Lock(uint _offset, uint _size, void** _data, uint _flags)
{
  if (!_data || locked || _offset > size)
    return gfx_result_e::invalid_call;
  // A size of 0 means the rest of the buffer: offset 40 of 100 bytes locks 60.
  const uint length = _size ? _size : size - _offset;
  // Compared by subtraction, as _offset + _size could wrap around and pass; the check above keeps
  // size - _offset from going below zero.
  if (length > size - _offset)
    return gfx_result_e::invalid_call;
  // This clears the released state, so a caller that must refill the bytes has to ask for it
  // before locking.
  if (released) {
    bytes.resize(size);
    released = false;
  }
  locked = true;
  read_only = (_flags & gfx_lock_read_only) != 0;
  lock_offset = _offset;
  lock_size = length;
  *_data = bytes.data() + _offset;
  return gfx_result_e::ok;
}

gfx_result_e gfx_buffer_memory_c::Unlock(uint& _written_offset, uint& _written_size)
{
  if (!locked)
    return gfx_result_e::invalid_call;
  locked = false;
  _written_offset = lock_offset;
  // A read-only lock reports 0 bytes, which tells the caller to upload nothing.
  _written_size = read_only ? 0 : lock_size;
  return gfx_result_e::ok;
}

void gfx_buffer_memory_c::Release()
{
  // Freeing the bytes now would leave the lock's holder with a dangling pointer.
  if (locked)
    return;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8>().swap(bytes);
  released = true;
}

gfx_level_memory_c::gfx_level_memory_c(gfx_format_e _format, uint _width, uint _height, uint _levels, uint _faces)
  : format(_format), width(_width), height(_height), levels(_levels), faces(_faces)
{
  const uint full = GfxFullLevelCount(_width, _height);
  if (levels == 0 || levels > full)
    levels = full;
  // Only the entries are made here; a level's bytes come with its first use.
  level_bytes.resize(size_t(levels) * faces);
}

uint gfx_level_memory_c::LevelWidth(uint _level) const { return GfxLevelExtent(width, _level); }
uint gfx_level_memory_c::LevelHeight(uint _level) const { return GfxLevelExtent(height, _level); }

const gfx_level_memory_c::level_t* gfx_level_memory_c::Find(uint _face, uint _level) const
{
  if (_level >= levels || _face >= faces)
    return nullptr;
  // Levels lie together face by face: with 4 levels, level 1 of face 2 is entry 9.
  return &level_bytes[size_t(_face) * levels + _level];
}

gfx_result_e gfx_level_memory_c::LockRect(uint _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags)
{
  level_t* level = Find(_face, _level);
  if (!level || level->locked)
    return gfx_result_e::invalid_call;
  const uint w = LevelWidth(_level), h = LevelHeight(_level);
  size_t offset;
  if (!GfxLockOffset(format, w, h, _rect, offset))
    return gfx_result_e::invalid_call;
  // Done after the checks, so a refused lock allocates nothing.
  if (level->bytes.empty())
    level->bytes.resize(GetLevelSize(_level));
  level->locked = true;
  level->read_only = (_flags & gfx_lock_read_only) != 0;
  // The pitch is that of the whole level, even when only a rectangle is locked.
  _locked.pitch = int(GfxFormatPitch(format, w));
  _locked.bits = level->bytes.data() + offset;
  return gfx_result_e::ok;
}

gfx_result_e gfx_level_memory_c::UnlockRect(uint _face, uint _level, bool& _written)
{
  level_t* level = Find(_face, _level);
  if (!level || !level->locked)
    return gfx_result_e::invalid_call;
  level->locked = false;
  // Set on success only, and for the level as a whole: the locked rectangle is not remembered.
  _written = !level->read_only;
  return gfx_result_e::ok;
}

uint8* gfx_level_memory_c::GetLevelData(uint _face, uint _level)
{
  level_t* level = Find(_face, _level);
  if (!level)
    return nullptr;
  // Allocating here makes ReleasedLevel() false from now on, so ask that first.
  if (level->bytes.empty())
    level->bytes.resize(GetLevelSize(_level));
  return level->bytes.data();
}

void gfx_level_memory_c::ReleaseLevel(uint _face, uint _level)
{
  level_t* level = Find(_face, _level);
  if (!level || level->locked)
    return;
  std::vector<uint8>().swap(level->bytes);
  level->released = true;
}

bool gfx_level_memory_c::ReleasedLevel(uint _face, uint _level) const
{
  const level_t* level = Find(_face, _level);
  // LockRect leaves the released flag set, so the empty bytes are what show that the contents are
  // still gone.
  return level && level->released && level->bytes.empty();
}

uint gfx_level_memory_c::GetLevelSize(uint _level) const
{
  return GfxFormatLevelSize(format, LevelWidth(_level), LevelHeight(_level));
}
