#pragma once

#include "image/image.h"

#include <cstddef>
#include <optional>

// The file type of image data by its first bytes, tested in this order:
// BMP ("BM" and more than 13 bytes), PSD ("8BPS"), PNG (libpng's signature
// check on up to 8 bytes, so a prefix of the signature counts), DDS ("DDS "
// and at least 128 bytes), JPEG (its start-of-image marker, 0xFF 0xD8).
// None for bytes that no reader recognises: a damaged signature is told as
// an unknown format, not as the last reader's complaint.
std::optional<image_base_c::type_e> DetectImageType(const void* _data, std::size_t _size);
