/*
 * Checks how DDS files are read and written by image_c and texture_image_c. Headers are built
 * field by field from dds_fixture_t, followed by patterned pixel bytes, and loaded from memory;
 * saved files are compared byte by byte or through header words read at fixed offsets. The pixel
 * data begins at byte 128, which many of the expectations rely on. Refused files must also leave
 * the destination empty, not just throw.
 */
#include "image/dds_codec.h"
#include "image/image.h"
#include "image/texture_image.h"

#include "codec_fixtures.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace codec_test;

namespace {

// The fields of a DDS header as a test sets them.
struct dds_fixture_t {
  // The defaults describe a 4 x 4 single-level file with 32-bit bgr pixels that loads, so a test
  // need only change the fields it is about.
  uint32 flags = 0x1007;
  uint32 width = 4;
  uint32 height = 4;
  uint32 mipmap_count = 0;
  uint32 pf_flags = 0x40;
  // Written without a length or padding, so it must stay exactly four bytes; otherwise every later
  // header field shifts. The same goes for magic.
  std::string four_cc = std::string(4, '\0');
  uint32 bit_count = 32;
  std::array<uint32, 4> masks = {0xFF0000, 0xFF00, 0xFF, 0};
  uint32 caps = 0x1000;
  uint32 caps2 = 0;
  uint32 header_size = 124;
  uint32 pf_size = 32;
  std::string magic = "DDS ";
};

// Writes 128 bytes in file order, height before width. The offsets used by the tests follow from
// this: flags at 8, pitch at 20, level count at 28, pixel format at 76, caps at 108 and caps2 at
// 112. The pitch and the word after it are written as zero, so loading can't depend on them.
std::string WriteDdsHeaderBytes(const dds_fixture_t& _fixture)
{
  byte_writer_c out;
  out.Text(_fixture.magic).Dword(_fixture.header_size).Dword(_fixture.flags).Dword(_fixture.height);
  out.Dword(_fixture.width).Dword(0).Dword(0).Dword(_fixture.mipmap_count).Zeros(44);
  out.Dword(_fixture.pf_size).Dword(_fixture.pf_flags).Text(_fixture.four_cc).Dword(_fixture.bit_count);
  for (uint32 mask : _fixture.masks)
    out.Dword(mask);
  out.Dword(_fixture.caps).Dword(_fixture.caps2).Zeros(12);
  return out.bytes;
}

// Header plus enough pixel bytes for anything it can describe here.
std::string WriteDds(const dds_fixture_t& _fixture, std::size_t _pixel_bytes = 4096)
{
  std::string bytes = WriteDdsHeaderBytes(_fixture);
  // As 7 is odd, the pattern repeats only after 256 bytes, so data copied from a slightly wrong
  // offset doesn't match.
  for (std::size_t i = 0; i < _pixel_bytes; ++i)
    bytes.push_back(static_cast<char>(i * 7 + 1));
  return bytes;
}

dds_fixture_t MakeRow(uint32 _pf_flags, uint32 _bit_count, std::array<uint32, 4> _masks, const char* _four_cc = nullptr)
{
  dds_fixture_t fixture;
  fixture.pf_flags = _pf_flags;
  fixture.bit_count = _bit_count;
  fixture.masks = _masks;
  // Without a code the four zero bytes of the default stay in place, which keeps the header length
  // right.
  if (_four_cc)
    fixture.four_cc = _four_cc;
  return fixture;
}

TEST(DdsCodec, EveryPixelFormatRowLoadsAndSavesAsItself)
{
  struct case_t {
    dds_fixture_t fixture;
    format_e format;
  };
  // Each row pairs pixel format words with the format they must load as. The fixtures keep the
  // default 4 x 4 size, which is one whole block for the DXT formats.
  const case_t cases[] = {
    {MakeRow(0x20000, 8, {0xFF, 0, 0, 0}), format_e::grayscale},
    {MakeRow(0x2, 8, {0, 0, 0, 0xFF}), format_e::alpha},
    {MakeRow(0x40, 32, {0xFF0000, 0xFF00, 0xFF, 0}), format_e::bgr},
    {MakeRow(0x41, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), format_e::bgra},
    {MakeRow(0x40, 16, {0xF800, 0x7E0, 0x1F, 0}), format_e::bgr_565},
    {MakeRow(0x40, 16, {0x7C00, 0x3E0, 0x1F, 0}), format_e::bgr_555},
    {MakeRow(0x41, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}), format_e::bgra_5551},
    {MakeRow(0x40, 16, {0xF00, 0xF0, 0xF, 0}), format_e::bgr_444},
    {MakeRow(0x41, 16, {0xF00, 0xF0, 0xF, 0xF000}), format_e::bgra_4444},
    {MakeRow(0x4, 0, {0, 0, 0, 0}, "DXT1"), format_e::dxt1},
    {MakeRow(0x4, 0, {0, 0, 0, 0}, "DXT3"), format_e::dxt3},
    {MakeRow(0x4, 0, {0, 0, 0, 0}, "DXT5"), format_e::dxt5},
    {MakeRow(0x80000, 16, {0xFF, 0xFF00, 0, 0}), format_e::uv},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    const std::string bytes = WriteDds(c.fixture);
    ifs_file_c in = MakeInput(bytes);
    image_c image;
    EXPECT_EQ(image.Load(in), image_base_c::type_e::dds);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetFormat(), c.format);
    EXPECT_EQ(image.GetWidth(), 4);
    // The level's bytes are the file's, unchanged.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetData()), image.GetDataSize()),
              bytes.substr(128, image.GetDataSize()));
    // The file holds 4096 pixel bytes, far more than the level needs, so this shows that loading
    // stops at the end of the level. For 32-bit bgr that is 128 + 4 * 4 * 4 = 192.
    EXPECT_EQ(in.GetPosition(), 128 + image.GetDataSize());

    ofs_file_c out;
    image.Save(out, image_base_c::type_e::dds);
    const std::string saved = velmora_test::Bytes(out);
    ASSERT_EQ(saved.size(), 128 + image.GetDataSize());
    // Pixel format words (flags, code, bit count, masks) as the table has them.
    EXPECT_EQ(saved.substr(80, 28), bytes.substr(80, 28));
    EXPECT_EQ(saved.substr(128), bytes.substr(128, image.GetDataSize()));
  }
}

TEST(DdsCodec, HeaderRefusals)
{
  struct case_t {
    const char* name;
    dds_fixture_t fixture;
    int cause;
    // Null stands for the standard message of the cause, which ExpectFileError looks up.
    const char* message;
  };
  // Applies a change to a fresh default header, so cases can't influence one another.
  const auto with = [](auto _change) {
    dds_fixture_t fixture;
    _change(fixture);
    return fixture;
  };
  const case_t cases[] = {
    {"header size", with([](dds_fixture_t& f) { f.header_size = 120; }), 12, nullptr},
    {"flags", with([](dds_fixture_t& f) { f.flags = 0x1006; }), 12, nullptr},
    {"pixel-format size", with([](dds_fixture_t& f) { f.pf_size = 24; }), 12, nullptr},
    {"caps", with([](dds_fixture_t& f) { f.caps = 0x8; }), 12, nullptr},
    {"zero width", with([](dds_fixture_t& f) { f.width = 0; }), 12, nullptr},
    {"zero height", with([](dds_fixture_t& f) { f.height = 0; }), 12, nullptr},
    {"huge width", with([](dds_fixture_t& f) { f.width = 0x80000000u; }), 12, nullptr},
    {"oversize", with([](dds_fixture_t& f) { f.width = f.height = 32768; }), 12, nullptr},
    {"DXT1 48 x 32",
     with([](dds_fixture_t& f) {
       // MakeRow replaces the whole fixture, so the size has to be set after it. 48 is a multiple
       // of four but not a power of two, and the 768 bytes of blocks are present, so a short file
       // is not the reason for the refusal.
       f = MakeRow(0x4, 0, {0, 0, 0, 0}, "DXT1");
       f.width = 48;
       f.height = 32;
     }),
     12, nullptr},
    {"short chain",
     with([](dds_fixture_t& f) {
       f.width = f.height = 64;
       f.flags |= 0x20000;
       // A full chain from 64 has 7 levels (64, 32, 16, 8, 4, 2, 1), so 6 is one short.
       f.mipmap_count = 6;
       f.caps = 0x401008;
     }),
     12, "Unsupported file structure"},
    {"chain without count flag",
     with([](dds_fixture_t& f) {
       f.width = f.height = 64;
       // The count is right for 64 x 64 here; only the 0x20000 bit in flags is absent.
       f.mipmap_count = 7;
       f.caps = 0x401008;
     }),
     12, "Unsupported file structure"},
    {"chain without complex",
     with([](dds_fixture_t& f) {
       f.flags |= 0x20000;
       // 3 levels are a full chain for the default 4 x 4, so the caps value, lacking 0x8, is what
       // differs from a complete header.
       f.mipmap_count = 3;
       f.caps = 0x401000;
     }),
     12, nullptr},
    {"chain of odd size",
     with([](dds_fixture_t& f) {
       f.width = 6;
       f.flags |= 0x20000;
       f.mipmap_count = 3;
       f.caps = 0x401008;
     }),
     12, nullptr},
    {"cube without all faces", with([](dds_fixture_t& f) { f.caps2 = 0x200 | 0x7C00; }), 12,
     "Unsupported file structure"},
    {"cube not square",
     with([](dds_fixture_t& f) {
       f.width = 8;
       // 0xFE00 is 0x200 plus six face bits, 0x400 to 0x8000. The faces are complete here, leaving
       // the 8 x 4 size as the reason; the case before it lacks 0x8000.
       f.caps2 = 0xFE00;
     }),
     12, nullptr},
    {"flags 0x41 with 565 masks", with([](dds_fixture_t& f) { f = MakeRow(0x41, 16, {0xF800, 0x7E0, 0x1F, 0}); }),
     12, "Unsupported color format"},
    {"unknown code", with([](dds_fixture_t& f) { f = MakeRow(0x4, 0, {0, 0, 0, 0}, "ATI2"); }), 12,
     "Unsupported color format"},
    {"mixed flags", with([](dds_fixture_t& f) { f.pf_flags = 0x44; }), 12, "Unsupported color format"},
    // A 16-bit format announced with 32-bit rows would be copied past the
    // image's rows.
    {"565 masks with 32 bits", with([](dds_fixture_t& f) { f = MakeRow(0x40, 32, {0xF800, 0x7E0, 0x1F, 0}); }), 12,
     "Unsupported color format"},
    {"magic", with([](dds_fixture_t& f) { f.magic = "DDS!"; }), 11, nullptr},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = WriteDds(c.fixture);
    ifs_file_c in = MakeInput(bytes);
    // Starts out valid, so the checks after the failure prove that a refused load drops the
    // previous contents.
    image_c image(2, 2, format_e::bgr);
    ExpectFileError([&] { image.LoadDds(in); }, c.cause, c.message);
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetData(), nullptr);
    // The first input has already been read from, so the texture gets a fresh view of the same
    // bytes.
    ifs_file_c again = MakeInput(bytes);
    texture_image_c texture(4, 4, format_e::bgr, false, false);
    ExpectFileError([&] { texture.LoadDds(again); }, c.cause, c.message);
    EXPECT_EQ(texture.GetMipmapCount(), 0);
  }
}

TEST(DdsCodec, ShortFilesEndWithUnexpectedEnd)
{
  dds_fixture_t fixture;
  fixture.width = fixture.height = 8;
  const std::string whole = WriteDds(fixture, 8 * 8 * 4);
  // The whole file is 128 + 256 = 384 bytes. The cuts leave a header one byte short, a complete
  // header without pixels, and pixels lacking only their last byte.
  for (std::size_t size : {std::size_t(127), std::size_t(128), whole.size() - 1}) {
    const std::string bytes = whole.substr(0, size);
    ifs_file_c in = MakeInput(bytes);
    image_c image;
    ExpectFileError([&] { image.LoadDds(in); }, file_error_c::cause_unexpected_end_of_file);
    EXPECT_FALSE(image.IsValid());
  }
}

TEST(DdsCodec, TwentyFourBitRowsWidenAndPaddedRowsSkipTheirPadding)
{
  // 3 x 2 at 24 bits: rows of 9 bytes padded to 12.
  dds_fixture_t fixture;
  fixture.width = 3;
  fixture.height = 2;
  fixture.bit_count = 24;
  byte_writer_c pixels;
  for (int row = 0; row < 2; ++row) {
    // The low byte encodes the position: row 1, x 2 gives 0x12, 0x80, 0xF0, which reads back as
    // 0xF08012 with a zero fourth byte. If the 0xAA padding weren't skipped, it would turn up in
    // the second row.
    for (int x = 0; x < 3; ++x)
      pixels.Byte(0x10 * row + x).Byte(0x80).Byte(0xF0);
    pixels.Byte(0xAA).Byte(0xAA).Byte(0xAA);
  }
  const std::string bytes = WriteDdsHeaderBytes(fixture) + pixels.bytes;
  ifs_file_c in = MakeInput(bytes);
  image_c image;
  image.Load(in);
  ASSERT_EQ(image.GetFormat(), format_e::bgr);
  EXPECT_EQ(image_test::GetPixels(image),
            (std::vector<uint32>{0xF08000, 0xF08001, 0xF08002, 0xF08010, 0xF08011, 0xF08012}));

  // A 32-bit bgr file keeps its fourth byte.
  dds_fixture_t full;
  full.width = full.height = 1;
  // The explicit length fixes the pixel at four bytes; read as a little-endian word they are
  // 0x7F030201.
  const std::string bytes32 = WriteDdsHeaderBytes(full) + std::string("\x01\x02\x03\x7F", 4);
  ifs_file_c in32 = MakeInput(bytes32);
  image.Load(in32);
  EXPECT_EQ(image_test::GetPixel(image, 0, 0), 0x7F030201u);
}

TEST(DdsCodec, GrayscaleRowsArePaddedToFourBytesOnBothSides)
{
  const image_c image = image_test::MakeImage(3, 2, format_e::grayscale, {1, 2, 3, 4, 5, 6});
  ofs_file_c out;
  image.SaveDds(out);
  const std::string saved = velmora_test::Bytes(out);
  ASSERT_EQ(saved.size(), 128u + 8);
  // Each row of 3 gains one zero byte. The length 8 is needed because the literal contains zeros
  // that would otherwise end it early.
  EXPECT_EQ(saved.substr(128), std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8));
  ifs_file_c in = MakeInput(saved);
  image_c loaded;
  loaded.Load(in);
  EXPECT_EQ(image_test::GetPixels(loaded), image_test::GetPixels(image));
}

uint32 WordAt(const std::string& _bytes, std::size_t _offset)
{
  uint32 value = 0;
  // The cast to uint8 comes first because char may be signed: a byte such as 0xFE would otherwise
  // be sign-extended and set all the higher bits.
  for (int i = 0; i < 4; ++i)
    value |= uint32(uint8(_bytes[_offset + i])) << (8 * i);
  return value;
}

TEST(DdsCodec, OneLevelHeaderFields)
{
  image_c image(5, 3, format_e::bgra);
  image.Fill(bgra_c(1, 2, 3, 4));
  ofs_file_c out;
  image.SaveDds(out);
  const std::string saved = velmora_test::Bytes(out);
  // An uncompressed file sets 0x8 and stores the bytes of one row, 5 * 4 = 20. The DXT file below
  // sets 0x80000 instead and stores the size of the whole level: 8 bytes per block, 2 blocks
  // across, 1 down.
  EXPECT_EQ(WordAt(saved, 8), 0x1007u | 0x8);  // flags: pitch, no count
  EXPECT_EQ(WordAt(saved, 20), 5u * 4);         // pitch
  EXPECT_EQ(WordAt(saved, 28), 0u);             // count
  EXPECT_EQ(WordAt(saved, 108), 0x1000u);       // caps
  EXPECT_EQ(WordAt(saved, 112), 0u);            // caps 2

  image_c dxt(8, 4, format_e::dxt1);
  std::memset(dxt.GetData(), 0, dxt.GetDataSize());
  ofs_file_c dxt_out;
  dxt.SaveDds(dxt_out);
  const std::string dxt_saved = velmora_test::Bytes(dxt_out);
  EXPECT_EQ(WordAt(dxt_saved, 8), 0x1007u | 0x80000);
  EXPECT_EQ(WordAt(dxt_saved, 20), 8u * 2 * 1); // linear size
}

TEST(DdsCodec, TextureRoundTripKeepsEveryLevelAndFace)
{
  for (bool cubic : {false, true}) {
    for (bool mipmaps : {false, true}) {
      SCOPED_TRACE(cubic * 2 + mipmaps);
      texture_image_c texture(8, 8, format_e::dxt5, mipmaps, cubic);
      // Runs on across levels and faces and wraps at 256. With mipmaps a face takes 64 + 16 + 16 +
      // 16 = 112 bytes, so the six faces start at different values (0, 112, 224, 80, 192, 48) and
      // swapped faces would be noticed.
      uint8 value = 0;
      for (int face = 0; face < texture.GetFaceCount(); ++face)
        for (int level = 0; level < texture.GetMipmapCount(); ++level) {
          image_c& image = texture.GetImage(level, face);
          for (uint i = 0; i < image.GetDataSize(); ++i)
            image.GetData()[i] = value++;
        }
      ofs_file_c out;
      texture.Save(out);
      const std::string saved = velmora_test::Bytes(out);
      EXPECT_EQ(saved.size(), 128 + texture.GetDataSize());
      const uint32 caps = WordAt(saved, 108);
      // The 0x8 bit appears as soon as there is more than one surface, through levels or faces;
      // 0x400000 only with mipmaps.
      EXPECT_EQ(caps, mipmaps ? 0x401008u : cubic ? 0x1008u : 0x1000u);
      EXPECT_EQ(WordAt(saved, 112), cubic ? 0xFE00u : 0u);
      // 8 x 8 has 4 levels down to 1 x 1. A single level is stored as count 0, not 1, yet must
      // load as one level.
      EXPECT_EQ(WordAt(saved, 28), mipmaps ? 4u : 0u);

      ifs_file_c in = MakeInput(saved);
      texture_image_c loaded;
      EXPECT_EQ(loaded.Load(in), image_base_c::type_e::dds);
      ASSERT_TRUE(loaded.IsValid());
      EXPECT_EQ(loaded.IsCubic(), cubic);
      EXPECT_EQ(loaded.GetMipmapCount(), texture.GetMipmapCount());
      for (int face = 0; face < texture.GetFaceCount(); ++face)
        for (int level = 0; level < texture.GetMipmapCount(); ++level)
          EXPECT_EQ(std::memcmp(loaded.GetImage(level, face).GetData(), texture.GetImage(level, face).GetData(),
                                texture.GetImage(level, face).GetDataSize()),
                    0);
    }
  }
}

TEST(DdsCodec, CubeMapLoadsIntoATextureButNotIntoAnImage)
{
  texture_image_c cube(4, 4, format_e::bgra, false, true);
  cube.Fill(bgra_c(9, 8, 7, 6));
  ofs_file_c out;
  cube.Save(out);
  const std::string saved = velmora_test::Bytes(out);
  ifs_file_c in = MakeInput(saved);
  image_c image;
  // The header itself is valid, as the texture below loads the same bytes; image_c refuses because
  // it can't take the six faces.
  ExpectFileError([&] { image.Load(in); }, file_error_c::cause_invalid_data, "Unsupported texture format");
  EXPECT_FALSE(image.IsValid());

  ifs_file_c again = MakeInput(saved);
  texture_image_c texture(again);
  EXPECT_EQ(texture.GetFaceCount(), 6);
  // The last pixel of the last face, so the load must have reached the sixth face.
  EXPECT_EQ(image_test::GetPixel(texture.GetImage(0, 5), 3, 3), bgra_c(9, 8, 7, 6).GetValue());
}

TEST(DdsCodec, TruncatedChainRefusedBeforeAllocating)
{
  texture_image_c texture(16, 16, format_e::bgra, true, true);
  texture.Fill(bgra_c(1, 1, 1, 1));
  ofs_file_c out;
  texture.Save(out);
  const std::string saved = velmora_test::Bytes(out);
  // A full file has 6 faces of 341 pixels, 8184 bytes after the header. Only 4 bytes go, the size
  // of a single 1 x 1 level, so the size check has to count the whole chain of every face.
  const std::string cut = saved.substr(0, saved.size() - 4);
  ifs_file_c in = MakeInput(cut);
  texture_image_c loaded;
  ExpectFileError([&] { loaded.Load(in); }, file_error_c::cause_unexpected_end_of_file);
  EXPECT_EQ(loaded.GetMipmapCount(), 0);
}

} // namespace
