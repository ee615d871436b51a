// The demo data's ready-compressed textures: a DDS file is loaded as it
// stands, so each one must already be what the definitions naming it would
// have built from a picture (compressed unless high quality, power-of-two
// sides, the whole mip chain exactly when mipmapped), or the game would
// show those textures otherwise than it shows any other.

#include "image/texture_image.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/terrain.h"
#include "scene/texture_def.h"
#include "support/recording_renderer.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmora_test::recording_renderer_c;

bool IsDdsFile(const fs::path& _file)
{
  char magic[4] = {};
  std::ifstream stream(_file, std::ios::binary);
  return stream.read(magic, 4) && std::string(magic, 4) == "DDS ";
}

// The number of levels from the size down to 1 x 1.
int FullChain(int _width, int _height)
{
  int levels = 1;
  while (_width > 1 || _height > 1) {
    _width = std::max(1, _width / 2);
    _height = std::max(1, _height / 2);
    ++levels;
  }
  return levels;
}

class demo_textures : public ::testing::Test {
protected:
  void SetUp() override
  {
    top = velmora_test::CheckoutFolder();
    if (!fs::exists(top / "data" / "menu" / "gfx" / "loading1.k7s")) GTEST_SKIP() << "no generated data tree";
    previous = fs::current_path();
    fs::current_path(top);
  }
  void TearDown() override
  {
    if (!previous.empty()) fs::current_path(previous);
  }

  // Every texture definition the generated front-end scenes, the ground and
  // a sky box of the ready sky faces hand the renderer, copied while their
  // owners live.
  std::vector<texture_def_c> Definitions()
  {
    recording_renderer_c renderer;
    std::vector<std::unique_ptr<scene_c>> scenes;
    for (const auto& entry : fs::directory_iterator(top / "data" / "menu" / "gfx")) {
      if (entry.path().extension() != ".k7s") continue;
      const std::string path = "data\\menu\\gfx\\" + entry.path().filename().string();
      scenes.emplace_back(scene_c::Load(path.c_str(), &renderer));
      EXPECT_NE(scenes.back(), nullptr) << path;
    }
    std::unique_ptr<terrain_c> ground(terrain_c::Load("data\\world\\ground.k7s", &renderer));
    EXPECT_NE(ground, nullptr);
    std::vector<std::unique_ptr<sky_box_c>> skies;
    for (const auto& entry : fs::directory_iterator(top / "data" / "sky")) {
      if (entry.path().extension() != ".dds") continue;
      skies.push_back(std::make_unique<sky_box_c>(nullptr, &renderer));
      skies.back()->SetColorMap(0u, ("data\\sky\\" + entry.path().filename().string()).c_str());
    }
    std::vector<texture_def_c> definitions;
    for (const std::unique_ptr<recording_renderer_c::texture_t>& texture : renderer.textures)
      if (texture->definition != nullptr) definitions.push_back(*texture->definition);
    return definitions;
  }

  fs::path top, previous;
};

TEST_F(demo_textures, ReadyCompressedFilesHoldWhatTheirDefinitionsWouldBuild)
{
  std::set<std::string> checked;
  for (const texture_def_c& definition : Definitions()) {
    std::string path = definition.image_path.GetData();
    for (char& c : path)
      if (c == '\\') c = '/';
    const fs::path file = fs::path(path).is_absolute() ? fs::path(path) : top / path;
    if (definition.type != texture_type_image || !IsDdsFile(file)) continue;
    checked.insert(file.filename().string());
    texture_image_c texture;
    texture.Load(file.string().c_str());
    ASSERT_TRUE(texture.IsValid()) << file;
    EXPECT_FALSE(definition.high_quality) << file << ": a high-quality texture is kept uncompressed";
    // dxt3 for a picture with alpha, dxt1 for one without.
    EXPECT_TRUE(texture.GetFormat() == format_e::dxt3 || texture.GetFormat() == format_e::dxt1) << file;
    EXPECT_FALSE(texture.IsCubic()) << file;
    EXPECT_EQ(texture.GetMipmapCount(),
              definition.mipmapping ? FullChain(texture.GetWidth(), texture.GetHeight()) : 1)
        << file << (definition.mipmapping ? " is mipmapped" : " is not mipmapped");
  }
  // The first screens' pictures and the ground come ready.
  for (const char* name : {"loading.dds", "background.dds", "panel.dds", "ground.dds", "sky_up.dds"})
    EXPECT_EQ(checked.count(name), 1u) << name;
}

} // namespace
