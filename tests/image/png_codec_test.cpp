/*
 * Checks how image_c reads and writes PNG. Files come either from WritePng, which builds them from
 * a png_fixture_t, or from the library's own save, and LoadPngBytes loads them back for comparison
 * as uint32 pixels. Damaged files go straight to Load, which must throw a file_error_c with the
 * invalid data cause and leave the image without pixels. Crc32 repairs the checksum of a header
 * that a test has altered, so that the altered size is what gets judged.
 */
#include "image/image.h"

#include "codec_fixtures.h"
#include "image_fixtures.h"

#include <png.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace codec_test;

namespace {

// The chunk checksum of PNG (CRC-32, reflected, polynomial 0xEDB88320).
uint32 Crc32(const std::string& _bytes)
{
  uint32 crc = 0xFFFFFFFF;
  for (char byte : _bytes) {
    // Without the cast a char of 0x80 or more could be sign-extended and flip the upper 24 bits
    // too.
    crc ^= uint8(byte);
    // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Also checks that the file is recognised as PNG and read to its last byte. The checks are EXPECT
// because gtest's ASSERT macros can't be used in a function that returns a value.
image_c LoadPngBytes(const std::string& _bytes)
{
  ifs_file_c in = MakeInput(_bytes);
  image_c image;
  EXPECT_EQ(image.Load(in), image_base_c::type_e::png);
  EXPECT_EQ(in.GetRemaining(), 0u);
  return image;
}

TEST(PngCodec, ColourTypesAndDepthsLandInTheLibraryFormats)
{
  struct case_t {
    const char* name;
    png_fixture_t fixture;
    format_e format;
    std::vector<uint32> pixels;
  };
  // The height is taken from the number of rows, so the two can't disagree.
  const auto fixture = [](int _width, int _color_type, int _depth, std::vector<std::string> _rows) {
    png_fixture_t result;
    result.width = _width;
    result.height = static_cast<int>(_rows.size());
    result.color_type = _color_type;
    result.bit_depth = _depth;
    result.rows = std::move(_rows);
    return result;
  };
  // The length is passed because the row starts with a NUL byte, at which a plain literal would
  // end.
  png_fixture_t palette = fixture(3, PNG_COLOR_TYPE_PALETTE, 8, {std::string("\x00\x01\x02", 3)});
  palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  png_fixture_t palette_trns = palette;
  // Transparency of a palette is dropped: this case expects the same bgr pixels as the one without
  // it.
  palette_trns.transparency = {0, 128, 255};
  png_fixture_t palette_2bit = fixture(4, PNG_COLOR_TYPE_PALETTE, 2, {std::string("\x1B", 1)}); // 0 1 2 3
  palette_2bit.palette = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  png_fixture_t gray_trns = fixture(2, PNG_COLOR_TYPE_GRAY, 8, {std::string("\x10\x20", 2)});
  // Marks the first pixel's gray value as transparent; the image still loads as plain grayscale
  // with 0x10 kept.
  gray_trns.transparent_gray = 0x10;
  png_fixture_t interlaced = fixture(3, PNG_COLOR_TYPE_GRAY, 8, {"abc", "def", "ghi"});
  interlaced.interlaced = true;

  // Low depths are stretched to the full range: a 2-bit gray is multiplied by 85, so 3 gives 255.
  // Of 16 bits only the high byte is kept, without rounding: 0x01FF becomes 0x01, not 0x02. Pixels
  // read as alpha, red, green, blue from the top byte down, so gray 0x10 with alpha 0x80 is
  // 0x80101010.
  const case_t cases[] = {
    {"gray 2-bit", fixture(4, PNG_COLOR_TYPE_GRAY, 2, {std::string("\x1B", 1)}), format_e::grayscale,
     {0, 85, 170, 255}},
    {"gray 1-bit", fixture(3, PNG_COLOR_TYPE_GRAY, 1, {std::string("\xA0", 1)}), format_e::grayscale,
     {255, 0, 255}},
    {"gray 16-bit", fixture(2, PNG_COLOR_TYPE_GRAY, 16, {std::string("\x12\x34\xAB\xCD", 4)}), format_e::grayscale,
     {0x12, 0xAB}},
    {"gray with transparency", gray_trns, format_e::grayscale, {0x10, 0x20}},
    {"rgb", fixture(2, PNG_COLOR_TYPE_RGB, 8, {std::string("\x01\x02\x03\x04\x05\x06", 6)}), format_e::bgr,
     {0x010203, 0x040506}},
    {"rgb 16-bit", fixture(1, PNG_COLOR_TYPE_RGB, 16, {std::string("\x01\xFF\x02\xFF\x03\xFF", 6)}), format_e::bgr,
     {0x010203}},
    {"palette", palette, format_e::bgr, {0xFF0000, 0x00FF00, 0x0000FF}},
    {"palette with transparency", palette_trns, format_e::bgr, {0xFF0000, 0x00FF00, 0x0000FF}},
    {"palette 2-bit", palette_2bit, format_e::bgr, {0x010101, 0x020202, 0x030303, 0x040404}},
    {"gray alpha", fixture(2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {std::string("\x10\x80\x20\xFF", 4)}), format_e::bgra,
     {0x80101010, 0xFF202020}},
    {"rgba", fixture(1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {std::string("\x01\x02\x03\x04", 4)}), format_e::bgra,
     {0x04010203}},
    {"rgba 16-bit", fixture(1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8)}),
     format_e::bgra, {0x04010203}},
    {"interlaced", interlaced, format_e::grayscale, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const image_c image = LoadPngBytes(WritePng(c.fixture));
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetFormat(), c.format);
    EXPECT_EQ(image_test::GetPixels(image), c.pixels);
  }
}

TEST(PngCodec, RoundTripsOfTheWrittenFormats)
{
  // saved is the format of the image written and loaded the one the file comes back in; they
  // differ where PNG has no equal, as for the 16-bit formats.
  struct case_t {
    format_e saved;
    format_e loaded;
    std::vector<uint32> pixels;
    std::vector<uint32> expected;
  };
  // bgr loses its top byte, so 0x7F010203 returns as 0x010203, while bgra keeps it as alpha. A
  // nibble widens by 17: 0x8 becomes 0x88. In bgr_565 a full 5 or 6 bit channel becomes 0xFF.
  const case_t cases[] = {
    {format_e::grayscale, format_e::grayscale, {0, 1, 128, 255}, {0, 1, 128, 255}},
    {format_e::bgr, format_e::bgr, {0x7F010203, 0x00FFFFFF, 0x00123456, 0}, {0x010203, 0xFFFFFF, 0x123456, 0}},
    {format_e::bgra, format_e::bgra, {0x7F010203, 0x00FFFFFF, 0x80123456, 0}, {0x7F010203, 0x00FFFFFF, 0x80123456, 0}},
    // Written as RGBA: alpha nibble 0xF becomes 0xFF, colour nibbles widen.
    {format_e::bgra_4444, format_e::bgra, {0xF00F, 0x0F00, 0x00F0, 0x8888}, {0xFF0000FF, 0x00FF0000, 0x0000FF00,
                                                                              0x88888888}},
    {format_e::bgr_565, format_e::bgr, {0xF800, 0x07E0, 0x001F, 0}, {0xFF0000, 0x00FF00, 0x0000FF, 0}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.saved));
    const image_c image = image_test::MakeImage(2, 2, c.saved, c.pixels);
    ofs_file_c out;
    image.Save(out, image_base_c::type_e::png);
    const image_c loaded = LoadPngBytes(velmora_test::Bytes(out));
    EXPECT_EQ(loaded.GetFormat(), c.loaded);
    EXPECT_EQ(image_test::GetPixels(loaded), c.expected);
  }
}

TEST(PngCodec, SavingAViewWritesEachRowFromItsOwnStart)
{
  image_test::wide_image_c view(2, 2, 3, format_e::bgr);
  // The four pixels all differ, so a second row taken from the wrong place would show.
  image_test::SetPixel(view, 0, 0, 0x010203);
  image_test::SetPixel(view, 1, 0, 0x040506);
  image_test::SetPixel(view, 0, 1, 0x070809);
  image_test::SetPixel(view, 1, 1, 0x0A0B0C);
  ofs_file_c out;
  view.SavePng(out);
  EXPECT_EQ(image_test::GetPixels(LoadPngBytes(velmora_test::Bytes(out))),
            (std::vector<uint32>{0x010203, 0x040506, 0x070809, 0x0A0B0C}));
}

TEST(PngCodec, FormatsWithoutColourAreNotWritten)
{
  for (format_e format : {format_e::alpha, format_e::uv}) {
    image_c image(2, 2, format);
    ofs_file_c out;
    EXPECT_THROW(image.SavePng(out), std::invalid_argument);
    // The refusal comes before the first byte, signature included, is written.
    EXPECT_EQ(out.GetSize(), 0u);
  }
  // An image without pixels is not an error: nothing is thrown and nothing written.
  image_c empty;
  ofs_file_c out;
  empty.SavePng(out);
  EXPECT_EQ(out.GetSize(), 0u);
}

TEST(PngCodec, DamagedFilesEndWithInvalidData)
{
  png_fixture_t fixture;
  fixture.width = 32;
  fixture.height = 32;
  fixture.color_type = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 32; ++y) {
    std::string row;
    // 32 pixels of 3 bytes make the 96 bytes of a row.
    for (int x = 0; x < 96; ++x)
      row.push_back(static_cast<char>((x * 37 + y * 11) & 0xFF));
    fixture.rows.push_back(row);
  }
  const std::string whole = WritePng(fixture);
  // Cut inside the image data, and inside the header chunk: the read
  // callback runs dry.
  for (std::size_t size : {whole.size() / 2, std::size_t(20), std::size_t(1)}) {
    // The PNG signature takes 8 bytes and a chunk's length and type another 8, so 20 bytes end 4
    // bytes into the header's data, and 1 byte ends within the signature.
    SCOPED_TRACE(size);
    const std::string bytes = whole.substr(0, size);
    ifs_file_c in = MakeInput(bytes);
    // Starts with pixels, so that the IsValid check below proves the failed load removed them.
    image_c image(2, 2, format_e::bgr);
    ExpectFileError([&] { image.Load(in); }, file_error_c::cause_invalid_data, "Unexpected end of file");
    EXPECT_FALSE(image.IsValid());
  }
  // A damaged CRC of the header chunk is libpng's own error.
  std::string bad_crc = whole;
  // 8 bytes of signature, 4 of length, 4 of type and 13 of header data put the first checksum byte
  // at 29.
  bad_crc[29] ^= 0x55;
  ifs_file_c in = MakeInput(bad_crc);
  image_c image;
  try {
    image.Load(in);
    ADD_FAILURE();
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
    // The wording belongs to libpng, so the test only asks that there is some.
    EXPECT_NE(std::string(error.what()), "");
  }
  EXPECT_FALSE(image.IsValid());
}

TEST(PngCodec, HeaderClaimingMoreThanTheDataCanInflateToIsRefused)
{
  png_fixture_t fixture;
  fixture.width = 4;
  fixture.height = 4;
  fixture.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  fixture.rows.assign(4, std::string(16, '\x42'));
  const std::string small = WritePng(fixture);
  // IHDR width and height at 16 and 20 are raised and the header CRC fixed
  // up: 30000 x 30000 RGBA is beyond any image the library holds; 8000 x 8000
  // would fit, but not in what a few dozen bytes can inflate to.
  struct case_t {
    uint32 side;
    const char* message;
  };
  // At 4 bytes a pixel the sides mean 3,600,000,000 and 256,000,000 bytes. Deflate can't expand
  // data much beyond 1000 to 1, so a file this small can't fill the second one either.
  for (const case_t& c : {case_t{30000, "Invalid file data"}, case_t{8000, "Unexpected end of file"}}) {
    std::string bytes = small;
    byte_writer_c side;
    // PNG stores its integers with the highest byte first.
    side.Byte(c.side >> 24).Byte(c.side >> 16).Byte(c.side >> 8).Byte(c.side);
    bytes.replace(16, 4, side.bytes);
    bytes.replace(20, 4, side.bytes);
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12. It has to be taken after both sides are replaced.
    const uint32 crc = Crc32(bytes.substr(12, 17));
    for (int i = 0; i < 4; ++i)
      bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    ifs_file_c in = MakeInput(bytes);
    image_c image;
    ExpectFileError([&] { image.Load(in); }, file_error_c::cause_invalid_data, c.message);
    EXPECT_FALSE(image.IsValid());
  }
}

TEST(PngCodec, AncillaryChunkLongerThanTheFileEndsWithUnexpectedEnd)
{
  // Found by fuzzing with an allocation limit: after a valid header, an
  // sPLT chunk whose length field claims 656 MB. libpng allocated that much
  // before reading the chunk; ancillary chunks are now skipped unread, and
  // the file simply ends.
  const std::string bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x05\x00\x00\x00\x03\x04\x03\x00"
                          "\x00\x00\xa9\x18\xd8\xcb\x29\x00\x00\x00sPLT",
                          41);
  // The 41 bytes are the signature (8), the complete header chunk (25) and the length and type of
  // the sPLT chunk (8), so none of the data it claims follows.
  ifs_file_c in = MakeInput(bytes);
  image_c image(2, 2, format_e::bgr);
  ExpectFileError([&] { image.Load(in); }, file_error_c::cause_invalid_data, "Unexpected end of file");
  EXPECT_FALSE(image.IsValid());
}

} // namespace
