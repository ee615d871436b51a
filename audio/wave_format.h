#pragma once

#include "foundation/types.h"

// The PCM format record: 18 bytes, little-endian, in the layout of a wave
// file's "fmt " chunk, which is also what the devices are opened with. PCM in
// the library is interleaved, signed for 16 bits and unsigned for 8 bits.
#pragma pack(push, 1)
struct wave_format_t {
  uint16 format_tag = 0;        // 1 = PCM
  uint16 channels = 0;          // 1 or 2
  uint32 sample_rate = 0;       // samples per second
  uint32 bytes_per_second = 0;  // sample_rate * block_align
  uint16 block_align = 0;       // channels * (bits_per_sample / 8)
  uint16 bits_per_sample = 0;   // 8 or 16
  uint16 extra_size = 0;        // 0 for records the library builds

  bool operator==(const wave_format_t&) const = default;
};
#pragma pack(pop)

static_assert(sizeof(wave_format_t) == 18, "the record is shared byte for byte with wave files");

inline constexpr uint16 wave_format_pcm = 1;
inline constexpr uint32 wave_format_bytes = 18;

// A PCM record; the block alignment uses integer division of the bits by 8.
wave_format_t MakeWaveFormat(int _channels, int _sample_rate, int _bits_per_sample);

// Decodes the start of a "fmt " chunk: the first min(_size, 18) bytes are
// taken, fields that lie beyond them are 0.
wave_format_t ReadWaveFormat(const uint8* _bytes, uint32 _size);
