/*
 * Builds and decodes the PCM format record one field at a time. One function derives the dependent
 * fields from channels, rate and bits; the other takes all fields as stored and recomputes none.
 */
#include "audio/wave_format.h"

#include <cstring>

wave_format_t MakeWaveFormat(int _channels, int _sample_rate, int _bits_per_sample) {
  wave_format_t format;
  format.format_tag = wave_format_pcm;
  format.channels = static_cast<uint16>(_channels);
  format.sample_rate = static_cast<uint32>(_sample_rate);
  // Set before bytes_per_second, which multiplies by it: 2 channels of 16 bits give 4, and at
  // 44100 samples per second 176400 bytes.
  format.block_align = static_cast<uint16>(_channels * (_bits_per_sample / 8));
  format.bytes_per_second = format.sample_rate * format.block_align;
  format.bits_per_sample = static_cast<uint16>(_bits_per_sample);
  format.extra_size = 0;
  return format;
}

wave_format_t ReadWaveFormat(const uint8* _bytes, uint32 _size) {
  // Zeroed first, so a 16-byte chunk leaves extra_size 0.
  uint8 raw[wave_format_bytes] = {};
  if (_size > 0) std::memcpy(raw, _bytes, _size < wave_format_bytes ? _size : wave_format_bytes);
  auto word = [&raw](int _at) { return static_cast<uint16>(raw[_at] | raw[_at + 1] << 8); };
  auto dword = [&raw](int _at) {
    return static_cast<uint32>(raw[_at]) | static_cast<uint32>(raw[_at + 1]) << 8 |
           static_cast<uint32>(raw[_at + 2]) << 16 | static_cast<uint32>(raw[_at + 3]) << 24;
  };
  wave_format_t format;
  format.format_tag = word(0);
  format.channels = word(2);
  format.sample_rate = dword(4);
  format.bytes_per_second = dword(8);
  format.block_align = word(12);
  format.bits_per_sample = word(14);
  format.extra_size = word(16);
  return format;
}
