#pragma once

#include "foundation/types.h"

#include <initializer_list>
#include <vector>

class sound_source_c;

namespace velmora_test {

std::vector<uint8> Concat(std::initializer_list<std::vector<uint8>> _parts);
// _count bytes from _from, cut at the end.
std::vector<uint8> Slice(const std::vector<uint8>& _bytes, size_t _from, size_t _count = ~size_t(0));

// What the MPEG audio decoder makes of bare MPEG data (16-bit, its own rate
// and channels).
std::vector<uint8> DecodeMpeg(const std::vector<uint8>& _bytes);

// Reads the source to its end in pieces.
std::vector<uint8> ReadAll(sound_source_c& _source, unsigned _piece = 3000);
// One read of _count bytes, cut to what it delivered.
std::vector<uint8> ReadCount(sound_source_c& _source, unsigned _count);

} // namespace velmora_test
