/*
 * Checks how render and display settings hold their values and how they travel through the
 * registry. The plain tests work on config objects alone, while the fixture's tests put single
 * values into a temporary registry, or call Save, and then Load them under the same company and
 * product. Load changes only what it finds stored, so the state of a config before Load matters as
 * much as the stored values.
 */
#include <algorithm>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry_key.h"
#include "renderer/d3d_display_config.h"
#include "renderer/d3d_render_config.h"
#include "support/temporary_registry.h"

namespace {

const char* const company = "Brimvale Digital";
const char* const product = "Velmora";

class RendererSettings : public ::testing::Test {
protected:
  void Store(const char* _name, int _value)
  {
    registry_key_c key;
    // A failed assertion here returns from Store alone, not from the test that called it, which
    // then runs on without the value.
    ASSERT_TRUE(key.Create(registry.Store(), GetRendererKeyPath(company, product).c_str()));
    ASSERT_TRUE(key.WriteDword(_name, _value));
  }

  velmora_test::temporary_registry_c registry;
};

TEST(RendererKeyPath, IsBelowTheProductKey)
{
  EXPECT_EQ("Software\\Brimvale Digital\\Velmora\\K7R Direct3D Renderer", GetRendererKeyPath(company, product));
}

TEST(RenderConfig, SetFlagsTurnsAQualityWithBothBitsIntoMedium)
{
  d3d_render_config_c config;
  config.SetDepthTestQuality(-1);
  config.SetAntialiasingQuality(1);
  EXPECT_EQ(uint32(render_config_depth_test_low | render_config_antialiasing_high), config.GetFlags());
  // SetFlags adds to the bits already set. Both depth test bits together read as quality 0 and are
  // dropped, while the antialiasing bit set earlier stays.
  config.SetFlags(render_config_depth_test_high | render_config_depth_test_low | render_config_glow_buffer);
  EXPECT_EQ(0, config.GetDepthTestQuality());
  EXPECT_EQ(1, config.GetAntialiasingQuality());
  // Low joins the high bit from above, so antialiasing also falls back to 0 and only the glow
  // buffer bit is left.
  config.SetFlags(render_config_antialiasing_low);
  EXPECT_EQ(0, config.GetAntialiasingQuality());
  EXPECT_EQ(uint32(render_config_glow_buffer), config.GetFlags());
  config.SetFlags(render_config_glow_buffer, false);
  EXPECT_EQ(0u, config.GetFlags());
}

TEST(RenderConfig, QualitiesTakeAnySign)
{
  d3d_render_config_c config;
  for (const auto& [set, read] : {std::pair{-7, -1}, {0, 0}, {42, 1}}) {
    config.SetDepthTestQuality(set);
    EXPECT_EQ(read, config.GetDepthTestQuality()) << set;
  }
}

TEST_F(RendererSettings, StoredQualitiesBecomeTheirBits)
{
  // Of these numbers 256 gives the high bit and 0 the low one; 128 and 77 between them, and -3 and
  // 1000 outside, leave both bits clear.
  const struct {
    int depth_test;
    int antialiasing;
    uint32 flags;
  } cases[] = {
      {256, 0, render_config_depth_test_high | render_config_antialiasing_low},
      {0, 256, render_config_depth_test_low | render_config_antialiasing_high},
      {128, 77, 0},
      {-3, 1000, 0},
  };
  for (const auto& test : cases) {
    Store("DepthTestQuality", test.depth_test);
    Store("AntialiasingQuality", test.antialiasing);
    // A new config for each case, so that no bit from the case before can show up in the flags.
    d3d_render_config_c config;
    config.Load(company, product);
    EXPECT_EQ(test.flags, config.GetFlags()) << test.depth_test << " " << test.antialiasing;
  }
}

TEST_F(RendererSettings, MissingValuesKeepTheCurrentSettings)
{
  Store("GlowBuffer", 1);
  Store("StencilBuffer", 0);
  d3d_render_config_c config;
  // Stencil is stored as 0 and gets cleared, while vertical sync and the depth test quality have
  // no stored value and must survive.
  config.SetFlags(render_config_stencil_buffer | render_config_vertical_sync | render_config_depth_test_high);
  config.Load(company, product);
  EXPECT_EQ(uint32(render_config_glow_buffer | render_config_vertical_sync | render_config_depth_test_high),
            config.GetFlags());
}

TEST_F(RendererSettings, RenderConfigRoundTripsEveryFlag)
{
  d3d_render_config_c saved;
  saved.SetFlags(render_config_vertical_sync | render_config_w_buffering | render_config_antialiasing);
  saved.SetAntialiasingQuality(-1);
  saved.SetDepthTestQuality(1);
  ASSERT_TRUE(saved.Save(company, product));
  d3d_render_config_c loaded;
  // Saved lacks this bit, so the two match only if Save also writes the flags that are off.
  loaded.SetFlags(render_config_stencil_buffer);
  loaded.Load(company, product);
  EXPECT_EQ(saved.GetFlags(), loaded.GetFlags());
}

TEST_F(RendererSettings, DisplayConfigChangesOnlyTheStoredFields)
{
  d3d_display_config_c config(1, 2, 3, 4);
  config.Load(company, product);
  EXPECT_EQ(d3d_display_config_c(1, 2, 3, 4), config);
  Store("Width", 1600);
  config.Load(company, product);
  EXPECT_EQ(d3d_display_config_c(1600, 2, 3, 4), config);

  ASSERT_TRUE(d3d_display_config_c(800, 600, 16, 85).Save(company, product));
  config.Load(company, product);
  EXPECT_EQ(d3d_display_config_c(800, 600, 16, 85), config);
}

TEST_F(RendererSettings, SavesFailWhenTheKeyCannotBeCreated)
{
  // A store whose folder is a file can hold nothing.
  velmora_test::temp_folder_c other;
  // The unnamed stream closes at the end of this statement, so the file is on disk before the
  // store is pointed at it.
  std::ofstream(other.Path() / "blocked") << "x";
  registry_store_c::SetCurrentUserFolder(other.Path() / "blocked");
  EXPECT_FALSE(d3d_display_config_c(800, 600, 16, 85).Save(company, product));
  EXPECT_FALSE(d3d_render_config_c().Save(company, product));
}

TEST(DisplayConfig, OrdersByWidthHeightBitsAndFrequency)
{
  std::vector<d3d_display_config_c> modes = {
      {800, 600, 32, 60}, {640, 480, 32, 60}, {800, 600, 16, 85}, {800, 600, 16, 60}, {800, 480, 32, 60}};
  std::sort(modes.begin(), modes.end());
  // The extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ((std::vector<d3d_display_config_c>{
                {640, 480, 32, 60}, {800, 480, 32, 60}, {800, 600, 16, 60}, {800, 600, 16, 85}, {800, 600, 32, 60}}),
            modes);
}

} // namespace
