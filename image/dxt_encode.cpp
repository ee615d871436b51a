#include "image/dxt_encode.h"

#include "platform/dxt_compressor.h"

#include <cstring>
#include <stdexcept>

namespace {

// Where the level callback puts the blocks; set just before each
// compression call (the compressor offers no context argument).
struct dxt_destination_t {
  uint8* blocks = nullptr;
  uint64 capacity = 0;
  int levels = 0;
  bool delivered = false;
};

dxt_destination_t dxt_destination;

int ReceiveLevel(const void* _blocks, const dxt_level_info_t*, uint64 _size)
{
  ++dxt_destination.levels;
  // Anything but exactly one level of exactly the destination's size would
  // overrun the buffer or leave part of it unwritten.
  if (dxt_destination.levels != 1 || _size != dxt_destination.capacity || !_blocks)
    return -1;
  std::memcpy(dxt_destination.blocks, _blocks, _size);
  dxt_destination.delivered = true;
  return 0;
}

} // namespace

void EncodeDxt(uint8* _destination, format_e _destination_format, const uint8* _source, int _source_modulo,
               format_e _source_format, int _width, int _height)
{
  const bool opaque_source = _source_format == format_e::bgr;
  dxt_compress_options_t options;
  options.rescale = false;
  options.opaque_source = opaque_source;
  options.texture_type = dxt_texture_type_e::texture_2d;
  switch (_destination_format) {
    case format_e::dxt1:
      options.texture_format = opaque_source ? dxt_texture_format_e::dxt1 : dxt_texture_format_e::dxt1_alpha;
      break;
    case format_e::dxt3:
      options.texture_format = dxt_texture_format_e::dxt3;
      break;
    default:
      options.texture_format = dxt_texture_format_e::dxt5;
      break;
  }

  dxt_destination = {_destination, GetPixelDataSize(_width, _height, _destination_format), 0, false};
  const int pitch = (_width + _source_modulo) * 4;
  const int status = dxt_compressor_c::GetCurrent().Compress(_source, _width, _height, pitch, options, 4, ReceiveLevel);
  const bool delivered = dxt_destination.delivered && dxt_destination.levels == 1;
  dxt_destination = {};
  if (status != 0 || !delivered)
    throw std::runtime_error("void image_c::ChangeFormat(...)");
}
