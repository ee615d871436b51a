#pragma once

#include "audio/wave_format.h"
#include "foundation/types.h"

// Where the sound lies in the memory image of a RIFF/WAVE file.
struct wave_chunks_t {
  wave_format_t format;   // the "fmt " chunk, fields beyond its length are 0
  uint32 data_offset = 0; // first byte of the "data" chunk's contents
  uint32 data_size = 0;   // bytes of PCM
};

enum wave_check_e {
  wave_valid,          // format and data found
  wave_not_riff_wave,  // shorter than 12 bytes, or not "RIFF" ... "WAVE"
  wave_invalid,        // no usable "fmt " and "data" chunks within the form
};

// Walks the chunks of a RIFF/WAVE image. The first "fmt " chunk alone counts
// and must hold at least 14 bytes; a "data" chunk replaces an earlier one only
// when that one was empty; the walk ends as soon as both are held (so a
// format following a non-empty data chunk, or data following a format).
// Chunk lengths are padded to even. Every offset is checked against the
// image: a form, chunk header, format or data that runs past the end makes
// the file invalid rather than being read.
wave_check_e FindWaveChunks(const uint8* _bytes, uint32 _size, wave_chunks_t& _chunks);
