#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_test_frames.h"
#include "support/pipe_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using mpeg_test::bit_writer_c;

// Side information of one granule of a mono MPEG-1 frame.
struct granule_t {
  int part2_3_length = 3;
  int big_values = 1;
  int global_gain = 210; // a factor of 1
  int scalefac_compress = 0;
  int block_type = -1; // -1: no window switching
  int mixed = 0;
  int table_select[3] = {1, 0, 0};
  int subblock_gain[3] = {};
  int region0_count = 15;
  int region1_count = 7;
  int preflag = 0;
  int scalefac_scale = 0;
  int count1_table = 0;
};

// The smallest useful granule: table 1 codes the pair (1, 0) as 01, its
// sign bit 0 follows, so line 0 holds +1 and every other line 0.
const uint32 impulse_bits = 0b010;

// One frame of 417 bytes: mono, 44.1 kHz, 128 kbit/s, no CRC.
std::vector<uint8> Frame(int _main_data_begin, const granule_t& _first, const granule_t& _second,
                         const std::vector<uint8>& _main_data, int _scfsi = 0)
{
  mpeg_test::frame_t header;
  header.layer_bits = 1;    // Layer III
  header.bitrate_index = 9; // 128 kbit/s
  header.rate_index = 0;    // 44.1 kHz
  header.mode = 3;
  bit_writer_c out;
  mpeg_test::PutHeader(out, header);
  out.Put(uint32(_main_data_begin), 9);
  out.Put(0, 5); // private bits
  out.Put(uint32(_scfsi), 4);
  for (const granule_t* granule : {&_first, &_second}) {
    out.Put(uint32(granule->part2_3_length), 12);
    out.Put(uint32(granule->big_values), 9);
    out.Put(uint32(granule->global_gain), 8);
    out.Put(uint32(granule->scalefac_compress), 4);
    if (granule->block_type >= 0) {
      out.Put(1, 1);
      out.Put(uint32(granule->block_type), 2);
      out.Put(uint32(granule->mixed), 1);
      out.Put(uint32(granule->table_select[0]), 5);
      out.Put(uint32(granule->table_select[1]), 5);
      for (int gain : granule->subblock_gain)
        out.Put(uint32(gain), 3);
    } else {
      out.Put(0, 1);
      for (int table : granule->table_select)
        out.Put(uint32(table), 5);
      out.Put(uint32(granule->region0_count), 4);
      out.Put(uint32(granule->region1_count), 3);
    }
    out.Put(uint32(granule->preflag), 1);
    out.Put(uint32(granule->scalefac_scale), 1);
    out.Put(uint32(granule->count1_table), 1);
  }
  EXPECT_EQ(out.bits, (4 + 17) * 8);
  std::vector<uint8> frame = out.bytes;
  frame.insert(frame.end(), _main_data.begin(), _main_data.end());
  frame.resize(417, 0);
  return frame;
}

// Main data of two impulse granules.
std::vector<uint8> ImpulseData()
{
  bit_writer_c data;
  data.Put(impulse_bits, 3);
  data.Put(impulse_bits, 3);
  return data.bytes;
}

std::vector<uint8> Repeat(const std::vector<uint8>& _frame, int _count)
{
  std::vector<uint8> stream;
  for (int i = 0; i < _count; ++i)
    stream.insert(stream.end(), _frame.begin(), _frame.end());
  return stream;
}

struct decoder_t {
  memory_stream_c input;
  mpeg_audio_stream_c decoder;
  int rate = 0;
  int stereo = 0;

  bool Open(std::vector<uint8>& _stream, int _integer_output = 0, int _shift = 0)
  {
    EXPECT_EQ(input.Open(_stream.data(), int64(_stream.size()), 0), 0);
    return decoder.Open(&input, rate, stereo, _integer_output, _shift, 0) == 0;
  }

  std::vector<float> ReadFloats()
  {
    std::vector<float> samples;
    std::vector<float> chunk(1000);
    for (;;) {
      int64 got = decoder.Read(chunk.data(), int64(chunk.size() * 4));
      samples.insert(samples.end(), chunk.begin(), chunk.begin() + got / 4);
      if (got < int64(chunk.size() * 4))
        return samples;
    }
  }
};

bool AllFinite(const std::vector<float>& _samples)
{
  return std::all_of(_samples.begin(), _samples.end(), [](float _value) { return std::isfinite(_value); });
}

double Energy(const float* _samples, size_t _count)
{
  double sum = 0.0;
  for (size_t i = 0; i < _count; ++i)
    sum += double(_samples[i]) * _samples[i];
  return sum;
}

} // namespace

TEST(MpegLayer3, ImpulsesDecodeIntoEveryBlockAndTheTailEndsTheStream)
{
  granule_t impulse;
  std::vector<uint8> stream = Repeat(Frame(0, impulse, impulse, ImpulseData()), 10);
  decoder_t decoder;
  ASSERT_TRUE(decoder.Open(stream));
  EXPECT_EQ(decoder.rate, 44100);
  EXPECT_EQ(decoder.stereo, 0);
  std::vector<float> samples = decoder.ReadFloats();
  // Ten frames and one more block: the overlap tail of the last granule.
  ASSERT_EQ(samples.size(), size_t(11 * 1152));
  for (int block = 1; block < 11; ++block)
    EXPECT_GT(Energy(samples.data() + block * 1152, 1152), 1.0) << "block " << block;
  // The tail decays: the last block carries the overlap, then nothing.
  EXPECT_LT(Energy(samples.data() + 10 * 1152, 1152), Energy(samples.data() + 9 * 1152, 1152));
  EXPECT_EQ(decoder.decoder.Control(data_stream_c::control_at_end, nullptr, 0), 1);
  char more[16];
  EXPECT_EQ(decoder.decoder.Read(more, sizeof more), 0);
}

// Damaged side information, main data and streams: every case decodes
// every frame and its tail (the reader and the reservoir stay in their
// buffers, which ASan checks) and gives finite samples.
TEST(MpegLayer3, DamagedGranulesDecodeWithinBounds)
{
  struct case_t {
    const char* name;
    int main_data_begin;
    granule_t granule;
    int fill; // byte value of the main data
    int frames = 12;
    size_t cut = 0; // bytes missing at the end of the stream
  };
  granule_t longest; // part2_3 lengths far past the frame
  longest.part2_3_length = 4095;
  longest.big_values = 511;
  longest.table_select[0] = 24;
  longest.table_select[1] = 31;
  longest.table_select[2] = 15;
  longest.region0_count = 0;
  longest.region1_count = 0;
  granule_t unused_tables = longest;
  unused_tables.table_select[0] = 4;
  unused_tables.table_select[1] = 14;
  unused_tables.table_select[2] = 0;
  granule_t short_blocks = longest;
  short_blocks.block_type = 2;
  short_blocks.table_select[0] = 13;
  short_blocks.table_select[1] = 16;
  short_blocks.subblock_gain[0] = 7;
  short_blocks.scalefac_compress = 15;
  short_blocks.global_gain = 255;
  granule_t mixed_blocks = short_blocks;
  mixed_blocks.mixed = 1;
  granule_t reserved_type = longest;
  reserved_type.block_type = 0; // window switching without a window type
  granule_t count1_only = longest;
  count1_only.big_values = 0;
  count1_only.count1_table = 1;
  granule_t impulse;
  const case_t cases[] = {
      {"reservoir reaching before the stream", 511, impulse, 0x00},
      {"lengths past the frame", 0, longest, 0xFF},
      {"lengths past the frame, alternating bits", 300, longest, 0x55},
      {"tables 4 and 14", 0, unused_tables, 0xA7},
      {"short blocks, largest gains", 100, short_blocks, 0xFF},
      {"mixed blocks", 200, mixed_blocks, 0x3C},
      {"window switching with block type 0", 0, reserved_type, 0x96},
      {"count1 quadruples to the end", 0, count1_only, 0x00},
      // The cut frame decodes with zeros past the data; the tail follows.
      {"stream cut inside a frame", 0, longest, 0x6B, 9, 200},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::vector<uint8> stream = Repeat(
        Frame(entry.main_data_begin, entry.granule, entry.granule, std::vector<uint8>(396, uint8(entry.fill))),
        entry.frames);
    stream.resize(stream.size() - entry.cut);
    decoder_t decoder;
    ASSERT_TRUE(decoder.Open(stream));
    std::vector<float> samples = decoder.ReadFloats();
    EXPECT_EQ(samples.size(), size_t(entry.frames + 1) * 1152);
    EXPECT_TRUE(AllFinite(samples));
  }
}

// A count1 quadruple that runs past its granule's end adds nothing: a
// granule five bits longer than five whole quadruples decodes as the one
// that ends after them, in long blocks and in short blocks, whose lines are
// stored out of order.
TEST(MpegLayer3, Count1QuadruplePastTheEndLeavesItsLinesZero)
{
  for (int block_type : {-1, 2}) {
    SCOPED_TRACE(block_type);
    // Table B codes 0000 as the quadruple 1 1 1 1; four sign bits follow.
    granule_t exact;
    exact.big_values = 0;
    exact.count1_table = 1;
    exact.block_type = block_type;
    exact.part2_3_length = 5 * 8;
    granule_t past = exact;
    past.part2_3_length = 5 * 8 + 5;
    std::vector<float> outputs[2];
    for (int which = 0; which < 2; ++which) {
      const granule_t& granule = which ? past : exact;
      std::vector<uint8> stream = Repeat(Frame(0, granule, granule, std::vector<uint8>(396, 0)), 4);
      decoder_t decoder;
      ASSERT_TRUE(decoder.Open(stream));
      outputs[which] = decoder.ReadFloats();
    }
    ASSERT_EQ(outputs[0].size(), size_t(5 * 1152));
    EXPECT_GT(Energy(outputs[0].data() + 1152, 1152), 1.0);
    EXPECT_TRUE(outputs[0] == outputs[1]);
  }
}

// The 576-line equaliser scales the spectrum before the filter banks, which
// are linear: all factors 0.5 halve the output once the blocks from before
// the setting have passed; all 1.0 switch it off.
TEST(MpegLayer3, LineEqualizerScalesTheSpectrum)
{
  granule_t impulse;
  std::vector<uint8> stream = Repeat(Frame(0, impulse, impulse, ImpulseData()), 10);
  struct case_t {
    float factor;
    double expected;
  };
  const case_t cases[] = {{0.5f, 0.5}, {1.0f, 1.0}, {0.0f, 0.0}};
  decoder_t plain;
  ASSERT_TRUE(plain.Open(stream));
  std::vector<float> reference = plain.ReadFloats();
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.factor);
    decoder_t decoder;
    ASSERT_TRUE(decoder.Open(stream));
    std::vector<float> lines(576, entry.factor);
    EXPECT_EQ(decoder.decoder.Control(mpeg_audio_stream_c::control_set_line_equalizer, lines.data(), 0), 0);
    std::vector<float> samples = decoder.ReadFloats();
    ASSERT_EQ(samples.size(), reference.size());
    // Blocks 0 and 1 still hold spectrum decoded before the setting.
    for (size_t i = 3 * 1152; i < 10 * 1152; ++i)
      ASSERT_NEAR(samples[i], reference[i] * entry.expected, 1e-3 + 1e-4 * std::fabs(reference[i])) << i;
  }
}

// Down-sampling: shift s gives 1152 >> s sample periods per block at the
// rate >> s.
TEST(MpegLayer3, DownSamplingShortensTheBlocks)
{
  granule_t impulse;
  std::vector<uint8> stream = Repeat(Frame(0, impulse, impulse, ImpulseData()), 10);
  for (int shift = 0; shift <= 2; ++shift) {
    SCOPED_TRACE(shift);
    decoder_t decoder;
    ASSERT_TRUE(decoder.Open(stream, 1, shift));
    EXPECT_EQ(decoder.rate, 44100 >> shift);
    std::vector<int16> samples(20000);
    int64 got = decoder.decoder.Read(samples.data(), int64(samples.size() * 2));
    EXPECT_EQ(got, int64(11 * (1152 >> shift) * 2));
  }
}

// Granule 1 of a start window (block type 1) reuses the scalefactors of
// granule 0 that the selection flags name, as a long block does: the frame
// that reuses them decodes as the frame that codes them again.
TEST(MpegLayer3, StartWindowsReuseSelectedScalefactors)
{
  // scalefac_compress 15: 4 bits for bands 0-10, 3 bits for bands 11-20.
  auto scalefactors = [](bit_writer_c& _data) {
    for (int band = 0; band < 21; ++band)
      _data.Put(uint32(band < 11 ? (band * 3 + 5) % 16 : band % 8), band < 11 ? 4 : 3);
  };
  granule_t first;
  first.scalefac_compress = 15;
  first.part2_3_length = 74 + 3;
  granule_t start = first;
  start.block_type = 1;
  start.table_select[0] = 1;
  start.table_select[1] = 0;

  bit_writer_c reused;
  scalefactors(reused);
  reused.Put(impulse_bits, 3);
  reused.Put(impulse_bits, 3);
  granule_t start_reusing = start;
  start_reusing.part2_3_length = 3;

  bit_writer_c coded;
  scalefactors(coded);
  coded.Put(impulse_bits, 3);
  scalefactors(coded);
  coded.Put(impulse_bits, 3);

  std::vector<uint8> with_reuse = Repeat(Frame(0, first, start_reusing, reused.bytes, 0b1111), 10);
  std::vector<uint8> without_reuse = Repeat(Frame(0, first, start, coded.bytes, 0b0000), 10);
  decoder_t a, b;
  ASSERT_TRUE(a.Open(with_reuse));
  ASSERT_TRUE(b.Open(without_reuse));
  std::vector<float> reused_samples = a.ReadFloats();
  std::vector<float> coded_samples = b.ReadFloats();
  EXPECT_GT(Energy(coded_samples.data(), coded_samples.size()), 1.0);
  EXPECT_EQ(reused_samples, coded_samples);
}

// Every frame's granules start in the frame before (main_data_begin covers
// its whole main data): the reservoir carries them over, through a
// seekable parent and an unseekable one alike.
TEST(MpegLayer3, ReservoirCarriesMainDataAcrossFrames)
{
  granule_t impulse;
  std::vector<uint8> stream = Repeat(Frame(396, impulse, impulse, ImpulseData()), 12);
  decoder_t seekable;
  ASSERT_TRUE(seekable.Open(stream));
  std::vector<float> expected = seekable.ReadFloats();
  ASSERT_EQ(expected.size(), size_t(13 * 1152));
  // From the second frame on the granules find the impulse bits of the
  // frame before, as a stream without reservoir use does.
  std::vector<uint8> direct_stream = Repeat(Frame(0, impulse, impulse, ImpulseData()), 12);
  decoder_t direct;
  ASSERT_TRUE(direct.Open(direct_stream));
  std::vector<float> direct_samples = direct.ReadFloats();
  EXPECT_TRUE(std::equal(expected.begin() + 3 * 1152, expected.end(), direct_samples.begin() + 3 * 1152));

  velmora_test::pipe_stream_c pipe(stream);
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  ASSERT_EQ(decoder.Open(&pipe, rate, stereo, 0, 0, 0), 0);
  EXPECT_EQ(decoder.Control(data_stream_c::control_size, nullptr, 0), 0);
  std::vector<float> piped(expected.size() + 100);
  int64 got = decoder.Read(piped.data(), int64(piped.size() * 4));
  ASSERT_EQ(got, int64(expected.size() * 4));
  piped.resize(expected.size());
  EXPECT_EQ(piped, expected);
}
