/*
 * Tells the type of image data by comparing its first bytes with known signatures; each test
 * checks the size before it reads a byte.
 */
#include "image/image_file_type.h"

#include <png.h>

#include <algorithm>
#include <cstring>

std::optional<image_base_c::type_e> DetectImageType(const void* _data, std::size_t _size)
{
  using type_e = image_base_c::type_e;
  const uint8* bytes = static_cast<const uint8*>(_data);
  // Null data counts as empty, so every size check below fails and the result is none.
  if (!bytes)
    _size = 0;
  if (_size > 13 && std::memcmp(bytes, "BM", 2) == 0)
    return type_e::bmp;
  if (_size > 3 && std::memcmp(bytes, "8BPS", 4) == 0)
    return type_e::psd;
  if (_size > 0) {
    // libpng reads the signature through a non-const pointer but never writes it.
    png_byte signature[8];
    const std::size_t checked = std::min<std::size_t>(_size, 8);
    std::memcpy(signature, bytes, checked);
    // png_sig_cmp returns 0 for a match.
    if (png_sig_cmp(signature, 0, checked) == 0)
      return type_e::png;
  }
  if (_size >= 128 && std::memcmp(bytes, "DDS ", 4) == 0)
    return type_e::dds;
  if (_size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
    return type_e::jpeg;
  return std::nullopt;
}
