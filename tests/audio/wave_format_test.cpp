/*
 * Checks wave_format_t from both sides: MakeWaveFormat computes a record from channels, rate and
 * bits, and ReadWaveFormat takes one from chunk bytes. Both must agree with the byte layout of a
 * "fmt " chunk, including chunks too short for every field.
 */
#include "audio/wave_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MakeWaveFormat, FillsThePcmRecord) {
  struct case_t {
    int channels, rate, bits;
    uint16 block_align;
    uint32 bytes_per_second;
  };
  // Block align is channels * (bits / 8): 2 * 2 = 4, and 4 * 44100 = 176400 bytes per second.
  const case_t cases[] = {
      {2, 44100, 16, 4, 176400},
      {1, 22050, 8, 1, 22050},
      {2, 22050, 8, 2, 44100},
      {1, 11025, 12, 1, 11025},  // bits / 8 is integer division
  };
  for (const case_t& c : cases) {
    const wave_format_t format = MakeWaveFormat(c.channels, c.rate, c.bits);
    EXPECT_EQ(format.format_tag, 1);
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.sample_rate, static_cast<uint32>(c.rate));
    EXPECT_EQ(format.block_align, c.block_align) << c.bits;
    EXPECT_EQ(format.bytes_per_second, c.bytes_per_second) << c.bits;
    EXPECT_EQ(format.bits_per_sample, c.bits);
    EXPECT_EQ(format.extra_size, 0);
  }
}

TEST(WaveFormat, HasTheLayoutOfTheFormatChunk) {
  // Low byte first: 0x44, 0xac is 44100 and 0x10, 0xb1, 2 is 176400.
  const uint8 chunk[18] = {1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0, 0, 0};
  const wave_format_t format = MakeWaveFormat(2, 44100, 16);
  // Comparing raw memory holds only while the fields lie without padding, in the chunk's order.
  EXPECT_EQ(std::memcmp(&format, chunk, sizeof chunk), 0);
  EXPECT_EQ(ReadWaveFormat(chunk, sizeof chunk), format);
}

TEST(ReadWaveFormat, FieldsBeyondTheChunkAreZero) {
  // The extra size is 7 here, so a 0 from a shorter read must come from the cut.
  const uint8 chunk[18] = {1, 0, 2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0, 7, 0};
  const wave_format_t full = ReadWaveFormat(chunk, 18);
  EXPECT_EQ(full.extra_size, 7);
  const wave_format_t usual = ReadWaveFormat(chunk, 16);
  EXPECT_EQ(usual.bits_per_sample, 16);
  EXPECT_EQ(usual.extra_size, 0);
  const wave_format_t shortest = ReadWaveFormat(chunk, 14);
  EXPECT_EQ(shortest.block_align, 4);
  EXPECT_EQ(shortest.bits_per_sample, 0);
  EXPECT_EQ(shortest.extra_size, 0);
}

} // namespace
