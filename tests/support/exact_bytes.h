#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "foundation/ifs_file.h"
#include "foundation/types.h"

namespace velmora_test {

// A copy of the bytes in a heap block of exactly their size, so that
// AddressSanitizer reports a read of even one byte past them. Strings,
// vectors and memory files keep spare capacity (and a string its
// terminator) after their bytes, where an over-read goes unseen.
class exact_bytes_c {
public:
  exact_bytes_c(const void* _data, std::size_t _size)
      : bytes(_size > 0 ? new uint8[_size] : nullptr), size(_size)
  {
    if (_size > 0)
      std::memcpy(bytes.get(), _data, _size);
  }
  explicit exact_bytes_c(std::string_view _bytes) : exact_bytes_c(_bytes.data(), _bytes.size()) {}

  const uint8* GetData() const { return bytes.get(); }
  std::size_t GetSize() const { return size; }
  // A read view of the copy (which must outlive it).
  ifs_file_c MakeInput() const { return ifs_file_c(bytes.get(), static_cast<uint>(size)); }

private:
  std::unique_ptr<uint8[]> bytes;
  std::size_t size;
};

} // namespace velmora_test
