/*
 * Exercises texture_image_c as a grid of images, mipmap levels by faces. A test builds a texture
 * through the constructor or Create, runs an operation such as scaling, a format change or a load,
 * and reads back the level count, the level sizes, single pixels and IsValid. Refusals are told
 * apart by the exact exception text, which names the function that threw. Textures are local to
 * their test, so no order between tests is needed.
 */
#include "image/texture_image.h"

#include "codec_fixtures.h"
#include "image_fixtures.h"
#include "support/memory_access.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace codec_test;

namespace {

const char* const create_text =
  "void texture_image_c::Create(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic)";
const char* const create_mipmaps_text = "void texture_image_c::CreateMipmaps()";
const char* const bilinear_text = "void image_c::BilinearScale(...)";

std::vector<std::pair<int, int>> GetLevelSizes(const texture_image_c& _texture, int _face = 0)
{
  std::vector<std::pair<int, int>> sizes;
  for (int level = 0; level < _texture.GetMipmapCount(); ++level)
    sizes.emplace_back(_texture.GetImage(level, _face).GetWidth(), _texture.GetImage(level, _face).GetHeight());
  return sizes;
}

// Passes only if the call throws std::invalid_argument with exactly this text. Another exception
// type is not caught here and reaches the test framework, which fails the test.
template <typename call_t>
void ExpectInvalidArgument(call_t&& _call, const char* _text)
{
  try {
    _call();
    ADD_FAILURE() << "no exception, expected " << _text;
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), _text);
  }
}

// A default texture has one level and yet is not valid; after a refused Create or a failed Load
// the count is 0 instead.
TEST(TextureImage, DefaultTextureHasOneEmptyLevel)
{
  texture_image_c texture;
  EXPECT_EQ(texture.GetMipmapCount(), 1);
  EXPECT_FALSE(texture.IsValid());
  EXPECT_FALSE(texture.IsCubic());
  EXPECT_EQ(texture.GetFaceCount(), 1);

  // Saving it to a path still writes the (empty) file.
  velmora_test::recording_writer_c writer;
  texture.Save("empty.dds");
  ASSERT_EQ(writer.writes.size(), 1u);
  EXPECT_EQ(writer.writes[0].first, "empty.dds");
  EXPECT_TRUE(writer.writes[0].second.empty());
}

// Both sides halve per level and a side that reaches 1 stays there. 64 gets to 1 at level 6 (4 x
// 1), and 256 needs two more halvings, which makes 9 levels.
TEST(TextureImage, CreateBuildsTheChainDownToOneByOne)
{
  texture_image_c texture(256, 64, format_e::bgra, true, false);
  ASSERT_TRUE(texture.IsValid());
  const std::vector<std::pair<int, int>> expected = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4},
                                                     {8, 2},    {4, 1},    {2, 1},   {1, 1}};
  EXPECT_EQ(GetLevelSizes(texture), expected);
  EXPECT_TRUE(texture.HasMipmaps());
}

TEST(TextureImage, CreateRefusesShapesItCannotHold)
{
  struct case_t {
    int width;
    int height;
    format_e format;
    bool mipmaps;
    bool cubic;
    bool refused;
  };
  // 100 x 100 passes without mipmaps but not with them, as 100 does not halve evenly down to 1.
  // dxt1 is refused at that size even with a single level, and cube faces must be square, so 64 x
  // 32 fails.
  const case_t cases[] = {
    {100, 100, format_e::bgra, true, false, true},
    {100, 100, format_e::bgra, false, false, false},
    {100, 100, format_e::dxt1, false, false, true},
    {64, 32, format_e::bgra, false, true, true},
    {64, 64, format_e::bgra, true, true, false},
  };
  for (const case_t& c : cases) {
    // Starts from a valid 8 x 8 texture, so width 0 and no levels after a refusal prove that
    // Create dropped the old contents too.
    texture_image_c texture(8, 8, format_e::bgr, false, false);
    if (c.refused) {
      ExpectInvalidArgument([&] { texture.Create(c.width, c.height, c.format, c.mipmaps, c.cubic); }, create_text);
      EXPECT_FALSE(texture.IsValid());
      EXPECT_EQ(texture.GetMipmapCount(), 0);
      EXPECT_EQ(texture.GetWidth(), 0);
    } else {
      texture.Create(c.width, c.height, c.format, c.mipmaps, c.cubic);
      EXPECT_TRUE(texture.IsValid()) << c.width << "x" << c.height;
    }
  }
}

TEST(TextureImage, CubeMapHasSixFacesOfOneChain)
{
  texture_image_c single(64, 64, format_e::bgra, true, false);
  texture_image_c cube(64, 64, format_e::bgra, true, true);
  ASSERT_TRUE(cube.IsValid());
  EXPECT_TRUE(cube.IsCubic());
  EXPECT_EQ(cube.GetFaceCount(), 6);
  EXPECT_EQ(cube.GetDataSize(), 6 * single.GetDataSize());
  for (int face = 0; face < 6; ++face)
    EXPECT_EQ(GetLevelSizes(cube, face), GetLevelSizes(single));
}

TEST(TextureImage, CreateWithTheSameShapeKeepsThePixels)
{
  texture_image_c texture(4, 4, format_e::grayscale, true, false);
  texture.Fill(bgra_c(uint8(77)));
  // Asking for the shape the texture already has must not clear it. Level 2 is the last of 4, 2,
  // 1, so the value 77 there shows that the lowest level survived as well.
  texture.Create(4, 4, format_e::grayscale, true, false);
  EXPECT_EQ(texture.GetImage(2).GetData()[0], 77);
  texture.Create(4, 4, format_e::grayscale, false, false);
  EXPECT_EQ(texture.GetMipmapCount(), 1);
}

TEST(TextureImage, ZeroSideLeavesTheTextureClearedWithoutError)
{
  texture_image_c texture(0, 4, format_e::bgr, true, false);
  EXPECT_EQ(texture.GetMipmapCount(), 0);
  EXPECT_FALSE(texture.IsValid());
}

TEST(TextureImage, CreateMipmapsResamplesEachLevelFromTheOneAbove)
{
  texture_image_c texture(64, 64, format_e::bgr, false, false);
  image_c& top = texture.GetImage(0);
  // Left half black, right half white: every level keeps a dark left and a
  // bright right edge only if it was made from a level with the same edge.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      image_test::SetPixel(top, x, y, x < 32 ? 0x000000 : 0xFFFFFF);
  texture.CreateMipmaps();
  ASSERT_TRUE(texture.IsValid());
  EXPECT_EQ(texture.GetMipmapCount(), 7);
  // Level 3 has its edge between columns 3 and 4, so the corner pixels lie clear of it. The mask
  // ignores whatever GetPixel gives above the 24 colour bits.
  const image_c& level = texture.GetImage(3); // 8 x 8
  EXPECT_EQ(image_test::GetPixel(level, 0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(image_test::GetPixel(level, 7, 7) & 0xFFFFFF, 0xFFFFFFu);

  ExpectInvalidArgument([&] { texture.CreateMipmaps(); }, create_mipmaps_text);
  EXPECT_EQ(texture.GetMipmapCount(), 7);
}

TEST(TextureImage, CreateMipmapsOnFormatsTheResamplerRefuses)
{
  for (format_e format : {format_e::dxt1, format_e::bgr_565}) {
    texture_image_c texture(16, 16, format, false, false);
    ExpectInvalidArgument([&] { texture.CreateMipmaps(); }, bilinear_text);
    // The first new level was added before the resampler refused it.
    EXPECT_EQ(texture.GetMipmapCount(), 2);
  }
  // 12 is not a power of two, so CreateMipmaps itself refuses, with its own text, where the
  // formats above got as far as the resampler.
  texture_image_c odd(12, 8, format_e::bgr, false, false);
  ExpectInvalidArgument([&] { odd.CreateMipmaps(); }, create_mipmaps_text);
}

TEST(TextureImage, ALevelOutOfShapeMakesTheTextureInvalid)
{
  // In the chain 8, 4, 2, 1 level 2 should be 2 x 2. The next case keeps the right size and
  // changes only the format, and the last empties the top level of face 5, so IsValid has to look
  // past face 0 and past sizes.
  const auto spoil_size = [](texture_image_c& _texture) { _texture.GetImage(2).Create(3, 3, format_e::bgr); };
  const auto spoil_format = [](texture_image_c& _texture) { _texture.GetImage(1, 4).Create(4, 4, format_e::bgra); };
  const auto spoil_face = [](texture_image_c& _texture) { _texture.GetImage(0, 5).Release(); };
  // The unary plus turns each captureless lambda into a plain function pointer; three different
  // closure types could not share one initializer list.
  for (const auto& spoil : {+spoil_size, +spoil_format, +spoil_face}) {
    texture_image_c texture(8, 8, format_e::bgr, true, true);
    ASSERT_TRUE(texture.IsValid());
    spoil(texture);
    EXPECT_FALSE(texture.IsValid());
  }
}

TEST(TextureImage, ScaleRebuildsTheChainForTheNewSize)
{
  texture_image_c texture(64, 64, format_e::bgra, true, false);
  texture.Fill(bgra_c(10, 20, 30, 40));
  texture.Scale(32, 32, resample_e::bilinear);
  EXPECT_TRUE(texture.IsValid());
  // 32 halves to 1 in five steps, which gives 6 levels; 128 below needs seven and gives 8.
  EXPECT_EQ(texture.GetMipmapCount(), 6);
  EXPECT_EQ(texture.GetWidth(), 32);

  texture.Scale(128, 128, resample_e::bilinear);
  EXPECT_TRUE(texture.IsValid());
  EXPECT_EQ(texture.GetMipmapCount(), 8);
  // Every level, the new last one too, carries the fill colour.
  EXPECT_EQ(image_test::GetPixel(texture.GetImage(7), 0, 0), bgra_c(10, 20, 30, 40).GetValue());

  // A side not above 0 leaves the texture as it is.
  texture.Scale(0, 64, resample_e::bilinear);
  EXPECT_EQ(texture.GetWidth(), 128);
  EXPECT_TRUE(texture.IsValid());

  texture_image_c single(8, 4, format_e::grayscale, false, false);
  single.Scale(4, 2, resample_e::point);
  EXPECT_EQ(single.GetMipmapCount(), 1);
  EXPECT_EQ(single.GetImage(0).GetWidth(), 4);
}

TEST(TextureImage, ChangeFormatConvertsEveryLevelOfEveryFace)
{
  texture_image_c texture(8, 8, format_e::bgra, true, true);
  texture.Fill(bgra_c(255, 0, 0, 255));
  texture.ChangeFormat(format_e::bgr_565);
  ASSERT_TRUE(texture.IsValid());
  EXPECT_EQ(texture.GetFormat(), format_e::bgr_565);
  // Red 255 becomes 31 in the top five bits: 31 << 11 is 0xF800. Going through the levels of all
  // six faces catches one left in the old format.
  for (int face = 0; face < 6; ++face)
    for (int level = 0; level < texture.GetMipmapCount(); ++level)
      EXPECT_EQ(image_test::GetPixel(texture.GetImage(level, face), 0, 0), 0xF800u);
}

TEST(TextureImage, DiffuseErrorKeepsTheFormat)
{
  texture_image_c texture(8, 8, format_e::bgr, true, false);
  texture.Fill(bgra_c(0x7F, 0x7F, 0x7F));
  texture.DiffuseError(format_e::bgr_444);
  EXPECT_EQ(texture.GetFormat(), format_e::bgr);
  EXPECT_TRUE(texture.IsValid());
}

TEST(TextureImage, LoadOfAnotherFileTypeGivesOneLevel)
{
  image_c image(6, 3, format_e::bgr);
  image.Fill(bgra_c(1, 2, 3));
  ofs_file_c out;
  image.Save(out, image_base_c::type_e::png);
  const std::string bytes = velmora_test::Bytes(out);
  ifs_file_c in = MakeInput(bytes);
  texture_image_c texture;
  EXPECT_EQ(texture.Load(in), image_base_c::type_e::png);
  EXPECT_TRUE(texture.IsValid());
  EXPECT_EQ(texture.GetMipmapCount(), 1);
  EXPECT_EQ(texture.GetWidth(), 6);
  EXPECT_EQ(texture.GetFormat(), format_e::bgr);
}

TEST(TextureImage, FailedLoadLeavesTheTextureCleared)
{
  const std::string bytes = "no image here";
  ifs_file_c in = MakeInput(bytes);
  texture_image_c texture(8, 8, format_e::bgr, false, false);
  EXPECT_THROW(texture.Load(in), file_error_c);
  // Load gives up the former 8 x 8 contents even when it fails, so a caller cannot fall back on
  // the old image.
  EXPECT_EQ(texture.GetMipmapCount(), 0);
  EXPECT_EQ(texture.GetWidth(), 0);
  EXPECT_FALSE(texture.IsValid());
}

} // namespace
