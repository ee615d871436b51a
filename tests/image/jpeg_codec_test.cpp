/*
 * Runs images through JPEG writing and loading and compares the pixels with known colours or with
 * libjpeg's own decoding of the same bytes. Files are produced in memory by a helper or by the
 * image itself, then loaded through a file object whose position is checked as well. Since the
 * format is lossy, round trips allow a tolerance, whereas two decodings of one file must agree
 * exactly. Damaged, unsupported and oversized files have to fail with a defined error and leave
 * the image empty, and the memory tests depend on measuring the held amount before each load.
 */
#include "image/image.h"
#include "foundation/memory_ceiling.h"

#include "codec_fixtures.h"
#include "image_fixtures.h"

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace codec_test;

namespace {

// Samples of a _width x _height image in one flat colour per quadrant.
std::vector<uint8> MakeQuadrants(int _width, int _height, const std::vector<std::vector<uint8>>& _colours)
{
  std::vector<uint8> samples;
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x) {
      // Colours are listed top left, top right, bottom left, bottom right: the lower half adds 2
      // and the right half adds 1. At 16 x 16, pixel 13, 2 takes colour 1.
      const auto& colour = _colours[(y < _height / 2 ? 0 : 2) + (x < _width / 2 ? 0 : 1)];
      samples.insert(samples.end(), colour.begin(), colour.end());
    }
  return samples;
}

void ExpectNear(uint32 _actual, uint32 _expected, int _tolerance)
{
  // The four bytes are compared separately, so a small error in a high byte does not count as a
  // huge difference of the whole word.
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(int((_actual >> shift) & 0xFF), int((_expected >> shift) & 0xFF), _tolerance)
      << std::hex << _actual << " vs " << _expected;
}

TEST(JpegCodec, GrayAndColourFilesLoadInTheirFormats)
{
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    const std::string gray =
      WriteJpeg(16, 16, 1, JCS_GRAYSCALE, MakeQuadrants(16, 16, {{0}, {90}, {170}, {255}}), progressive);
    ifs_file_c gray_in = MakeInput(gray);
    image_c image;
    EXPECT_EQ(image.Load(gray_in), image_base_c::type_e::jpeg);
    ASSERT_EQ(image.GetFormat(), format_e::grayscale);
    EXPECT_EQ(image.GetWidth(), 16);
    // The tested pixels lie inside their quadrants, away from the borders where the loss is
    // greatest.
    EXPECT_NEAR(image_test::GetPixel(image, 2, 2), 0, 3);
    EXPECT_NEAR(image_test::GetPixel(image, 13, 13), 255, 3);
    // Loading must leave the file position directly behind the image, even if the decoder took its
    // input in larger pieces.
    EXPECT_EQ(gray_in.GetRemaining(), 0u);

    const std::string colour = WriteJpeg(
      16, 16, 3, JCS_RGB, MakeQuadrants(16, 16, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 200, 40}}), progressive);
    ifs_file_c colour_in = MakeInput(colour);
    // The same image object is loaded again, so the grayscale pixels and format from before must
    // be replaced.
    image.Load(colour_in);
    ASSERT_EQ(image.GetFormat(), format_e::bgr);
    // Red and blue swapped into place, the fourth byte 0.
    ExpectNear(image_test::GetPixel(image, 2, 2), 0x00FF0000, 12);
    ExpectNear(image_test::GetPixel(image, 13, 2), 0x0000FF00, 12);
    ExpectNear(image_test::GetPixel(image, 2, 13), 0x000000FF, 12);
    ExpectNear(image_test::GetPixel(image, 13, 13), 0x00C8C828, 12);
    EXPECT_EQ(image_test::GetPixel(image, 13, 13) >> 24, 0u);
  }
}

// libjpeg's own RGB rows of a colour file.
std::vector<uint8> DecodeRgb(const std::string& _bytes)
{
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  // The error manager has to be in place before the decompressor is created, since creation
  // already reports through it. The standard one ends the process on a fatal error, so this
  // function is for intact files only.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  // The memory source keeps a pointer and does not copy, so the bytes must outlive the decoding.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(_bytes.data()), static_cast<unsigned long>(_bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // No output colour space is chosen, so libjpeg's default for colour files applies: RGB with
  // three bytes per pixel. The output sizes are known only after jpeg_start_decompress.
  const std::size_t row_bytes = std::size_t(cinfo.output_width) * 3;
  std::vector<uint8> rgb(row_bytes * cinfo.output_height);
  // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and places the
  // next row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = rgb.data() + cinfo.output_scanline * row_bytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Finishing is allowed only after all rows have been read, and destroying then frees what the
  // decompressor holds.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

TEST(JpegCodec, ColourPixelsAreLibjpegsRgbWithAZeroFourthByte)
{
  // Widths below, at and past whole vectors of pixels (16 and 32 at a
  // time), heights that leave a last call of one row, every chroma
  // sampling, an image large enough to be written past the caches, and
  // files that store RGB itself.
  // The samples swing hard from pixel to pixel, so that the chroma reaches
  // both ends of its range and the colours clamp.
  const struct {
    int width, height;
    bool progressive;
    int luma_columns, luma_rows;
    // Cases that list only five values keep false here and are stored with converted colours; the
    // last two set it.
    bool store_rgb = false;
  } cases[] = {{1, 1, false, 2, 2},    {7, 3, false, 2, 2},  {8, 2, true, 2, 2},    {9, 17, false, 2, 2},
               {13, 5, true, 2, 2},    {37, 9, false, 2, 2}, {33, 7, false, 1, 1},  {95, 6, true, 1, 1},
               {31, 5, false, 2, 1},   {66, 9, false, 2, 1}, {17, 11, false, 1, 2}, {129, 3, true, 1, 2},
               {1023, 1100, false, 2, 2}, {5, 3, false, 1, 1, true}, {70, 4, true, 1, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " sampled " +
                 std::to_string(c.luma_columns) + " x " + std::to_string(c.luma_rows));
    std::vector<uint8> samples;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        samples.insert(samples.end(), {uint8(x * 37 + y * 11), uint8(255 - x * 13 + (x & 1) * 128),
                                       uint8(y * 29 + x * x + (y & 2) * 64)});
    const std::string bytes =
      WriteJpeg(c.width, c.height, 3, JCS_RGB, samples, c.progressive, c.luma_columns, c.luma_rows, c.store_rgb);
    // Both decodings start from the same compressed bytes, so the loss is already in them and no
    // tolerance is needed.
    const std::vector<uint8> rgb = DecodeRgb(bytes);
    ifs_file_c in = MakeInput(bytes);
    image_c image;
    image.Load(in);
    ASSERT_EQ(image.GetFormat(), format_e::bgr);
    ASSERT_EQ(image.GetWidth(), c.width);
    ASSERT_EQ(image.GetHeight(), c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint8* expected = rgb.data() + (std::size_t(y) * c.width + x) * 3;
        // Builds the word 0x00RRGGBB from the R, G, B bytes; comparing whole words also checks
        // that the fourth byte is 0.
        const uint32 pixel = uint32(expected[0]) << 16 | uint32(expected[1]) << 8 | expected[2];
        // Stops at the first wrong pixel, since the largest case alone has 1023 * 1100 = 1,125,300
        // of them.
        ASSERT_EQ(image_test::GetPixel(image, x, y), pixel) << x << ", " << y;
      }
  }
}

TEST(JpegCodec, CmykIsRefused)
{
  const std::string cmyk = WriteJpeg(8, 8, 4, JCS_CMYK, std::vector<uint8>(8 * 8 * 4, 0x40));
  ifs_file_c in = MakeInput(cmyk);
  // The image begins valid, so the check below shows that a failed load empties it instead of
  // keeping the old pixels.
  image_c image(2, 2, format_e::bgr);
  ExpectFileError([&] { image.Load(in); }, file_error_c::cause_invalid_data, "Unsupported color depth");
  EXPECT_FALSE(image.IsValid());
}

TEST(JpegCodec, DamagedFilesEndWithLibjpegsMessage)
{
  std::vector<uint8> samples;
  // Strongly varying samples compress badly, which gives a long stretch of picture data for the
  // cut at two thirds to fall into.
  for (int i = 0; i < 64 * 64 * 3; ++i)
    samples.push_back(static_cast<uint8>((i * 97) ^ (i >> 5)));
  const std::string whole = WriteJpeg(64, 64, 3, JCS_RGB, samples);
  struct case_t {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // libjpeg's stock data sources end a short file with a made-up end marker and a mere warning,
  // which would give a partly gray picture. Loading must treat it as an error instead.
  const case_t cases[] = {
    {"end missing", whole.substr(0, whole.size() * 2 / 3), "Premature end of input file"},
    {"header only", whole.substr(0, 40), "Premature end of input file"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    ifs_file_c in = MakeInput(c.bytes);
    image_c image(2, 2, format_e::bgr);
    ExpectFileError([&] { image.Load(in); }, file_error_c::cause_invalid_data, c.message);
    EXPECT_FALSE(image.IsValid());
    // After a failure the file is back where loading began, whereas a successful load leaves it
    // behind the image.
    EXPECT_EQ(in.GetPosition(), 0u);
  }
}

TEST(JpegCodec, HeaderClaimingMoreThanTheFileCanHoldIsRefused)
{
  const std::string small = WriteJpeg(8, 8, 1, JCS_GRAYSCALE, std::vector<uint8>(64, 0x80));
  // FF C0 marks the start of a baseline frame, the segment that holds the picture's sides.
  const std::size_t sof = small.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // 60000 x 60000 is beyond any image the library holds; 20000 x 20000
  // would fit, but not in a few hundred bytes of Huffman data.
  for (int side : {60000, 20000}) {
    // Each side starts from the intact file again, with only the size fields altered.
    std::string bytes = small;
    // From the marker on come 2 marker bytes, 2 of length and 1 of precision, so the height is at
    // 5 and the width at 7.
    for (int field : {5, 7}) {
      // JPEG stores numbers high byte first: 60000 is 0xEA60, written as EA, then 60.
      bytes[sof + field] = static_cast<char>(side >> 8);
      bytes[sof + field + 1] = static_cast<char>(side & 0xFF);
    }
    ifs_file_c in = MakeInput(bytes);
    image_c image;
    // Only the cause is checked, not the text, as the two sizes are unacceptable for different
    // reasons.
    ExpectFileError([&] { image.Load(in); }, file_error_c::cause_invalid_data);
    EXPECT_FALSE(image.IsValid());
  }
}

// libjpeg takes its blocks through the game's counted allocator: a
// progressive image's coefficient arrays for the whole image (a few bytes
// of file may claim far more of them than of pixels) are counted, and
// asked for before either they or the pixels are taken.
TEST(JpegCodec, AProgressiveImagesCoefficientsAreCountedAndAskTheCeilingFirst)
{
  constexpr std::size_t mib = std::size_t(1) << 20;
  // 4 MiB of pixels; the coefficients of its three components sampled
  // 2 x 2, 1 x 1 and 1 x 1: 3 MiB.
  const std::vector<uint8> samples(std::size_t(1024) * 1024 * 3, 0x60);
  const std::string progressive = WriteJpeg(1024, 1024, 3, JCS_RGB, samples, true);
  const std::string sequential = WriteJpeg(1024, 1024, 3, JCS_RGB, samples, false);
  // Each coefficient takes 2 bytes. Full-size luma needs 2 MiB and the two quarter-size chroma
  // components half a MiB each; the pixels take 4 bytes each.
  const std::size_t coefficients = 3 * mib, pixels = 4 * mib;
  {
    ifs_file_c in = MakeInput(progressive);
    image_c image;
    const std::size_t held = memory_ceiling_c::GetHeld();
    // The peak is reset after reading the held amount, so that only this load counts towards it.
    memory_ceiling_c::ResetPeak();
    image.Load(in);
    // Coefficients and pixels are alive at the same time while the rows are put out, so the peak
    // must contain both.
    EXPECT_GE(memory_ceiling_c::GetPeak(), held + pixels + coefficients);
    // Once loaded, only the pixels may remain, with less than 1 MiB beside them; coefficients
    // still held would break this bound.
    EXPECT_LT(memory_ceiling_c::GetHeld(), held + pixels + mib);
  }
  // The ceiling leaves 5 MiB: enough for the 4 MiB of pixels, too little for the 7 MiB that the
  // progressive file needs. It stays in force to the end of the test, so the sequential load runs
  // under it too.
  const memory_ceiling_c::scope_c ceiling({memory_ceiling_c::GetHeld() + pixels + mib, 0});
  const std::size_t held = memory_ceiling_c::GetHeld();
  memory_ceiling_c::ResetPeak();
  {
    ifs_file_c in = MakeInput(progressive);
    image_c image;
    EXPECT_THROW(image.Load(in), memory_ceiling_error_c);
    EXPECT_FALSE(image.IsValid());
  }
  // A rise below 1 MiB proves that neither the 3 MiB nor the 4 MiB block was taken before the
  // refusal.
  EXPECT_LT(memory_ceiling_c::GetPeak(), held + mib);
  // Without coefficient arrays the same pixels fit.
  ifs_file_c in = MakeInput(sequential);
  image_c image;
  image.Load(in);
  EXPECT_TRUE(image.IsValid());
}

TEST(JpegCodec, SavedFormatsAndWhatTheyBecome)
{
  struct case_t {
    format_e format;
    uint32 value;
    format_e loaded;
    uint32 expected;
  };
  // JPEG keeps no alpha and no 16-bit pixels, so bgra comes back as bgr with a fourth byte of 0,
  // and the red 0xF800 comes back widened to 0xFF. Grayscale stays a single channel.
  const case_t cases[] = {
    {format_e::grayscale, 0x90, format_e::grayscale, 0x90},
    {format_e::bgr, 0x00204080, format_e::bgr, 0x00204080},
    {format_e::bgra, 0x7F204080, format_e::bgr, 0x00204080},
    {format_e::bgr_565, 0xF800, format_e::bgr, 0x00FF0000},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    image_c image(16, 8, c.format);
    // A flat colour loses very little in compression, which permits the narrow tolerance of 4
    // below.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        image_test::SetPixel(image, x, y, c.value);
    ofs_file_c out;
    image.Save(out, image_base_c::type_e::jpeg);
    const std::string bytes = velmora_test::Bytes(out);
    ASSERT_GT(bytes.size(), 4u);
    // A complete file starts with the marker FF D8 and ends with FF D9; a missing end would mean
    // the last piece of output was not flushed.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    ifs_file_c in = MakeInput(bytes);
    image_c loaded(in);
    EXPECT_EQ(loaded.GetFormat(), c.loaded);
    EXPECT_EQ(loaded.GetWidth(), 16);
    ExpectNear(image_test::GetPixel(loaded, 5, 5), c.expected, 4);
  }
}

TEST(JpegCodec, LargeImagesLeaveTheDestinationInManyPieces)
{
  image_c image(256, 256, format_e::bgr);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      image_test::SetPixel(image, x, y, uint32((x * 31) ^ (y * 17)) * 0x010307);
  ofs_file_c out;
  // The bytes written first show that saving appends at the current position and leaves earlier
  // content alone.
  out.Write("head", 4);
  image.SaveJpeg(out);
  const std::string bytes = velmora_test::Bytes(out);
  ASSERT_GT(bytes.size(), 3 * 4096u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("head\xFF\xD8", 6));
  ifs_file_c in = MakeInput(bytes);
  // Loading starts at the current position, so the four leading bytes have to be skipped first.
  in.Seek(4, 0);
  image_c loaded;
  loaded.LoadJpeg(in);
  EXPECT_EQ(loaded.GetWidth(), 256);
  EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST(JpegCodec, SavingAViewEncodesEachRowFromItsOwnStart)
{
  // Rows are 16 dark pixels followed by 5 white ones. If they were read as packed, pixel 15, 8
  // would be pixel 143 of the buffer, which is row 6, column 17 and therefore white.
  image_test::wide_image_c view(16, 16, 5, format_e::bgr, 0xFF);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      image_test::SetPixel(view, x, y, 0x00101010);
  ofs_file_c out;
  view.SaveJpeg(out);
  const std::string bytes = velmora_test::Bytes(out);
  ifs_file_c in = MakeInput(bytes);
  image_c loaded(in);
  // The white modulo pixels would have brightened the right edge.
  ExpectNear(image_test::GetPixel(loaded, 15, 8), 0x00101010, 3);
  ExpectNear(image_test::GetPixel(loaded, 0, 15), 0x00101010, 3);
}

TEST(JpegCodec, FormatsWithoutColourAreNotWritten)
{
  // Alpha has one byte per pixel just like grayscale, which can be saved, so the refusal depends
  // on the format and not on the pixel size.
  for (format_e format : {format_e::alpha, format_e::uv}) {
    image_c image(8, 8, format);
    ofs_file_c out;
    EXPECT_THROW(image.SaveJpeg(out), std::invalid_argument);
    // The format is checked before anything is written, so a refused save leaves no partial file
    // behind.
    EXPECT_EQ(out.GetSize(), 0u);
  }
}

} // namespace
