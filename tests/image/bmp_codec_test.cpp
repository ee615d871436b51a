#include "image/image.h"

#include "codec_fixtures.h"
#include "image_fixtures.h"
#include "support/exact_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace codec_test;

namespace {

// The fields of a BMP as a test sets them; sizes and offsets follow from the
// parts unless given.
struct bmp_fixture_t {
  int32 width = 2;
  int32 height = 2;
  uint32 bits = 24;
  uint32 compression = 0;
  uint32 colors_used = 0;
  uint32 info_size = 40;
  std::array<uint32, 4> header_masks = {};
  // Words after the info header: masks or colour table entries.
  std::vector<uint32> after_info;
  std::string pixels;
  int64 file_size = -1;
  int64 data_offset = -1;
};

std::string WriteBmp(const bmp_fixture_t& _fixture)
{
  byte_writer_c info;
  info.Dword(_fixture.info_size).Dword(uint32(_fixture.width)).Dword(uint32(_fixture.height)).Word(1);
  info.Word(_fixture.bits).Dword(_fixture.compression).Dword(0).Dword(0).Dword(0).Dword(_fixture.colors_used);
  info.Dword(0);
  if (_fixture.info_size >= 56)
    for (uint32 mask : _fixture.header_masks)
      info.Dword(mask);
  while (info.bytes.size() < _fixture.info_size)
    info.Byte(0);
  for (uint32 word : _fixture.after_info)
    info.Dword(word);
  const uint32 data_offset =
    _fixture.data_offset >= 0 ? uint32(_fixture.data_offset) : uint32(14 + info.bytes.size());
  const uint32 file_size =
    _fixture.file_size >= 0 ? uint32(_fixture.file_size) : uint32(14 + info.bytes.size() + _fixture.pixels.size());
  byte_writer_c file;
  file.Text("BM").Dword(file_size).Word(0).Word(0).Dword(data_offset);
  return file.bytes + info.bytes + _fixture.pixels;
}

image_c LoadBmpBytes(const std::string& _bytes)
{
  ifs_file_c in = MakeInput(_bytes);
  image_c image;
  EXPECT_EQ(image.Load(in), image_base_c::type_e::bmp);
  return image;
}

std::string Bytes(std::initializer_list<int> _values)
{
  std::string bytes;
  for (int value : _values)
    bytes.push_back(static_cast<char>(value));
  return bytes;
}

// A file and the image it must load as.
struct load_case_t {
  const char* name;
  bmp_fixture_t fixture;
  format_e format;
  std::vector<uint32> pixels;
};

template <std::size_t count>
void ExpectLoads(const load_case_t (&_cases)[count])
{
  for (const load_case_t& c : _cases) {
    SCOPED_TRACE(c.name);
    const image_c image = LoadBmpBytes(WriteBmp(c.fixture));
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetFormat(), c.format);
    EXPECT_EQ(image_test::GetPixels(image), c.pixels);
  }
}

TEST(BmpCodec, IndexedFilesChooseGrayOrColourByTheirTable)
{
  using case_t = load_case_t;
  const auto indexed = [](uint32 _bits, int32 _width, std::vector<uint32> _table, std::string _rows,
                          uint32 _colors_used = 0) {
    bmp_fixture_t fixture;
    fixture.bits = _bits;
    fixture.width = _width;
    fixture.height = 1;
    fixture.after_info = std::move(_table);
    fixture.colors_used = _colors_used;
    fixture.pixels = std::move(_rows);
    return fixture;
  };
  const case_t cases[] = {
    {"1-bit black and white", indexed(1, 3, {0x000000, 0xFFFFFF}, Bytes({0xA0, 0, 0, 0})), format_e::grayscale,
     {255, 0, 255}},
    {"1-bit coloured", indexed(1, 3, {0x000000, 0x7FFF0000}, Bytes({0xA0, 0, 0, 0})), format_e::bgr,
     {0x7FFF0000, 0, 0x7FFF0000}},
    // The header area has no room for 256 entries: grey ramp v = i.
    {"8-bit without room", indexed(8, 3, {}, Bytes({7, 200, 255, 0})), format_e::grayscale, {7, 200, 255}},
    // 16 entries missing: ramp 0, 17, 34, ..., 255.
    {"4-bit without room", indexed(4, 3, {}, Bytes({0x0F, 0x20, 0, 0})), format_e::grayscale, {0, 255, 34}},
    // Two colours used: the rest of the table stays 0.
    {"4-bit with 2 colours", indexed(4, 3, {0x102030, 0x405060}, Bytes({0x01, 0x50, 0, 0}), 2), format_e::bgr,
     {0x102030, 0x405060, 0}},
    // Colours used so large that count x 4 wraps in 32 bits: the table is
    // not there, the ramp replaces it.
    {"huge colours used", indexed(8, 2, {0x00FF00, 0x0000FF}, Bytes({1, 2, 0, 0}), 0x40000001),
     format_e::grayscale, {1, 2}},
  };
  ExpectLoads(cases);
}

TEST(BmpCodec, DirectAndBitFieldFiles)
{
  using case_t = load_case_t;
  const auto direct = [](uint32 _bits, uint32 _compression, std::vector<uint32> _masks, std::string _row) {
    bmp_fixture_t fixture;
    fixture.bits = _bits;
    fixture.compression = _compression;
    fixture.width = 2;
    fixture.height = 1;
    fixture.after_info = std::move(_masks);
    fixture.pixels = std::move(_row);
    return fixture;
  };
  bmp_fixture_t v4_alpha = direct(32, 3, {}, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  v4_alpha.info_size = 108;
  v4_alpha.header_masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  bmp_fixture_t v4_4444 = direct(16, 3, {}, Bytes({0x34, 0x12, 0x78, 0x56}));
  v4_4444.info_size = 56;
  v4_4444.header_masks = {0x0F00, 0x00F0, 0x000F, 0xF000};

  const case_t cases[] = {
    {"16-bit plain", direct(16, 0, {}, Bytes({0x34, 0x12, 0xFF, 0x7F})), format_e::bgr_555, {0x1234, 0x7FFF}},
    {"16-bit 565", direct(16, 3, {0xF800, 0x07E0, 0x001F}, Bytes({0x34, 0x12, 0xFF, 0xFF})), format_e::bgr_565,
     {0x1234, 0xFFFF}},
    {"16-bit 4444 in a long header", v4_4444, format_e::bgra_4444, {0x1234, 0x5678}},
    // Masks of no library format: decoded into bgr, 6-bit red widened.
    {"16-bit odd masks", direct(16, 3, {0xFC00, 0x03E0, 0x001F}, Bytes({0x00, 0xFC, 0x1F, 0x00})), format_e::bgr,
     {0xFF0000, 0x0000FF}},
    {"24-bit", direct(24, 0, {}, Bytes({1, 2, 3, 4, 5, 6, 0, 0})), format_e::bgr, {0x030201, 0x060504}},
    // Standard masks: the words are copied, the fourth byte included.
    {"32-bit plain", direct(32, 0, {}, Bytes({1, 2, 3, 4, 5, 6, 7, 8})), format_e::bgr, {0x04030201, 0x08070605}},
    {"32-bit standard fields", direct(32, 3, {0xFF0000, 0xFF00, 0xFF}, Bytes({1, 2, 3, 4, 5, 6, 7, 8})),
     format_e::bgr, {0x04030201, 0x08070605}},
    {"32-bit with alpha", v4_alpha, format_e::bgra, {0x04030201, 0x08070605}},
    // Ten bits per channel keep their top eight (shifts 22, 12, 2).
    {"32-bit 10-bit channels",
     direct(32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, Bytes({0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F})),
     format_e::bgr, {0x0000FF, 0xFF0000}},
  };
  ExpectLoads(cases);
}

// Widths around the four-pixel steps of the widening; the file ends right
// after its last row, in an exact-size buffer, so a read past it is caught.
TEST(BmpCodec, TwentyFourBitRowsOfEveryWidthWiden)
{
  for (int32 width = 1; width <= 9; ++width) {
    bmp_fixture_t fixture;
    fixture.width = width;
    fixture.height = 2;
    const int stride = (24 * width + 31) / 32 * 4;
    std::vector<uint32> expected(static_cast<std::size_t>(width) * 2);
    for (int stored = 0; stored < 2; ++stored) {
      std::string row;
      for (int x = 0; x < width; ++x) {
        const int seed = stored * 100 + x * 3;
        row += Bytes({seed + 1, seed + 2, 255 - seed});
        expected[static_cast<std::size_t>(1 - stored) * width + x] =
          uint32(seed + 1) | uint32(seed + 2) << 8 | uint32(255 - seed) << 16;
      }
      row.resize(static_cast<std::size_t>(stride), '\xEE');
      fixture.pixels += row;
    }
    const velmora_test::exact_bytes_c bytes(WriteBmp(fixture));
    ifs_file_c in = bytes.MakeInput();
    image_c image;
    image.LoadBmp(in);
    EXPECT_EQ(image.GetFormat(), format_e::bgr) << width;
    EXPECT_EQ(image_test::GetPixels(image), expected) << width;
  }
}

TEST(BmpCodec, LoadingReusesTheBufferOfAnImageOfTheSameSizeOnly)
{
  bmp_fixture_t fixture;
  fixture.width = 2;
  fixture.height = 1;
  fixture.pixels = Bytes({1, 2, 3, 4, 5, 6, 0, 0});
  const std::string bytes = WriteBmp(fixture);
  const std::vector<uint32> pixels = {0x030201, 0x060504};

  image_c same(2, 1, format_e::bgr);
  image_test::SetPixel(same, 0, 0, 0xFFFFFFFF);
  const uint8* buffer = same.GetData();
  ifs_file_c in = MakeInput(bytes);
  same.LoadBmp(in);
  EXPECT_EQ(same.GetData(), buffer);
  EXPECT_EQ(image_test::GetPixels(same), pixels);

  // Another format, another size, or rows followed by modulo pixels: the
  // image gets the file's packed layout.
  image_c other_format(2, 1, format_e::bgra);
  image_c other_size(5, 3, format_e::bgr);
  image_test::wide_image_c wide(2, 1, 3, format_e::bgr);
  for (image_c* image : std::initializer_list<image_c*>{&other_format, &other_size, &wide}) {
    ifs_file_c again = MakeInput(bytes);
    image->LoadBmp(again);
    EXPECT_EQ(image->GetFormat(), format_e::bgr);
    EXPECT_EQ(image->GetModulo(), 0);
    EXPECT_EQ(image_test::GetPixels(*image), pixels);
  }

  // A failed load into a reusable image still leaves it empty.
  const std::string cut = bytes.substr(0, bytes.size() - 3);
  ifs_file_c cut_in = MakeInput(cut);
  ExpectFileError([&] { same.LoadBmp(cut_in); }, file_error_c::cause_unexpected_end_of_file);
  EXPECT_FALSE(same.IsValid());
  EXPECT_EQ(same.GetData(), nullptr);
}

TEST(BmpCodec, RowOrderFollowsTheSignOfTheHeight)
{
  bmp_fixture_t fixture;
  fixture.bits = 8;
  fixture.width = 1;
  fixture.height = 3;
  fixture.pixels = Bytes({10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0});
  EXPECT_EQ(image_test::GetPixels(LoadBmpBytes(WriteBmp(fixture))), (std::vector<uint32>{30, 20, 10}));
  fixture.height = -3;
  EXPECT_EQ(image_test::GetPixels(LoadBmpBytes(WriteBmp(fixture))), (std::vector<uint32>{10, 20, 30}));
}

TEST(BmpCodec, RunLengthData)
{
  std::vector<uint32> table(256);
  for (uint32 i = 0; i < 256; ++i)
    table[i] = i * 0x010101;
  table[9] = 0x00FF0000; // one coloured entry makes the target bgr
  struct case_t {
    const char* name;
    uint32 bits;
    int32 width;
    int32 height;
    std::string data;
    std::vector<uint32> pixels; // top row first
  };
  const case_t cases[] = {
    // Bottom row: a run of 2 x 5, an absolute run 1 2 3 (padded), end of
    // line; top row: delta by 1, run of 1 x 9, end of bitmap.
    {"RLE8", 8, 6, 2, Bytes({2, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 1, 9, 0, 1}),
     {0, 0x090909, 0, 0, 0, 0, 0x050505, 0x050505, 0x010101, 0x020202, 0x030303, 0}},
    // A delta that leaves the image: later runs are not written.
    {"RLE8 delta out", 8, 2, 1, Bytes({0, 2, 0, 1, 2, 4, 0, 1}), {0, 0}},
    // A run longer than the row is not written.
    {"RLE8 overflow", 8, 3, 1, Bytes({4, 7, 2, 6, 0, 1}), {0x060606, 0x060606, 0}},
    // RLE4: a run alternating nibbles, an absolute run of 3 (2 bytes, even).
    {"RLE4", 4, 8, 1, Bytes({5, 0x12, 0, 3, 0x34, 0x50, 0, 1}),
     {0x010101, 0x020202, 0x010101, 0x020202, 0x010101, 0x030303, 0x040404, 0x050505}},
    // Data that ends inside an absolute run: the missing indices count as 0.
    {"RLE8 cut", 8, 4, 1, Bytes({0, 4, 7, 8}), {0x070707, 0x080808, 0, 0}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    bmp_fixture_t fixture;
    fixture.bits = c.bits;
    fixture.compression = c.bits == 8 ? 1 : 2;
    fixture.width = c.width;
    fixture.height = c.height;
    fixture.after_info.assign(table.begin(), table.begin() + (1 << c.bits));
    fixture.after_info[9 % (1 << c.bits)] = 0x00FF0000;
    fixture.pixels = c.data;
    const image_c image = LoadBmpBytes(WriteBmp(fixture));
    ASSERT_TRUE(image.IsValid());
    ASSERT_EQ(image.GetFormat(), format_e::bgr);
    std::vector<uint32> expected = c.pixels;
    for (uint32& value : expected)
      if (value == 0x090909)
        value = 0x00FF0000;
    EXPECT_EQ(image_test::GetPixels(image), expected);
  }
}

TEST(BmpCodec, Refusals)
{
  struct case_t {
    const char* name;
    std::string bytes;
    int cause;
    const char* message;
  };
  const auto with = [](auto _change) {
    bmp_fixture_t fixture;
    fixture.pixels = std::string(16, '\x11');
    _change(fixture);
    return WriteBmp(fixture);
  };
  std::string not_bm = with([](bmp_fixture_t&) {});
  not_bm[1] = 'X';
  const case_t cases[] = {
    {"13 bytes", std::string("BM") + std::string(11, '\0'), 10, nullptr},
    // Data offsets of 14 to 17 leave no room for the info header's size.
    {"14 bytes, data at 14", Bytes({'B', 'M', 14, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0}), 10, nullptr},
    {"17 bytes, data at 17", Bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 40, 0, 0}), 10, nullptr},
    {"type", not_bm, 11, nullptr},
    {"file size beyond the data", with([](bmp_fixture_t& f) { f.file_size = 1000; }), 10, nullptr},
    {"data offset below 14", with([](bmp_fixture_t& f) { f.data_offset = 13; }), 12, nullptr},
    {"data offset beyond the data", with([](bmp_fixture_t& f) { f.data_offset = 500; }), 10, nullptr},
    {"header area below 40", with([](bmp_fixture_t& f) { f.data_offset = 14 + 39; }), 10, nullptr},
    {"header size beyond the area", with([](bmp_fixture_t& f) { f.info_size = 60; f.data_offset = 14 + 56; }), 10,
     nullptr},
    {"width 0", with([](bmp_fixture_t& f) { f.width = 0; }), 12, nullptr},
    {"width negative", with([](bmp_fixture_t& f) { f.width = -2; }), 12, nullptr},
    {"height 0", with([](bmp_fixture_t& f) { f.height = 0; }), 12, nullptr},
    {"height INT_MIN", with([](bmp_fixture_t& f) { f.height = INT_MIN; }), 12, nullptr},
    {"masks missing", with([](bmp_fixture_t& f) { f.bits = 16; f.compression = 3; f.after_info = {0xF800}; }), 10,
     nullptr},
    {"2 bits", with([](bmp_fixture_t& f) { f.bits = 2; }), 12, "Unsupported color format"},
    {"compression 4", with([](bmp_fixture_t& f) { f.compression = 4; }), 12, "Unsupported color format"},
    {"RLE8 of 4 bits", with([](bmp_fixture_t& f) { f.bits = 4; f.compression = 1; }), 12,
     "Unsupported color format"},
    {"bit fields of 24 bits", with([](bmp_fixture_t& f) { f.compression = 3; f.after_info = {1, 2, 3}; }), 12,
     "Unsupported color format"},
    {"top-down RLE", with([](bmp_fixture_t& f) { f.bits = 8; f.compression = 1; f.height = -2; }), 12, nullptr},
    {"pixels short", with([](bmp_fixture_t& f) { f.pixels.resize(15); }), 10, nullptr},
    // Stride x height beyond 32 bits: 0x40000000 rows of 12 bytes.
    {"rows beyond 32 bits", with([](bmp_fixture_t& f) { f.width = 4; f.height = 0x40000000; }), 12, nullptr},
    {"RLE larger than its data", with([](bmp_fixture_t& f) { f.bits = 8; f.compression = 1; f.width = 20000;
                                                             f.height = 20000; }),
     10, nullptr},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const velmora_test::exact_bytes_c bytes(c.bytes);
    ifs_file_c in = bytes.MakeInput();
    image_c image(2, 2, format_e::bgr);
    ExpectFileError([&] { image.LoadBmp(in); }, c.cause, c.message);
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(in.GetPosition(), 0u);
  }
}

TEST(BmpCodec, ReadPositionAdvancesByTheFileOrByThePixelsRead)
{
  bmp_fixture_t fixture;
  fixture.width = 1;
  fixture.height = 1;
  fixture.pixels = Bytes({1, 2, 3, 0});
  const std::string one = WriteBmp(fixture);
  // Two bitmaps back to back: the first ends where its size field says.
  const std::string two = one + one;
  ifs_file_c in = MakeInput(two);
  image_c image;
  image.LoadBmp(in);
  EXPECT_EQ(in.GetPosition(), one.size());
  image.LoadBmp(in);
  EXPECT_EQ(in.GetPosition(), two.size());

  // A size field of 0, as many writers leave it: the pixels run to the end
  // of the data and the position moves past them.
  fixture.file_size = 0;
  const std::string unsized = WriteBmp(fixture) + "tail";
  ifs_file_c unsized_in = MakeInput(unsized);
  image.LoadBmp(unsized_in);
  EXPECT_EQ(image_test::GetPixel(image, 0, 0), 0x030201u);
  EXPECT_EQ(unsized_in.GetPosition(), unsized.size() - 4);
}

TEST(BmpCodec, WriterLayoutsAndRoundTrips)
{
  struct case_t {
    format_e saved;
    uint32 bits;
    uint32 compression;
    uint32 data_offset;
    format_e loaded;
    std::vector<uint32> pixels;
    std::vector<uint32> expected;
  };
  const std::vector<uint32> colours = {0x7F102030, 0x00405060, 0x80708090, 0xFFA0B0C0, 0x01020304, 0x00FFFFFF};
  const std::vector<uint32> words = {0x1234, 0x7FFF, 0x0001, 0x8000, 0xF0F0, 0x0F0F};
  const auto keep_low = [](std::vector<uint32> _values, uint32 _mask) {
    for (uint32& value : _values)
      value &= _mask;
    return _values;
  };
  const case_t cases[] = {
    {format_e::grayscale, 8, 0, 14 + 40 + 1024, format_e::grayscale, {0, 1, 2, 128, 254, 255},
     {0, 1, 2, 128, 254, 255}},
    {format_e::bgr, 24, 0, 54, format_e::bgr, colours, keep_low(colours, 0xFFFFFF)},
    {format_e::bgra, 32, 3, 14 + 56 + 12, format_e::bgra, colours, colours},
    {format_e::bgr_555, 16, 0, 54, format_e::bgr_555, keep_low(words, 0x7FFF), keep_low(words, 0x7FFF)},
    {format_e::bgr_565, 16, 3, 82, format_e::bgr_565, words, words},
    {format_e::bgra_5551, 16, 3, 82, format_e::bgra_5551, words, words},
    {format_e::bgr_444, 16, 3, 82, format_e::bgr_444, keep_low(words, 0x0FFF), keep_low(words, 0x0FFF)},
    {format_e::bgra_4444, 16, 3, 82, format_e::bgra_4444, words, words},
    // DXT has no layout of its own: written as the decoded bgra copy.
    {format_e::dxt1, 32, 3, 82, format_e::bgra, {}, {}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.saved));
    image_c image = c.saved == format_e::dxt1 ? image_c(4, 2, c.saved) : image_test::MakeImage(3, 2, c.saved, c.pixels);
    std::vector<uint32> expected = c.expected;
    if (c.saved == format_e::dxt1) {
      // One block: colour 0 white, colour 1 black, every index 0 (white).
      const uint8 block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
      std::memcpy(image.GetData(), block, 8);
      expected.assign(8, 0xFFFFFFFF);
    }
    const uint32 width = static_cast<uint32>(image.GetWidth());
    ofs_file_c out;
    out.Write("xy", 2);
    image.Save(out, image_base_c::type_e::bmp);
    const std::string bytes = velmora_test::Bytes(out).substr(2);
    EXPECT_EQ(out.GetPosition(), out.GetSize());
    const uint32 stride = ((c.bits * width + 31) & ~31u) / 8;
    byte_writer_c expected_header;
    expected_header.Text("BM").Dword(c.data_offset + stride * 2).Word(0).Word(0).Dword(c.data_offset);
    EXPECT_EQ(bytes.substr(0, 14), expected_header.bytes);
    EXPECT_EQ(bytes.size(), c.data_offset + stride * 2);
    EXPECT_EQ(uint8(bytes[28]), c.bits);
    EXPECT_EQ(uint8(bytes[30]), c.compression);
    const image_c loaded = LoadBmpBytes(bytes);
    EXPECT_EQ(loaded.GetFormat(), c.loaded);
    EXPECT_EQ(image_test::GetPixels(loaded), expected);
  }
}

TEST(BmpCodec, FormatsWithoutColourAreNotWritten)
{
  // alpha and uv have no colour to convert into the bgra or bgr copy.
  for (format_e format : {format_e::alpha, format_e::uv}) {
    image_c image(2, 2, format);
    ofs_file_c out;
    EXPECT_THROW(image.SaveBmp(out), std::invalid_argument);
    EXPECT_EQ(out.GetSize(), 0u);
  }
}

TEST(BmpCodec, SavingAViewWritesEachRowFromItsOwnStart)
{
  image_test::wide_image_c view(2, 2, 1, format_e::grayscale, 0xEE);
  image_test::SetPixel(view, 0, 0, 1);
  image_test::SetPixel(view, 1, 0, 2);
  image_test::SetPixel(view, 0, 1, 3);
  image_test::SetPixel(view, 1, 1, 4);
  ofs_file_c out;
  view.SaveBmp(out);
  const std::string bytes = velmora_test::Bytes(out);
  // Bottom row first, each padded with zeros to 4 bytes.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), Bytes({3, 4, 0, 0, 1, 2, 0, 0}));
}

} // namespace
