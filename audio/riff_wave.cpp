/*
 * Walks the chunk list of a RIFF/WAVE image to find the format and the sound data, checking
 * lengths before it reads or reports what they cover. The output is written only on success, once
 * the walk holds both chunks.
 */
#include "audio/riff_wave.h"

#include <cstring>

namespace {

uint32 ReadLittleDword(const uint8* _at) {
  return static_cast<uint32>(_at[0]) | static_cast<uint32>(_at[1]) << 8 |
         static_cast<uint32>(_at[2]) << 16 | static_cast<uint32>(_at[3]) << 24;
}

constexpr uint32 chunk_header_bytes = 8;
constexpr uint32 shortest_format_chunk = 14;

} // namespace

wave_check_e FindWaveChunks(const uint8* _bytes, uint32 _size, wave_chunks_t& _chunks) {
  if (_bytes == nullptr || _size < 12 || std::memcmp(_bytes, "RIFF", 4) != 0 ||
      std::memcmp(_bytes + 8, "WAVE", 4) != 0)
    return wave_not_riff_wave;

  // 64-bit offsets: a stated length near 4 GB must not wrap around to a
  // position inside the image.
  const uint64 form_end = 8 + static_cast<uint64>(ReadLittleDword(_bytes + 4));
  // Bytes after the form are allowed, but a form that claims more than the image holds is not.
  if (form_end > _size) return wave_invalid;

  bool have_format = false;
  uint64 format_start = 0, format_length = 0;
  bool have_data = false;
  uint64 data_start = 0, data_length = 0;

  bool found = false;
  for (uint64 chunk = 12; chunk < form_end && !found;) {
    if (chunk + chunk_header_bytes > form_end) return wave_invalid;
    const uint8* header = _bytes + chunk;
    const uint64 length = ReadLittleDword(header + 4);
    const uint64 contents = chunk + chunk_header_bytes;

    if (std::memcmp(header, "fmt ", 4) == 0 && !have_format) {
      if (length < shortest_format_chunk) return wave_invalid;
      if (contents + length > _size) return wave_invalid;
      have_format = true;
      format_start = contents;
      format_length = length;
      found = have_data && data_length != 0;
    } else if (std::memcmp(header, "data", 4) == 0 && (!have_data || data_length == 0)) {
      if (contents + length > _size) return wave_invalid;
      have_data = true;
      data_start = contents;
      data_length = length;
      // An empty chunk ends the walk too if the format came first, giving a data_size of 0.
      found = have_format;
    }
    // The pad byte is not part of the length: a chunk of 5 bytes at 12 puts the next one at 26.
    chunk = contents + length + (length & 1);
  }
  // Holding both chunks is not enough: an empty "data" followed by "fmt "
  // only succeeds if a later non-empty "data" chunk comes.
  if (!found) return wave_invalid;

  // Both chunks were checked against the 32-bit _size, so these casts lose nothing.
  _chunks.format = ReadWaveFormat(_bytes + format_start, static_cast<uint32>(format_length));
  _chunks.data_offset = static_cast<uint32>(data_start);
  _chunks.data_size = static_cast<uint32>(data_length);
  return wave_valid;
}
