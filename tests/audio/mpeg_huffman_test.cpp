#include "audio/mpeg_huffman.h"
#include "audio/mpeg_layer3_decode.h"
#include "audio/mpeg_layer3_tables.h"
#include "audio/mpeg_test_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using mpeg_test::bit_writer_c;

uint32 Bits(float _value)
{
  uint32 bits;
  std::memcpy(&bits, &_value, 4);
  return bits;
}

// A long-block granule of a mono MPEG-1 frame whose factors are all 1
// (global gain 210, no scalefactor bits), so that each line is the signed
// |x|^(4/3) of its coded value; its data fills the reservoir from bit 0.
struct granule_fixture_t {
  std::unique_ptr<mpeg_layer3_state_t> state = std::make_unique<mpeg_layer3_state_t>();
  mpeg_granule_t granule;
  mpeg_layer3::frame_info_t frame;
  std::vector<float> expected = std::vector<float>(576, 0.0f);

  granule_fixture_t()
  {
    granule.global_gain = 210;
    frame.mode = 3;
    // Lines left over from an earlier granule must not survive.
    std::fill(std::begin(state->lines[0]), std::end(state->lines[0]), 7.0f);
  }

  void Decode(const bit_writer_c& _data)
  {
    ASSERT_LE(_data.bytes.size(), size_t(mpeg_layer3_state_t::reservoir_size));
    std::memcpy(state->reservoir, _data.bytes.data(), _data.bytes.size());
    granule.start = 0;
    granule.end = _data.bits;
    mpeg_layer3::DecodeGranuleChannel(*state, granule, 0, 0, frame);
  }

  void ExpectLines()
  {
    for (int line = 0; line < 576; ++line) {
      SCOPED_TRACE(line);
      // Bit for bit: a zero line is +0.
      ASSERT_EQ(Bits(state->lines[0][line]), Bits(expected[line]));
    }
  }
};

// Writes one value's sign bit (when it has one) after its code and
// extension bits, and returns the line the decoder should give.
float SignedLine(bit_writer_c& _data, int _value, bool _negative)
{
  if (_value == 0)
    return 0.0f;
  _data.Put(_negative ? 1 : 0, 1);
  float magnitude = mpeg_layer3_tables::Scalars().power43[_value];
  return _negative ? -magnitude : magnitude;
}

} // namespace

// Every code of every pair table once, with both signs and, in the tables
// with linbits, extension values up to the largest: codes that the first
// lookup resolves, those that need the second, and the escapes.
TEST(MpegHuffman, EveryPairCodeDecodesWithItsSignsAndExtensions)
{
  static const int code_of[32] = {0,  1,  2,  3,  0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 0,  15,
                                  16, 16, 16, 16, 16, 16, 16, 16, 24, 24, 24, 24, 24, 24, 24, 24};
  static const int linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  for (int select = 0; select < 32; ++select) {
    SCOPED_TRACE(select);
    mpeg_huffman::code_table_t table = mpeg_huffman::CodeTable(code_of[select]);
    if (!table.lengths)
      continue;
    granule_fixture_t fixture;
    bit_writer_c data;
    int pairs = table.size * table.size;
    uint32 noise = 12345u + uint32(select);
    for (int i = 0; i < pairs; ++i) {
      data.Put(table.codes[i], table.lengths[i]);
      int values[2] = {i / table.size, i % table.size};
      for (int k = 0; k < 2; ++k) {
        int value = values[k];
        if (value == 15 && linbits[select]) {
          // The largest extension first, then spread ones.
          int extension = i < table.size ? (1 << linbits[select]) - 1 : int(noise % (1u << linbits[select]));
          data.Put(uint32(extension), linbits[select]);
          value += extension;
        }
        noise = noise * 1664525u + 1013904223u;
        fixture.expected[2 * i + k] = SignedLine(data, value, (noise >> 20) & 1);
      }
    }
    fixture.granule.big_values2 = 2 * pairs;
    fixture.granule.region1_start = 2 * pairs;
    fixture.granule.region2_start = 2 * pairs;
    for (int& table_select : fixture.granule.table_select)
      table_select = select;
    fixture.Decode(data);
    fixture.ExpectLines();
  }
}

// All sixteen quadruples of both count1 tables with every sign pattern,
// up to the last line of the granule.
TEST(MpegHuffman, EveryQuadrupleDecodesWithItsSigns)
{
  const mpeg_huffman::code_table_t tables[2] = {mpeg_huffman::QuadrupleTableA(), mpeg_huffman::QuadrupleTableB()};
  for (int table = 0; table < 2; ++table) {
    SCOPED_TRACE(table);
    granule_fixture_t fixture;
    fixture.granule.count1_table = table;
    bit_writer_c data;
    for (int quadruple = 0; quadruple < 144; ++quadruple) {
      int value = quadruple % 16;
      int signs = quadruple / 9 + quadruple;
      data.Put(tables[table].codes[value], tables[table].lengths[value]);
      for (int k = 0; k < 4; ++k)
        fixture.expected[4 * quadruple + k] = SignedLine(data, value >> (3 - k) & 1, (signs >> k) & 1);
    }
    fixture.Decode(data);
    fixture.ExpectLines();
  }
}
