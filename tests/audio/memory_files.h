#pragma once

#include "foundation/types.h"
#include "support/memory_access.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velmora_test {

// Wave files served from memory, changed or removed between two reads of
// them, with a count of the whole-file reads of each.
class wave_files_c : public memory_reader_c {
public:
  // Fixtures hold one; it leaves the reader stack in order, so never throws.
  ~wave_files_c() noexcept override = default;

  void Put(const std::string& _path, const std::vector<uint8>& _bytes) {
    AddFile(_path, std::string(_bytes.begin(), _bytes.end()));
  }
  void Remove(const std::string& _path) { files.erase(_path); }
  long GetReads(const std::string& _path) const {
    return std::count(calls.begin(), calls.end(), "size " + _path);
  }
};

} // namespace velmora_test
