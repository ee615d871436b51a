#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/chunk.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"

namespace scene_test {

// A chunk of the tag and version with an empty body, as a reader meets one
// of a version it does not accept.
inline ofs_file_c EmptyChunk(uint32 _tag, uint32 _version)
{
  ofs_file_c file;
  file.WriteDword(_tag);
  file.WriteDword(_version);
  file << ofs_file_c();
  return file;
}

// A chunk cut short by one byte raises cause 10; the same tag in another
// version gives null with the chunk consumed.
template <typename reader_t>
void ExpectTruncatedAndRefused(const ofs_file_c& _chunk, const chunk_type_t& _type, reader_t&& _read)
{
  const std::string whole = velmora_test::Bytes(_chunk);
  const std::string cut = whole.substr(0, whole.size() - 1);
  ifs_file_c truncated(cut.data(), static_cast<uint>(cut.size()));
  velmora_test::ExpectFileError([&] { return _read(truncated); }, file_error_c::cause_unexpected_end_of_file);

  const std::string old = velmora_test::Bytes(EmptyChunk(_type.tag, _type.version - 1));
  ifs_file_c refused(old.data(), static_cast<uint>(old.size()));
  EXPECT_EQ(_read(refused), nullptr);
  EXPECT_EQ(refused.GetRemaining(), 0u);
}

// Overwrites the u32 that lies _offset bytes after the base-class block at
// the start of a chunk's body.
inline void PatchFieldAfterBasePart(std::string& _chunk, uint _offset, uint32 _value)
{
  uint32 part_length = 0;
  std::memcpy(&part_length, _chunk.data() + 12, 4);
  const size_t field = 12 + ((4 + size_t{part_length} + 3) & ~size_t{3}) + _offset;
  std::memcpy(_chunk.data() + field, &_value, 4);
}

} // namespace scene_test
