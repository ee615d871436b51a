#include "audio/mpeg_huffman.h"

#include <algorithm>
#include <vector>

namespace mpeg_huffman {

namespace {

// Builds two-level lookup tables: the first level is indexed by up to 8
// bits; codes longer than that continue in a second-level table per
// prefix, as wide as the longest code under that prefix needs.
class lookup_builder_c {
public:
  std::vector<entry_t> entries;
  int first_bits = 0;

  void Build(const code_table_t& _table, bool _pairs)
  {
    int count = _table.size * _table.size;
    if (!_pairs)
      count = 16;
    int longest = 0;
    for (int i = 0; i < count; ++i)
      longest = std::max<int>(longest, _table.lengths[i]);
    first_bits = std::min(longest, 8);
    // A bit pattern no code covers (none in a complete code) still moves
    // the reader, so damaged data can never stall a decoding loop.
    entries.assign(size_t(1) << first_bits, entry_t{0, uint8(first_bits), 0});
    for (int i = 0; i < count; ++i) {
      int length = _table.lengths[i];
      uint32 code = _table.codes[i];
      uint16 value = _pairs ? uint16((i / _table.size) << 4 | (i % _table.size)) : uint16(i);
      if (length <= first_bits) {
        uint32 start = code << (first_bits - length);
        for (uint32 k = 0; k < (1u << (first_bits - length)); ++k)
          entries[start + k] = entry_t{value, uint8(length), 0};
      }
    }
    for (uint32 prefix = 0; prefix < (1u << first_bits); ++prefix) {
      int deepest = 0;
      for (int i = 0; i < count; ++i) {
        int length = _table.lengths[i];
        if (length > first_bits && (uint32(_table.codes[i]) >> (length - first_bits)) == prefix)
          deepest = std::max(deepest, length - first_bits);
      }
      if (deepest == 0)
        continue;
      size_t offset = entries.size();
      entries[prefix] = entry_t{uint16(offset), 0, uint8(deepest)};
      entries.resize(offset + (size_t(1) << deepest), entry_t{0, uint8(deepest), 0});
      for (int i = 0; i < count; ++i) {
        int length = _table.lengths[i];
        uint32 code = _table.codes[i];
        if (length <= first_bits || (code >> (length - first_bits)) != prefix)
          continue;
        int rest = length - first_bits;
        uint32 tail = code & ((1u << rest) - 1);
        uint32 start = tail << (deepest - rest);
        uint16 value = _pairs ? uint16((i / _table.size) << 4 | (i % _table.size)) : uint16(i);
        for (uint32 k = 0; k < (1u << (deepest - rest)); ++k)
          entries[offset + start + k] = entry_t{value, uint8(rest), 0};
      }
    }
  }
};

struct decoders_t {
  std::vector<entry_t> storage[17];
  decoder_t pairs[32];
  decoder_t quadruples;

  decoders_t()
  {
    // The code each table_select uses, and its linbits.
    static const int code_of[32] = {0,  1,  2,  3,  0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 0,  15,
                                    16, 16, 16, 16, 16, 16, 16, 16, 24, 24, 24, 24, 24, 24, 24, 24};
    static const int linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    decoder_t own[25];
    int used = 0;
    for (int number = 1; number <= 24; ++number) {
      code_table_t table = CodeTable(number);
      if (!table.lengths)
        continue;
      lookup_builder_c builder;
      builder.Build(table, true);
      storage[used] = std::move(builder.entries);
      own[number] = decoder_t{storage[used].data(), builder.first_bits, 0};
      ++used;
    }
    for (int select = 0; select < 32; ++select) {
      pairs[select] = code_of[select] ? own[code_of[select]] : decoder_t{};
      pairs[select].linbits = linbits[select];
    }
    lookup_builder_c builder;
    builder.Build(QuadrupleTableA(), false);
    storage[used] = std::move(builder.entries);
    quadruples = decoder_t{storage[used].data(), builder.first_bits, 0};
  }
};

const decoders_t& Decoders()
{
  static const decoders_t decoders;
  return decoders;
}

} // namespace

const decoder_t& PairDecoder(int _table_select)
{
  return Decoders().pairs[_table_select & 31];
}

const decoder_t& QuadrupleDecoder()
{
  return Decoders().quadruples;
}

} // namespace mpeg_huffman
