#pragma once

#include "foundation/types.h"

#include <vector>

namespace velmora_test {

// An Ogg Vorbis file of _frames sample frames of a quiet tone at the given
// rate and channel count, encoded with libvorbisenc. Vorbis is lossy, but the
// file's length in frames is exact and decoding it is repeatable.
std::vector<uint8> MakeOggVorbis(int _channels, int _sample_rate, int _frames);

} // namespace velmora_test
