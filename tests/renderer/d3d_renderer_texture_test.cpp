/*
 * Checks the renderer's texture cache on a fake device, with flares made by the renderer and an
 * image file served from memory. AcquireTexture finds a record by the definition's key or builds
 * one, each acquire adds a holder, and ReleaseTexture takes one away. A record without holders
 * stays until PurgeTextures, so a test that expects zero memory must pair each acquire with a
 * release and then purge. Refused sizes, formats the device lacks and rebuilding are covered as
 * well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "foundation/ofs_file.h"
#include "image/image.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_texture.h"
#include "scene/texture_def.h"
#include "fake_renderer_fixture.h"
#include "support/memory_access.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dRendererTextures : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
  }
  std::unique_ptr<d3d_renderer_c> renderer;
};

// Gives null when the handle is not a d3d_texture_c; the tests dereference the result at once.
d3d_texture_c* Record(texture_handle_c* _handle) { return dynamic_cast<d3d_texture_c*>(_handle); }

} // namespace

TEST_F(D3dRendererTextures, FlaresAreSharedByKeyAndCounted)
{
  texture_def_c flare(flare_def_c(), 32);
  texture_handle_c* first = renderer->AcquireTexture(flare);
  // A second definition built from equal values finds the same record, so sharing goes by content
  // and not by the object passed in.
  texture_handle_c* second = renderer->AcquireTexture(texture_def_c(flare_def_c(), 32));
  ASSERT_EQ(first, second);
  d3d_texture_c* record = Record(first);
  EXPECT_EQ(record->count, 2);
  EXPECT_EQ(record->definition.width, 32);
  EXPECT_GT(record->level_count, 1);
  EXPECT_NE(record->texture, nullptr);
  EXPECT_EQ(flare.GetImage(), nullptr);  // built for the upload only
  EXPECT_EQ(renderer->GetTextureMemory(), record->data_size);

  renderer->ReleaseTexture(first);
  renderer->ReleaseTexture(second);
  EXPECT_EQ(renderer->AcquireTexture(flare), first);  // kept until purged
  // Balances the third acquire; the purge that follows drops only textures without holders.
  renderer->ReleaseTexture(first);
  renderer->PurgeTextures();
  EXPECT_EQ(renderer->GetTextureMemory(), 0);
}

// One image file is one device texture, built once, however its name is
// spelled; the same file in another mode is another texture.
TEST_F(D3dRendererTextures, SpellingsOfOneImageShareOneTexture)
{
  image_c image(4, 4, format_e::bgr);
  image.Fill(bgra_c(200, 100, 50, 255));
  ofs_file_c file;
  image.Save(file, image_base_c::type_e::png);
  velmora_test::memory_reader_c reader;
  // The PNG is encoded in memory and served under this one name, so every spelling below has to
  // lead back to it.
  reader.AddFile("data\\sky\\sky_up.png", std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()));

  texture_handle_c* first = renderer->AcquireTexture(texture_def_c("data\\sky\\sky_up.png", false, true));
  ASSERT_NE(first, nullptr);
  const char* const spellings[] = {
      "data\\.\\.\\sky\\.\\sky_up.png", "DATA\\SKY\\SKY_UP.PNG", "data/sky/../sky//sky_up.png",
      ".\\data\\sky\\sky_up.png",          "data\\x\\..\\Sky\\sky_up.png",
  };
  for (const char* spelling : spellings)
    EXPECT_EQ(renderer->AcquireTexture(texture_def_c(spelling, false, true)), first) << spelling;
  // The first acquire and the five spellings make six holders.
  EXPECT_EQ(Record(first)->count, 6);
  // rfind with position 0 matches only at the start of the entry, so this counts the reader's load
  // calls. It is done before the next acquire, which builds another texture from the same file.
  EXPECT_EQ(std::count_if(reader.calls.begin(), reader.calls.end(),
                          [](const std::string& _call) { return _call.rfind("load ", 0) == 0; }),
            1);

  texture_handle_c* mipmapped = renderer->AcquireTexture(texture_def_c("data\\sky\\sky_up.png", true, true));
  EXPECT_NE(mipmapped, first);
  renderer->ReleaseTexture(mipmapped);
  // Six releases for the six acquires; with one fewer the purge would keep the texture and the
  // memory would not be 0.
  for (int i = 0; i < 6; ++i)
    renderer->ReleaseTexture(first);
  renderer->PurgeTextures();
  EXPECT_EQ(renderer->GetTextureMemory(), 0);
}

TEST_F(D3dRendererTextures, FlareOfSizeZeroIsRefused)
{
  try {
    renderer->AcquireTexture(texture_def_c(flare_def_c(), 0));
    FAIL() << "no exception";
  } catch (const d3d_error_c& error) {
    EXPECT_EQ(error.GetCause(), d3d_error_c::create_texture);
  }
  // The refused flare must not stay in the cache as an entry without a texture.
  std::ostringstream stream;
  renderer->GetStatistics(stream);
  EXPECT_NE(stream.str().find("Texture Cache: 0 KB, 0 element(s)\n"), std::string::npos);
}

TEST_F(D3dRendererTextures, ImageFormatWithoutDeviceFormatBindsNothing)
{
  // The formats are changed before a new renderer is made, which replaces the one from SetUp. The
  // one format added is no match for the flare's image.
  adapter->texture_formats.erase(gfx_format_e::l8);
  adapter->texture_formats.erase(gfx_format_e::x8r8g8b8);
  adapter->texture_formats.erase(gfx_format_e::a8r8g8b8);
  adapter->texture_formats.insert(gfx_format_e::x8b8g8r8);
  renderer = MakeRenderer();
  ASSERT_NE(renderer->GetDevice(), nullptr);
  d3d_texture_c* record = Record(renderer->AcquireTexture(texture_def_c(flare_def_c(), 16)));
  // The acquire does not fail: the record exists and knows its size, but its format is unknown and
  // there is no texture to bind.
  EXPECT_EQ(record->format, gfx_format_e::unknown);
  EXPECT_EQ(record->GetBaseTexture(), nullptr);
  EXPECT_EQ(record->definition.width, 16);
}

TEST_F(D3dRendererTextures, StatisticsListTexturesWithSizeLevelsAndHits)
{
  texture_def_c flare(flare_def_c(), 64);
  texture_handle_c* handle = renderer->AcquireTexture(flare);
  d3d_texture_c* record = Record(handle);
  std::ostringstream stream;
  renderer->GetStatistics(stream);
  // The size is in whole KB, rounded down, so a small texture could read 0 KB.
  std::string line = record->key.GetStdString() + ", 64x64, " + std::to_string(record->level_count) + " level(s), " +
                     std::to_string(record->data_size >> 10) + " KB, 1 hit(s)\n";
  EXPECT_NE(stream.str().find(line), std::string::npos) << stream.str();
}

TEST_F(D3dRendererTextures, RebuildKeepsTheHandleAndItsCount)
{
  texture_handle_c* handle = renderer->AcquireTexture(texture_def_c(flare_def_c(), 16));
  auto old_texture = Record(handle)->texture;
  // The device texture is replaced inside the record, so holders keep their handle while a texture
  // taken from it earlier is out of date.
  renderer->RebuildTexture(handle);
  EXPECT_EQ(Record(handle)->count, 1);
  EXPECT_NE(Record(handle)->texture, nullptr);
  EXPECT_NE(Record(handle)->texture, old_texture);
}
