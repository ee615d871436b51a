#pragma once

// The pieces of the PSD reader that the composite-image codec
// (image_c::LoadPsd) and the layered documents share. Every number in a PSD
// file is big-endian; every shortage raises file_error_c cause 10 with the
// file's path, so a reader never reads past the bytes that exist.

#include "foundation/types.h"
#include "image/format.h"

class ifs_file_c;

// The 26-byte file header.
struct psd_header_t {
  int channels = 0;
  int height = 0;
  int width = 0;
  int depth = 0; // bits per channel: 1 or 8
  int mode = 0;  // 0 bitmap, 1 grayscale, 2 indexed, 3 RGB
};

// The colour modes the reader accepts.
enum psd_mode_e : int {
  psd_mode_bitmap = 0,
  psd_mode_grayscale = 1,
  psd_mode_indexed = 2,
  psd_mode_rgb = 3,
};

// Raises file_error_c with the file's path, the cause and (optionally) a
// message of its own.
[[noreturn]] void ThrowPsdError(const ifs_file_c& _file, int _cause, const char* _message = nullptr);

// Raises cause 10 unless _count bytes are left at the read position.
void RequirePsdBytes(const ifs_file_c& _file, uint64 _count);

// Big-endian reads at the read position; the caller has made sure the bytes
// are there (RequirePsdBytes).
uint16 ReadPsdWord(ifs_file_c& _file);
uint32 ReadPsdDword(ifs_file_c& _file);

// Reads and checks the header at the read position and moves past it:
// cause 10 when fewer than 26 bytes are left, 11 for a foreign signature or
// version, 12 "Unsupported color depth" (not 1 or 8), "Unsupported color
// mode" (4 and above), and 12 for a side too large to be a positive int.
psd_header_t ReadPsdHeader(ifs_file_c& _file);

// Reads a 32-bit section length and moves past the section; cause 10 when
// the length or the section is not all there.
void SkipPsdSection(ifs_file_c& _file);

// The pixel format of a composite image, or unspecified when the reader
// cannot load that combination.
format_e ChoosePsdFormat(int _channels, int _depth, int _mode);

// PackBits decoding of one row from _count compressed bytes into _pixels
// bytes placed _step bytes apart. True only when exactly _pixels bytes came
// out; a run that would overflow the row, or whose bytes the compressed data
// does not hold, fails the row without writing past either end.
bool UnpackBits(const uint8* _compressed, uint _count, uint8* _destination, int _step, int _pixels);
