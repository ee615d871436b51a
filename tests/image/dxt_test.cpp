/*
 * Checks DXT decoding against hand-built blocks, and encoding in two ways. The DxtEncode tests
 * install a recording compressor as the current one, so they can inspect the request made by the
 * image code and choose the answer, including failures. The round-trip test encodes uniform
 * colours and decodes them again. Pixels are compared as 32-bit words with alpha in the top byte.
 */
#include "image/image.h"
#include "image/image_convert.h"
#include "platform/dxt_compressor.h"

#include "image_fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>

using namespace image_test;

namespace {

// A colour block: two 565 colours and one 2-bit index for all 16 pixels.
std::array<uint8, 8> ColourBlock(uint16 _colour0, uint16 _colour1, uint32 _indices)
{
  std::array<uint8, 8> block;
  // Copied in the machine's byte order, which matches the little-endian block layout only on a
  // little-endian machine.
  std::memcpy(&block[0], &_colour0, 2);
  std::memcpy(&block[2], &_colour1, 2);
  std::memcpy(&block[4], &_indices, 4);
  return block;
}

// All 16 pixels take the index.
uint32 SameIndex(uint32 _index)
{
  uint32 indices = 0;
  for (int k = 0; k < 16; ++k)
    indices |= _index << (2 * k);
  return indices;
}

uint32 DecodeFirstPixelDxt1(uint16 _colour0, uint16 _colour1, uint32 _index)
{
  const std::array<uint8, 8> block = ColourBlock(_colour0, _colour1, SameIndex(_index));
  uint32 pixels[16];
  // The second argument is the number of pixels to skip after each destination row; 0 here, as the
  // 4 x 4 buffer is tightly packed.
  DecodeDxt1(4, 0, reinterpret_cast<uint8*>(pixels), block.data(), 4);
  return pixels[0];
}

TEST(DxtDecode, Dxt1BothColourOrders)
{
  struct case_t {
    uint16 colour0;
    uint16 colour1;
    uint32 index;
    uint32 pixel;
  };
  // Red 0xF800 and blue 0x001F show the weights: index 2 is two thirds of colour0, 170 (0xAA) red
  // and 85 (0x55) blue. The mean drops its fraction, 255 / 2 giving 0x7F. So does widening: in
  // 0x8410 a 5-bit 16 becomes 16 * 255 / 31 = 131 (0x83), and the 6-bit 32 becomes 129 (0x81).
  // Equal colours follow the second rule.
  const case_t cases[] = {
    // colour0 > colour1: four colours, thirds rounded
    {0xF800, 0x001F, 0, 0xFFFF0000},
    {0xF800, 0x001F, 1, 0xFF0000FF},
    {0xF800, 0x001F, 2, 0xFFAA0055},
    {0xF800, 0x001F, 3, 0xFF5500AA},
    // colour0 <= colour1: the mean and transparent black
    {0x001F, 0xF800, 2, 0xFF7F007F},
    {0x001F, 0xF800, 3, 0x00000000},
    {0x1234, 0x1234, 3, 0x00000000},
    {0x8410, 0x8410, 0, 0xFF838183},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(DecodeFirstPixelDxt1(c.colour0, c.colour1, c.index), c.pixel)
      << std::hex << c.colour0 << " " << c.colour1 << " index " << c.index;
}

TEST(DxtDecode, Dxt1IndicesByPixel)
{
  // Pixel k takes bits 2k and 2k+1: index k % 4.
  uint32 indices = 0;
  for (int k = 0; k < 16; ++k)
    indices |= uint32(k % 4) << (2 * k);
  const std::array<uint8, 8> block = ColourBlock(0xFFFF, 0x0000, indices);
  uint32 pixels[16];
  DecodeDxt1(4, 0, reinterpret_cast<uint8*>(pixels), block.data(), 4);
  for (int k = 0; k < 16; ++k) {
    // White is the larger colour0, so the four-colour rule applies and indices 2 and 3 are grays
    // of 170 and 85.
    const uint32 expected[4] = {0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA, 0xFF555555};
    EXPECT_EQ(pixels[k], expected[k % 4]) << k;
  }
}

TEST(DxtDecode, Dxt3NibblesAndTheFourColourRule)
{
  uint8 block[16];
  // Alpha nibble of pixel k is k.
  uint64 alphas = 0;
  // A nibble n widens to n * 17, so 0 stays 0 and 15 becomes 255.
  for (int k = 0; k < 16; ++k)
    alphas |= uint64(k) << (4 * k);
  std::memcpy(block, &alphas, 8);
  // colour0 < colour1 would mean transparency in DXT1; here index 3 is a colour.
  const std::array<uint8, 8> colours = ColourBlock(0x001F, 0xF800, SameIndex(3));
  std::memcpy(block + 8, colours.data(), 8);
  uint32 pixels[16];
  DecodeDxt3(4, 0, reinterpret_cast<uint8*>(pixels), block, 4);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(pixels[k], uint32(k * 17) << 24 | 0x00AA0055) << k;
}

TEST(DxtDecode, Dxt5EightAndSixValueAlphaRules)
{
  struct case_t {
    uint8 alpha0;
    uint8 alpha1;
    uint8 expected[8];
  };
  // With alpha0 above alpha1, indices 2 to 7 step in sevenths, rounded to nearest: (6 * 200 + 100)
  // / 7 = 185.7 gives 186. Otherwise 2 to 5 step in fifths, (4 * 0 + 255) / 5 = 51, while 6 and 7
  // are fixed at 0 and 255. Equal alphas take the second rule.
  const case_t cases[] = {
    {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
    {200, 100, {200, 100, 186, 171, 157, 143, 129, 114}},
    {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
    {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
  };
  for (const case_t& c : cases) {
    uint8 block[16] = {c.alpha0, c.alpha1};
    // Pixel k takes alpha index k % 8.
    uint64 indices = 0;
    for (int k = 0; k < 16; ++k)
      indices |= uint64(k % 8) << (3 * k);
    // 16 indices of 3 bits fill 48 bits. Some straddle a byte boundary, so they are gathered in
    // one integer first and then split into 6 bytes, lowest first.
    for (int i = 0; i < 6; ++i)
      block[2 + i] = uint8(indices >> (8 * i));
    const std::array<uint8, 8> colours = ColourBlock(0xFFFF, 0xFFFF, 0);
    std::memcpy(block + 8, colours.data(), 8);
    uint32 pixels[16];
    DecodeDxt5(4, 0, reinterpret_cast<uint8*>(pixels), block, 4);
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(pixels[k], uint32(c.expected[k % 8]) << 24 | 0x00FFFFFF)
        << int(c.alpha0) << "/" << int(c.alpha1) << " pixel " << k;
  }
}

TEST(DxtDecode, SmallImagesGetTheTopLeftOfTheirBlock)
{
  uint32 indices = 0;
  for (int k = 0; k < 16; ++k)
    indices |= uint32(k % 4) << (2 * k);
  image_c image(2, 2, format_e::dxt1);
  const std::array<uint8, 8> block = ColourBlock(0xFFFF, 0x0000, indices);
  std::memcpy(image.GetData(), block.data(), 8);
  // Converting into an exactly sized buffer: any write outside is caught.
  image.ChangeFormat(format_e::bgra);
  // The second row starts at pixel 4 of the block, not pixel 2, so it repeats white and black.
  // Taking the first four pixels in sequence would give the two grays instead.
  EXPECT_EQ(GetPixels(image), (std::vector<uint32>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}));

  // A destination row with modulo pixels keeps them.
  uint32 destination[2 * 3];
  std::fill(std::begin(destination), std::end(destination), 0xEEEEEEEE);
  DecodeDxt1(2, 1, reinterpret_cast<uint8*>(destination), block.data(), 2);
  EXPECT_EQ(std::vector<uint32>(destination, destination + 6),
            (std::vector<uint32>{0xFFFFFFFF, 0xFF000000, 0xEEEEEEEE, 0xFFFFFFFF, 0xFF000000, 0xEEEEEEEE}));
}

TEST(DxtDecode, BlocksInRowOrder)
{
  // An 8x4 image has two blocks side by side; a bgr destination receives
  // the decoded alpha too.
  image_c image(8, 4, format_e::dxt1);
  const std::array<uint8, 8> white = ColourBlock(0xFFFF, 0x0000, 0);
  // colour0 is the smaller one, so index 3 decodes to transparent black.
  const std::array<uint8, 8> clear = ColourBlock(0x0000, 0xFFFF, SameIndex(3));
  std::memcpy(image.GetData(), white.data(), 8);
  std::memcpy(image.GetData() + 8, clear.data(), 8);
  image.ChangeFormat(format_e::bgr);
  EXPECT_EQ(GetPixel(image, 3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(GetPixel(image, 4, 0), 0x00000000u);
}

// Records what the image library asks of the compressor and answers as
// told.
class recording_compressor_c : public dxt_compressor_c {
public:
  // Notes the arguments, then passes on blocks filled with 0xAB, calling back before it returns.
  // The pixel pointer is kept for comparison only, since the caller may release its buffer
  // afterwards.
  int Compress(const void* _pixels, int _width, int _height, int _pitch, const dxt_compress_options_t& _options,
               int _bytes_per_pixel, dxt_level_callback_t _callback) override
  {
    ++calls;
    pixels = _pixels;
    width = _width;
    height = _height;
    pitch = _pitch;
    options = _options;
    bytes_per_pixel = _bytes_per_pixel;
    // Sizes round up to whole blocks of 4 x 4: 8 x 4 is 2 blocks, 16 bytes for DXT1 and 32 for the
    // others. The comparison relies on the DXT1 codes coming first in the enum.
    const std::size_t coded = static_cast<std::size_t>((_width + 3) / 4) * ((_height + 3) / 4) *
                              (_options.texture_format <= dxt_texture_format_e::dxt1_alpha ? 8 : 16);
    std::vector<uint8> blocks(coded + extra_bytes, 0);
    std::fill_n(blocks.begin(), coded, uint8(0xAB));
    const dxt_level_info_t info = {_width, _height, 0};
    // Zero levels means no callback at all; with more, the same blocks and the same level number
    // are handed over repeatedly.
    for (int level = 0; level < levels; ++level)
      _callback(blocks.data(), &info, blocks.size());
    return status;
  }

  // How to answer.
  int status = 0;
  int levels = 1;
  std::size_t extra_bytes = 0;

  // What was asked.
  int calls = 0;
  const void* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  dxt_compress_options_t options;
  int bytes_per_pixel = 0;
};

class DxtEncode : public testing::Test {
protected:
  void SetUp() override { dxt_compressor_c::SetCurrent(&compressor); }
  // The current compressor is global and this one dies with the fixture, so it must be unset or
  // later tests would call a destroyed object.
  void TearDown() override { dxt_compressor_c::SetCurrent(nullptr); }

  recording_compressor_c compressor;
};

TEST_F(DxtEncode, OptionsForEachSourceAndTarget)
{
  struct case_t {
    format_e source;
    format_e target;
    dxt_texture_format_e code;
    bool opaque;
  };
  const case_t cases[] = {
    {format_e::bgra, format_e::dxt1, dxt_texture_format_e::dxt1_alpha, false},
    {format_e::bgr, format_e::dxt1, dxt_texture_format_e::dxt1, true},
    {format_e::bgra, format_e::dxt3, dxt_texture_format_e::dxt3, false},
    {format_e::bgr, format_e::dxt3, dxt_texture_format_e::dxt3, true},
    {format_e::bgra, format_e::dxt5, dxt_texture_format_e::dxt5, false},
  };
  for (const case_t& c : cases) {
    compressor.calls = 0;
    image_c image(8, 4, c.source);
    image.Fill(bgra_c(1, 2, 3, 4));
    // Taken before the conversion, which replaces the image's buffer. A match proves that the
    // compressor reads the source pixels directly, not a copy.
    const uint8* source_pixels = image.GetData();
    image.ChangeFormat(c.target);
    EXPECT_EQ(compressor.calls, 1);
    EXPECT_EQ(compressor.pixels, source_pixels);
    EXPECT_EQ(compressor.width, 8);
    EXPECT_EQ(compressor.height, 4);
    EXPECT_EQ(compressor.pitch, 32);
    EXPECT_EQ(compressor.bytes_per_pixel, 4);
    EXPECT_EQ(compressor.options.texture_format, c.code) << static_cast<int>(c.source);
    EXPECT_EQ(compressor.options.opaque_source, c.opaque) << static_cast<int>(c.source);
    EXPECT_EQ(compressor.options.texture_type, dxt_texture_type_e::texture_2d);
    EXPECT_FALSE(compressor.options.rescale);
    EXPECT_EQ(image.GetFormat(), c.target);
    // The first and last bytes together show that the coded data fills the image to its end.
    EXPECT_EQ(image.GetData()[0], 0xAB);
    EXPECT_EQ(image.GetData()[image.GetDataSize() - 1], 0xAB);
  }
}

TEST_F(DxtEncode, SourceModuloGivesThePitch)
{
  uint8 pixels[4 * (4 + 3) * 4] = {};
  raw_fields_image_c view(4, 4, 3, format_e::bgra, pixels);
  image_c target(4, 4, format_e::dxt5);
  ASSERT_TRUE(ConvertPixels(target.GetData(), 0, format_e::dxt5, pixels, 3, format_e::bgra, 4, 4));
  // The modulo counts pixels, so the pitch in bytes is (4 + 3) * 4 = 28.
  EXPECT_EQ(compressor.pitch, 28);
}

TEST_F(DxtEncode, AFailingCompressorIsReportedAndTheImageKept)
{
  struct case_t {
    int status;
    int levels;
    std::size_t extra_bytes;
  };
  // A 4 x 4 DXT1 image holds 8 bytes, so the last case hands over 16. Status 0 alone is not
  // enough: exactly one level that fits must arrive.
  const case_t cases[] = {
    {-1, 1, 0}, // refused
    {0, 0, 0},  // reported success but handed nothing over
    {0, 2, 0},  // two levels
    {0, 1, 8},  // more bytes than the image holds
  };
  for (const case_t& c : cases) {
    compressor.status = c.status;
    compressor.levels = c.levels;
    compressor.extra_bytes = c.extra_bytes;
    image_c image = MakeImage(4, 4, format_e::bgra, std::vector<uint32>(16, 0x11223344));
    const uint8* buffer = image.GetData();
    EXPECT_THROW(image.ChangeFormat(format_e::dxt1), std::runtime_error);
    EXPECT_EQ(image.GetFormat(), format_e::bgra);
    // The same buffer, not merely equal pixels: a failed conversion must not have replaced the
    // image's storage.
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_EQ(GetPixel(image, 3, 3), 0x11223344u);
  }
}

// Through libsquish: decoding what it encoded gives the colours back.
TEST(DxtRoundTrip, UniformColoursSurviveEveryBlockFormat)
{
  struct case_t {
    format_e source;
    format_e target;
    uint32 colour;
    uint32 decoded;
  };
  // The values are chosen to survive coding exactly. Channels of 0 or 255 lose nothing in 565, and
  // alpha 0x88 is the nibble 8 * 17. 0x40 has no such nibble and is tried with DXT5 only. DXT1 has
  // just one transparent entry, which is black, so transparent white comes back as 0.
  const case_t cases[] = {
    // a bgr source is opaque whatever its fourth byte says
    {format_e::bgr, format_e::dxt1, 0x00FF0000, 0xFFFF0000},
    {format_e::bgr, format_e::dxt5, 0x000000FF, 0xFF0000FF},
    {format_e::bgra, format_e::dxt1, 0xFF00FF00, 0xFF00FF00},
    {format_e::bgra, format_e::dxt1, 0x00FFFFFF, 0x00000000},
    {format_e::bgra, format_e::dxt3, 0x88FFFFFF, 0x88FFFFFF},
    {format_e::bgra, format_e::dxt5, 0x40FF0000, 0x40FF0000},
  };
  // Sides 1 and 2 fill only part of a block, 4 exactly one, and 8 four of them.
  for (int side : {1, 2, 4, 8}) {
    for (const case_t& c : cases) {
      image_c image = MakeImage(side, side, c.source, std::vector<uint32>(side * side, c.colour));
      image.ChangeFormat(c.target);
      ASSERT_EQ(image.GetFormat(), c.target);
      image.ChangeFormat(format_e::bgra);
      EXPECT_EQ(GetPixels(image), std::vector<uint32>(side * side, c.decoded))
        << side << " " << std::hex << c.colour << " to " << static_cast<int>(c.target);
    }
  }
}

} // namespace
