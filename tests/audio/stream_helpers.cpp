/*
 * Helpers for stream tests that join and cut byte vectors, decode MPEG data directly and collect
 * what a source delivers, so that a test can compare PCM as whole vectors.
 */
#include "stream_helpers.h"

#include "audio/mpeg_audio_stream.h"
#include "audio/sound_source.h"
#include "foundation/data_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora_test {

std::vector<uint8> Concat(std::initializer_list<std::vector<uint8>> _parts) {
  std::vector<uint8> all;
  for (const std::vector<uint8>& part : _parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// `_from` is clamped first, so the subtraction cannot wrap and the default count means "to the
// end". With 10 bytes, from 8 and count 5 give the last 2.
std::vector<uint8> Slice(const std::vector<uint8>& _bytes, size_t _from, size_t _count) {
  _from = std::min(_from, _bytes.size());
  _count = std::min(_count, _bytes.size() - _from);
  return std::vector<uint8>(_bytes.begin() + long(_from), _bytes.begin() + long(_from + _count));
}

std::vector<uint8> DecodeMpeg(const std::vector<uint8>& _bytes) {
  memory_stream_c memory;
  memory.Open(const_cast<uint8*>(_bytes.data()), int64(_bytes.size()), 0);
  // Declared after `memory`, whose address it is given, and so destroyed before it.
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  EXPECT_EQ(decoder.Open(&memory, rate, stereo, 1, 0, 0), 0);
  std::vector<uint8> pcm;
  uint8 block[4096];
  for (int64 got; (got = decoder.Read(block, sizeof(block))) > 0;) pcm.insert(pcm.end(), block, block + got);
  return pcm;
}

std::vector<uint8> ReadAll(sound_source_c& _source, unsigned _piece) {
  std::vector<uint8> pcm;
  std::vector<uint8> block(_piece);
  // A short piece does not end the loop; only a read of 0 bytes does.
  for (unsigned got; (got = _source.Read(block.data(), _piece)) > 0;)
    pcm.insert(pcm.end(), block.begin(), block.begin() + got);
  return pcm;
}

std::vector<uint8> ReadCount(sound_source_c& _source, unsigned _count) {
  std::vector<uint8> pcm(_count);
  pcm.resize(_source.Read(pcm.data(), _count));
  return pcm;
}

} // namespace velmora_test
