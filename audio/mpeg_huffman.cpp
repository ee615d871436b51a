#include "audio/mpeg_huffman.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace mpeg_huffman {

namespace {

int CodeCount(const code_table_t& _table, bool _pairs)
{
  return _pairs ? _table.size * _table.size : 16;
}

int Longest(const code_table_t& _table, bool _pairs)
{
  int longest = 0;
  for (int i = 0; i < CodeCount(_table, _pairs); ++i)
    longest = std::max<int>(longest, _table.lengths[i]);
  return longest;
}

// Builds two-level pair lookup tables: the first level is indexed by up
// to 8 bits; codes longer than that continue in a second-level table per
// prefix, as wide as the longest code under that prefix needs.
class lookup_builder_c {
public:
  std::vector<entry_t> entries;
  int first_bits = 0;

  void Build(const code_table_t& _table, bool _escapes)
  {
    int count = CodeCount(_table, true);
    first_bits = std::min(Longest(_table, true), 8);
    // A bit pattern no code covers (none in a complete code) still moves
    // the reader, so damaged data can never stall a decoding loop.
    entries.assign(size_t(1) << first_bits, entry_t{0, uint8(first_bits), uint8(first_bits)});
    for (int i = 0; i < count; ++i) {
      int length = _table.lengths[i];
      uint32 code = _table.codes[i];
      if (length <= first_bits) {
        uint32 start = code << (first_bits - length);
        for (uint32 k = 0; k < (1u << (first_bits - length)); ++k)
          entries[start + k] = Leaf(_table, i, length, _escapes);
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
      entries.resize(offset + (size_t(1) << deepest), entry_t{0, uint8(deepest), uint8(deepest)});
      for (int i = 0; i < count; ++i) {
        int length = _table.lengths[i];
        uint32 code = _table.codes[i];
        if (length <= first_bits || (code >> (length - first_bits)) != prefix)
          continue;
        int rest = length - first_bits;
        uint32 tail = code & ((1u << rest) - 1);
        uint32 start = tail << (deepest - rest);
        for (uint32 k = 0; k < (1u << (deepest - rest)); ++k)
          entries[offset + start + k] = Leaf(_table, i, rest, _escapes);
      }
    }
  }

private:
  static entry_t Leaf(const code_table_t& _table, int _index, int _length, bool _escapes)
  {
    int x = _index / _table.size;
    int y = _index % _table.size;
    bool escape = _escapes && (x == 15 || y == 15);
    int extent = escape ? 0 : _length + (x != 0) + (y != 0);
    return entry_t{uint16(x << 4 | y), uint8(_length), uint8(extent)};
  }
};

// One lookup resolves a quadruple and its signs: the longest count1 code
// is 6 bits, so the table has at most 2^10 entries.
std::vector<quadruple_t> BuildQuadruples(const code_table_t& _table, int& _bits)
{
  int longest = Longest(_table, false);
  _bits = longest + 4;
  // As for pairs, a pattern no code covers moves the reader by the
  // longest code and gives zeros.
  std::vector<quadruple_t> entries(size_t(1) << _bits, quadruple_t{0, uint8(longest)});
  for (int value = 0; value < 16; ++value) {
    int length = _table.lengths[value];
    int signs = std::popcount(uint32(value));
    int free = _bits - length - signs;
    for (uint32 sign_bits = 0; sign_bits < (1u << signs); ++sign_bits) {
      // Sign bits follow the code in the order v, w, x, y of the non-zero
      // values.
      uint32 placed = 0;
      int next = signs;
      for (int k = 3; k >= 0; --k)
        if (value >> k & 1)
          placed |= (sign_bits >> --next & 1) << k;
      uint32 start = ((uint32(_table.codes[value]) << signs | sign_bits) << free);
      for (uint32 k = 0; k < (1u << free); ++k)
        entries[start + k] = quadruple_t{uint8(placed << 4 | uint32(value)), uint8(length + signs)};
    }
  }
  return entries;
}

struct decoders_t {
  std::vector<entry_t> storage[15];
  std::vector<quadruple_t> quadruple_storage[2];
  decoder_t pairs[32];
  quadruple_decoder_t quadruples[2];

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
      // Only the codes of the tables with linbits (16 and 24) escape.
      builder.Build(table, number >= 16);
      storage[used] = std::move(builder.entries);
      own[number] = decoder_t{storage[used].data(), builder.first_bits, 0};
      ++used;
    }
    for (int select = 0; select < 32; ++select) {
      pairs[select] = code_of[select] ? own[code_of[select]] : decoder_t{};
      pairs[select].linbits = linbits[select];
    }
    const code_table_t count1[2] = {QuadrupleTableA(), QuadrupleTableB()};
    for (int table = 0; table < 2; ++table) {
      quadruple_storage[table] = BuildQuadruples(count1[table], quadruples[table].bits);
      quadruples[table].entries = quadruple_storage[table].data();
    }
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

const quadruple_decoder_t& QuadrupleDecoder(int _table)
{
  return Decoders().quadruples[_table & 1];
}

} // namespace mpeg_huffman
