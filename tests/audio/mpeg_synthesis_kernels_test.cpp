#include "audio/mpeg_layer3_tables.h"
#include "audio/mpeg_synthesis_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using mpeg_synthesis::bank_t;
using mpeg_synthesis::kernels_t;

// The vector forms this build and processor run; each must give the
// portable form's bits.
std::vector<const kernels_t*> FastKernels()
{
  std::vector<const kernels_t*> kernels;
  for (const kernels_t* candidate : {mpeg_synthesis::Sse2Kernels(), mpeg_synthesis::Avx2Kernels()})
    if (candidate)
      kernels.push_back(candidate);
  return kernels;
}

struct channel_t {
  bank_t banks[2] = {};
};

// Runs slots through one kernel set as the decoder does: the ring position
// steps back each slot and the banks swap parity with it.
std::vector<float> RunSlots(const kernels_t& _kernels, int _count, int _shift, const std::vector<float>& _samples,
                            channel_t& _channel)
{
  const float(*window)[mpeg_synthesis::subbands] = mpeg_synthesis::Tables().windows[_shift];
  int slots = int(_samples.size()) / mpeg_synthesis::subbands;
  std::vector<float> out(_samples.size(), -1.0f);
  int ring = 0;
  for (int slot = 0; slot < slots; ++slot) {
    // Every seventh slot only updates the filter, as a seek's priming does.
    float* destination = slot % 7 == 3 ? nullptr : out.data() + slot * mpeg_synthesis::subbands;
    _kernels.slot(_count, _samples.data() + slot * mpeg_synthesis::subbands, _channel.banks[ring & 1],
                  _channel.banks[(ring & 1) ^ 1], ring, window, destination);
    ring = (ring - 1) & 15;
  }
  return out;
}

// Every period-th line from phase on.
struct every_t {
  size_t period;
  size_t phase;
};

// The 576 lines of a granule: random values up to _range, with zeros and
// tiny values mixed in.
std::vector<float> GranuleLines(unsigned _seed, float _range, every_t _zeros, every_t _tiny)
{
  std::mt19937 random(_seed);
  std::uniform_real_distribution<float> line(-_range, _range);
  std::vector<float> lines(576);
  for (size_t i = 0; i < lines.size(); ++i)
    lines[i] = i % _zeros.period == _zeros.phase ? 0.0f
                                                 : line(random) * (i % _tiny.period == _tiny.phase ? 1.0e-6f : 1.0f);
  return lines;
}

bool SameBits(const void* _a, const void* _b, size_t _bytes)
{
  return std::memcmp(_a, _b, _bytes) == 0;
}

} // namespace

TEST(MpegSynthesisKernels, SlotsMatchThePortableFormBitForBit)
{
  std::mt19937 random(7);
  // Quiet passages, full-scale ones and a few extreme values, so that
  // rounding differences between the forms would show.
  std::uniform_real_distribution<float> small(-0.01f, 0.01f), full(-32768.0f, 32768.0f);
  std::vector<float> samples(60 * mpeg_synthesis::subbands);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (i / 320) % 2 ? full(random) : small(random);
  samples[5] = -0.0f;
  samples[77] = 3.0e30f;
  samples[78] = -3.0e30f;
  struct case_t {
    int count;
    int shift;
  };
  for (const kernels_t* fast : FastKernels())
    for (case_t entry : {case_t{32, 0}, case_t{16, 1}, case_t{8, 2}}) {
      SCOPED_TRACE(testing::Message() << fast->name << " count " << entry.count);
      channel_t portable_channel, fast_channel;
      std::vector<float> expected = RunSlots(mpeg_synthesis::PortableKernels(), entry.count, entry.shift, samples,
                                             portable_channel);
      std::vector<float> got = RunSlots(*fast, entry.count, entry.shift, samples, fast_channel);
      // Only the first count outputs of a slot are written; the rest keep
      // the fill value in both runs.
      EXPECT_TRUE(SameBits(expected.data(), got.data(), expected.size() * sizeof(float)));
      EXPECT_TRUE(SameBits(&portable_channel, &fast_channel, sizeof(channel_t)));
    }
}

// Both channels of a slot at once give what each channel alone gives in
// the portable form, with and without output.
TEST(MpegSynthesisKernels, StereoSlotsMatchThePortableFormBitForBit)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<float> full(-32768.0f, 32768.0f), small(-0.01f, 0.01f);
  std::vector<float> samples[2];
  for (std::vector<float>& channel : samples) {
    channel.resize(40 * mpeg_synthesis::subbands);
    for (size_t i = 0; i < channel.size(); ++i)
      channel[i] = (i / 200) % 2 ? full(random) : small(random);
  }
  std::vector<const kernels_t*> all = FastKernels();
  all.push_back(&mpeg_synthesis::PortableKernels());
  struct case_t {
    int count;
    int shift;
  };
  for (const kernels_t* kernels : all)
    for (case_t entry : {case_t{32, 0}, case_t{16, 1}, case_t{8, 2}}) {
      SCOPED_TRACE(testing::Message() << kernels->name << " count " << entry.count);
      channel_t expected_channels[2], got_channels[2];
      std::vector<float> expected[2];
      for (int channel = 0; channel < 2; ++channel)
        expected[channel] = RunSlots(mpeg_synthesis::PortableKernels(), entry.count, entry.shift, samples[channel],
                                     expected_channels[channel]);
      const float(*window)[mpeg_synthesis::subbands] = mpeg_synthesis::Tables().windows[entry.shift];
      std::vector<float> got[2] = {std::vector<float>(samples[0].size(), -1.0f),
                                   std::vector<float>(samples[1].size(), -1.0f)};
      int ring = 0;
      for (size_t slot = 0; slot < samples[0].size() / mpeg_synthesis::subbands; ++slot) {
        size_t at = slot * mpeg_synthesis::subbands;
        bool output = slot % 7 != 3; // as a seek's priming does
        mpeg_synthesis::slot_channel_t channels[2];
        for (int channel = 0; channel < 2; ++channel)
          channels[channel] = {samples[channel].data() + at, &got_channels[channel].banks[ring & 1],
                               &got_channels[channel].banks[(ring & 1) ^ 1],
                               output ? got[channel].data() + at : nullptr};
        kernels->stereo_slot(entry.count, channels[0], channels[1], ring, window);
        ring = (ring - 1) & 15;
      }
      for (int channel = 0; channel < 2; ++channel) {
        EXPECT_TRUE(SameBits(expected[channel].data(), got[channel].data(), expected[channel].size() * sizeof(float)));
        EXPECT_TRUE(SameBits(&expected_channels[channel], &got_channels[channel], sizeof(channel_t)));
      }
    }
}

// The long blocks' outputs from every first subband and count (the vector
// forms take subbands in fours and the rest alone), each block type's
// window: outputs, overlap and the cells around them.
TEST(MpegSynthesisKernels, LongOutputsMatchThePortableFormBitForBit)
{
  std::mt19937 random(13);
  std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
  alignas(32) float distinct[32][20];
  for (auto& row : distinct)
    for (int m = 0; m < 20; ++m)
      row[m] = m % 7 == 5 ? 0.0f : value(random) * (m % 5 == 1 ? 1.0e-7f : 1.0f);
  std::vector<float> overlap(576);
  for (size_t i = 0; i < overlap.size(); ++i)
    overlap[i] = i % 11 == 4 ? -0.0f : value(random);
  const auto& windows = mpeg_layer3_tables::Imdct().window;
  for (const kernels_t* fast : FastKernels())
    for (int type = 0; type < 4; ++type)
      for (int first = 0; first < 32; ++first)
        for (int count = 1; first + count <= 32; ++count) {
          SCOPED_TRACE(testing::Message() << fast->name << " type " << type << " first " << first << " count "
                                          << count);
          std::vector<float> expected_overlap = overlap, got_overlap = overlap;
          std::vector<float> expected(18 * 32 + 1, 7.0f), got(18 * 32 + 1, 7.0f);
          mpeg_synthesis::PortableKernels().long_output(distinct + first, first, count, windows[type],
                                                        expected_overlap.data(), expected.data());
          fast->long_output(distinct + first, first, count, windows[type], got_overlap.data(), got.data());
          ASSERT_TRUE(SameBits(expected.data(), got.data(), expected.size() * sizeof(float)));
          ASSERT_TRUE(SameBits(expected_overlap.data(), got_overlap.data(), overlap.size() * sizeof(float)));
        }
}

// Alias reduction over every number of subbands, the lines around each
// boundary and those it must leave alone.
TEST(MpegSynthesisKernels, AliasReductionMatchesThePortableFormBitForBit)
{
  std::vector<float> lines = GranuleLines(17, 8000.0f, {6, 2}, {9, 4});
  const mpeg_layer3_tables::scalar_t& scalars = mpeg_layer3_tables::Scalars();
  for (const kernels_t* fast : FastKernels())
    for (int subbands = 0; subbands <= 32; ++subbands) {
      SCOPED_TRACE(testing::Message() << fast->name << " subbands " << subbands);
      std::vector<float> expected = lines, got = lines;
      mpeg_synthesis::PortableKernels().alias(expected.data(), subbands, scalars.alias_cs, scalars.alias_ca);
      fast->alias(got.data(), subbands, scalars.alias_cs, scalars.alias_ca);
      ASSERT_TRUE(SameBits(expected.data(), got.data(), lines.size() * sizeof(float)));
    }
}

TEST(MpegSynthesisKernels, LongImdctsMatchThePortableFormBitForBit)
{
  std::vector<float> lines = GranuleLines(11, 5000.0f, {5, 3}, {7, 1});
  const auto& matrix = mpeg_layer3_tables::Imdct().long_matrix;
  for (const kernels_t* fast : FastKernels())
    // Every count of blocks, odd ones too: the vector forms take blocks in
    // pairs and the last one alone.
    for (int count = 1; count <= 32; ++count) {
      SCOPED_TRACE(testing::Message() << fast->name << " blocks " << count);
      float expected[32][20], got[32][20];
      std::memset(expected, 0x7F, sizeof expected);
      std::memset(got, 0x7F, sizeof got);
      mpeg_synthesis::PortableKernels().long_imdct(lines.data(), count, matrix, expected);
      fast->long_imdct(lines.data(), count, matrix, got);
      ASSERT_TRUE(SameBits(expected, got, sizeof expected));
    }
}

TEST(MpegSynthesisKernels, SampleConversionTruncatesAndSaturates)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct case_t {
    float value;
    int16 sample;
  };
  const case_t cases[] = {
      {0.0f, 0},           {-0.0f, 0},           {1.9f, 1},           {-1.9f, -1},
      {32766.99f, 32766},  {32767.0f, 32767},    {32767.5f, 32767},   {40000.0f, 32767},
      {-32768.0f, -32768}, {-32768.9f, -32768},  {-1.0e9f, -32768},   {3.0e9f, 32767},
      {infinity, 32767},   {-infinity, -32768},  {nan, -32768},       {12345.6f, 12345},
  };
  constexpr int count = sizeof cases / sizeof cases[0];
  // Every run length up to past two vectors' worth of stereo slots, so
  // that the vector loops' tails are reached, into an odd address.
  std::vector<float> values(70), right(70);
  for (int i = 0; i < 70; ++i) {
    values[size_t(i)] = cases[i % count].value;
    right[size_t(i)] = cases[(i + 5) % count].value;
  }
  std::vector<const kernels_t*> all = FastKernels();
  all.push_back(&mpeg_synthesis::PortableKernels());
  for (const kernels_t* kernels : all)
    for (int run = 1; run <= 64; ++run) {
      SCOPED_TRACE(testing::Message() << kernels->name << " run " << run);
      std::vector<uint8> mono(2 * size_t(run) + 3, 0xAA), stereo(4 * size_t(run) + 3, 0xAA);
      kernels->samples16(values.data(), run, mono.data() + 1);
      kernels->stereo16(values.data(), right.data(), run, stereo.data() + 1);
      for (int i = 0; i < run; ++i) {
        int16 got, left_got, right_got;
        std::memcpy(&got, mono.data() + 1 + 2 * i, 2);
        std::memcpy(&left_got, stereo.data() + 1 + 4 * i, 2);
        std::memcpy(&right_got, stereo.data() + 3 + 4 * i, 2);
        ASSERT_EQ(got, cases[i % count].sample) << "value " << i;
        ASSERT_EQ(left_got, cases[i % count].sample) << "left " << i;
        ASSERT_EQ(right_got, cases[(i + 5) % count].sample) << "right " << i;
      }
      // Nothing is written past the run.
      EXPECT_EQ(mono[0], 0xAA);
      EXPECT_EQ(mono[2 * size_t(run) + 1], 0xAA);
      EXPECT_EQ(stereo[4 * size_t(run) + 1], 0xAA);
    }
}
