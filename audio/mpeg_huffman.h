#pragma once

#include "foundation/types.h"

// Layer III Huffman codes: the standard's code tables and the lookup
// tables that decode them a few bits at a time.
namespace mpeg_huffman {

// One code table as the standard lists it: entry i is the value pair
// (i / size, i % size) for the pair tables, the quadruple vwxy = i for the
// count1 table A.
struct code_table_t {
  const uint8* lengths;
  const uint16* codes;
  int size;
};

// The pair tables that have a code of their own (1-3, 5-13, 15, 16, 24);
// every other number gives an empty table.
code_table_t CodeTable(int _number);
code_table_t QuadrupleTableA();

// A lookup entry: a leaf holds the decoded value (x << 4 | y for pairs,
// vwxy for quadruples) and the bits its code takes from the lookup point;
// a link (sub_bits > 0) holds the start of a second-level table indexed by
// the next sub_bits bits.
struct entry_t {
  uint16 value;
  uint8 length;
  uint8 sub_bits;
};

struct decoder_t {
  const entry_t* entries = nullptr; // null: the table decodes every pair as 0 0 and reads no bits
  int first_bits = 0;
  int linbits = 0;
};

// The decoder of table_select 0 to 31. Tables 0 and the unused numbers 4
// and 14 read nothing and give zeros.
const decoder_t& PairDecoder(int _table_select);
const decoder_t& QuadrupleDecoder();

} // namespace mpeg_huffman
