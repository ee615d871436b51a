#pragma once

// Resource contents kept in memory with the lock rules of the device: one
// lock at a time, ranges checked, read-only locks that write nothing back.
// Back ends send what a lock wrote on to their own objects.

#include "platform/graphics/device_types.h"

#include <vector>

class gfx_buffer_memory_c {
public:
  explicit gfx_buffer_memory_c(uint _size) : bytes(_size), size(_size) {}

  // _size 0 locks from _offset to the end.
  gfx_result_e Lock(uint _offset, uint _size, void** _data, uint _flags);
  // On success _written_size is the size of the range the lock may have
  // written, 0 after a read-only lock.
  gfx_result_e Unlock(uint& _written_offset, uint& _written_size);
  uint GetSize() const { return size; }
  const uint8* GetData() const { return bytes.data(); }
  // Drops the bytes while the device holds them; the next lock makes them
  // again (zeros), and until then Released tells that they are to be read
  // back.
  void Release();
  bool Released() const { return released; }
  uint8* GetData() { return bytes.data(); }

private:
  std::vector<uint8> bytes;
  uint size;
  bool released = false;
  bool locked = false;
  bool read_only = false;
  uint lock_offset = 0, lock_size = 0;
};

class gfx_level_memory_c {
public:
  // _levels 0 or above the complete chain makes the complete chain.
  gfx_level_memory_c(gfx_format_e _format, uint _width, uint _height, uint _levels, uint _faces);

  uint GetLevelCount() const { return levels; }
  uint GetFaceCount() const { return faces; }
  uint LevelWidth(uint _level) const;
  uint LevelHeight(uint _level) const;
  gfx_format_e GetFormat() const { return format; }

  gfx_result_e LockRect(uint _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags);
  // On success _written tells whether the lock may have written.
  gfx_result_e UnlockRect(uint _face, uint _level, bool& _written);
  // Bytes of a level, rows top first at the format's pitch, made on first
  // use; null for a level that does not exist.
  uint8* GetLevelData(uint _face, uint _level);
  uint GetLevelSize(uint _level) const;
  // Drops the bytes of a level that the device holds now; the next lock
  // makes them again and ReleasedLevel tells that they are to be read back.
  void ReleaseLevel(uint _face, uint _level);
  bool ReleasedLevel(uint _face, uint _level) const;

private:
  struct level_t {
    std::vector<uint8> bytes;
    bool locked = false;
    bool read_only = false;
    bool released = false;
  };
  const level_t* Find(uint _face, uint _level) const;
  level_t* Find(uint _face, uint _level) { return const_cast<level_t*>(static_cast<const gfx_level_memory_c*>(this)->Find(_face, _level)); }

  gfx_format_e format;
  uint width, height, levels, faces;
  std::vector<level_t> level_bytes;  // face-major
};
