// Textures in every device format, sampled by screen-space rectangles.

#include "gl_device_fixture.h"

#include "image/image_convert.h"
#include "platform/graphics/gl_block_decode.h"
#include "platform/graphics/gl_resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Creates textures from hand-built bytes or through locks, samples them with screen-space
// rectangles and checks the captured pixels. Two parameterised tests run tables of plain and
// block-compressed formats. Further tests read GL textures back to compare them with decoded
// blocks, and check level chains, lock rules, mip selection and cube face order. The last group
// checks how texture stages combine their arguments. Texture data passes through a lock, write and
// unlock before it is sampled, and the stage and sampler states must be set before the draw they
// affect.
std::vector<uint8> Words16(std::initializer_list<uint16> _words)
{
  std::vector<uint8> bytes;
  for (uint16 word : _words) {
    // The low byte goes first, as the 16-bit formats lie in memory: 0xF800 becomes 00 F8.
    bytes.push_back(uint8(word & 0xFF));
    bytes.push_back(uint8(word >> 8));
  }
  return bytes;
}

// Splits the words low byte first, so the A8R8G8B8 word 0x00112233 becomes 33 22 11 00, which is
// blue, green, red, alpha in memory.
std::vector<uint8> Words32(std::initializer_list<uint32> _words)
{
  std::vector<uint8> bytes;
  for (uint32 word : _words)
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(uint8(word >> shift));
  return bytes;
}

struct format_case_t {
  // Also becomes the suffix of the test's name, so it must be unique within the table and hold
  // just characters GoogleTest accepts there.
  const char* name;
  gfx_format_e format;
  std::vector<uint8> texels;          // 2 x 2, rows top first
  std::array<uint32, 4> expected;     // top-left, top-right, bottom-left, bottom-right as A8R8G8B8
};

// Joins the device fixture with a table row as parameter. GoogleTest builds a fresh fixture for
// each row, so states set for one format do not carry over to the next.
class gl_texture_format_test : public gl_device_test, public ::testing::WithParamInterface<format_case_t> {};

TEST_P(gl_texture_format_test, SamplesInTheDeviceLayout)
{
  const format_case_t& c = GetParam();
  std::shared_ptr<gfx_texture_c> texture = MakeTexture(c.format, 2, 2, c.texels);
  ASSERT_TRUE(texture);
  Device().SetTexture(0, texture);
  TexturedQuad(0, 0, 16, 16);
  const std::vector<uint32> pixels = Capture();
  // Each texel of the 2 x 2 texture covers 8 x 8 pixels. These points lie near the middle of those
  // areas, away from the borders where filtering could mix neighbouring texels.
  const uint points[4][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 12}};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(ColorNear(pixels[points[i][1] * size + points[i][0]], c.expected[i], 2)) << c.name << " texel " << i;
}

// Channels a format lacks have fixed values: L8 repeats its value in red, green and blue with
// alpha 1, and A8 samples as black. The X8 and A8 rows share the same words, so 0x12FF0000 differs
// just in alpha, 0xFF against 0x12. Narrow channels widen to the full range: the nibbles of 0x4888
// give 0x44888888. In V8U8, 0x81 is -127, and the negative result ends as 0 in the colour buffer.
INSTANTIATE_TEST_SUITE_P(
  Formats, gl_texture_format_test,
  ::testing::Values(
    format_case_t{"L8", gfx_format_e::l8, {0x00, 0x80, 0xFF, 0x40}, {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF404040}},
    format_case_t{"A8", gfx_format_e::a8, {0x00, 0x80, 0xFF, 0x40}, {0x00000000, 0x80000000, 0xFF000000, 0x40000000}},
    format_case_t{"X8R8G8B8", gfx_format_e::x8r8g8b8, Words32({0x00112233, 0x12FF0000, 0x0000FF00, 0x800000FF}),
                  {0xFF112233, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
    format_case_t{"A8R8G8B8", gfx_format_e::a8r8g8b8, Words32({0x00112233, 0x12FF0000, 0x0000FF00, 0x800000FF}),
                  {0x00112233, 0x12FF0000, 0x0000FF00, 0x800000FF}},
    format_case_t{"R5G6B5", gfx_format_e::r5g6b5, Words16({0xF800, 0x07E0, 0x001F, 0xFFFF}),
                  {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
    format_case_t{"X1R5G5B5", gfx_format_e::x1r5g5b5, Words16({0x7C00, 0x03E0, 0x001F, 0x0000}),
                  {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000}},
    format_case_t{"A1R5G5B5", gfx_format_e::a1r5g5b5, Words16({0x7C00, 0x83E0, 0x001F, 0xFFFF}),
                  {0x00FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF}},
    format_case_t{"X4R4G4B4", gfx_format_e::x4r4g4b4, Words16({0x0F00, 0x00F0, 0x000F, 0x0888}),
                  {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF888888}},
    format_case_t{"A4R4G4B4", gfx_format_e::a4r4g4b4, Words16({0x0F00, 0x80F0, 0xF00F, 0x4888}),
                  {0x00FF0000, 0x8800FF00, 0xFF0000FF, 0x44888888}},
    // U in the low byte, V in the high byte, both signed; blue and alpha 1.
    format_case_t{"V8U8", gfx_format_e::v8u8, Words16({0x007F, 0x7F00, 0x0000, 0x8181}),
                  {0xFFFF00FF, 0xFF00FFFF, 0xFF0000FF, 0xFF0000FF}}),
  [](const ::testing::TestParamInfo<format_case_t>& _info) { return std::string(_info.param.name); });

// 4 x 4 compressed blocks drawn over the 16 x 16 buffer, one texel row per
// 4 pixel rows; the expected colours follow the block-compression rules.
struct block_case_t {
  // Also the suffix of the test's name, which is why the two DXT1 rows need different ones.
  const char* name;
  gfx_format_e format;
  // DXT1 takes 8 bytes: two end colours and 32 bits of indices. DXT3 and DXT5 take 16, with 8
  // bytes of alpha data ahead of the same colour layout.
  std::vector<uint8> block;
  std::array<uint32, 4> rows;  // colour of each texel row
};

class gl_block_format_test : public gl_device_test, public ::testing::WithParamInterface<block_case_t> {};

// Checks the drawn texels twice, against the table and against the image library's decoder, so a
// disagreement between the two decoders shows even where one of them matches the table.
TEST_P(gl_block_format_test, DecodesLikeTheBlockRules)
{
  const block_case_t& c = GetParam();
  std::shared_ptr<gfx_texture_c> texture = MakeTexture(c.format, 4, 4, c.block);
  ASSERT_TRUE(texture);
  Device().SetTexture(0, texture);
  TexturedQuad(0, 0, 16, 16);
  const std::vector<uint32> pixels = Capture();
  // The image library's decoder gives the same texels.
  uint32 decoded[16] = {};
  if (c.format == gfx_format_e::dxt1)
    DecodeDxt1(4, 0, reinterpret_cast<uint8*>(decoded), c.block.data(), 4);
  else if (c.format == gfx_format_e::dxt3)
    DecodeDxt3(4, 0, reinterpret_cast<uint8*>(decoded), c.block.data(), 4);
  else
    DecodeDxt5(4, 0, reinterpret_cast<uint8*>(decoded), c.block.data(), 4);
  for (uint row = 0; row < 4; ++row)
    for (uint column = 0; column < 4; ++column) {
      // Samples inside the 4 x 4 pixels that a texel covers: row 1, column 3 reads pixel (14, 6).
      const uint32 drawn = pixels[(row * 4 + 2) * size + column * 4 + 2];
      // The tolerance of 3 allows for different rounding of the interpolated colours, such as two
      // thirds of 255.
      EXPECT_TRUE(ColorNear(drawn, c.rows[row], 3)) << c.name << " row " << row;
      EXPECT_TRUE(ColorNear(drawn, decoded[row * 4 + column], 3)) << c.name << " image decoder, row " << row;
    }
}

// An index byte covers one row, so 00, 55, AA and FF select indices 0 to 3 for whole rows. In the
// first block, index 2 is two thirds red and one third blue, 0xFFAA0055. In the DXT5 block, index
// 2 gives alpha 6 * 255 / 7, about 218 or 0xDA, and index 7 gives 255 / 7, about 36 or 0x24.
INSTANTIATE_TEST_SUITE_P(
  Formats, gl_block_format_test,
  ::testing::Values(
    // Colour 0 red above colour 1 blue: four colours, indices 0, 1, 2, 3 by row.
    block_case_t{"DXT1FourColours", gfx_format_e::dxt1, {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF},
                 {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
    // Colour 0 below colour 1: three colours and transparent black.
    block_case_t{"DXT1ThreeColours", gfx_format_e::dxt1, {0x1F, 0x00, 0x00, 0xF8, 0x00, 0x55, 0xAA, 0xFF},
                 {0xFF0000FF, 0xFFFF0000, 0xFF80007F, 0x00000000}},
    // Explicit 4-bit alpha per texel, white colour.
    block_case_t{"DXT3", gfx_format_e::dxt3,
                 {0x00, 0x00, 0xFF, 0xFF, 0x88, 0x88, 0x44, 0x44, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 {0x00FFFFFF, 0xFFFFFFFF, 0x88FFFFFF, 0x44FFFFFF}},
    // Alpha 255 and 0 with six steps between; rows use indices 0, 1, 2, 7.
    block_case_t{"DXT5", gfx_format_e::dxt5,
                 {0xFF, 0x00, 0x00, 0x90, 0x24, 0x92, 0xF4, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                 {0xFFFFFFFF, 0x00FFFFFF, 0xDAFFFFFF, 0x24FFFFFF}}),
  [](const ::testing::TestParamInfo<block_case_t>& _info) { return std::string(_info.param.name); });

// GL holds compressed levels decoded, every face and every level down to
// 1 x 1, and a lock still gives back the blocks as they were written.
TEST_F(gl_device_test, CompressedLevelsAreHeldDecoded)
{
  std::shared_ptr<gfx_cube_texture_c> cube;
  ASSERT_EQ(Device().CreateCubeTexture(8, 0, 0, gfx_format_e::dxt1, gfx_pool_e::managed, cube), gfx_result_e::ok);
  // A level count of 0 asks for the full chain: edges 8, 4, 2 and 1.
  ASSERT_EQ(cube->GetLevelCount(), 4u);
  // One colour per face and level, as both colours of every block: red
  // 0..31 by face and level, green 63, blue 31 - face.
  auto colour = [](uint _face, uint _level) { return uint16((_face * 4 + _level) << 11 | 0x3F << 5 | (31 - _face)); };
  // Widens a 5- or 6-bit channel to 8 bits by repeating its top bits below it. For 5 bits, 31
  // becomes 248 | 7 = 255 and 4 becomes 32 | 1 = 33.
  auto eight_bits = [](uint _value, uint _bits) { return (_value << (8 - _bits)) | (_value >> (2 * _bits - 8)); };
  // Filled face by face and level by level, so the blocks of a level are found later at face * 4 +
  // level.
  std::vector<std::vector<uint8>> written;
  for (uint face = 0; face < 6; ++face)
    for (uint level = 0; level < 4; ++level) {
      gfx_locked_rect_t locked;
      ASSERT_EQ(cube->LockRect(gfx_cube_face_e(face), level, locked, nullptr, 0), gfx_result_e::ok);
      // The 8 x 8 level has 2 x 2 blocks. The 4 x 4, 2 x 2 and 1 x 1 levels each take one whole
      // block, even where it is larger than the level.
      const uint blocks = level == 0 ? 4 : 1;
      std::vector<uint8> bytes;
      for (uint b = 0; b < blocks; ++b) {
        const uint16 c = colour(face, level);
        for (uint8 byte : {uint8(c), uint8(c >> 8), uint8(c), uint8(c >> 8), uint8(0), uint8(0), uint8(0), uint8(0)})
          bytes.push_back(byte);
      }
      // Copies one row of blocks at a time, because the pitch belongs to the lock and need not
      // equal the 16 bytes that two DXT1 blocks occupy.
      for (uint row = 0; row < (level == 0 ? 2u : 1u); ++row)
        std::memcpy(static_cast<uint8*>(locked.bits) + row * uint(locked.pitch), bytes.data() + row * 16, level == 0 ? 16 : 8);
      written.push_back(bytes);
      ASSERT_EQ(cube->UnlockRect(gfx_cube_face_e(face), level), gfx_result_e::ok);
    }
  const gl_texture_store_c* store = GlTextureStore(cube.get());
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->HeldDecoded());
  GLint held = 0;
  // Asks GL itself for the storage format, so the check does not rest on what the store reports
  // about itself.
  glGetTextureLevelParameteriv(store->GetName(), 0, GL_TEXTURE_INTERNAL_FORMAT, &held);
  EXPECT_EQ(held, GL_RGBA8);
  for (uint face = 0; face < 6; ++face)
    for (uint level = 0; level < 4; ++level) {
      SCOPED_TRACE(testing::Message() << "face " << face << " level " << level);
      const GLsizei edge = GLsizei(8 >> level);
      std::vector<uint8> texels(size_t(edge * edge * 4));
      // This call addresses the faces of a cube map as layers, so the face number is the z offset
      // and the depth is 1.
      glGetTextureSubImage(store->GetName(), GLint(level), 0, 0, GLint(face), edge, edge, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                           GLsizei(texels.size()), texels.data());
      const uint16 c = colour(face, level);
      // Bytes are in red, green, blue, alpha order. Green is 63 in every block and widens to 255.
      // The comparison below is exact, since equal end colours leave nothing to interpolate.
      const uint8 expected[4] = {uint8(eight_bits(c >> 11, 5)), 255, uint8(eight_bits(c & 0x1F, 5)), 255};
      for (size_t i = 0; i < texels.size(); i += 4)
        ASSERT_TRUE(std::equal(expected, expected + 4, texels.begin() + std::ptrdiff_t(i))) << "texel " << i / 4;
      // A read-only lock must return the compressed bytes, not the decoded texels that GL holds.
      // The comparison stays within the first block row, whose bytes are contiguous whatever the
      // pitch.
      gfx_locked_rect_t locked;
      ASSERT_EQ(cube->LockRect(gfx_cube_face_e(face), level, locked, nullptr, gfx_lock_read_only), gfx_result_e::ok);
      const std::vector<uint8>& bytes = written[face * 4 + level];
      EXPECT_EQ(std::memcmp(locked.bits, bytes.data(), level == 0 ? 16 : 8), 0);
      cube->UnlockRect(gfx_cube_face_e(face), level);
    }
}

// The CPU decoder against GL's own decoding of the same blocks, to the bit:
// random blocks, every fourth with equal end colours, over a whole level
// and levels smaller than a block.
TEST_F(gl_device_test, BlockDecoderMatchesGl)
{
  struct case_t {
    gfx_format_e format;
    GLenum internal_format;
  };
  // A fixed seed gives the same blocks on every run, so a reported mismatch can be reproduced.
  uint32 seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of a generator with a power-of-two modulus repeat
    // after short periods.
    return uint8(seed >> 24);
  };
  EXPECT_FALSE(GlDecodesBlocks(gfx_format_e::dxt5));
  for (const case_t& c : {case_t{gfx_format_e::dxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT}, case_t{gfx_format_e::dxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT}})
    for (const uint edge : {64u, 2u, 1u}) {
      SCOPED_TRACE(testing::Message() << uint(c.format) << " edge " << edge);
      ASSERT_TRUE(GlDecodesBlocks(c.format));
      const uint block_bytes = c.format == gfx_format_e::dxt1 ? 8 : 16;
      // Rounds up to whole blocks: edge 64 gives 16 * 16 = 256, while edges 2 and 1 give a single
      // block of which just a corner is used.
      const uint blocks = ((edge + 3) / 4) * ((edge + 3) / 4);
      std::vector<uint8> data(blocks * block_bytes);
      for (uint8& byte : data)
        byte = next();
      // Random bytes would seldom produce equal end colours, a case that selects the three-colour
      // mode in DXT1. Block 0 is included, so the single-block levels test it too. In DXT3 the
      // colours start after 8 bytes of alpha.
      for (uint b = 0; b < blocks; b += 4) {
        uint8* color = data.data() + b * block_bytes + (c.format == gfx_format_e::dxt1 ? 0 : 8);
        color[2] = color[0];
        color[3] = color[1];
      }
      GLuint texture = 0;
      glCreateTextures(GL_TEXTURE_2D, 1, &texture);
      glTextureStorage2D(texture, 1, c.internal_format, GLsizei(edge), GLsizei(edge));
      glCompressedTextureSubImage2D(texture, 0, 0, 0, GLsizei(edge), GLsizei(edge), c.internal_format, GLsizei(data.size()), data.data());
      std::vector<uint8> expected(edge * edge * 4), decoded(edge * edge * 4);
      // Reading back as RGBA bytes makes GL decode the blocks, which gives the reference for
      // GlDecodeBlocks.
      glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(expected.size()), expected.data());
      glDeleteTextures(1, &texture);
      GlDecodeBlocks(c.format, edge, edge, data.data(), decoded.data());
      size_t differing = 0, first = 0;
      // Counts all differing bytes but records just the position of the first. With no difference,
      // first stays 0, so the message below still indexes a valid byte.
      for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != decoded[i] && differing++ == 0)
          first = i;
      EXPECT_EQ(differing, 0u) << "first at texel " << first / 4 << " channel " << first % 4 << ": " << int(decoded[first])
                               << " for GL's " << int(expected[first]);
    }
}

// The chain runs 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1. The shorter side stays at 1 while the longer
// one goes on halving.
TEST_F(gl_device_test, TextureWithoutLevelsGetsTheFullChain)
{
  std::shared_ptr<gfx_texture_c> texture;
  ASSERT_EQ(Device().CreateTexture(16, 4, 0, 0, gfx_format_e::a8r8g8b8, gfx_pool_e::managed, texture), gfx_result_e::ok);
  EXPECT_EQ(texture->GetLevelCount(), 5u);
  EXPECT_EQ(texture->GetLevelDesc(4).width, 1u);
  EXPECT_EQ(texture->GetLevelDesc(4).height, 1u);
  EXPECT_EQ(texture->GetLevelDesc(2).width, 4u);
  EXPECT_EQ(texture->GetLevelDesc(2).height, 1u);
}

TEST_F(gl_device_test, LockRectGivesThePitchAndTheRectangleStart)
{
  std::shared_ptr<gfx_texture_c> texture;
  ASSERT_EQ(Device().CreateTexture(8, 8, 1, 0, gfx_format_e::dxt5, gfx_pool_e::managed, texture), gfx_result_e::ok);
  gfx_locked_rect_t whole, part;
  ASSERT_EQ(texture->LockRect(0, whole, nullptr, 0), gfx_result_e::ok);
  EXPECT_EQ(whole.pitch, 32);  // two 16-byte blocks per block row
  EXPECT_EQ(texture->LockRect(0, part, nullptr, 0), gfx_result_e::invalid_call);  // already locked
  // Each byte holds its offset, so a later lock shows where it starts
  // (the level need not stay at the same address between locks).
  for (uint8 i = 0; i < 64; ++i)
    static_cast<uint8*>(whole.bits)[i] = i;
  ASSERT_EQ(texture->UnlockRect(0), gfx_result_e::ok);
  // The rectangle starts at block (1, 1), so its offset is 1 * 32 + 1 * 16 = 48, the value written
  // at that byte.
  const gfx_rect_t lower_right{4, 4, 8, 8};
  ASSERT_EQ(texture->LockRect(0, part, &lower_right, gfx_lock_read_only), gfx_result_e::ok);
  EXPECT_EQ(*static_cast<uint8*>(part.bits), 48);
  texture->UnlockRect(0);
  // A left edge of 2 falls inside a block, and compressed levels can be locked just along block
  // borders.
  const gfx_rect_t off_grid{2, 0, 8, 4};
  EXPECT_EQ(texture->LockRect(0, part, &off_grid, 0), gfx_result_e::invalid_call);
  // Lies on the 4-texel grid but reaches column 12 of an 8-texel level, so it is the range check
  // that must reject it.
  const gfx_rect_t outside{0, 0, 12, 4};
  EXPECT_EQ(texture->LockRect(0, part, &outside, 0), gfx_result_e::invalid_call);
  // Also shows that the two rejected locks did not leave the level marked as locked.
  EXPECT_EQ(texture->UnlockRect(0), gfx_result_e::invalid_call);  // nothing locked
}

TEST_F(gl_device_test, SamplerMaximumMipLevelIsTheMostDetailedLevelSampled)
{
  std::shared_ptr<gfx_texture_c> texture;
  ASSERT_EQ(Device().CreateTexture(2, 2, 2, 0, gfx_format_e::x8r8g8b8, gfx_pool_e::managed, texture), gfx_result_e::ok);
  // Level 0 is red and level 1 is green, so the colour of a pixel tells which level was sampled.
  const uint32 level0[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
  const uint32 level1 = 0xFF00FF00;
  gfx_locked_rect_t locked;
  texture->LockRect(0, locked, nullptr, 0);
  std::memcpy(locked.bits, level0, sizeof(level0));
  texture->UnlockRect(0);
  texture->LockRect(1, locked, nullptr, 0);
  std::memcpy(locked.bits, &level1, sizeof(level1));
  texture->UnlockRect(1);
  Device().SetTexture(0, texture);
  Device().SetSamplerState(0, gfx_samp_e::mip_filter, uint32(gfx_filter_e::point));
  TexturedQuad(0, 0, 16, 16);
  // The rectangles magnify the texture, so level 0 would be chosen by itself. The limit of 1
  // forces the second rectangle, on the right half, down to the green level, while column 2 keeps
  // the red of the first draw.
  Device().SetSamplerState(0, gfx_samp_e::max_mip_level, 1);
  TexturedQuad(8, 0, 16, 16);
  const std::vector<uint32> pixels = Capture();
  EXPECT_TRUE(ColorNear(pixels[8 * size + 2], 0xFFFF0000));
  EXPECT_TRUE(ColorNear(pixels[8 * size + 12], 0xFF00FF00));
}

TEST_F(gl_device_test, CubeFacesFollowTheDeviceOrder)
{
  std::shared_ptr<gfx_cube_texture_c> cube;
  ASSERT_EQ(Device().CreateCubeTexture(2, 1, 0, gfx_format_e::x8r8g8b8, gfx_pool_e::managed, cube), gfx_result_e::ok);
  const uint32 face_colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  for (uint face = 0; face < 6; ++face) {
    gfx_locked_rect_t locked;
    ASSERT_EQ(cube->LockRect(gfx_cube_face_e(face), 0, locked, nullptr, 0), gfx_result_e::ok);
    uint32 texels[4] = {face_colors[face], face_colors[face], face_colors[face], face_colors[face]};
    // One differing texel makes the orientation of the face visible. Six plain faces would show
    // just their order.
    if (face == 0)
      texels[0] = 0xFFFFFFFF;  // the top-left texel of +X
    std::memcpy(locked.bits, texels, sizeof(texels));
    ASSERT_EQ(cube->UnlockRect(gfx_cube_face_e(face), 0), gfx_result_e::ok);
  }
  Device().SetTexture(0, cube);
  UseTextureStage();
  Device().SetFVF(gfx_fvf_xyzrhw | gfx_fvf_diffuse | GfxFvfTexCount(1) | GfxFvfTexCoordSize3(0));
  // The fields must follow the order the vertex format implies: transformed position, diffuse
  // colour, then a three-component texture coordinate.
  struct vertex_t {
    float x, y, z, rhw;
    uint32 color;
    float s, t, r;
  };
  // Directions towards +X, -X, +Y, -Y, +Z, -Z, then towards the top-left
  // of +X: there s runs along -z and t along -y.
  const float directions[7][3] = {{1, 0.5f, -0.5f}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0.5f, 0.5f}};
  for (uint i = 0; i < 7; ++i) {
    // Rectangle i covers pixels 2i and 2i + 1 of the first two rows. The half-pixel shift puts the
    // edges between pixels, whose centres lie at whole coordinates. All four corners share one
    // direction, so the whole rectangle samples a single spot.
    const float x0 = float(i * 2) - 0.5f, x1 = x0 + 2.0f;
    const float* d = directions[i];
    const vertex_t vertices[4] = {
      {x0, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, d[0], d[1], d[2]},
      {x1, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, d[0], d[1], d[2]},
      {x0, 1.5f, 0.5f, 1.0f, 0xFFFFFFFF, d[0], d[1], d[2]},
      {x1, 1.5f, 0.5f, 1.0f, 0xFFFFFFFF, d[0], d[1], d[2]},
    };
    ASSERT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(vertex_t)), gfx_result_e::ok);
    Device().SetFVF(gfx_fvf_xyzrhw | gfx_fvf_diffuse | GfxFvfTexCount(1) | GfxFvfTexCoordSize3(0));
  }
  const std::vector<uint32> pixels = Capture();
  // Direction (1, 0.5, -0.5) lands in the lower right of +X: its plain colour.
  for (uint face = 0; face < 6; ++face)
    EXPECT_TRUE(ColorNear(pixels[face * 2], face_colors[face])) << "face " << face;
  // Pixel 12 belongs to the seventh rectangle, which points at the top-left texel of +X.
  EXPECT_TRUE(ColorNear(pixels[12], 0xFFFFFFFF));
}

} // namespace

namespace {

TEST_F(gl_device_test, StageOperationsCombineTheirArguments)
{
  struct case_t {
    gfx_texture_op_e op;
    uint32 arg0, arg1, arg2;
    uint32 factor, diffuse;
    uint32 expected_color;  // alpha comes from the diffuse colour
  };
  // Modulate of 0x80 with 0x80 gives 0x40, multiply_add computes arg0 + arg1 * arg2, so 0x10 +
  // 0x40 = 0x50, and subtract takes arg2 from arg1. In stage 0 the current colour is the diffuse
  // one. The lerp row weights by arg0: a quarter of black and three quarters of the texture give
  // 0xBF, which needs an unset texture to read as white.
  const case_t cases[] = {
    {gfx_texture_op_e::select_arg1, 0, gfx_ta_diffuse | gfx_ta_complement, 0, 0, 0xFF204080, 0xDFBF7F},
    {gfx_texture_op_e::select_arg1, 0, gfx_ta_diffuse | gfx_ta_alpha_replicate, 0, 0, 0x80204080, 0x808080},
    {gfx_texture_op_e::select_arg2, 0, gfx_ta_diffuse, gfx_ta_tfactor, 0xFF123456, 0xFF204080, 0x123456},
    {gfx_texture_op_e::modulate, 0, gfx_ta_tfactor, gfx_ta_diffuse, 0xFF808080, 0xFFFF8040, 0x804020},
    {gfx_texture_op_e::modulate2x, 0, gfx_ta_tfactor, gfx_ta_diffuse, 0xFF808080, 0xFF402010, 0x402010},
    {gfx_texture_op_e::add, 0, gfx_ta_tfactor, gfx_ta_diffuse, 0xFF101010, 0xFF204080, 0x305090},
    {gfx_texture_op_e::subtract, 0, gfx_ta_diffuse, gfx_ta_tfactor, 0xFF101010, 0xFF204080, 0x103070},
    {gfx_texture_op_e::blend_factor_alpha, 0, gfx_ta_tfactor, gfx_ta_diffuse, 0x40FFFFFF, 0xFF000000, 0x404040},
    {gfx_texture_op_e::blend_diffuse_alpha, 0, gfx_ta_tfactor, gfx_ta_current, 0xFFFFFFFF, 0x40000000, 0x404040},
    {gfx_texture_op_e::multiply_add, gfx_ta_diffuse, gfx_ta_tfactor, gfx_ta_tfactor, 0xFF808080, 0xFF102030, 0x506070},
    {gfx_texture_op_e::lerp, gfx_ta_tfactor, gfx_ta_diffuse, gfx_ta_texture, 0xFF404040, 0xFF000000, 0xBFBFBF},
  };
  for (const case_t& c : cases) {
    Device().SetRenderState(gfx_rs_e::texture_factor, c.factor);
    Device().SetTextureStageState(0, gfx_tss_e::color_op, uint32(c.op));
    Device().SetTextureStageState(0, gfx_tss_e::color_arg0, c.arg0);
    Device().SetTextureStageState(0, gfx_tss_e::color_arg1, c.arg1);
    Device().SetTextureStageState(0, gfx_tss_e::color_arg2, c.arg2);
    Quad(0, 0, 16, 16, c.diffuse);
    const uint32 expected = (c.diffuse & 0xFF000000) | c.expected_color;
    EXPECT_TRUE(ColorNear(Capture()[8 * size + 8], expected, 2)) << "op " << uint(c.op);
  }
}

// Stage 0 passes the diffuse colour on, and stage 1 adds the factor: 0x204080 + 0x101010 =
// 0x305090. If stage 3 ran, it would replace the colour with 0x101010.
TEST_F(gl_device_test, LaterStagesWorkOnTheCurrentColourUntilADisabledStage)
{
  Device().SetRenderState(gfx_rs_e::texture_factor, 0xFF101010);
  Device().SetTextureStageState(1, gfx_tss_e::color_op, uint32(gfx_texture_op_e::add));
  Device().SetTextureStageState(1, gfx_tss_e::color_arg1, gfx_ta_current);
  Device().SetTextureStageState(1, gfx_tss_e::color_arg2, gfx_ta_tfactor);
  Device().SetTextureStageState(1, gfx_tss_e::alpha_op, uint32(gfx_texture_op_e::select_arg1));
  Device().SetTextureStageState(1, gfx_tss_e::alpha_arg1, gfx_ta_current);
  // Stage 2 stays disabled, so stage 3 is never reached.
  Device().SetTextureStageState(3, gfx_tss_e::color_op, uint32(gfx_texture_op_e::select_arg1));
  Device().SetTextureStageState(3, gfx_tss_e::color_arg1, gfx_ta_tfactor);
  Quad(0, 0, 16, 16, 0xFF204080);
  EXPECT_TRUE(ColorNear(Capture()[8 * size + 8], 0xFF305090));
}

} // namespace
