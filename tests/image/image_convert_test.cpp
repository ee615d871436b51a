/*
 * Checks pixel conversion at two levels: ConvertPixels, which works on raw buffers with a modulo
 * and a format for each side, and image_c::ChangeFormat, which applies a new format to a whole
 * image. The first part pins exact values for single pixels and for slopes made from heights. The
 * rest fixes when a conversion runs in place, when it gets a new buffer, and which requests throw,
 * return false or do nothing. Refused requests must leave the destination or the image as it was.
 */
#include "image/image.h"
#include "image/image_convert.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace image_test;

namespace {

// ConvertPixels and ChangeFormat both report an unsupported pair with this one text.
const char* const change_format_text = "void image_c::ChangeFormat(...)";

// Both values are raw pixel bits in the layout of their format; a 16-bit pixel sits in the low
// half.
struct conversion_t {
  format_e source_format;
  uint32 source;
  format_e destination_format;
  uint32 destination;
};

// One pixel through ConvertPixels; the cases sit on the channel boundaries
// where widening and narrowing go wrong first.
TEST(ConvertPixels, PixelConversionsAtTheChannelBoundaries)
{
  using enum format_e;
  // Narrowing drops low bits: gray 200 becomes 25, 50, 25 in bgr_565, which packs to 0xCE59.
  // Widening scales and truncates: 16 x 255 / 31 = 131.6 gives 131, where repeating the top bits
  // would give 132. The 16-bit pairs match a step through 8 bits: 5-bit 21 becomes 172 and then
  // 6-bit 43, as in 0xD6B5 to 0xAD75. One-bit alpha is the top bit of the source alpha, so 0x80
  // gives 1 and 0x7F gives 0. Sources without alpha give alpha 0, whatever their spare bits hold.
  const conversion_t cases[] = {
    // grayscale to colour: the alpha of a 32-bit destination stays 0
    {grayscale, 200, bgra, 0x00C8C8C8},
    {grayscale, 200, bgr, 0x00C8C8C8},
    {grayscale, 255, bgr_565, 0xFFFF},
    {grayscale, 200, bgr_565, 0xCE59},
    {grayscale, 200, bgr_555, 0x6739},
    {grayscale, 200, bgra_5551, 0x6739},
    {grayscale, 200, bgr_444, 0x0CCC},
    {grayscale, 200, bgra_4444, 0x0CCC},
    // luminance, alpha ignored, narrow sources widened first
    {bgr, 0x00F08010, grayscale, 149},
    {bgra, 0xFFF08010, grayscale, 149},
    {bgra, 0x00FFFFFF, grayscale, 255},
    {bgr_565, 0x8410, grayscale, 129},
    {bgr_555, 0x4631, grayscale, 139},
    {bgr_444, 0x0F84, grayscale, 164},
    // 8 bits narrowed
    {bgr, 0x00F08010, bgr_565, 0xF402},
    {bgra, 0xFFFFFFFF, bgr_555, 0x7FFF},
    {bgr, 0xFFFFFFFF, bgra_5551, 0x7FFF},
    {bgra, 0x80FFFFFF, bgra_5551, 0xFFFF},
    {bgra, 0x7FFFFFFF, bgra_5551, 0x7FFF},
    {bgra, 0xA0F08010, bgra_4444, 0xAF81},
    {bgr, 0xA0F08010, bgra_4444, 0x0F81},
    {bgra, 0xA0F08010, bgr_444, 0x0F81},
    // 5 and 6 bits widened: 16 gives 131, 6-bit 32 gives 129
    {bgr_565, 0xFFFF, bgr, 0x00FFFFFF},
    {bgr_565, 0x8410, bgr, 0x00838183},
    {bgr_565, 0xABCD, bgra, 0x00AC796A},
    {bgr_555, 0x8000, bgra, 0x00000000},
    {bgra_5551, 0x8000, bgra, 0xFF000000},
    {bgra_5551, 0xD6B5, bgra, 0xFFACACAC},
    {bgra_5551, 0xD6B5, bgr, 0x00ACACAC},
    // 4 bits times 17
    {bgra_4444, 0xF123, bgra, 0xFF112233},
    {bgr_444, 0xF123, bgra, 0x00112233},
    {bgra_4444, 0xF123, bgr, 0x00112233},
    // 16-bit to 16-bit
    {bgr_565, 0xFFFF, bgr_555, 0x7FFF},
    {bgr_565, 0x0020, bgr_555, 0x0000},
    {bgr_565, 0xABCD, bgra_5551, 0x55ED},
    {bgr_565, 0xABCD, bgr_444, 0x0A76},
    {bgr_555, 0x7FFF, bgr_565, 0xFFFF},
    {bgr_555, 0x0200, bgr_565, 0x0400},
    {bgra_5551, 0x8000, bgr_565, 0x0000},
    {bgra_5551, 0xD6B5, bgr_565, 0xAD75},
    {bgra_5551, 0xD6B5, bgra_4444, 0xFAAA},
    {bgra_5551, 0x8000, bgra_4444, 0xF000},
    {bgra_5551, 0xFFFF, bgr_444, 0x0FFF},
    {bgr_555, 0xFFFF, bgra_4444, 0x0FFF},
    {bgr_444, 0x0FFF, bgr_565, 0xFFFF},
    {bgr_444, 0x0888, bgr_565, 0x8C51},
    {bgr_444, 0x0888, bgr_555, 0x4631},
    {bgra_4444, 0xA5C3, bgr_565, 0x5666},
    {bgra_4444, 0xA5C3, bgra_5551, 0xAB26},
    {bgra_4444, 0x8000, bgra_5551, 0x8000},
    {bgra_4444, 0x7000, bgra_5551, 0x0000},
    {bgra_4444, 0x8FFF, bgr_555, 0x7FFF},
  };
  for (const conversion_t& c : cases) {
    const image_c source = MakeImage(1, 1, c.source_format, {c.source});
    image_c destination(1, 1, c.destination_format);
    // A single pixel has no following row, so both modulos are 0.
    ASSERT_TRUE(ConvertPixels(destination.GetData(), 0, c.destination_format, source.GetData(), 0, c.source_format,
                              1, 1));
    EXPECT_EQ(GetPixel(destination, 0, 0), c.destination)
      << static_cast<int>(c.source_format) << " " << std::hex << c.source << " to "
      << static_cast<int>(c.destination_format);
  }
}

TEST(ConvertPixels, PairsThatDoNotConvertThrowBeforeWriting)
{
  using enum format_e;
  // Equal formats and pairs that differ only in name are refused here as well. ChangeFormat
  // accepts bgr_555 to bgra_5551 because it handles that pair without converting any pixel.
  const std::pair<format_e, format_e> pairs[] = {
    {alpha, bgra},  {alpha, grayscale}, {bgra, bgr},  {bgr, bgr},       {bgra, uv},
    {uv, grayscale}, {dxt3, dxt5},      {dxt1, bgr_565}, {grayscale, dxt1}, {bgr_565, dxt1},
    {bgr_555, bgra_5551}, {bgr_444, uv}, {grayscale, alpha},
  };
  for (const auto& [source_format, destination_format] : pairs) {
    image_c source(4, 4, source_format);
    image_c destination(4, 4, destination_format);
    // A copy taken before the call, so the comparison after the exception covers every byte of the
    // destination.
    std::vector<uint8> before(destination.GetData(), destination.GetData() + destination.GetDataSize());
    const auto convert = [&] {
      ConvertPixels(destination.GetData(), 0, destination_format, source.GetData(), 0, source_format, 4, 4);
    };
    EXPECT_TRUE(ThrowsInvalidArgument(convert, change_format_text))
      << static_cast<int>(source_format) << " to " << static_cast<int>(destination_format);
    EXPECT_EQ(std::vector<uint8>(destination.GetData(), destination.GetData() + destination.GetDataSize()), before);
  }
}

// A block that cannot be valid makes the call return false instead of throwing. The cases are a
// 3-wide block for dxt1, an unspecified format, a negative modulo and a null source.
TEST(ConvertPixels, InvalidBlocksAreRefusedWithoutWriting)
{
  uint32 source[16] = {};
  // The 7 is a marker; any write to the first pixel would replace it.
  uint32 destination[16] = {7};
  EXPECT_FALSE(ConvertPixels(destination, 0, format_e::dxt1, source, 0, format_e::bgra, 3, 4));
  EXPECT_FALSE(ConvertPixels(destination, 0, format_e::unspecified, source, 0, format_e::bgra, 2, 2));
  EXPECT_FALSE(ConvertPixels(destination, 0, format_e::bgr_565, source, -1, format_e::bgra, 2, 2));
  EXPECT_FALSE(ConvertPixels(destination, 0, format_e::bgr_565, nullptr, 0, format_e::bgra, 2, 2));
  EXPECT_EQ(destination[0], 7u);
}

TEST(ConvertPixels, ModulosOnBothSides)
{
  wide_image_c source(2, 2, 1, format_e::grayscale, {1, 2, 3, 4});
  wide_image_c destination(2, 2, 2, format_e::bgra, 0xEE);
  // Modulos count the extra pixels at the end of a row, not bytes: source rows are 2 + 1 pixels
  // apart and destination rows 2 + 2. Using one modulo for both sides would shift the second row.
  ASSERT_TRUE(ConvertPixels(destination.GetData(), 2, format_e::bgra, source.GetData(), 1, format_e::grayscale, 2, 2));
  EXPECT_EQ(GetPixels(destination), (std::vector<uint32>{0x010101, 0x020202, 0x030303, 0x040404}));
  // The modulo pixels of the destination keep their contents.
  EXPECT_EQ(GetPixel(destination, 2, 0), 0xEEEEEEEEu);
  EXPECT_EQ(GetPixel(destination, 3, 1), 0xEEEEEEEEu);
}

TEST(ConvertPixels, GrayscaleToSlopesWrapsAroundTheEdges)
{
  // Heights 0 10 / 20 40 / 100 0; the odd row checks the arithmetic shift
  // (-5 >> 1 is -3).
  const image_c height_field = MakeImage(2, 3, format_e::grayscale, {0, 10, 20, 40, 100, 0});
  // Building an image from another with a new format runs the conversion. In a uv pixel u is the
  // low byte and v the next one, both signed. For the top left pixel, up wraps to 100 and down is
  // 20, so v is 40.
  image_c slopes(height_field, format_e::uv);
  // u = (left - right) >> 1 and v = (up - down) >> 1, neighbours wrapping.
  auto uv = [](int _u, int _v) { return uint32(uint8(int8(_u))) | uint32(uint8(int8(_v))) << 8; };
  // Two columns: both horizontal neighbours are the same pixel, u is 0.
  EXPECT_EQ(GetPixels(slopes), (std::vector<uint32>{uv(0, (100 - 20) >> 1), uv(0, (0 - 40) >> 1),
                                                    uv(0, (0 - 100) >> 1), uv(0, (10 - 0) >> 1),
                                                    uv(0, (20 - 0) >> 1), uv(0, (40 - 10) >> 1)}));

  const image_c odd = MakeImage(3, 1, format_e::grayscale, {0, 5, 0});
  // Pixel 0 sees 0 on its left by wrapping and 5 on its right, so -5 >> 1 gives -3; pixel 2 sees
  // the reverse, and 5 >> 1 gives 2. With a single row, up and down are the same pixel and v is 0.
  EXPECT_EQ(GetPixels(image_c(odd, format_e::uv)), (std::vector<uint32>{uv(-3, 0), uv(0, 0), uv(2, 0)}));

  // In a single pixel every neighbour wraps to the pixel itself, so both slopes vanish whatever
  // the height.
  const image_c one = MakeImage(1, 1, format_e::grayscale, {77});
  EXPECT_EQ(GetPixels(image_c(one, format_e::uv)), (std::vector<uint32>{0}));
}

TEST(ChangeFormat, NameOnlyPairsKeepTheBytes)
{
  image_c image = MakeImage(2, 1, format_e::bgr, {0x00102030, 0x00405060});
  const uint8* buffer = image.GetData();
  image.ChangeFormat(format_e::bgra);
  EXPECT_EQ(image.GetFormat(), format_e::bgra);
  // The same address shows that the buffer was kept and the format merely renamed; the fourth byte
  // therefore stays 0 and is not turned into opaque alpha.
  EXPECT_EQ(image.GetData(), buffer);
  EXPECT_EQ(GetPixels(image), (std::vector<uint32>{0x00102030, 0x00405060}));

  image_c five = MakeImage(1, 1, format_e::bgr_555, {0x1234});
  five.ChangeFormat(format_e::bgra_5551);
  EXPECT_EQ(GetPixel(five, 0, 0), 0x1234u);
}

TEST(ChangeFormat, InPlaceForEqualWidthsElseANewPackedBuffer)
{
  wide_image_c wide(2, 1, 1, format_e::bgr_565, 0xEE);
  SetPixel(wide, 0, 0, 0xFFFF);
  SetPixel(wide, 1, 0, 0x0000);
  const uint8* buffer = wide.GetData();
  // Both formats take 16 bits, so each pixel can be rewritten where it stands. The address, the
  // modulo and the modulo pixel's 0xEEEE all survive.
  wide.ChangeFormat(format_e::bgr_555);
  EXPECT_EQ(wide.GetData(), buffer);
  EXPECT_EQ(wide.GetModulo(), 1);
  EXPECT_EQ(GetPixel(wide, 0, 0), 0x7FFFu);
  EXPECT_EQ(GetPixel(wide, 2, 0), 0xEEEEu);

  // 32-bit pixels do not fit the 16-bit buffer. The new one has no modulo, so a caller must fetch
  // the data pointer and modulo again after a change of width.
  wide.ChangeFormat(format_e::bgra);
  EXPECT_EQ(wide.GetModulo(), 0);
  EXPECT_EQ(GetPixels(wide), (std::vector<uint32>{0x00FFFFFF, 0x00000000}));
}

TEST(ChangeFormat, RefusalsKeepTheImage)
{
  struct case_t {
    int width;
    int height;
    format_e from;
    format_e to;
  };
  using enum format_e;
  // An unspecified target throws here, whereas ConvertPixels returns false for it. The value 99
  // stands for a format outside the enumeration.
  const case_t cases[] = {
    {2, 2, alpha, bgra},
    {4, 4, dxt3, dxt5},
    {6, 4, bgra, dxt1},       // sides a block format cannot hold
    {4, 12, bgr, dxt5},
    {4, 4, bgra, unspecified},
    {4, 4, bgra, static_cast<format_e>(99)},
  };
  for (const case_t& c : cases) {
    image_c image(c.width, c.height, c.from);
    // A known byte in the buffer, together with the unchanged address, shows that the refusal came
    // before any pixel was touched.
    std::fill(image.GetData(), image.GetData() + image.GetDataSize(), uint8(0x5C));
    const uint8* buffer = image.GetData();
    EXPECT_TRUE(ThrowsInvalidArgument([&] { image.ChangeFormat(c.to); }, change_format_text))
      << static_cast<int>(c.from) << " to " << static_cast<int>(c.to);
    EXPECT_EQ(image.GetFormat(), c.from);
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetData()[0], 0x5C);
  }
}

// An empty image ignores the request silently: no exception, and its format stays unspecified
// instead of taking the new name.
TEST(ChangeFormat, InvalidImageOrSameFormatDoNothing)
{
  image_c empty;
  empty.ChangeFormat(format_e::bgra);
  EXPECT_EQ(empty.GetFormat(), format_e::unspecified);

  image_c image = MakeImage(1, 1, format_e::bgra, {0x12345678});
  image.ChangeFormat(format_e::bgra);
  EXPECT_EQ(GetPixel(image, 0, 0), 0x12345678u);
}

} // namespace
