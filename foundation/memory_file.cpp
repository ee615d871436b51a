/*
 * Finds where typed values sit in a file's bytes and replaces the owned block, keeping data and
 * size in step with it.
 */
#include "foundation/memory_file.h"

#include <cstring>

int memory_file_c::Tell(int _origin) const {
  if (_origin == 0)
    return static_cast<int>(position);
  if (_origin == 2)
    return static_cast<int>(static_cast<int64>(position) - static_cast<int64>(size));
  return 0;
}

uint64 memory_file_c::AlignedOffset(uint _size) const {
  // With packing 4, an 8-byte value at position 5 aligns to 4 and starts at 8.
  uint64 alignment = packing < _size ? packing : _size;
  if (alignment <= 1)
    return position;
  return (static_cast<uint64>(position) + alignment - 1) / alignment * alignment;
}

const uint8* memory_file_c::PeekAligned(uint _size) const {
  uint64 offset = AlignedOffset(_size);
  if (offset + _size > size)
    return nullptr;
  return data + offset;
}

void memory_file_c::TakeCopy(const uint8* _bytes, uint _size) {
  std::vector<uint32> copy((static_cast<uint64>(_size) + 3) / 4);
  if (_size > 0 && _bytes != nullptr)
    std::memcpy(copy.data(), _bytes, _size);
  // The copy is finished before the old words go, so the source may lie inside them.
  storage = std::move(copy);
  size = _bytes != nullptr ? _size : 0;
  data = size > 0 ? reinterpret_cast<uint8*>(storage.data()) : nullptr;
}

void memory_file_c::Empty() {
  std::vector<uint32>().swap(storage);
  data = nullptr;
  position = 0;
  size = 0;
}
