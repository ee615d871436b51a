#include "platform/graphics/gl_block_decode.h"

#include <algorithm>

namespace {

uint8 Expand5(uint _value) { return uint8(_value << 3 | _value >> 2); }
uint8 Expand6(uint _value) { return uint8(_value << 2 | _value >> 4); }

// The four colours of a colour block. In DXT1, a first colour not above
// the second gives three colours and transparent black.
void Colors(const uint8* _block, bool _four_always, uint8 _colors[4][4])
{
  const uint c0 = uint(_block[0]) | uint(_block[1]) << 8, c1 = uint(_block[2]) | uint(_block[3]) << 8;
  const uint a[3] = {Expand5(c0 >> 11), Expand6(c0 >> 5 & 0x3F), Expand5(c0 & 0x1F)};
  const uint b[3] = {Expand5(c1 >> 11), Expand6(c1 >> 5 & 0x3F), Expand5(c1 & 0x1F)};
  const bool four = _four_always || c0 > c1;
  for (int k = 0; k < 3; ++k) {
    _colors[0][k] = uint8(a[k]);
    _colors[1][k] = uint8(b[k]);
    // Thirds weighed in 256ths and halves rounded up, as the rasteriser
    // has them.
    _colors[2][k] = uint8(four ? (a[k] * 171 + b[k] * 85) >> 8 : (a[k] + b[k] + 1) / 2);
    _colors[3][k] = uint8(four ? (a[k] * 86 + b[k] * 170) >> 8 : 0);
  }
  _colors[0][3] = _colors[1][3] = _colors[2][3] = 255;
  _colors[3][3] = four ? 255 : 0;
}

} // namespace

bool GlDecodesBlocks(gfx_format_e _format) { return _format == gfx_format_e::dxt1 || _format == gfx_format_e::dxt3; }

void GlDecodeBlocks(gfx_format_e _format, uint _width, uint _height, const uint8* _blocks, uint8* _rgba)
{
  if (!GlDecodesBlocks(_format))
    return;
  const bool dxt1 = _format == gfx_format_e::dxt1;
  const uint block_bytes = dxt1 ? 8 : 16;
  const uint blocks_across = (_width + 3) / 4, blocks_down = (_height + 3) / 4;
  for (uint by = 0; by < blocks_down; ++by)
    for (uint bx = 0; bx < blocks_across; ++bx) {
      const uint8* block = _blocks + size_t(by * blocks_across + bx) * block_bytes;
      const uint8* color_block = dxt1 ? block : block + 8;
      uint8 colors[4][4];
      Colors(color_block, !dxt1, colors);
      const uint indices = uint(color_block[4]) | uint(color_block[5]) << 8 | uint(color_block[6]) << 16 | uint(color_block[7]) << 24;
      // A level smaller than a block keeps only the texels inside it.
      for (uint y = 0; y < 4 && by * 4 + y < _height; ++y)
        for (uint x = 0; x < 4 && bx * 4 + x < _width; ++x) {
          const uint n = y * 4 + x;
          const uint8* color = colors[indices >> (2 * n) & 3];
          uint8* texel = _rgba + (size_t(by * 4 + y) * _width + bx * 4 + x) * 4;
          std::copy(color, color + 4, texel);
          if (!dxt1) {
            const uint nibble = block[n / 2] >> (4 * (n & 1)) & 0xF;
            texel[3] = uint8(nibble | nibble << 4);
          }
        }
    }
}
