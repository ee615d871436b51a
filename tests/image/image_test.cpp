/*
 * Covers the life of an image from creation and validity through copying, conversion and filling,
 * down to the pixel block functions and format tables beneath. Images are made packed, with modulo
 * pixels, or with fields set directly, and then checked for pixels, sizes and buffer pointers. Two
 * kinds of refusal are kept apart throughout: arguments that quietly leave an image empty or a
 * block untouched, and those that throw std::invalid_argument, in places with a fixed text.
 * Padding values such as 0xEE, 0xAA and 99 reveal reads or writes outside the rows.
 */
#include "image/image.h"
#include "image/pixel_block.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace image_test;

namespace {

// The helper compares the whole text, so a change to the message in Create has to be repeated
// here.
const char* const create_text = "void image_c::Create(int _width, int _height, format_e _format)";

TEST(ImageCreate, SizesAndFormatsThatLeaveTheImageEmpty)
{
  struct case_t {
    int width;
    int height;
    format_e format;
  };
  // Sides of zero or below, the unspecified format and a format number past the table yield an
  // empty image without an exception.
  const case_t cases[] = {
    {0, 5, format_e::bgra},
    {5, 0, format_e::grayscale},
    {-3, 4, format_e::bgr},
    {4, 4, format_e::unspecified},
    {4, 4, static_cast<format_e>(14)},
  };
  for (const case_t& c : cases) {
    image_c image(c.width, c.height, c.format);
    EXPECT_FALSE(image.IsValid());
    // The refused arguments must not linger in the fields: an image without data reports zero
    // sides and no format.
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.GetFormat(), format_e::unspecified);
    EXPECT_EQ(image.GetData(), nullptr);
  }
}

TEST(ImageCreate, CompressedFormatsNeedPowerOfTwoSides)
{
  // Starting from a valid image shows that a refused Create still discards the old pixels, unlike
  // a refused Scale.
  image_c image(8, 8, format_e::bgra);
  EXPECT_TRUE(ThrowsInvalidArgument([&] { image.Create(6, 4, format_e::dxt1); }, create_text));
  EXPECT_EQ(image.GetData(), nullptr);
  EXPECT_EQ(image.GetWidth(), 0);

  image.Create(2, 2, format_e::dxt1);
  EXPECT_TRUE(image.IsValid());
  // A 2 x 2 image still takes one whole 4 x 4 block, which is 8 bytes in dxt1.
  EXPECT_EQ(image.GetDataSize(), 8u);
}

TEST(ImageCreate, SameArgumentsKeepThePixelsOthersDiscardThem)
{
  image_c image(3, 3, format_e::bgra);
  image.Fill(bgra_c(0x11223344u));
  const uint8* pixels = image.GetData();
  // Identical arguments neither reallocate nor clear, so a caller cannot count on Create for blank
  // pixels.
  image.Create(3, 3, format_e::bgra);
  EXPECT_EQ(image.GetData(), pixels);
  EXPECT_EQ(GetPixel(image, 2, 2), 0x11223344u);

  image.Create(3, 3, format_e::grayscale);
  EXPECT_EQ(image.GetFormat(), format_e::grayscale);
  EXPECT_EQ(image.GetDataSize(), 9u);
}

TEST(ImageCreate, SizesBeyondTheCapAreRefusedInsteadOfWrapping)
{
  // 65536 x 65536 x 4 bytes is 2^34: computed in 32 bits it would be 0.
  struct case_t {
    int width;
    int height;
    format_e format;
  };
  // The dxt1 sides are powers of two, so only the size can refuse them. The bgr_565 case needs
  // 3,200,000,000 bytes: it would fit an unsigned 32-bit number but not a signed one.
  const case_t cases[] = {
    {65536, 65536, format_e::bgra},
    {0x7FFFFFFF, 0x7FFFFFFF, format_e::grayscale},
    {1 << 30, 1 << 30, format_e::dxt1},
    {40000, 40000, format_e::bgr_565},
  };
  for (const case_t& c : cases) {
    image_c image;
    EXPECT_TRUE(ThrowsInvalidArgument([&] { image.Create(c.width, c.height, c.format); }, create_text))
      << c.width << " x " << c.height;
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_FALSE(image.IsValid());
  }
}

TEST(ImageValidity, ModuloRules)
{
  uint8 pixels[64] = {};
  EXPECT_FALSE(raw_fields_image_c(2, 2, -1, format_e::bgra, pixels).IsValid());
  // Compressed data is made of blocks, so modulo pixels are not allowed even where a positive
  // modulo is fine for other formats.
  EXPECT_FALSE(raw_fields_image_c(4, 4, 4, format_e::dxt5, pixels).IsValid());
  EXPECT_FALSE(raw_fields_image_c(2, 2, 0, format_e::bgra, nullptr).IsValid());
  EXPECT_TRUE(raw_fields_image_c(2, 2, 3, format_e::bgra, pixels).IsValid());
  // Sides smaller than a block are valid as long as they are powers of two; 1 x 2 is one dxt1
  // block.
  EXPECT_TRUE(raw_fields_image_c(1, 2, 0, format_e::dxt1, pixels).IsValid());
  // Rows that would span more than the library ever handles.
  EXPECT_FALSE(raw_fields_image_c(16, 1 << 20, 0x7FFFFFF0, format_e::bgra, pixels).IsValid());
}

TEST(ImageSizes, PitchAndDataSize)
{
  uint8 pixels[256] = {};
  struct case_t {
    int width;
    int height;
    int modulo;
    format_e format;
    int pitch;
    uint data_size;
  };
  // Pitch includes the modulo and data size does not: for bgr_565, (10 + 6) * 2 = 32 bytes a row
  // but 10 * 2 * 2 = 40 of data. For compressed formats the pitch is one row of blocks, so dxt3 at
  // width 8 has two blocks of 16 bytes.
  const case_t cases[] = {
    {2, 1, 0, format_e::dxt5, 16, 16},
    {4, 4, 0, format_e::dxt1, 8, 8},
    {8, 2, 0, format_e::dxt3, 32, 32},
    {10, 2, 6, format_e::bgr_565, 32, 40},
    {3, 2, 0, format_e::grayscale, 3, 6},
    {3, 2, 1, format_e::bgr, 16, 24},
    {2, 2, 0, format_e::uv, 4, 8},
  };
  for (const case_t& c : cases) {
    raw_fields_image_c image(c.width, c.height, c.modulo, c.format, pixels);
    EXPECT_EQ(image.GetPitch(), c.pitch) << static_cast<int>(c.format);
    EXPECT_EQ(image.GetDataSize(), c.data_size) << static_cast<int>(c.format);
  }
}

TEST(ImageCopy, EmptyCopiesAsEmpty)
{
  image_c empty;
  image_c copy(empty);
  EXPECT_EQ(copy.GetData(), nullptr);
  EXPECT_FALSE(copy.IsValid());

  image_c target;
  target = empty;
  EXPECT_EQ(target.GetData(), nullptr);
}

TEST(ImageCopy, CopyOfAWideImagePacksTheRows)
{
  // Each row is 2 pixels and 3 bytes of 0xEE. Copying four bytes in one run would give 1, 2, 0xEE,
  // 0xEE, so the copy has to go row by row.
  wide_image_c wide(2, 2, 3, format_e::grayscale, {1, 2, 3, 4});

  image_c copy(wide);
  EXPECT_EQ(copy.GetModulo(), 0);
  EXPECT_EQ(GetPixels(copy), (std::vector<uint32>{1, 2, 3, 4}));

  image_c assigned;
  assigned = wide;
  EXPECT_TRUE(assigned.IsValid());
  EXPECT_EQ(assigned.GetModulo(), 0);
  EXPECT_EQ(GetPixels(assigned), (std::vector<uint32>{1, 2, 3, 4}));
}

TEST(ImageCopy, AssignmentReusesAMatchingBuffer)
{
  image_c source = MakeImage(2, 1, format_e::bgra, {0x01020304, 0x05060708});
  image_c target(2, 1, format_e::bgra);
  const uint8* buffer = target.GetData();
  target = source;
  // Size and format already match, so the assignment writes into the existing buffer and pointers
  // to it stay valid.
  EXPECT_EQ(target.GetData(), buffer);
  EXPECT_EQ(GetPixels(target), GetPixels(source));

  // Assigning an image to itself must not release the buffer before reading from it.
  target = target;
  EXPECT_EQ(GetPixels(target), GetPixels(source));
}

TEST(ImageCopy, ConvertingCopy)
{
  image_c gray = MakeImage(2, 1, format_e::grayscale, {10, 200});

  // Both formats hold one byte per pixel, so the values pass over unchanged.
  image_c same_bytes(gray, format_e::alpha);
  EXPECT_EQ(same_bytes.GetFormat(), format_e::alpha);
  EXPECT_EQ(GetPixels(same_bytes), (std::vector<uint32>{10, 200}));

  // Unspecified as the target means keeping the source's format, not making an empty image.
  image_c keep_format(gray, format_e::unspecified);
  EXPECT_EQ(keep_format.GetFormat(), format_e::grayscale);

  image_c converted(gray, format_e::bgra);
  // The gray value goes into blue, green and red, and alpha becomes 0: 10 is 0x0A and 200 is 0xC8.
  EXPECT_EQ(GetPixels(converted), (std::vector<uint32>{0x000A0A0A, 0x00C8C8C8}));

  // The sides 2 x 1 are powers of two, so it is the conversion to a compressed format that is
  // refused here.
  EXPECT_THROW(image_c(gray, format_e::dxt1), std::invalid_argument);
  image_c alpha(2, 2, format_e::alpha);
  EXPECT_THROW(image_c(alpha, format_e::bgra), std::invalid_argument);
  // A source whose sides a compressed format cannot hold.
  image_c odd(6, 4, format_e::bgra);
  EXPECT_THROW(image_c(odd, format_e::dxt1), std::invalid_argument);
}

TEST(ImageCopy, ScaledCopy)
{
  image_c source = MakeImage(2, 1, format_e::grayscale, {0, 255});

  // A side of zero or below takes the source's side. This differs from Scale, where such a side
  // makes the whole call do nothing.
  image_c same(source, 0, -1, resample_e::bilinear);
  EXPECT_EQ(same.GetWidth(), 2);
  EXPECT_EQ(GetPixels(same), (std::vector<uint32>{0, 255}));

  // Only the width is given, so the height stays 1 and each source pixel appears twice.
  image_c wider(source, 4, 0, resample_e::point);
  EXPECT_EQ(GetPixels(wider), (std::vector<uint32>{0, 0, 255, 255}));

  EXPECT_THROW(image_c(source, 4, 1, static_cast<resample_e>(3)), std::invalid_argument);
  image_c compressed(4, 4, format_e::dxt1);
  EXPECT_THROW(image_c(compressed, 8, 8, resample_e::point), std::invalid_argument);
}

TEST(ImageFill, OneColourInEveryFormat)
{
  const bgra_c colour(0xF0, 0x80, 0x10, 0x7F);
  struct case_t {
    format_e format;
    uint32 pixel;
  };
  // The channels are cut to their top bits. For bgr_565, 0xF0, 0x80 and 0x10 become 30, 32 and 2,
  // packed as 0xF000 + 0x400 + 2 = 0xF402. In bgra_5551 the alpha 0x7F leaves the single alpha bit
  // clear, so it equals bgr_555.
  const case_t cases[] = {
    {format_e::grayscale, 149},   {format_e::alpha, 0x7F},        {format_e::bgr, 0x00F08010},
    {format_e::bgra, 0x7FF08010}, {format_e::bgr_565, 0xF402},    {format_e::bgr_555, 0x7A02},
    {format_e::bgra_5551, 0x7A02}, {format_e::bgr_444, 0x0F81},   {format_e::bgra_4444, 0x7F81},
  };
  for (const case_t& c : cases) {
    image_c image(3, 2, c.format);
    image.Fill(colour);
    EXPECT_EQ(GetPixels(image), std::vector<uint32>(6, c.pixel)) << static_cast<int>(c.format);
  }
  image_c opaque(1, 1, format_e::bgra_5551);
  // 0x80 is the lowest alpha that sets the single bit, one above the 0x7F used in the table.
  opaque.Fill(bgra_c(0, 0, 0, 0x80));
  EXPECT_EQ(GetPixel(opaque, 0, 0), 0x8000u);
}

TEST(ImageFill, CompressedAndSlopeImagesRefuse)
{
  for (format_e format : {format_e::dxt1, format_e::dxt3, format_e::dxt5, format_e::uv}) {
    image_c image(4, 4, format);
    EXPECT_TRUE(ThrowsInvalidArgument([&] { image.Fill(bgra_c(1, 2, 3)); },
                                      "void image_c::Fill(bgra_c _bgra)"))
      << static_cast<int>(format);
  }
  // An empty image has nothing to fill and returns quietly, although its format could not be
  // filled either.
  image_c empty;
  empty.Fill(bgra_c(1, 2, 3));
  EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(ImageFill, ModuloPixelsKeepTheirContents)
{
  wide_image_c wide(3, 2, 2, format_e::bgr_565, 0xEE);
  wide.Fill(bgra_c(255, 255, 255));
  const uint8* data = wide.GetData();
  for (int y = 0; y < 2; ++y) {
    // The loop runs over the full pitch of 3 + 2 pixels to see the modulo pixels too, which
    // GetPixels would skip.
    for (int x = 0; x < 5; ++x) {
      uint16 value;
      std::memcpy(&value, data + (y * 5 + x) * 2, 2);
      EXPECT_EQ(value, x < 3 ? 0xFFFF : 0xEEEE) << x << "," << y;
    }
  }
}

TEST(PixelBlock, SixteenBitFillAtEveryAlignmentAndWidth)
{
  // Starts two bytes apart differ in their 4-byte alignment, and the widths are odd and even, so a
  // fill that writes two pixels at once must handle a single pixel at either end.
  for (int offset = 0; offset < 4; offset += 2) {
    for (int width = 1; width <= 6; ++width) {
      uint8 buffer[32];
      // The marker bytes before and after the filled range expose a write that starts early or
      // runs on.
      std::memset(buffer, 0xAA, sizeof(buffer));
      FillPixelBlock16(buffer + 4 + offset, width, 1, 0, 0x1234);
      for (int i = 0; i < 32; ++i) {
        const bool inside = i >= 4 + offset && i < 4 + offset + width * 2;
        // The low byte of 0x1234 comes first in memory.
        const uint8 expected = inside ? ((i - 4 - offset) % 2 == 0 ? 0x34 : 0x12) : 0xAA;
        EXPECT_EQ(buffer[i], expected) << "offset " << offset << " width " << width << " byte " << i;
      }
    }
  }
}

TEST(PixelBlock, EightBitFillSkipsTheModulo)
{
  uint8 buffer[20];
  std::memset(buffer, 0, sizeof(buffer));
  FillPixelBlock8(buffer, 7, 2, 3, 0x5A);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(buffer[i], i % 10 < 7 ? 0x5A : 0) << i;
}

TEST(PixelBlock, CopyBetweenRowLengths)
{
  // Source rows are 3 words long and destination rows 4. The 99s must not be copied, and the
  // destination's own modulo words must stay 0.
  const uint32 source[] = {1, 2, 99, 3, 4, 99};
  uint32 destination[8] = {};
  CopyPixelBlock(destination, 2, source, 1, 2, 2, format_e::bgra);
  EXPECT_EQ(std::vector<uint32>(destination, destination + 8), (std::vector<uint32>{1, 2, 0, 0, 3, 4, 0, 0}));

  // The unspecified format, negative modulo and null source each make the copy return without
  // writing.
  uint32 untouched[4] = {7, 7, 7, 7};
  CopyPixelBlock(untouched, 0, source, 0, 2, 2, format_e::unspecified);
  CopyPixelBlock(untouched, 0, source, -1, 2, 2, format_e::bgra);
  CopyPixelBlock(untouched, 0, nullptr, 0, 2, 2, format_e::bgra);
  EXPECT_EQ(std::vector<uint32>(untouched, untouched + 4), std::vector<uint32>(4, 7));
}

TEST(BgraColour, WordAndChannels)
{
  const bgra_c colour(0x80402010u);
  EXPECT_EQ(colour.blue, 0x10);
  EXPECT_EQ(colour.green, 0x20);
  EXPECT_EQ(colour.red, 0x40);
  EXPECT_EQ(colour.alpha, 0x80);
  // The constructor takes red, green, blue, alpha, while the word holds alpha in the top byte and
  // blue in the lowest.
  EXPECT_EQ(bgra_c(0x40, 0x20, 0x10, 0x80).GetValue(), 0x80402010u);
  EXPECT_EQ(bgra_c(0x40, 0x20, 0x10).GetValue(), 0x00402010u);
  // The cast selects the gray constructor; with a uint32 the number would be taken as the whole
  // colour word.
  EXPECT_EQ(bgra_c(uint8(0x33)).GetValue(), 0x00333333u);
  EXPECT_EQ(static_cast<uint32>(colour), 0x80402010u);
}

TEST(FormatTables, Properties)
{
  EXPECT_EQ(GetBitsPerPixel(format_e::dxt1), 4);
  // bgr occupies a full 32-bit word although it has no alpha; the fourth byte is padding.
  EXPECT_EQ(GetBitsPerPixel(format_e::bgr), 32);
  EXPECT_EQ(GetColorChannels(format_e::alpha), 0);
  EXPECT_TRUE(HasAlphaChannel(format_e::dxt1));
  EXPECT_FALSE(HasAlphaChannel(format_e::bgr_555));
  EXPECT_TRUE(IsCompressed(format_e::dxt5));
  EXPECT_FALSE(IsCompressed(format_e::uv));
  // Numbers on either side of the valid formats give 0 bits instead of indexing outside the table.
  EXPECT_EQ(GetBitsPerPixel(static_cast<format_e>(-1)), 0);
  EXPECT_EQ(GetBitsPerPixel(static_cast<format_e>(14)), 0);
}

} // namespace
