#include "scenefiles/iff_reader.h"

#include <cstring>

#include "foundation/file_error.h"

void iff_chunk_c::Open(const char* _path, const void* _header, uint _available, uint* _consumed, uint _length_size)
{
  *this = iff_chunk_c();
  path = _path;
  if (_consumed != nullptr)
    *_consumed = 0;
  if (_header == nullptr || (_length_size != 2 && _length_size != 4) || _available < _length_size + 4)
    return;
  const uint8* bytes = static_cast<const uint8*>(_header);
  uint length = 0;
  for (uint i = 0; i < _length_size; ++i)
    length = length << 8 | bytes[4 + i];
  const uint64 taken = uint64(_length_size) + 4 + length + (length & 1);
  if (taken > _available)
    return;
  std::memcpy(&tag, bytes, 4);
  data = cursor = bytes + 4 + _length_size;
  size = remaining = length;
  if (_consumed != nullptr)
    *_consumed = static_cast<uint>(taken);
}

void iff_chunk_c::Rewind()
{
  cursor = data;
  remaining = size;
}

const uint8* iff_chunk_c::Take(uint _count)
{
  if (_count > remaining)
    throw file_error_c(path, file_error_c::cause_unexpected_end_of_file);
  const uint8* taken = cursor;
  cursor += _count;
  remaining -= _count;
  return taken;
}

iff_chunk_c iff_chunk_c::OpenSubChunk(uint _length_size)
{
  iff_chunk_c chunk;
  uint consumed = 0;
  chunk.Open(path, cursor, remaining, &consumed, _length_size);
  cursor += consumed;
  remaining -= consumed;
  return chunk;
}

uint32 iff_chunk_c::ReadID4()
{
  uint32 id;
  std::memcpy(&id, Take(4), 4);
  return id;
}

uint8 iff_chunk_c::ReadU1()
{
  return *Take(1);
}

uint16 iff_chunk_c::ReadU2()
{
  const uint8* bytes = Take(2);
  return uint16(bytes[0] << 8 | bytes[1]);
}

int16 iff_chunk_c::ReadI2()
{
  return static_cast<int16>(ReadU2());
}

uint32 iff_chunk_c::ReadU4()
{
  const uint8* bytes = Take(4);
  return uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | uint32(bytes[3]);
}

float iff_chunk_c::ReadF4()
{
  const uint32 bits = ReadU4();
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint iff_chunk_c::ReadVX()
{
  // The width is known from the first byte, so a 4-byte index is taken
  // whole or not at all.
  if (remaining >= 1 && cursor[0] == 0xFF)
    return ReadU4() & 0x00FFFFFFu;
  return ReadU2();
}

vector3_c iff_chunk_c::ReadVec12()
{
  const float x = ReadF4();
  const float y = ReadF4();
  const float z = ReadF4();
  return vector3_c(x, y, z);
}

const char* iff_chunk_c::ReadString()
{
  const void* end = remaining > 0 ? std::memchr(cursor, '\0', remaining) : nullptr;
  if (end == nullptr)
    throw file_error_c(path, file_error_c::cause_unexpected_end_of_file);
  const uint with_nul = static_cast<uint>(static_cast<const uint8*>(end) - cursor) + 1;
  const uint even = with_nul + (with_nul & 1);
  return reinterpret_cast<const char*>(Take(even <= remaining ? even : with_nul));
}

path_c iff_chunk_c::ReadFileName()
{
  return ReadDeviceName(false);
}

path_c iff_chunk_c::ReadFileNameV1()
{
  return ReadDeviceName(true);
}

path_c iff_chunk_c::ReadDeviceName(bool _drop_separator)
{
  const char* text = ReadString();
  if (const char* colon = std::strchr(text, ':')) {
    text = colon + 1;
    if (_drop_separator && (*text == '/' || *text == '\\'))
      ++text;
  }
  // path_c turns every slash into a backslash.
  return path_c(text);
}

uint iff_chunk_c::ReadColor24()
{
  return ReadU4() >> 8;
}

float iff_chunk_c::ReadFixed8()
{
  return ReadI2() * 0.00390625f;
}
