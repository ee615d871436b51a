#pragma once

#include <string>

#include <gtest/gtest.h>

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

// A parameter object saved in an "obj" chunk. A leading string record of
// odd length (the padding) puts the object's blocks off a 4-byte boundary.
template <typename object_t>
std::string SaveObject(object_t& _object, const char* _padding = "")
{
  CChunkSaver saver;
  saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0);
  std::string padding = _padding;
  if (!padding.empty())
    saver.ExchangeString("pad", padding);
  saver.BeginChunk("obj");
  _object.Serialize(saver, nullptr);
  saver.EndChunk();
  return SavedBytes(saver);
}

// The object loaded from the "obj" chunk of the bytes.
template <typename object_t>
void LoadObject(object_t& _object, const std::string& _bytes)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_load, _bytes.data(), static_cast<int>(_bytes.size())));
  saver.BeginChunk("obj");
  _object.Serialize(saver, nullptr);
  saver.EndChunk();
}

} // namespace velmora_test
