#pragma once

#include <cstring>
#include <string>

#include "foundation/ofs_file.h"
#include "foundation/types.h"

namespace velmora_test {

// Little-endian bytes of values, to spell expected file contents.
inline std::string U32(uint32 _value)
{
  return std::string{static_cast<char>(_value), static_cast<char>(_value >> 8), static_cast<char>(_value >> 16),
                     static_cast<char>(_value >> 24)};
}

inline std::string F32(float _value)
{
  uint32 bits;
  std::memcpy(&bits, &_value, sizeof(bits));
  return U32(bits);
}

// Everything a memory file holds.
inline std::string Bytes(const ofs_file_c& _file)
{
  return std::string(reinterpret_cast<const char*>(_file.GetData()), _file.GetSize());
}

} // namespace velmora_test
