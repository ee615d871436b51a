/*
 * Builds RIFF files in memory, byte by byte, for the audio tests. The chunk makers supply only an
 * id and contents; MakeRiffFile adds lengths, padding and the outer header. A false size can
 * therefore be stated without disturbing the bytes around it.
 */
#include "wave_builder.h"

namespace velmora_test {

namespace {

// Low byte first, as RIFF stores numbers; bits above the lower 16 are dropped.
void PutWord(std::vector<uint8>& _bytes, uint32 _value) {
  _bytes.push_back(static_cast<uint8>(_value));
  _bytes.push_back(static_cast<uint8>(_value >> 8));
}

void PutDword(std::vector<uint8>& _bytes, uint32 _value) {
  PutWord(_bytes, _value & 0xffff);
  PutWord(_bytes, _value >> 16);
}

} // namespace

riff_chunk_t FormatChunk(int _channels, int _sample_rate, int _bits, uint32 _length) {
  const uint32 block_align = static_cast<uint32>(_channels * (_bits / 8));
  std::vector<uint8> contents;
  PutWord(contents, 1);
  PutWord(contents, static_cast<uint32>(_channels));
  PutDword(contents, static_cast<uint32>(_sample_rate));
  PutDword(contents, static_cast<uint32>(_sample_rate) * block_align);
  PutWord(contents, block_align);
  PutWord(contents, static_cast<uint32>(_bits));
  PutWord(contents, 0);
  // Eighteen bytes are written by now, so 16 cuts the last word, 14 also cuts the bits, and more
  // than 18 appends zeros.
  contents.resize(_length, 0);
  return {"fmt ", contents, std::nullopt};
}

riff_chunk_t DataChunk(uint32 _length) {
  std::vector<uint8> contents(_length);
  // The count wraps to 0 after 255.
  for (uint32 i = 0; i < _length; ++i) contents[i] = static_cast<uint8>(i);
  return {"data", contents, std::nullopt};
}

std::vector<uint8> MakeRiffFile(const std::vector<riff_chunk_t>& _chunks, const char* _form,
                                std::optional<uint32> _form_size) {
  std::vector<uint8> body(_form, _form + 4);
  for (const riff_chunk_t& chunk : _chunks) {
    body.insert(body.end(), chunk.id.begin(), chunk.id.end());
    // A stated length changes this number only; the bytes and the padding follow the real
    // contents.
    PutDword(body, chunk.stated_length.value_or(static_cast<uint32>(chunk.contents.size())));
    body.insert(body.end(), chunk.contents.begin(), chunk.contents.end());
    // The pad byte counts in the form size but not in the chunk's length.
    if (chunk.contents.size() % 2 != 0) body.push_back(0);
  }
  std::vector<uint8> file = {'R', 'I', 'F', 'F'};
  PutDword(file, _form_size.value_or(static_cast<uint32>(body.size())));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

} // namespace velmora_test
