#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-size names used across the engine's interfaces and file formats.
using uint = unsigned int;
using uchar = unsigned char;
using ushort = unsigned short;
using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
