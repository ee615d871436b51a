#include "platform/dxt_compressor.h"

#include <squish.h>

#include <algorithm>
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

  // The level is copied into whole blocks first: pixels beyond its edge
  // repeat the last row and column, so a 1x1 or 2x2 level fills its block
  // without anything being read past the source.
  const uint64 padded_width = (static_cast<uint64>(_width) + 3) & ~uint64(3);
  const uint64 padded_height = (static_cast<uint64>(_height) + 3) & ~uint64(3);
  // libsquish counts bytes in int.
  if (padded_width * padded_height * 4 > static_cast<uint64>(INT32_MAX))
    return -1;
  std::vector<uint8> level(padded_width * padded_height * 4);
  const uint8* source = static_cast<const uint8*>(_pixels);
  uint8* target = level.data();
  for (uint64 y = 0; y < padded_height; ++y) {
    const uint8* row = source + std::min<uint64>(y, _height - 1) * static_cast<uint64>(_pitch);
    for (uint64 x = 0; x < padded_width; ++x, target += 4) {
      // libsquish takes red first.
      const uint8* pixel = row + std::min<uint64>(x, _width - 1) * 4;
      target[0] = pixel[2];
      target[1] = pixel[1];
      target[2] = pixel[0];
      target[3] = opaque ? 255 : pixel[3];
    }
  }

  std::vector<uint8> blocks(
    static_cast<std::size_t>(squish::GetStorageRequirements(int(padded_width), int(padded_height), flags)));
  squish::CompressImage(level.data(), int(padded_width), int(padded_height), int(padded_width * 4), blocks.data(),
                        flags);

  const dxt_level_info_t info = {_width, _height, 0};
  return _callback(blocks.data(), &info, blocks.size());
}
