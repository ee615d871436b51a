#pragma once

#include "image/format.h"

// Converts width x height pixels of one format into another; modulos count
// the pixels after each row. Returns false and writes nothing when either
// block is not valid. A pair of formats that does not convert (also two
// formats that differ only in name, or the same format twice) throws
// std::invalid_argument before any pixel is written; a failing DXT
// compressor throws std::runtime_error. Formats of equal bits per pixel may
// convert within one buffer.
bool ConvertPixels(void* _destination, int _destination_modulo, format_e _destination_format, const void* _source,
                   int _source_modulo, format_e _source_format, int _width, int _height);

// True when the two formats hold the same bytes under another name
// (grayscale/alpha, bgr/bgra, bgr_555/bgra_5551, bgr_444/bgra_4444).
bool IsRetagPair(format_e _first, format_e _second);

// Decode rows of DXT blocks into 32-bit bgr or bgra pixels (the decoded alpha
// lands in the fourth byte); only pixels inside width x height are written.
void DecodeDxt1(int _width, int _destination_modulo, uint8* _destination, const uint8* _blocks, int _height);
void DecodeDxt3(int _width, int _destination_modulo, uint8* _destination, const uint8* _blocks, int _height);
void DecodeDxt5(int _width, int _destination_modulo, uint8* _destination, const uint8* _blocks, int _height);
