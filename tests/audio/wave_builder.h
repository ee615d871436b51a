#pragma once

#include "foundation/types.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora_test {

// One chunk of a hand-made RIFF file: its id, its contents, and optionally a
// stated length that differs from the contents (to lie about the size).
struct riff_chunk_t {
  std::string id;
  std::vector<uint8> contents;
  std::optional<uint32> stated_length;
};

// A "fmt " chunk of the given length (16 usual, 14 or 18 also seen, below 14
// broken); the fields that do not fit are cut off.
riff_chunk_t FormatChunk(int _channels, int _sample_rate, int _bits, uint32 _length = 16);
// A "data" chunk of _length bytes counting 0, 1, 2, ... so that a read shows
// which bytes were copied.
riff_chunk_t DataChunk(uint32 _length);

// "RIFF", the form size, the form type and the chunks, each padded to even
// length. The form size is the true one unless _form_size is given.
std::vector<uint8> MakeRiffFile(const std::vector<riff_chunk_t>& _chunks, const char* _form = "WAVE",
                                std::optional<uint32> _form_size = std::nullopt);

} // namespace velmora_test
