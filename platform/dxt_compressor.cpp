#include "platform/dxt_compressor.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

dxt_compressor_c* installed_compressor = nullptr;

// The squish flags of a block format, 0 for a code it does not know.
int SquishFlags(dxt_texture_format_e _format)
{
  switch (_format) {
    case dxt_texture_format_e::dxt1:
    case dxt_texture_format_e::dxt1_alpha:
      return squish::kDxt1;
    case dxt_texture_format_e::dxt3:
      return squish::kDxt3;
    case dxt_texture_format_e::dxt5:
      return squish::kDxt5;
  }
  return 0;
}

} // namespace

dxt_compressor_c& dxt_compressor_c::GetCurrent()
{
  static squish_dxt_compressor_c squish_compressor;
  return installed_compressor ? *installed_compressor : squish_compressor;
}

void dxt_compressor_c::SetCurrent(dxt_compressor_c* _compressor)
{
  installed_compressor = _compressor;
}

int squish_dxt_compressor_c::Compress(const void* _pixels, int _width, int _height, int _pitch,
                                      const dxt_compress_options_t& _options, int _bytes_per_pixel,
                                      dxt_level_callback_t _callback)
{
  const int flags = SquishFlags(_options.texture_format);
  if (!_pixels || !_callback || flags == 0 || _width <= 0 || _height <= 0 || _bytes_per_pixel != 4 ||
      static_cast<int64>(_pitch) < static_cast<int64>(_width) * 4 || _options.rescale ||
      _options.texture_type != dxt_texture_type_e::texture_2d)
    return -1;

  // A plain DXT1 level has no transparent pixels, and a source without alpha
  // must not turn its zero fourth byte into transparency.
  const bool opaque = _options.opaque_source || _options.texture_format == dxt_texture_format_e::dxt1;
  const int block_bytes = (flags & squish::kDxt1) ? 8 : 16;
  const uint64 blocks_across = (static_cast<uint64>(_width) + 3) / 4;
  const uint64 blocks_down = (static_cast<uint64>(_height) + 3) / 4;
  std::vector<uint8> blocks(blocks_across * blocks_down * block_bytes);

  const uint8* source = static_cast<const uint8*>(_pixels);
  uint8* block = blocks.data();
  uint8 rgba[16 * 4];
  for (uint64 block_y = 0; block_y < blocks_down; ++block_y) {
    for (uint64 block_x = 0; block_x < blocks_across; ++block_x) {
      // Pixels beyond the level's edge repeat the last row and column, so a
      // 1x1 or 2x2 level fills its block without reading past the source.
      for (int y = 0; y < 4; ++y) {
        const uint64 source_y = std::min<uint64>(block_y * 4 + y, _height - 1);
        const uint8* row = source + source_y * static_cast<uint64>(_pitch);
        for (int x = 0; x < 4; ++x) {
          const uint64 source_x = std::min<uint64>(block_x * 4 + x, _width - 1);
          const uint8* pixel = row + source_x * 4;
          uint8* target = rgba + (y * 4 + x) * 4;
          target[0] = pixel[2];
          target[1] = pixel[1];
          target[2] = pixel[0];
          target[3] = opaque ? 255 : pixel[3];
        }
      }
      squish::Compress(rgba, block, flags);
      block += block_bytes;
    }
  }

  const dxt_level_info_t info = {_width, _height, 0};
  return _callback(blocks.data(), &info, blocks.size());
}
