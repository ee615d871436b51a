#pragma once

#include "foundation/types.h"

#include <vector>

namespace velmora_test {

// An Ogg Vorbis file of _frames sample frames of a quiet tone at the given
// rate and channel count, encoded with libvorbisenc. Vorbis is lossy, but the
// file's length in frames is exact and decoding it is repeatable.
std::vector<uint8> MakeOggVorbis(int _channels, int _sample_rate, int _frames);

// A chained Ogg file: _link (whole pages of one logical stream, as
// MakeOggVorbis makes) _count times over, each copy under a serial number
// of its own from _first_serial up.
std::vector<uint8> MakeChainedOgg(const std::vector<uint8>& _link, int _count, uint32 _first_serial = 1);

// Bits packed least significant first, as Vorbis packs them.
class vorbis_bits_c {
public:
  void Put(uint64 _value, int _bits);
  // _count bits of 0.
  void PutZeros(uint64 _count);
  const std::vector<uint8>& GetBytes() const { return bytes; }

private:
  std::vector<uint8> bytes;
  int used = 8;  // of the last byte
};

// A codebook of a hand-made setup header: every entry used, the code
// lengths written in the ordered form (a whole tree for two entries or
// more), the values quantised at one bit each.
struct vorbis_book_t {
  uint32 dimensions = 1;
  uint32 entries = 2;
  uint32 lookup = 0;  // 0, 1 or 2
  uint32 sync = 0x564342;
};

// A setup header of _books and the smallest rest libvorbis takes (one floor
// of type 1 without points, one residue whose classes come from book 0, one
// mapping, one mode).
std::vector<uint8> MakeVorbisSetup(const std::vector<vorbis_book_t>& _books);

// A mono Ogg Vorbis stream at 8000 Hz (blocks of 256 and 2048 samples) of
// serial number _serial: its identification and comment headers, _setup as
// its setup header (whole or cut, as given) and _packets short blocks of
// silence, which any setup of that rest decodes. _vendor is the comment
// header's vendor text.
std::vector<uint8> MakeOggVorbisWith(const std::vector<uint8>& _setup, int _serial = 7, int _packets = 8,
                                     const std::vector<uint8>& _vendor = {'x'});

} // namespace velmora_test
