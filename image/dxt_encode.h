#pragma once

#include "image/format.h"

// Compresses a valid bgr or bgra block into a valid dxt1, dxt3 or dxt5 block
// through the DXT compressor of the platform layer. Throws
// std::runtime_error when the compressor fails or hands over anything but
// exactly the destination's blocks.
void EncodeDxt(uint8* _destination, format_e _destination_format, const uint8* _source, int _source_modulo,
               format_e _source_format, int _width, int _height);
