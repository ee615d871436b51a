/*
 * Drives the PSD reader and writer through image_c with documents assembled in memory, and calls
 * the row decoder UnpackBits directly. Loading tests turn a composite_t into bytes with Build,
 * read them through an ifs_file_c and compare format, size and pixels with hand-computed values.
 * Failing inputs come from a good document with a byte changed or its end cut off, or from
 * hand-written PackBits rows, and are matched against an error cause and message. Saving tests go
 * the other way through an ofs_file_c, mostly by loading the result back and once by comparing
 * bytes. The cases sit in tables, and SCOPED_TRACE names the row that failed.
 */
#include "image/psd_codec.h"

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"
#include "image_fixtures.h"
#include "psd_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace psd_test;
using image_test::GetPixels;

// Packs a pixel with blue in the lowest byte and alpha in the highest, so Bgra(1, 2, 3, 4) is
// 0x04030201. The arguments must fit a byte, since nothing masks them and a larger value would
// spill into the next channel.
uint32 Bgra(uint b, uint g, uint r, uint a)
{
  return b | g << 8 | r << 16 | a << 24;
}

// The table is planar: 256 reds, then 256 greens, then 256 blues. The three ramps differ so that a
// swapped plane shows up in the pixels: index 77 gives red 77, green 255 - 77 = 178 and blue 77 /
// 2 = 38.
std::string Palette()
{
  std::string data(768, '\0');
  for (int i = 0; i < 256; ++i) {
    data[i] = static_cast<char>(i);             // red
    data[256 + i] = static_cast<char>(255 - i); // green
    data[512 + i] = static_cast<char>(i / 2);   // blue
  }
  return data;
}

// The pixels are listed row by row in the form GetPixels returns: a plain value for grayscale, a
// Bgra() word for colour.
struct composite_case_t {
  const char* name;
  composite_t document;
  format_e format;
  std::vector<uint32> pixels;
};

// The inner braces fill composite_t in field order: channels, width, height, depth, mode, colour
// mode data, layer section, compression, planes. The planes share no value at the same position,
// so a mixed-up channel order changes the result. Modes used are 0 for bitmap, 1 for grayscale, 2
// for indexed and 3 for RGB. In the bitmap case a set bit is black, so the leading bits 101 give
// 0, 255, 0.
std::vector<composite_case_t> CompositeCases()
{
  const plane_t a = {10, 20, 30, 40};
  const plane_t b = {200, 100, 50, 0};
  const plane_t c = {255, 128, 2, 77};
  std::vector<composite_case_t> cases;
  cases.push_back({"gray one channel", {1, 2, 2, 8, 1, "", "", 0, {a}}, format_e::grayscale, {10, 20, 30, 40}});
  cases.push_back({"gray two channels, second is alpha",
                   {2, 2, 2, 8, 1, "", "", 0, {a, b}},
                   format_e::bgra,
                   {Bgra(10, 10, 10, 200), Bgra(20, 20, 20, 100), Bgra(30, 30, 30, 50), Bgra(40, 40, 40, 0)}});
  // Alpha is the second channel times the third over 255, rounded down: 100 * 128 / 255 = 50,
  // while 50 * 2 / 255 falls to 0.
  cases.push_back({"gray three channels packed, third multiplies alpha",
                   {3, 2, 2, 8, 1, "", "", 1, {a, b, c}},
                   format_e::bgra,
                   {Bgra(10, 10, 10, 200), Bgra(20, 20, 20, 100 * 128 / 255), Bgra(30, 30, 30, 0),
                    Bgra(40, 40, 40, 0)}});
  // Planes are stored red, green, blue, so the first pixel takes red 10 from a, green 200 from b
  // and blue 255 from c. The colour mode data is not empty, which checks that RGB skips it by its
  // length.
  cases.push_back({"rgb three channels, fourth byte 0",
                   {3, 2, 2, 8, 3, "ignored colour mode data", "", 0, {a, b, c}},
                   format_e::bgr,
                   {Bgra(255, 200, 10, 0), Bgra(128, 100, 20, 0), Bgra(2, 50, 30, 0), Bgra(77, 0, 40, 0)}});
  cases.push_back({"rgb four channels packed",
                   {4, 2, 2, 8, 3, "", "", 1, {a, b, c, b}},
                   format_e::bgra,
                   {Bgra(255, 200, 10, 200), Bgra(128, 100, 20, 100), Bgra(2, 50, 30, 50), Bgra(77, 0, 40, 0)}});
  cases.push_back({"rgb five channels, fifth multiplies alpha",
                   {5, 2, 2, 8, 3, "", "", 0, {a, a, a, c, b}},
                   format_e::bgra,
                   {Bgra(10, 10, 10, 200), Bgra(20, 20, 20, 128 * 100 / 255), Bgra(30, 30, 30, 0),
                    Bgra(40, 40, 40, 0)}});
  // The plane holds palette indices: 255 looks up red 255, green 0 and blue 127. With no alpha
  // channel the format stays bgr and the fourth byte is 0.
  cases.push_back({"indexed one channel",
                   {1, 2, 2, 8, 2, Palette(), "", 0, {c}},
                   format_e::bgr,
                   {Bgra(127, 0, 255, 0), Bgra(64, 127, 128, 0), Bgra(1, 253, 2, 0), Bgra(38, 178, 77, 0)}});
  cases.push_back({"indexed two channels packed",
                   {2, 2, 2, 8, 2, Palette(), "", 1, {c, b}},
                   format_e::bgra,
                   {Bgra(127, 0, 255, 200), Bgra(64, 127, 128, 100), Bgra(1, 253, 2, 50), Bgra(38, 178, 77, 0)}});
  // Ten pixels a row: two bytes of bits each, the last six bits ignored.
  cases.push_back({"bitmap rows of whole bytes",
                   {1, 10, 1, 1, 0, "", "", 0, {{0b10100000, 0b01111111}}},
                   format_e::grayscale,
                   {0, 255, 0, 255, 255, 255, 255, 255, 255, 0}});
  // The text is no valid layer data, so the load succeeds only if the section is passed over by
  // its length field. The packed rows after it would be misread if the skip were off by a byte.
  cases.push_back({"layer section skipped whatever it holds",
                   {1, 2, 2, 8, 1, "", "not a layer section at all", 1, {a}},
                   format_e::grayscale,
                   {10, 20, 30, 40}});
  return cases;
}

TEST(PsdCodec, LoadsEveryModeDepthAndCompression)
{
  for (const composite_case_t& test : CompositeCases()) {
    SCOPED_TRACE(test.name);
    const std::string bytes = Build(test.document);
    ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
    image_c image;
    // The general Load is used here, so recognising the type from the content is checked along
    // with decoding.
    ASSERT_EQ(image.Load(file), image_base_c::type_e::psd);
    EXPECT_EQ(image.GetFormat(), test.format);
    EXPECT_EQ(image.GetWidth(), test.document.width);
    EXPECT_EQ(image.GetHeight(), test.document.height);
    EXPECT_EQ(GetPixels(image), test.pixels);
    EXPECT_EQ(file.GetPosition(), bytes.size()) << "the read position ends after the image data";
  }
}

struct error_case_t {
  const char* name;
  std::string bytes;
  int cause;
  const char* message;
};

// Takes the document by value, so the caller's copy stays intact and can serve as the base of the
// next case. The offset must lie inside the string.
std::string WithByte(std::string _bytes, std::size_t _offset, char _value)
{
  _bytes[_offset] = _value;
  return _bytes;
}

// The offsets in the table follow from the layout of the good document. Its header is 26 bytes,
// with the low bytes of version, depth and mode at 5, 23 and 25. Three empty blocks of 4 length
// bytes follow, so the compression field starts at 26 + 12 = 38 and its low byte is at 39. Four
// raw pixels end the document at 44 bytes.
std::vector<error_case_t> ErrorCases()
{
  const composite_t gray = {1, 2, 2, 8, 1, "", "", 0, {{1, 2, 3, 4}}};
  const std::string good = Build(gray);
  // One byte short of the 768 that three planes of 256 entries take.
  composite_t indexed = {1, 2, 2, 8, 2, Palette().substr(0, 767), "", 0, {{1, 2, 3, 4}}};
  // Eight pixels of depth 1 make one byte a row, so the two plane bytes are two whole rows and
  // only the compression method is at odds with the mode.
  composite_t bitmap_packed = {1, 8, 2, 1, 0, "", "", 1, {{0xF0, 0x0F}}};
  composite_t gray_depth_1 = {1, 8, 2, 1, 1, "", "", 0, {{0xF0, 0x0F}}};
  composite_t rgb_two_channels = {2, 2, 2, 8, 3, "", "", 0, {{1, 2, 3, 4}, {1, 2, 3, 4}}};
  composite_t zero_width = {1, 0, 2, 8, 1, "", "", 0, {}};

  // Row 0 of a 4-pixel PackBits image claims two bytes: a literal header
  // for three pixels and one value. The bytes that follow belong to row 1,
  // so the literal must not reach into them.
  bytes_t short_literal;
  Header(short_literal, 1, 4, 2, 8, 1).Block("").Block("").Block("").U16(1);
  // The two counts, 2 and 5, come before both rows. Row 1 is complete: header 3 announces four
  // literals, and four values follow.
  short_literal.U16(2).U16(5).Text(std::string("\x02\x07", 2)).Text(std::string("\x03\x01\x02\x03\x04", 5));
  // A repeat run whose row ends one pixel early.
  bytes_t one_pixel_short;
  Header(one_pixel_short, 1, 4, 1, 8, 1).Block("").Block("").Block("").U16(1);
  one_pixel_short.U16(2).Text(std::string("\xFE\x09", 2)); // three pixels of 9

  const int end = file_error_c::cause_unexpected_end_of_file;
  const int unknown = file_error_c::cause_unknown_format;
  const int invalid = file_error_c::cause_invalid_data;
  // Cutting at 25 leaves the header one byte short, and cutting at 26 + 4 + 2 stops halfway
  // through the length of the resources.
  return {
    {"header cut short", good.substr(0, 25), end, "Unexpected end of file"},
    {"foreign signature", WithByte(good, 3, 'T'), unknown, "Unknown file format"},
    {"version 2", WithByte(good, 5, 2), unknown, "Unknown file format"},
    {"depth 16", WithByte(good, 23, 16), invalid, "Unsupported color depth"},
    {"mode 4", WithByte(good, 25, 4), invalid, "Unsupported color mode"},
    {"grayscale of depth 1", Build(gray_depth_1), invalid, "Unsupported color format"},
    {"rgb of two channels", Build(rgb_two_channels), invalid, "Unsupported color format"},
    {"indexed palette of 767 bytes", Build(indexed), invalid, "Invalid color mode data length"},
    {"compression 2", WithByte(good, 26 + 12 + 1, 2), invalid, "Unsupported compression method"},
    {"bitmap with PackBits", Build(bitmap_packed), invalid, "Unsupported compression method"},
    {"raw data cut short", good.substr(0, good.size() - 1), end, "Unexpected end of file"},
    {"resources cut short", good.substr(0, 26 + 4 + 2), end, "Unexpected end of file"},
    {"literal run beyond its row's bytes", short_literal.data, end, "Unexpected end of file"},
    {"PackBits row one pixel short", one_pixel_short.data, end, "Unexpected end of file"},
    {"width 0", Build(zero_width), invalid, "Invalid file data"},
  };
}

// The image starts as a valid 4 x 4 one, so finding it empty afterwards proves that the failed
// load released the old pixels instead of keeping them or leaving a half-filled picture.
TEST(PsdCodec, RefusesBadDocumentsWithTheirCauseAndLeavesTheImageEmpty)
{
  for (const error_case_t& test : ErrorCases()) {
    SCOPED_TRACE(test.name);
    ifs_file_c file(test.bytes.data(), static_cast<uint>(test.bytes.size()));
    image_c image(4, 4, format_e::bgra);
    try {
      image.LoadPsd(file);
      // Reached only when LoadPsd returns normally. An exception of another type is not caught
      // here and fails the test through GoogleTest.
      ADD_FAILURE() << "no error";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), test.cause);
      EXPECT_STREQ(error.what(), test.message);
    }
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetData(), nullptr);
  }
}

// Both documents have a well-formed header and differ in what betrays them: the first claims 60000
// * 60000 * 4 = 14.4 billion bytes, more than 32 bits can count, with no pixel data behind it. The
// second claims 400 million pixels backed by 40000 bytes of row counts. Only the exception type is
// checked, not its cause.
TEST(PsdCodec, HugeSidesFromASmallFileAreRefusedBeforeAllocating)
{
  // 60000 x 60000 RGBA would be far beyond the library's limit; 20000 rows
  // of PackBits claiming 0 bytes each cannot give whole rows.
  bytes_t huge;
  Header(huge, 4, 60000, 60000, 8, 3).Block("").Block("").Block("").U16(0);
  bytes_t packed;
  Header(packed, 1, 20000, 20000, 8, 1).Block("").Block("").Block("").U16(1);
  for (int row = 0; row < 20000; ++row)
    packed.U16(0);
  for (const std::string& bytes : {huge.data, packed.data}) {
    ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
    image_c image;
    EXPECT_THROW(image.LoadPsd(file), file_error_c);
    EXPECT_FALSE(image.IsValid());
  }
}

// For a row that fails, output lists just the leading bytes that must have been written before the
// stop. An empty list makes no claim about the row's content.
struct unpack_case_t {
  const char* name;
  std::string compressed;
  int pixels;
  bool succeeds;
  plane_t output; // the bytes written, step 1
};

TEST(PsdCodec, UnpackBitsDecodesExactlyOneRow)
{
  // A header byte n from 0 to 127 copies n + 1 literals, and a negative n repeats the next byte 1
  // - n times: 0xFE is -2, giving three copies, and 0xFD gives four, one too many for a row of
  // three. The explicit string lengths are needed because some inputs contain zero bytes, which
  // would end a plain C string.
  const unpack_case_t cases[] = {
    {"literal and repeat", std::string("\x01\x05\x06\xFE\x07", 5), 5, true, {5, 6, 7, 7, 7}},
    {"-128 is skipped", std::string("\x80\x00\x09", 3), 1, true, {9}},
    {"bytes after a full row are ignored", std::string("\x00\x04\x00\x05", 4), 1, true, {4}},
    {"row ends early", std::string("\xFF\x03", 2), 3, false, {3, 3}},
    {"repeat would overflow the row", std::string("\xFD\x01", 2), 3, false, {}},
    {"literal would overflow the row", std::string("\x03\x01\x02\x03\x04", 5), 3, false, {}},
    {"repeat without its byte", std::string("\xFE", 1), 3, false, {}},
    {"literal without its bytes", std::string("\x02\x01", 2), 3, false, {}},
  };
  for (const unpack_case_t& test : cases) {
    SCOPED_TRACE(test.name);
    // Guard bytes on both sides show writes outside the row.
    std::vector<uint8> buffer(static_cast<std::size_t>(test.pixels) + 2, 0xAA);
    // The row starts at index 1, behind the front guard, and is test.pixels long with step 1, so
    // the last element is the rear guard.
    const bool result = UnpackBits(reinterpret_cast<const uint8*>(test.compressed.data()),
                                   static_cast<uint>(test.compressed.size()), buffer.data() + 1, 1, test.pixels);
    EXPECT_EQ(result, test.succeeds);
    EXPECT_EQ(buffer.front(), 0xAA);
    EXPECT_EQ(buffer.back(), 0xAA);
    for (std::size_t i = 0; i < test.output.size(); ++i)
      EXPECT_EQ(buffer[1 + i], test.output[i]) << i;
  }
}

// This is how a single channel is spread over interleaved pixels. Starting at offset 3 with step
// 4, the four values land at 3, 7, 11 and 15, the fourth byte of each pixel, and the others must
// stay 0.
TEST(PsdCodec, UnpackBitsPlacesBytesAStepApart)
{
  const std::string compressed("\xFD\x42", 2); // four pixels of 0x42
  std::vector<uint8> pixels(16, 0);
  ASSERT_TRUE(UnpackBits(reinterpret_cast<const uint8*>(compressed.data()), 2, pixels.data() + 3, 4, 4));
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(pixels[i], i % 4 == 3 ? 0x42 : 0) << i;
}

// Sends an image through the writer and back through the reader. When _bytes is not null it also
// receives the written document, so that a caller can inspect the layout.
image_c SaveAndLoad(const image_c& _image, std::string* _bytes = nullptr)
{
  ofs_file_c out;
  _image.Save(out, image_base_c::type_e::psd);
  std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  if (_bytes)
    *_bytes = bytes;
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  return image_c(in);
}

// The alpha values vary, so losing the fourth channel of a bgra image would show. A bgr image has
// no alpha to save, and its fourth byte is expected as 0, hence the mask on the expected colours.
TEST(PsdCodec, SavedImagesLoadBackWithTheirChannels)
{
  const std::vector<uint32> colours = {Bgra(1, 2, 3, 4), Bgra(250, 128, 7, 99), Bgra(0, 0, 0, 255),
                                       Bgra(9, 8, 7, 6),  Bgra(40, 50, 60, 70),  Bgra(255, 255, 255, 0)};
  for (format_e format : {format_e::bgr, format_e::bgra}) {
    const image_c image = image_test::MakeImage(3, 2, format, colours);
    const image_c loaded = SaveAndLoad(image);
    ASSERT_EQ(loaded.GetFormat(), format);
    std::vector<uint32> expected = colours;
    if (format == format_e::bgr)
      for (uint32& colour : expected)
        colour &= 0x00FFFFFF;
    EXPECT_EQ(GetPixels(loaded), expected);
  }
  const image_c gray = image_test::MakeImage(3, 1, format_e::grayscale, {0, 127, 255});
  EXPECT_EQ(GetPixels(SaveAndLoad(gray)), (std::vector<uint32>{0, 127, 255}));
}

// This test fixes the exact bytes, which a round trip alone could not, since matching mistakes in
// reader and writer would cancel out.
TEST(PsdCodec, WriterLaysOutTheDocument)
{
  // An alpha image is written as the alpha channel of black RGB.
  std::string bytes;
  const image_c alpha = image_test::MakeImage(2, 1, format_e::alpha, {0x11, 0x22});
  const image_c loaded = SaveAndLoad(alpha, &bytes);
  bytes_t expected;
  // After the header come empty colour mode data and empty resources. The layer section has length
  // 8 and holds two zero lengths, for layer information and global mask, and the final 0 selects
  // raw data.
  Header(expected, 4, 2, 1, 8, 3).U32(0).U32(0).U32(8).U32(0).U32(0).U16(0);
  ASSERT_EQ(bytes.size(), expected.data.size() + 2 * 4);
  EXPECT_EQ(bytes.substr(0, expected.data.size()), expected.data);
  // Four planes of two pixels: six zero bytes for red, green and blue, then the alpha values. The
  // length 8 is given because the literal starts with zeros. Loading yields bgra, so the alpha
  // format itself does not survive the trip.
  EXPECT_EQ(bytes.substr(expected.data.size()), std::string("\0\0\0\0\0\0\x11\x22", 8));
  EXPECT_EQ(loaded.GetFormat(), format_e::bgra);
}

TEST(PsdCodec, WriterTakesOnlyAViewsRectangleAndNothingOfAnInvalidImage)
{
  const image_test::wide_image_c view(2, 2, 3, format_e::grayscale, std::vector<uint32>{1, 2, 3, 4});
  EXPECT_EQ(GetPixels(SaveAndLoad(view)), (std::vector<uint32>{1, 2, 3, 4}));

  ofs_file_c out;
  // An invalid image writes nothing at all, not even a header, and does not throw.
  image_c().SavePsd(out);
  EXPECT_EQ(out.GetSize(), 0u);
}

// The four bytes already in the file must stay in front, with the PSD signature directly after
// them at offset 4. The position must end at the file's size so that further writes continue
// behind the document.
TEST(PsdCodec, WriterAppendsAtTheWritePosition)
{
  ofs_file_c out;
  out.Write("head", 4);
  image_c(1, 1, format_e::grayscale).SavePsd(out);
  EXPECT_EQ(out.GetPosition(), out.GetSize());
  EXPECT_EQ(std::memcmp(out.GetData() + 4, "8BPS", 4), 0);
}

} // namespace
