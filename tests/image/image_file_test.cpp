#include "image/image.h"

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "support/memory_access.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using type_e = image_base_c::type_e;

TEST(ImageFile, AFailedLoadLeavesTheImageEmpty)
{
  velmora_test::memory_reader_c reader;
  // Not an image of any kind: it reaches the JPEG loader, which refuses it.
  reader.AddFile("maps\\noise.jpg", std::string("not an image at all"));
  // One byte that begins the PNG signature.
  reader.AddFile("maps\\short.png", std::string("\x89", 1));

  for (const char* path : {"maps/noise.jpg", "maps/short.png"}) {
    image_c image(4, 4, format_e::bgra);
    try {
      image.Load(path);
      FAIL() << path;
    } catch (const file_error_c& error) {
      std::string stored = path;
      stored[4] = '\\';
      EXPECT_EQ(std::string(error.path.GetData()), stored);
    }
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0);
  }
}

TEST(ImageFile, LoadReadsFromTheFilePosition)
{
  // Eight bytes of padding, then data that is no image: the test of the
  // first bytes starts at the read position, so the padding "BM..." is not
  // taken for a bitmap.
  std::string bytes = "BMBMBMBM" + std::string(20, 'x');
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  file.Seek(8, 0);
  image_c image;
  EXPECT_THROW(image.Load(file), file_error_c);
}

TEST(ImageFile, MissingFileRaisesTheFileShellsError)
{
  velmora_test::memory_reader_c reader;
  try {
    image_c image("nowhere.png");
    FAIL();
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
  }
}

TEST(ImageFile, SavingToAPathAlwaysWritesTheFile)
{
  velmora_test::recording_writer_c writer;
  const image_c empty;
  const image_c valid(2, 2, format_e::bgra);
  empty.Save("out/empty.bmp", type_e::bmp);
  empty.Save("out/empty.dds", type_e::dds);
  valid.Save("out/unknown.xyz", static_cast<type_e>(5));
  valid.Save("out/negative.xyz", static_cast<type_e>(-1));
  ASSERT_EQ(writer.writes.size(), 4u);
  EXPECT_EQ(writer.writes[0].first, "out\\empty.bmp");
  for (const auto& [path, content] : writer.writes)
    EXPECT_TRUE(content.empty()) << path;
}

TEST(ImageFile, InvalidImagesWriteNothingInAnyType)
{
  const image_c empty;
  for (int type = 0; type <= 4; ++type) {
    ofs_file_c file;
    empty.Save(file, static_cast<type_e>(type));
    EXPECT_EQ(file.GetSize(), 0u) << type;
  }
}

} // namespace
