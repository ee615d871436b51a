#pragma once

#include "foundation/types.h"

#include <cstring>

// Byte-order swaps, and big-endian values as they lie in memory (file
// headers, bit streams): the wrappers read and write through the swaps.
constexpr uint16 SwapBytes16(uint16 _value)
{
  return uint16((_value >> 8) | (_value << 8));
}

constexpr uint32 SwapBytes32(uint32 _value)
{
  return (_value >> 24) | ((_value >> 8) & 0xFF00u) | ((_value << 8) & 0xFF0000u) | (_value << 24);
}

constexpr uint64 SwapBytes64(uint64 _value)
{
  return (uint64(SwapBytes32(uint32(_value))) << 32) | SwapBytes32(uint32(_value >> 32));
}

// The host is little-endian (x86); a big-endian value in memory is the
// swapped host value.
template <typename value_t, value_t (*swap)(value_t)>
class big_endian_t {
public:
  big_endian_t() = default;
  big_endian_t(value_t _value) { Set(_value); }
  operator value_t() const { return Get(); }
  big_endian_t& operator=(value_t _value)
  {
    Set(_value);
    return *this;
  }
  value_t Get() const
  {
    value_t raw;
    std::memcpy(&raw, bytes, sizeof raw);
    return swap(raw);
  }
  void Set(value_t _value)
  {
    value_t raw = swap(_value);
    std::memcpy(bytes, &raw, sizeof raw);
  }

private:
  uint8 bytes[sizeof(value_t)] = {};
};

using big_endian16_t = big_endian_t<uint16, SwapBytes16>;
using big_endian32_t = big_endian_t<uint32, SwapBytes32>;
using big_endian64_t = big_endian_t<uint64, SwapBytes64>;
