#include "platform/dxt_compressor.h"

#include <gtest/gtest.h>

#include <squish.h>

#include <cstring>
#include <vector>

namespace {

// What the callback received, for the one test running at a time.
struct received_t {
  int calls = 0;
  std::vector<uint8> blocks;
  dxt_level_info_t info = {};
};
received_t received;

int Receive(const void* _blocks, const dxt_level_info_t* _info, uint64 _size)
{
  ++received.calls;
  received.blocks.assign(static_cast<const uint8*>(_blocks), static_cast<const uint8*>(_blocks) + _size);
  received.info = *_info;
  return 0;
}

// Decodes block 0 of the received data to RGBA.
std::vector<uint8> DecodeFirstBlock(int _flags)
{
  std::vector<uint8> rgba(64);
  squish::Decompress(rgba.data(), received.blocks.data(), _flags);
  return rgba;
}

dxt_compress_options_t Options(dxt_texture_format_e _format, bool _opaque = false)
{
  dxt_compress_options_t options;
  options.texture_format = _format;
  options.opaque_source = _opaque;
  return options;
}

TEST(SquishDxtCompressor, OneLevelOfWholeBlocks)
{
  squish_dxt_compressor_c compressor;
  std::vector<uint32> pixels(8 * 4, 0xFF0000FF); // opaque blue, blue first in memory
  received = {};
  ASSERT_EQ(compressor.Compress(pixels.data(), 8, 4, 32, Options(dxt_texture_format_e::dxt5), 4, Receive), 0);
  EXPECT_EQ(received.calls, 1);
  EXPECT_EQ(received.blocks.size(), 32u);
  EXPECT_EQ(received.info.width, 8);
  EXPECT_EQ(received.info.level, 0);
  const std::vector<uint8> rgba = DecodeFirstBlock(squish::kDxt5);
  EXPECT_EQ(rgba[0], 0);
  EXPECT_EQ(rgba[2], 255);
  EXPECT_EQ(rgba[3], 255);
}

TEST(SquishDxtCompressor, SmallLevelsFillOneBlockFromTheirOwnPixels)
{
  squish_dxt_compressor_c compressor;
  for (int side : {1, 2}) {
    // Exactly sized: reading past the level is caught by the sanitizer.
    std::vector<uint32> pixels(side * side, 0x8000FF00);
    received = {};
    ASSERT_EQ(compressor.Compress(pixels.data(), side, side, side * 4, Options(dxt_texture_format_e::dxt3), 4,
                                  Receive),
              0);
    ASSERT_EQ(received.blocks.size(), 16u);
    const std::vector<uint8> rgba = DecodeFirstBlock(squish::kDxt3);
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(rgba[k * 4 + 1], 255) << side << " pixel " << k;
      EXPECT_EQ(rgba[k * 4 + 3], 0x88) << side << " pixel " << k;
    }
  }
}

TEST(SquishDxtCompressor, OpaqueSourcesIgnoreTheirFourthByte)
{
  squish_dxt_compressor_c compressor;
  std::vector<uint32> pixels(16, 0x00FFFFFF);
  struct case_t {
    dxt_texture_format_e format;
    bool opaque;
    int flags;
    uint8 alpha;
  };
  const case_t cases[] = {
    {dxt_texture_format_e::dxt1, false, squish::kDxt1, 255}, // plain DXT1 has no transparency
    {dxt_texture_format_e::dxt1_alpha, false, squish::kDxt1, 0},
    {dxt_texture_format_e::dxt1_alpha, true, squish::kDxt1, 255},
    {dxt_texture_format_e::dxt5, true, squish::kDxt5, 255},
    {dxt_texture_format_e::dxt5, false, squish::kDxt5, 0},
  };
  for (const case_t& c : cases) {
    received = {};
    ASSERT_EQ(compressor.Compress(pixels.data(), 4, 4, 16, Options(c.format, c.opaque), 4, Receive), 0);
    EXPECT_EQ(DecodeFirstBlock(c.flags)[3], c.alpha) << static_cast<int>(c.format) << " " << c.opaque;
  }
}

TEST(SquishDxtCompressor, PitchSkipsPaddingBetweenRows)
{
  squish_dxt_compressor_c compressor;
  // Rows of 4 red pixels followed by 2 green ones that are not part of the level.
  std::vector<uint32> pixels;
  for (int y = 0; y < 4; ++y) {
    pixels.insert(pixels.end(), 4, 0xFFFF0000);
    pixels.insert(pixels.end(), 2, 0xFF00FF00);
  }
  received = {};
  ASSERT_EQ(compressor.Compress(pixels.data(), 4, 4, 24, Options(dxt_texture_format_e::dxt1), 4, Receive), 0);
  const std::vector<uint8> rgba = DecodeFirstBlock(squish::kDxt1);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(rgba[k * 4 + 0], 255) << k;
    EXPECT_EQ(rgba[k * 4 + 1], 0) << k;
  }
}

TEST(SquishDxtCompressor, RefusedRequestsHandNothingOver)
{
  squish_dxt_compressor_c compressor;
  std::vector<uint32> pixels(16, 0);
  dxt_compress_options_t cube = Options(dxt_texture_format_e::dxt1);
  cube.texture_type = dxt_texture_type_e::cube_map;
  dxt_compress_options_t rescale = Options(dxt_texture_format_e::dxt1);
  rescale.rescale = true;
  dxt_compress_options_t unknown = Options(static_cast<dxt_texture_format_e>(14));
  const dxt_compress_options_t plain = Options(dxt_texture_format_e::dxt1);

  received = {};
  EXPECT_LT(compressor.Compress(pixels.data(), 4, 4, 16, cube, 4, Receive), 0);
  EXPECT_LT(compressor.Compress(pixels.data(), 4, 4, 16, rescale, 4, Receive), 0);
  EXPECT_LT(compressor.Compress(pixels.data(), 4, 4, 16, unknown, 4, Receive), 0);
  EXPECT_LT(compressor.Compress(pixels.data(), 4, 4, 16, plain, 3, Receive), 0);
  EXPECT_LT(compressor.Compress(pixels.data(), 4, 4, 12, plain, 4, Receive), 0);
  EXPECT_LT(compressor.Compress(pixels.data(), 0, 4, 16, plain, 4, Receive), 0);
  EXPECT_LT(compressor.Compress(nullptr, 4, 4, 16, plain, 4, Receive), 0);
  EXPECT_LT(compressor.Compress(pixels.data(), 4, 4, 16, plain, 4, nullptr), 0);
  EXPECT_EQ(received.calls, 0);
}

// The compressor works a block at a time (and a large level on several
// threads) instead of through libsquish's image loop: the blocks must be
// the very ones that loop gives, for each block format, on levels large
// enough to be shared among threads (one after another, the second wanting
// more helpers than the first had made) and on one too small for that.
TEST(SquishDxtCompressor, BlocksEqualLibsquishsImageLoop)
{
  struct case_t {
    int width, height;
    dxt_texture_format_e format;
    int flags;
  };
  const case_t cases[] = {
    {256, 256, dxt_texture_format_e::dxt1_alpha, squish::kDxt1},
    {256, 256, dxt_texture_format_e::dxt5, squish::kDxt5},
    {512, 256, dxt_texture_format_e::dxt1_alpha, squish::kDxt1},
    {32, 16, dxt_texture_format_e::dxt3, squish::kDxt3},
  };
  squish_dxt_compressor_c compressor;
  for (const case_t& c : cases) {
    // Blue first, as the compressor takes it; libsquish gets the same
    // pixels red first. Smooth ramps with a little noise, so that the
    // cluster fit has orderings to choose between without taking long.
    std::vector<uint8> bgra(std::size_t(c.width) * c.height * 4), rgba(bgra.size());
    uint32 state = 12345;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::size_t i = (std::size_t(y) * c.width + x) * 4;
        state = state * 1664525u + 1013904223u;
        const int noise = int(state >> 29);
        bgra[i] = uint8(x + noise);
        bgra[i + 1] = uint8(y * 2 + noise);
        bgra[i + 2] = uint8(x + y + noise);
        bgra[i + 3] = uint8(255 - x - noise);
        rgba[i] = bgra[i + 2];
        rgba[i + 1] = bgra[i + 1];
        rgba[i + 2] = bgra[i];
        rgba[i + 3] = bgra[i + 3];
      }
    std::vector<uint8> expected(std::size_t(squish::GetStorageRequirements(c.width, c.height, c.flags)));
    squish::CompressImage(rgba.data(), c.width, c.height, expected.data(), c.flags);

    received = {};
    ASSERT_EQ(compressor.Compress(bgra.data(), c.width, c.height, c.width * 4, Options(c.format), 4, Receive), 0);
    EXPECT_EQ(received.calls, 1);
    EXPECT_TRUE(received.blocks == expected) << c.width << "x" << c.height << " format "
                                             << static_cast<int>(c.format);
  }
}

TEST(DxtCompressor, CurrentIsSquishUnlessReplaced)
{
  squish_dxt_compressor_c other;
  EXPECT_NE(dynamic_cast<squish_dxt_compressor_c*>(&dxt_compressor_c::GetCurrent()), nullptr);
  dxt_compressor_c::SetCurrent(&other);
  EXPECT_EQ(&dxt_compressor_c::GetCurrent(), &other);
  dxt_compressor_c::SetCurrent(nullptr);
  EXPECT_NE(&dxt_compressor_c::GetCurrent(), &other);
}

} // namespace
