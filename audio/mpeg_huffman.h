#pragma once

#include "foundation/types.h"

// Layer III Huffman codes: the standard's code tables and the lookup
// tables that decode them, sign bits included, a few bits at a time.
namespace mpeg_huffman {

// One code table as the standard lists it: entry i is the value pair
// (i / size, i % size) for the pair tables, the quadruple vwxy = i for the
// count1 tables.
struct code_table_t {
  const uint8* lengths;
  const uint16* codes;
  int size;
};

// The pair tables that have a code of their own (1-3, 5-13, 15, 16, 24);
// every other number gives an empty table.
code_table_t CodeTable(int _number);
code_table_t QuadrupleTableA();
code_table_t QuadrupleTableB();

// A pair lookup entry. A leaf (length > 0) holds the pair x << 4 | y, the
// bits its code takes from the lookup point, and in extent those bits
// plus the sign bit that follows the code for each non-zero value. Where
// a value is an escape (15 in a table with linbits) its extra bits come
// before its sign, and extent is 0. A link (length 0) holds in value the
// start of a second-level table indexed by the next extent bits.
struct entry_t {
  uint16 value;
  uint8 length;
  uint8 extent;
};

struct decoder_t {
  const entry_t* entries = nullptr; // null: the table decodes every pair as 0 0 and reads no bits
  int first_bits = 0;
  int linbits = 0;
};

// A count1 lookup entry, indexed by as many bits as the longest code and
// its four signs take: the quadruple vwxy in the low four bits of values,
// the sign of each non-zero one at the same place in the high four, and
// the bits that code and signs take.
struct quadruple_t {
  uint8 values;
  uint8 length;
};

struct quadruple_decoder_t {
  const quadruple_t* entries = nullptr;
  int bits = 0;
};

// The decoder of table_select 0 to 31. Tables 0 and the unused numbers 4
// and 14 read nothing and give zeros.
const decoder_t& PairDecoder(int _table_select);
// Count1 table A (0) or B (1).
const quadruple_decoder_t& QuadrupleDecoder(int _table);

} // namespace mpeg_huffman
