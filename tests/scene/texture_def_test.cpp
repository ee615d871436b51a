/*
 * Checks how a texture definition prints its key, survives a file round trip and builds its image.
 * The key and round-trip tests compare values without building an image. The fixture tests encode
 * small pictures into an in-memory reader, let CreateImage load them by full path and then inspect
 * what GetImage returns. Copies of a definition share one built image by pointer, so several tests
 * compare image addresses rather than pixels.
 */
#include "scene/texture_def.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/file_error.h"
#include "foundation/path.h"
#include "image/image.h"
#include "image/texture_image.h"
#include "support/memory_access.h"

namespace {

std::string Key(const texture_def_c& _definition)
{
  return _definition.GetKey().GetData();
}

TEST(TextureDefKey, NamesTypePathAndSwitches)
{
  // The expected keys are built from the resolved path, and the check after the loop pins that an
  // absolute path resolves to itself. Together they fix the literal text of the keys.
  const std::string path = MakeFullPath("C:\\data\\a.png").GetData();
  struct case_t {
    texture_def_c definition;
    std::string key;
  };
  // The two digits are mipmapping and then high quality, so (true, false) prints 1 0. The default
  // definition prints 0 0, which shows that both switches start off and that its type is the image
  // type.
  const case_t cases[] = {
      {texture_def_c("C:\\data\\a.png", true, false), "Image={\"" + path + "\" 1 0}"},
      {texture_def_c(texture_type_alpha, "C:\\data\\a.png", false, true), "Alpha={\"" + path + "\" 0 1}"},
      {texture_def_c(texture_type_bump, "C:\\data\\a.png", true, true), "Bump={\"" + path + "\" 1 1}"},
      {texture_def_c("", true, false), "Image={\"(Unnamed)\" 1 0}"},
      {texture_def_c(), "Image={\"(Unnamed)\" 0 0}"},
  };
  for (const case_t& c : cases) EXPECT_EQ(Key(c.definition), c.key);
  EXPECT_EQ(path, "C:\\data\\a.png");
  // Names resolve against the current directory, but no name stays none.
  directory_cache_c directory("D:\\maps\\scene.k7s");
  // The scene's file name is dropped and its folder kept, so a.png becomes D:\maps\a.png.
  EXPECT_EQ(Key(texture_def_c("a.png", false, false)), "Image={\"D:\\maps\\a.png\" 0 0}");
  EXPECT_EQ(Key(texture_def_c("", false, false)), "Image={\"(Unnamed)\" 0 0}");
  EXPECT_EQ(Key(texture_def_c(texture_type_alpha, nullptr, false, false)), "Alpha={\"(Unnamed)\" 0 0}");
}

TEST(TextureDefKey, FlarePrintsSizeAndEveryValue)
{
  flare_def_c flare;
  flare.color = {1, 0.5f, 0};
  flare.glow_color = {2, -1, 0.25f};
  flare.disc_color = {0, 0, 1};
  flare.ring_color = {0, 1, 0};
  flare.rotation = 0.5f;
  flare.primary_rays = 4;
  flare.streaks = 7;
  // Colour parts are clamped to 0..1, multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and
  // prints 7F, while {2, -1, 0.25} prints FF003F. The rotation is turned from radians into
  // degrees, so 0.5 prints 28.6479. The size appears twice, as width and height.
  EXPECT_EQ(Key(texture_def_c(flare, 64)),
            "Flare={64 64 {0xFF7F00 1 1 0xFF003F 1 6 0x000000 1 2 0x0000FF 0.97 0.06 0x00FF00 0.22 0.02 "
            "28.6479 4 1 0.07 0.18 0 0.5 0.07 0.1 7 1 0.0166667 0.03}}");

  // A type value that the key has no word for yields an empty string, not a partial key.
  texture_def_c unknown;
  unknown.type = static_cast<texture_type_e>(7);
  EXPECT_EQ(Key(unknown), "");
}

TEST(TextureDef, RefusesATypeWithoutAFile)
{
  // Written as try and catch because the message is compared too. Another exception type would
  // escape the body, which googletest reports as a failure.
  try {
    texture_def_c definition(texture_type_flare, "a.png", false, false);
    FAIL() << "a flare made from a file was accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "texture_def_c::texture_def_c(texture_type_e _type, const char* _image_path, "
                               "bool _mipmapping, bool _high_quality)");
  }
}

TEST(TextureDef, SidesRiseToPowersOfTwoUpTo2048)
{
  struct case_t {
    int side;
    int texture_side;
  };
  // Zero still gives a side of 1, and 2049 goes down to the cap instead of up to 4096. The next
  // power of two above 0x7FFFFFFF does not fit an int, so the last row needs the cap to act before
  // any doubling gets that far.
  for (const case_t& c : {case_t{0, 1}, case_t{1, 1}, case_t{3, 4}, case_t{64, 64}, case_t{100, 128},
                          case_t{300, 512}, case_t{2048, 2048}, case_t{2049, 2048}, case_t{4096, 2048},
                          case_t{0x7FFFFFFF, 2048}})
    EXPECT_EQ(GetTextureSide(c.side), c.texture_side) << c.side;
}

TEST(TextureDef, PartReadsBackWhatItWrites)
{
  texture_def_c definition(texture_type_bump, "x\\bump.png", true, false);
  // The constructor used here takes neither of these fields, so they are set by hand to bring them
  // into the round trip.
  definition.flare_def.streaks = 9;
  definition.reserved = 3;
  ofs_file_c out;
  definition.Write(out);
  // A marker behind the part. If Read took a byte too few or too many, the value read back at the
  // end would differ.
  out << 0x12345678u;

  ifs_file_c in(out.GetData(), out.GetSize());
  texture_def_c copy;
  copy.Read(in);
  EXPECT_EQ(copy.type, texture_type_bump);
  EXPECT_EQ(copy.image_path, definition.image_path);
  EXPECT_TRUE(copy.flare_def == definition.flare_def);
  EXPECT_TRUE(copy.mipmapping);
  EXPECT_FALSE(copy.high_quality);
  EXPECT_EQ(copy.reserved, 3);
  uint after = 0;
  in >> after;
  EXPECT_EQ(after, 0x12345678u) << "the part must be one block";
}

// Image files served from memory under the full paths the definitions ask for.
class TextureImageFiles : public testing::Test {
protected:

  // Encodes an image of one colour and serves the bytes under the full path of _name, which it
  // returns. A definition given the same short name resolves to that path.
  std::string AddImage(const char* _name, int _width, int _height, format_e _format,
                       image_base_c::type_e _type = image_base_c::type_e::png)
  {
    image_c image(_width, _height, _format);
    image.Fill(bgra_c(200, 100, 50, 128));
    ofs_file_c file;
    image.Save(file, _type);
    const std::string path = MakeFullPath(_name).GetData();
    // The length is passed along because encoded images may contain zero bytes, which would end a
    // plain C string early.
    reader->AddFile(path, std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()));
    return path;
  }

  // Held by pointer: a reader's end may raise, a fixture's may not.
  std::unique_ptr<velmora_test::memory_reader_c> reader = std::make_unique<velmora_test::memory_reader_c>();
};

TEST_F(TextureImageFiles, BuildsPowerOfTwoImagesInTheFormatOfTheType)
{
  AddImage("wide.png", 100, 300, format_e::bgr);
  AddImage("huge.png", 4096, 64, format_e::bgr);
  AddImage("clear.png", 16, 16, format_e::bgra);
  struct case_t {
    texture_def_c definition;
    int width;
    int height;
    format_e format;
    int levels;
  };
  // Sides round up one by one: 100 by 300 becomes 128 by 512, whose longer side of 2 to the 9th
  // gives 10 levels. Without high quality an image type is compressed, to dxt1 from bgr and to
  // dxt3 from bgra. The alpha and bump types choose their own formats.
  const case_t cases[] = {
      {texture_def_c("wide.png", false, true), 128, 512, format_e::bgr, 1},
      {texture_def_c("huge.png", false, true), 2048, 64, format_e::bgr, 1},
      {texture_def_c("wide.png", true, false), 128, 512, format_e::dxt1, 10},
      {texture_def_c("clear.png", false, false), 16, 16, format_e::dxt3, 1},
      {texture_def_c(texture_type_alpha, "clear.png", true, false), 16, 16, format_e::alpha, 5},
      {texture_def_c(texture_type_bump, "clear.png", false, true), 16, 16, format_e::uv, 1},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(Key(c.definition));
    // CreateImage changes the definition and the table is const, so each case works on a copy.
    texture_def_c definition = c.definition;
    definition.CreateImage();
    const texture_image_c* image = definition.GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
    EXPECT_EQ(image->GetFormat(), c.format);
    EXPECT_EQ(image->GetMipmapCount(), c.levels);
  }
}

TEST_F(TextureImageFiles, KeepsDdsFilesAsLoaded)
{
  // The chain of 8, 4, 2 and 1 makes four levels. The definition below asks for a bump map without
  // mipmaps, yet format and levels stay those of the file.
  texture_image_c source(8, 8, format_e::bgra, true, false);
  source.Fill(bgra_c(1, 2, 3, 4));
  ofs_file_c file;
  source.Save(file);
  reader->AddFile(MakeFullPath("cube.dds").GetData(),
                 std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()));

  texture_def_c definition(texture_type_bump, "cube.dds", false, false);
  definition.CreateImage();
  ASSERT_NE(definition.GetImage(), nullptr);
  EXPECT_EQ(definition.GetImage()->GetFormat(), format_e::bgra);
  EXPECT_EQ(definition.GetImage()->GetMipmapCount(), 4);
}

TEST_F(TextureImageFiles, CopiesShareOneImageUntilOneBuildsAnew)
{
  AddImage("a.png", 4, 4, format_e::bgr);
  texture_def_c first("a.png", false, true);
  first.CreateImage();
  texture_def_c second = first;
  texture_def_c third;
  third = second;
  ASSERT_NE(first.GetImage(), nullptr);
  EXPECT_EQ(second.GetImage(), first.GetImage());
  EXPECT_EQ(third.GetImage(), first.GetImage());

  // Building again gives this copy a new image and leaves the shared one with the others.
  second.CreateImage();
  EXPECT_NE(second.GetImage(), first.GetImage());
  EXPECT_EQ(third.GetImage(), first.GetImage());

  first.ReleaseImage();
  EXPECT_EQ(first.GetImage(), nullptr);
  EXPECT_EQ(third.GetImage()->GetWidth(), 4) << "the last holder keeps the image alive";
}

TEST_F(TextureImageFiles, MissingFileFailsAndLeavesNoImage)
{
  texture_def_c definition("missing.png", false, false);
  EXPECT_THROW(definition.CreateImage(), file_error_c);
  EXPECT_EQ(definition.GetImage(), nullptr);

  // Having no name is not an error: the call returns normally and there is simply no image.
  texture_def_c unnamed;
  unnamed.CreateImage();
  EXPECT_EQ(unnamed.GetImage(), nullptr);
}

TEST(TextureDef, FlareImagesArePaintedInBgr)
{
  flare_def_c flare;
  flare.dot_color = {1, 1, 1};
  texture_def_c definition(flare, 32);
  definition.CreateImage();
  const texture_image_c* image = definition.GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetFormat(), format_e::bgr);
  EXPECT_EQ(image->GetMipmapCount(), 6);
  // Row 16, column 16 of a 32-wide image at four bytes a pixel, although the format is bgr.
  const uint8* centre = image->GetImage(0).GetData() + (16 * 32 + 16) * 4;
  EXPECT_EQ(centre[0], 255);

  // A flare of size 0 yields no image and raises nothing.
  texture_def_c sizeless(flare, 0);
  sizeless.CreateImage();
  EXPECT_EQ(sizeless.GetImage(), nullptr);
}

} // namespace
