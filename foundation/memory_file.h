#pragma once

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/path.h"
#include "foundation/types.h"

static_assert(std::endian::native == std::endian::little,
              "memory files store values little-endian by copying their bytes");

// What the whole-file reader ifs_file_c and the whole-file writer
// ofs_file_c share: the bytes of one file held in memory, a position and the
// alignment rule of typed values.
//
// A typed value of size s sits at the position raised to the next multiple
// of min(packing, s), counted from the start of the data (inside a nested
// block, from the start of the block, which is a file of its own). Owned
// bytes live in 32-bit words, so owned content starts 4-byte aligned.
class memory_file_c {
public:
  // The full path the file was read from or will be written to; empty for
  // memory files without a name.
  const char* GetPath() const { return path.GetData(); }
  uint GetPacking() const { return packing; }
  uint GetSize() const { return size; }
  uint GetPosition() const { return position; }
  // Bytes from the position to the end.
  uint GetRemaining() const { return position < size ? size - position : 0; }
  // The first byte of the content; null when there is none.
  const uint8* GetData() const { return data; }
  // The byte at the position; null at the end.
  const uint8* GetCurrent() const { return position < size ? data + position : nullptr; }

  // Origin 0: the position; 2: position minus size (0 at the end, negative
  // before it); 1: 0.
  int Tell(int _origin = 0) const;

  // The first byte of a value of the size at the aligned position, or null
  // when the value does not fit; the position does not move.
  const uint8* PeekAligned(uint _size) const;
  // The value at the aligned position, copied out of the bytes (which may
  // be unaligned: views of caller memory, packings below the value's size);
  // empty when it does not fit. The position does not move.
  template <typename value_t>
  std::optional<value_t> PeekValue() const {
    const uint8* at = PeekAligned(sizeof(value_t));
    if (at == nullptr) return std::nullopt;
    value_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
  }
  // The byte at the aligned position, or null when there is none.
  const char* PeekChar() const { return reinterpret_cast<const char*>(PeekAligned(1)); }
  const uchar* PeekUChar() const { return PeekAligned(1); }
  std::optional<bool> PeekBool() const { return PeekValue<bool>(); }
  std::optional<short> PeekShort() const { return PeekValue<short>(); }
  std::optional<ushort> PeekUShort() const { return PeekValue<ushort>(); }
  std::optional<int> PeekInt() const { return PeekValue<int>(); }
  std::optional<uint> PeekUInt() const { return PeekValue<uint>(); }
  // long is 4 bytes in files whatever its size in this program.
  std::optional<int32> PeekLong() const { return PeekValue<int32>(); }
  std::optional<uint32> PeekULong() const { return PeekValue<uint32>(); }
  std::optional<float> PeekFloat() const { return PeekValue<float>(); }

protected:
  memory_file_c() = default;
  memory_file_c(const memory_file_c&) = default;
  memory_file_c& operator=(const memory_file_c&) = default;
  ~memory_file_c() = default;

  // The position raised to the next multiple of min(packing, size).
  uint64 AlignedOffset(uint _size) const;
  // Makes the file own a copy of the bytes (none for a null source).
  void TakeCopy(const uint8* _bytes, uint _size);
  // Drops owned bytes and content; the path stays.
  void Empty();

  full_path_c path;
  std::vector<uint32> storage;
  uint8* data = nullptr;
  uint position = 0;
  uint size = 0;
  uint packing = 4;
};
