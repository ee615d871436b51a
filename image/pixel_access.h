#pragma once

// Unaligned little-endian access to the 16- and 32-bit pixels of a buffer.
// Views into foreign memory need not be aligned, so pixels are moved with
// memcpy, which the compiler turns into plain loads and stores.

#include "foundation/types.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixel words are little-endian");

inline uint16 LoadPixel16(const uint8* _pixel)
{
  uint16 value;
  std::memcpy(&value, _pixel, sizeof(value));
  return value;
}

inline uint32 LoadPixel32(const uint8* _pixel)
{
  uint32 value;
  std::memcpy(&value, _pixel, sizeof(value));
  return value;
}

inline void StorePixel16(uint8* _pixel, uint16 _value)
{
  std::memcpy(_pixel, &_value, sizeof(_value));
}

inline void StorePixel32(uint8* _pixel, uint32 _value)
{
  std::memcpy(_pixel, &_value, sizeof(_value));
}

inline int ClampChannel(int _value)
{
  return _value < 0 ? 0 : (_value > 255 ? 255 : _value);
}

// The distance between two rows of a block in bytes (computed in 64 bits;
// valid blocks keep it far below the overflow of a pointer offset).
inline std::ptrdiff_t RowStride(int _width, int _modulo, int _bits_per_pixel)
{
  return static_cast<std::ptrdiff_t>(static_cast<int64>(_width) + _modulo) * _bits_per_pixel / 8;
}
