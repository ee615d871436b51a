#pragma once

#include "foundation/types.h"

// The pixel formats of the image library. The enumerator names are also the
// names the scripts see.
enum class format_e : int {
  unspecified = 0, // never valid
  grayscale = 1,   // one byte of luminance
  alpha = 2,       // one byte of alpha
  bgr = 3,         // 32 bits: blue, green, red, a fourth byte that carries nothing
  bgra = 4,        // 32 bits: blue, green, red, alpha
  bgr_565 = 5,     // red bits 11-15, green 5-10, blue 0-4
  bgr_555 = 6,     // red bits 10-14, green 5-9, blue 0-4, bit 15 zero
  bgra_5551 = 7,   // as bgr_555 with alpha in bit 15
  bgr_444 = 8,     // red bits 8-11, green 4-7, blue 0-3, bits 12-15 zero
  bgra_4444 = 9,   // as bgr_444 with alpha in bits 12-15
  dxt1 = 10,       // 4x4 blocks of 8 bytes
  dxt3 = 11,       // 4x4 blocks of 16 bytes
  dxt5 = 12,       // 4x4 blocks of 16 bytes
  uv = 13,         // two signed bytes of slope, u first
};

// How many formats there are; values from 0 to format_count - 1 are formats.
inline constexpr int format_count = 14;

// The constant properties of a format. A value outside the enumeration has
// none of them (0 bits, no channels, no alpha, not compressed).
int GetBitsPerPixel(format_e _format);
int GetColorChannels(format_e _format);
bool HasAlphaChannel(format_e _format);
bool IsCompressed(format_e _format);

// The largest pixel block, in bytes, the library allocates or works on.
// Sizes come from files and scripts: beyond this they are refused instead
// of being computed into a wrapped, too small buffer.
inline constexpr uint64 max_pixel_data_size = uint64(1) << 30;

// True for 1, 2, 4, 8, ...
bool IsPowerOfTwo(int _value);

// Bytes of the pixels of a _width x _height block without its modulo:
// compressed formats count whole 4x4 blocks. Computed in 64 bits; a
// negative side gives 0.
uint64 GetPixelDataSize(int _width, int _height, format_e _format);

// The one validity rule of every pixel block: positive sides, a modulo not
// negative, a format, pixels, power-of-two sides and no modulo for the
// compressed formats, and rows that span no more than max_pixel_data_size.
bool IsValidBlock(int _width, int _height, int _modulo, format_e _format, const void* _data);

// A colour whose bytes in memory are blue, green, red, alpha; as a 32-bit
// little-endian word blue is bits 0-7 and alpha bits 24-31.
class bgra_c {
public:
  uint8 blue = 0;
  uint8 green = 0;
  uint8 red = 0;
  uint8 alpha = 0;

  constexpr bgra_c() = default;
  constexpr explicit bgra_c(uint32 _value)
    : blue(uint8(_value)), green(uint8(_value >> 8)), red(uint8(_value >> 16)), alpha(uint8(_value >> 24))
  {
  }
  constexpr bgra_c(uint8 _red, uint8 _green, uint8 _blue, uint8 _alpha = 0)
    : blue(_blue), green(_green), red(_red), alpha(_alpha)
  {
  }
  // A gray: blue, green and red all the value, alpha 0.
  constexpr explicit bgra_c(uint8 _gray) : blue(_gray), green(_gray), red(_gray), alpha(0) {}

  constexpr uint32 GetValue() const
  {
    return uint32(blue) | uint32(green) << 8 | uint32(red) << 16 | uint32(alpha) << 24;
  }
  constexpr explicit operator uint32() const { return GetValue(); }

  constexpr bool operator==(const bgra_c&) const = default;
};
