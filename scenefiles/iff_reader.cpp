/*
 * Walks big-endian chunks in place: Open checks a header against the bytes available and sets the
 * cursor, and the readers advance it through Take, which does the bounds check. OpenSubChunk moves
 * the parent past the child, so both can then be read independently.
 */
#include "scenefiles/iff_reader.h"

#include <cstring>
#include <string_view>

#include "foundation/file_error.h"
#include "foundation/file_name.h"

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
  // The pad byte follows an odd length: a sub-chunk of 5 bytes takes 2 + 4 + 5 + 1 = 12. The sum
  // is 64-bit so that a huge length cannot wrap and pass the check.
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

void iff_chunk_c::ThrowEndOfFile() const
{
  throw file_error_c(path, file_error_c::cause_unexpected_end_of_file);
}

iff_chunk_c iff_chunk_c::OpenSubChunk(uint _length_size)
{
  iff_chunk_c chunk;
  uint consumed = 0;
  chunk.Open(path, cursor, remaining, &consumed, _length_size);
  // Each chunk opened is read into a record: a file of millions of them
  // ends at the memory ceiling as they are built.
  memory_ceiling_c::CheckBuilding();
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

const char* iff_chunk_c::ReadString()
{
  // The search stops at the body's end, so a missing NUL raises the error before the cursor has
  // moved.
  const void* end = remaining > 0 ? std::memchr(cursor, '\0', remaining) : nullptr;
  if (end == nullptr)
    ThrowEndOfFile();
  const uint with_nul = static_cast<uint>(static_cast<const uint8*>(end) - cursor) + 1;
  // "ab" and its NUL make 3 bytes, so 4 are taken, or 3 when the body ends there.
  const uint even = with_nul + (with_nul & 1);
  return reinterpret_cast<const char*>(Take(even <= remaining ? even : with_nul));
}

void iff_chunk_c::CheckWholeFileName() const
{
  CheckTerminatedFileName(std::string_view(reinterpret_cast<const char*>(cursor), remaining), path);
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
    // "Images:/wall.tga" gives "wall.tga" here, while ReadFileName keeps the separator.
    if (_drop_separator && (*text == '/' || *text == '\\'))
      ++text;
  }
  // path_c turns every slash into a backslash.
  return path_c(text);
}

uint iff_chunk_c::ReadColor24()
{
  // Bytes 11 22 33 44 (hex) read as 0x11223344; the shift drops the last, leaving 0x112233.
  return ReadU4() >> 8;
}

float iff_chunk_c::ReadFixed8()
{
  // The factor is 1/256: a stored 384 gives 1.5, and negative values keep their sign.
  return ReadI2() * 0.00390625f;
}
