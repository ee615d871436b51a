#pragma once

#include "foundation/ofs_file.h"
#include "foundation/types.h"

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

} // namespace scene_test
