/*
 * Answers what a pixel format is like from one constant table, and derives from it how many bytes
 * a block takes and whether a block may be worked on at all. The property getters share a lookup
 * that gives a row of zeros for a number outside the table, so zero bits per pixel marks an
 * unusable format for the size and validity checks too.
 */
#include "image/format.h"

namespace {

struct format_properties_t {
  int bits_per_pixel;
  int color_channels;
  bool alpha;
  bool compressed;
};

// Indexed by the enumerator's value, so the rows must keep the order of format_e.
constexpr format_properties_t format_properties[format_count] = {
  {0, 0, false, false},  // unspecified
  {8, 1, false, false},  // grayscale
  {8, 0, true, false},   // alpha
  {32, 3, false, false}, // bgr
  {32, 3, true, false},  // bgra
  {16, 3, false, false}, // bgr_565
  {16, 3, false, false}, // bgr_555
  {16, 3, true, false},  // bgra_5551
  {16, 3, false, false}, // bgr_444
  {16, 3, true, false},  // bgra_4444
  {4, 3, true, true},    // dxt1: its one-bit transparency counts as alpha
  {8, 3, true, true},    // dxt3
  {8, 3, true, true},    // dxt5
  {16, 0, false, false}, // uv
};

const format_properties_t& Properties(format_e _format)
{
  static constexpr format_properties_t none = {0, 0, false, false};
  const int index = static_cast<int>(_format);
  return index >= 0 && index < format_count ? format_properties[index] : none;
}

} // namespace

int GetBitsPerPixel(format_e _format)
{
  return Properties(_format).bits_per_pixel;
}

int GetColorChannels(format_e _format)
{
  return Properties(_format).color_channels;
}

bool HasAlphaChannel(format_e _format)
{
  return Properties(_format).alpha;
}

bool IsCompressed(format_e _format)
{
  return Properties(_format).compressed;
}

bool IsPowerOfTwo(int _value)
{
  // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
  return _value > 0 && (_value & (_value - 1)) == 0;
}

uint64 GetPixelDataSize(int _width, int _height, format_e _format)
{
  if (_width <= 0 || _height <= 0)
    return 0;
  uint64 width = static_cast<uint64>(_width);
  uint64 height = static_cast<uint64>(_height);
  if (IsCompressed(_format)) {
    width = (width + 3) & ~uint64(3);
    height = (height + 3) & ~uint64(3);
  }
  // A 5 x 3 dxt1 block rounds up to 8 x 4 pixels, and 32 * 4 / 8 gives 16 bytes, two blocks.
  return width * height * static_cast<uint64>(GetBitsPerPixel(_format)) / 8;
}

bool IsValidBlock(int _width, int _height, int _modulo, format_e _format, const void* _data)
{
  if (_width <= 0 || _height <= 0 || _modulo < 0 || GetBitsPerPixel(_format) == 0 || !_data)
    return false;
  if (IsCompressed(_format) && (!IsPowerOfTwo(_width) || !IsPowerOfTwo(_height) || _modulo != 0))
    return false;
  // The modulo counts as part of each row, so a narrow view into a very wide buffer is measured by
  // the buffer's rows.
  const uint64 row_pixels = static_cast<uint64>(_width) + static_cast<uint64>(_modulo);
  if (row_pixels > static_cast<uint64>(INT32_MAX))
    return false;
  return GetPixelDataSize(static_cast<int>(row_pixels), _height, _format) <= max_pixel_data_size;
}
