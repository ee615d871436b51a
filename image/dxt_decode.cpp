/*
 * Expands DXT1, DXT3 and DXT5 blocks into 32-bit pixels with blue in the lowest byte and alpha in
 * the highest. Each public function gives DecodeBlocks a block size and a lambda that turns one
 * block into 16 pixels; DecodeBlocks does the walking and clipping. The lambdas take their colours
 * from DecodeColours, and those for DXT3 and DXT5 then replace the alpha. The input must hold
 * whole blocks even for partly covered squares, so a 5x5 image reads four of them.
 */
#include "image/image_convert.h"

#include "image/pixel_access.h"

namespace {

// The four colours of a colour block as 32-bit pixels. With
// _allow_transparent (DXT1 only) colour0 <= colour1 selects the three-colour
// rule with transparent black as entry 3.
void DecodePalette(const uint8* _block, bool _allow_transparent, uint32 _palette[4])
{
  // The order of the two raw 16-bit values carries the mode bit, so they are kept unexpanded for
  // the comparison below.
  const uint32 colour0 = LoadPixel16(_block);
  const uint32 colour1 = LoadPixel16(_block + 2);
  int channels[2][3];
  for (int c = 0; c < 2; ++c) {
    const uint32 colour = c == 0 ? colour0 : colour1;
    // Multiply and shift stretch 5 or 6 bits to 0..255 without a division: 31 * 2106 >> 8 and 63 *
    // 1037 >> 8 both give 255.
    channels[c][0] = static_cast<int>(((colour & 0x1F) * 2106) >> 8);        // blue
    channels[c][1] = static_cast<int>((((colour >> 5) & 0x3F) * 1037) >> 8); // green
    channels[c][2] = static_cast<int>(((colour >> 11) * 2106) >> 8);         // red
  }
  auto pixel = [](int _blue, int _green, int _red, uint32 _alpha) {
    return uint32(_blue) | uint32(_green) << 8 | uint32(_red) << 16 | _alpha << 24;
  };
  const int* c0 = channels[0];
  const int* c1 = channels[1];
  _palette[0] = pixel(c0[0], c0[1], c0[2], 255);
  _palette[1] = pixel(c1[0], c1[1], c1[2], 255);
  if (!_allow_transparent || colour0 > colour1) {
    // Entries 2 and 3 lie one and two thirds of the way from colour0 to colour1, rounded by the +
    // 1: channels 255 and 0 give 170 and 85.
    _palette[2] = pixel((2 * c0[0] + c1[0] + 1) / 3, (2 * c0[1] + c1[1] + 1) / 3, (2 * c0[2] + c1[2] + 1) / 3, 255);
    _palette[3] = pixel((c0[0] + 2 * c1[0] + 1) / 3, (c0[1] + 2 * c1[1] + 1) / 3, (c0[2] + 2 * c1[2] + 1) / 3, 255);
  } else {
    // The midpoint is rounded down here, so 255 and 0 give 127. Equal colours also take this
    // branch.
    _palette[2] = pixel((c0[0] + c1[0]) >> 1, (c0[1] + c1[1]) >> 1, (c0[2] + c1[2]) >> 1, 255);
    _palette[3] = 0;
  }
}

// Walks the blocks of a width x height image and writes the pixels of each
// 4x4 square that lie inside it. _decode_block fills 16 pixels (row-major)
// from one block.
template <int block_bytes, typename decoder_t>
void DecodeBlocks(int _width, int _destination_modulo, uint8* _destination, const uint8* _blocks, int _height,
                  decoder_t _decode_block)
{
  // The stride is signed and pointer-sized, so the row offset below is not computed in int.
  const std::ptrdiff_t stride = RowStride(_width, _destination_modulo, 32);
  uint32 square[16];
  for (int block_y = 0; block_y < _height; block_y += 4) {
    // The source advances by a whole block even when the square sticks out of the image; otherwise
    // the blocks after a clipped one would be read from the wrong place.
    for (int block_x = 0; block_x < _width; block_x += 4, _blocks += block_bytes) {
      _decode_block(_blocks, square);
      // Both loops stop at the image edge. At width 6 the second block of a row stores columns 0
      // and 1 and drops 2 and 3, which have no room in the destination.
      for (int y = 0; y < 4 && block_y + y < _height; ++y) {
        uint8* row = _destination + (block_y + y) * stride + block_x * 4;
        for (int x = 0; x < 4 && block_x + x < _width; ++x)
          StorePixel32(row + x * 4, square[y * 4 + x]);
      }
    }
  }
}

// Fills the colour of 16 pixels from a colour block; the alpha byte of each
// pixel stays as the palette gives it.
void DecodeColours(const uint8* _block, bool _allow_transparent, uint32 _square[16])
{
  uint32 palette[4];
  DecodePalette(_block, _allow_transparent, palette);
  // Two bits per pixel, pixel 0 in the lowest: pixel 5 (row 1, column 1) uses bits 10 and 11.
  const uint32 indices = LoadPixel32(_block + 4);
  for (int k = 0; k < 16; ++k)
    _square[k] = palette[(indices >> (2 * k)) & 3];
}

// Replaces the top byte and keeps the colour. _alpha must be at most 255; the callers' tables and
// products stay within that.
void SetAlpha(uint32& _pixel, uint32 _alpha)
{
  _pixel = (_pixel & 0x00FFFFFF) | _alpha << 24;
}

} // namespace

void DecodeDxt1(int _width, int _destination_modulo, uint8* _destination, const uint8* _blocks, int _height)
{
  DecodeBlocks<8>(_width, _destination_modulo, _destination, _blocks, _height,
                  [](const uint8* _block, uint32 _square[16]) { DecodeColours(_block, true, _square); });
}

void DecodeDxt3(int _width, int _destination_modulo, uint8* _destination, const uint8* _blocks, int _height)
{
  DecodeBlocks<16>(_width, _destination_modulo, _destination, _blocks, _height,
                   [](const uint8* _block, uint32 _square[16]) {
                     // The colour half follows the 8 alpha bytes. It has to be decoded first,
                     // because it writes whole pixels including an alpha of 255 that SetAlpha then
                     // replaces.
                     DecodeColours(_block + 8, false, _square);
                     // Sixteen 4-bit alphas, the first pixel in the lowest bits. Times 17 spreads
                     // 0..15 evenly over 0..255, for example 8 to 136.
                     const uint64 alphas = uint64(LoadPixel32(_block)) | uint64(LoadPixel32(_block + 4)) << 32;
                     for (int k = 0; k < 16; ++k)
                       SetAlpha(_square[k], static_cast<uint32>((alphas >> (4 * k)) & 0xF) * 17);
                   });
}

void DecodeDxt5(int _width, int _destination_modulo, uint8* _destination, const uint8* _blocks, int _height)
{
  DecodeBlocks<16>(_width, _destination_modulo, _destination, _blocks, _height,
                   [](const uint8* _block, uint32 _square[16]) {
                     DecodeColours(_block + 8, false, _square);
                     const uint32 a0 = _block[0];
                     const uint32 a1 = _block[1];
                     uint32 alphas[8] = {a0, a1};
                     // With a0 > a1 the six other entries are rounded steps between the two: 255
                     // and 0 give (6 * 255 + 3) / 7 = 219 for entry 2.
                     if (a0 > a1) {
                       for (uint32 i = 1; i <= 6; ++i)
                         alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
                     } else {
                       // Otherwise there are four steps, and the last two entries are fixed at 0
                       // and 255. For a0 = 0 and a1 = 255 entry 2 is (255 + 2) / 5 = 51.
                       for (uint32 i = 1; i <= 4; ++i)
                         alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
                       alphas[6] = 0;
                       alphas[7] = 255;
                     }
                     // The 16 three-bit indices fill 48 bits and cross byte borders, so the six
                     // bytes are first joined, lowest first, into one integer.
                     uint64 indices = 0;
                     for (int i = 0; i < 6; ++i)
                       indices |= uint64(_block[2 + i]) << (8 * i);
                     for (int k = 0; k < 16; ++k)
                       SetAlpha(_square[k], alphas[(indices >> (3 * k)) & 7]);
                   });
}
