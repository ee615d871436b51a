/*
 * Copies and fills rectangles of pixels in raw buffers whose rows may be followed by modulo
 * pixels. Both jobs treat a block without modulo as one contiguous run and otherwise step row by
 * row with RowStride. The three public fills differ only in pixel size: each hands its run filler
 * to one shared template, which does the checks and the row walk.
 */
#include "image/pixel_block.h"

#include "image/pixel_access.h"

#include <cstring>

void CopyPixelBlock(void* _destination, int _destination_modulo, const void* _source, int _source_modulo,
                    int _width, int _height, format_e _format)
{
  if (_destination == _source || !IsValidBlock(_width, _height, _destination_modulo, _format, _destination) ||
      !IsValidBlock(_width, _height, _source_modulo, _format, _source))
    return;
  if (_destination_modulo == 0 && _source_modulo == 0) {
    std::memmove(_destination, _source, GetPixelDataSize(_width, _height, _format));
    return;
  }
  // Only uncompressed blocks can have a modulo.
  const int bits = GetBitsPerPixel(_format);
  // The copied length leaves the modulo out, so the destination's modulo pixels keep their
  // contents. With width 3, modulo 1 and 32 bits, 12 bytes are copied and the pointer advances 16.
  const std::size_t row_bytes = static_cast<std::size_t>(RowStride(_width, 0, bits));
  const std::ptrdiff_t destination_stride = RowStride(_width, _destination_modulo, bits);
  const std::ptrdiff_t source_stride = RowStride(_width, _source_modulo, bits);
  uint8* destination = static_cast<uint8*>(_destination);
  const uint8* source = static_cast<const uint8*>(_source);
  for (int y = 0; y < _height; ++y) {
    // memmove covers overlap within a single row only; rows run top to bottom, so a destination
    // row must not cover a source row still to be read.
    std::memmove(destination, source, row_bytes);
    destination += destination_stride;
    source += source_stride;
  }
}

namespace {

// Fills a run of 8-bit pixels four at a time.
void FillRun8(uint8* _pixels, std::size_t _count, uint8 _value)
{
  // Repeats the byte in all four places: 0xAB becomes 0xABABABAB.
  const uint32 word = _value * 0x01010101u;
  std::size_t index = 0;
  for (; index + 4 <= _count; index += 4)
    StorePixel32(_pixels + index, word);
  for (; index < _count; ++index)
    _pixels[index] = _value;
}

// Fills a run of 16-bit pixels: one pixel to reach a 4-byte boundary, then
// pairs as 32-bit words, then a last odd pixel.
void FillRun16(uint8* _pixels, std::size_t _count, uint16 _value)
{
  if (_count > 0 && reinterpret_cast<std::uintptr_t>(_pixels) % 4 != 0) {
    StorePixel16(_pixels, _value);
    _pixels += 2;
    --_count;
  }
  // Puts the pixel in both halves, 0x1234 giving 0x12341234, so byte order within the pair does
  // not matter.
  const uint32 pair = _value * 0x10001u;
  for (; _count >= 2; _count -= 2, _pixels += 4)
    StorePixel32(_pixels, pair);
  if (_count)
    StorePixel16(_pixels, _value);
}

void FillRun32(uint8* _pixels, std::size_t _count, uint32 _value)
{
  for (std::size_t index = 0; index < _count; ++index)
    StorePixel32(_pixels + index * 4, _value);
}

// The bytes parameter only sets the stride and must equal the pixel size fill_run writes.
template <int bytes, typename value_t, void (*fill_run)(uint8*, std::size_t, value_t)>
void FillBlock(void* _pixels, int _width, int _height, int _modulo, value_t _value)
{
  // A negative modulo is refused too, as rows would then overlap or run backwards.
  if (!_pixels || _width <= 0 || _height <= 0 || _modulo < 0)
    return;
  uint8* pixels = static_cast<uint8*>(_pixels);
  if (_modulo == 0) {
    fill_run(pixels, static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height), _value);
    return;
  }
  const std::ptrdiff_t stride = RowStride(_width, _modulo, bytes * 8);
  for (int y = 0; y < _height; ++y, pixels += stride)
    fill_run(pixels, static_cast<std::size_t>(_width), _value);
}

} // namespace

void FillPixelBlock8(void* _pixels, int _width, int _height, int _modulo, uint8 _value)
{
  FillBlock<1, uint8, FillRun8>(_pixels, _width, _height, _modulo, _value);
}

void FillPixelBlock16(void* _pixels, int _width, int _height, int _modulo, uint16 _value)
{
  FillBlock<2, uint16, FillRun16>(_pixels, _width, _height, _modulo, _value);
}

void FillPixelBlock32(void* _pixels, int _width, int _height, int _modulo, uint32 _value)
{
  FillBlock<4, uint32, FillRun32>(_pixels, _width, _height, _modulo, _value);
}
