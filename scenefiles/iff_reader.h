#pragma once

#include <cstring>

#include "foundation/memory_ceiling.h"
#include "foundation/path.h"
#include "foundation/types.h"
#include "foundation/vector.h"

// The four letters of an IFF tag as the one word iff_chunk_c::tag holds
// (memory order, so the letters compare in file order).
constexpr uint32 IffTag(const char (&_letters)[5])
{
  return uint32(uint8(_letters[0])) | uint32(uint8(_letters[1])) << 8 | uint32(uint8(_letters[2])) << 16 |
         uint32(uint8(_letters[3])) << 24;
}

// A cursor over one big-endian IFF chunk (EA IFF 85, as LightWave objects
// use it) of a file held whole in memory: chunks and sub-chunks open in
// place, nothing is copied. A plain value, freely copied; the file's bytes
// and path must outlive it.
//
// Every read that would pass the end of the body raises file_error_c cause
// 10 "Unexpected end of file" with the chunk's path and leaves the cursor
// where it was. A header that does not fit its parent is no error: it opens
// the empty chunk, whose remaining 0 ends the readers' loops.
class iff_chunk_c {
public:
  iff_chunk_c() = default;

  // The chunk whose header starts at _header, when header, body and pad
  // byte fit in _available bytes; the empty chunk otherwise. _length_size
  // is 4 for chunks, 2 for sub-chunks (other sizes open nothing).
  // *_consumed, when given, takes the bytes used (header and pad included)
  // or 0.
  void Open(const char* _path, const void* _header, uint _available, uint* _consumed, uint _length_size);
  void Rewind();
  // _count body bytes at the cursor, which moves past them.
  const uint8* Take(uint _count)
  {
    if (_count > remaining) ThrowEndOfFile();
    const uint8* taken = cursor;
    cursor += _count;
    remaining -= _count;
    return taken;
  }
  // Opens the chunk at the cursor and moves past it (by nothing when none fits).
  iff_chunk_c OpenSubChunk(uint _length_size);

  // Four bytes in file order, as tag holds them.
  uint32 ReadID4();
  uint8 ReadU1() { return *Take(1); }
  uint16 ReadU2()
  {
    const uint8* bytes = Take(2);
    return uint16(bytes[0] << 8 | bytes[1]);
  }
  int16 ReadI2() { return static_cast<int16>(ReadU2()); }
  uint32 ReadU4() { return DecodeU4(Take(4)); }
  float ReadF4() { return DecodeF4(Take(4)); }
  // A 2-byte index, or a 4-byte one with its top byte cleared when the first
  // byte is 0xFF.
  uint ReadVX()
  {
    // The width is known from the first byte, so a 4-byte index is taken
    // whole or not at all.
    if (remaining >= 1 && cursor[0] == 0xFF) return ReadU4() & 0x00FFFFFFu;
    return ReadU2();
  }
  vector3_c ReadVec12()
  {
    const uint8* bytes = Take(12);
    return vector3_c(DecodeF4(bytes), DecodeF4(bytes + 4), DecodeF4(bytes + 8));
  }
  // The text up to its NUL, inside the body; takes the text, the NUL and
  // the pad byte that makes the count even (a pad missing at the very end
  // of the body is not required).
  const char* ReadString();
  // A LightWave device name ("Images:textures/wall.tga"): the part after the
  // first colon, slashes turned into backslashes.
  path_c ReadFileName();
  // As ReadFileName, also dropping a separator right after the colon.
  path_c ReadFileNameV1();
  // For a sub-chunk that holds one file name and nothing else (TIMG, STIL):
  // the rest of the body is that name, ended by its NUL and pad; a NUL
  // before another byte lies inside the name, which is refused
  // (CheckTerminatedFileName, with the chunk's path) rather than cut there.
  // (ISEQ asks once bytes are left after its two names.)
  void CheckWholeFileName() const;
  // Bytes R, G, B (and one unused) as 0xRRGGBB.
  uint ReadColor24();
  // An I2 in 1/256 units.
  float ReadFixed8();

  const char* path = nullptr;
  uint32 tag = 0;
  const uint8* data = nullptr;
  uint size = 0;
  const uint8* cursor = nullptr;
  uint remaining = 0;

  // Big-endian values at a place the caller has checked.
  static uint32 DecodeU4(const uint8* _bytes)
  {
    return uint32(_bytes[0]) << 24 | uint32(_bytes[1]) << 16 | uint32(_bytes[2]) << 8 | uint32(_bytes[3]);
  }
  static float DecodeF4(const uint8* _bytes)
  {
    const uint32 bits = DecodeU4(_bytes);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  // The width of the VX index at _bytes (2 or 4), from its first byte.
  static uint GetVXSize(const uint8* _bytes) { return _bytes[0] == 0xFF ? 4 : 2; }
  static uint DecodeVX(const uint8* _bytes)
  {
    return _bytes[0] == 0xFF ? DecodeU4(_bytes) & 0x00FFFFFFu : uint(_bytes[0]) << 8 | _bytes[1];
  }

  // file_error_c cause 10 with the chunk's path.
  [[noreturn]] void ThrowEndOfFile() const;

private:
  path_c ReadDeviceName(bool _drop_separator);
};
