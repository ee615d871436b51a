#pragma once

#include <string>

#include "support/file_bytes.h"
#include "scenefiles/chunk_saver.h"

namespace velmora_test {

// One record of the tagged chunk file: the tag padded to four bytes, the
// payload size and the payload.
inline std::string Record(const std::string& _tag, const std::string& _payload)
{
  std::string tag = _tag.substr(0, 4);
  tag.resize(4, '\0');
  return tag + U32(static_cast<uint32>(_payload.size())) + _payload;
}

// A record whose size field says something else than its payload's length.
inline std::string RecordWithSize(const std::string& _tag, int32 _size, const std::string& _payload)
{
  std::string tag = _tag.substr(0, 4);
  tag.resize(4, '\0');
  return tag + U32(static_cast<uint32>(_size)) + _payload;
}

// The bytes a saving chunk file has collected so far.
inline std::string SavedBytes(CChunkSaver& _saver)
{
  return Bytes(*_saver.GetOutput());
}

} // namespace velmora_test
