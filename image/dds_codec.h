#pragma once

#include "image/format.h"

class image_c;
class ifs_file_c;
class ofs_file_c;

// The shape of the texture a DDS header describes.
struct dds_header_t {
  int width = 0;
  int height = 0;
  format_e format = format_e::unspecified;
  // Bits per pixel of the stored rows (24 or 32 for bgr); 0 for the block
  // formats.
  int bit_count = 0;
  bool mipmapped = false;
  bool cubic = false;
};

// Reads the magic and the 124-byte header at the read position and advances
// past them. Throws file_error_c: cause 10 for fewer than 128 bytes, 11 for
// another magic, 12 for every header it refuses ("Unsupported file
// structure" for incomplete chains and cube maps, "Unsupported color
// format" for pixel layouts the library has no format for).
dds_header_t ReadDdsHeader(ifs_file_c& _file);

// Reads one level into an image already created in its size and format and
// advances past it; cause 10 when the file is shorter than the level.
void ReadDdsPixels(image_c& _image, ifs_file_c& _file, int _bit_count);

// Bytes a _width x _height level of the format and bit count takes in a DDS
// file (rows padded to 4 bytes, blocks unpadded).
uint64 GetDdsLevelSize(int _width, int _height, format_e _format, int _bit_count);

// The writing halves: the header from level 0 with the level count and the
// cube-map flag, and one level's pixels.
void WriteDdsHeader(const image_c& _image, int _level_count, ofs_file_c& _file, bool _cubic);
void WriteDdsPixels(const image_c& _image, ofs_file_c& _file);
