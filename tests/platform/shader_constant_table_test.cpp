// Constant tables of the built-in programs: the names the renderer sets and
// the registers the programs read them from.

#include "platform/graphics/builtin_shaders.h"
#include "platform/graphics/shader_constant_table.h"

#include <gtest/gtest.h>

namespace {

// The same name may sit in different registers from one program to the next, so a number cannot be
// carried over: in entry 2 "cur_time" is register 4, while in entry 3 "rotation" takes 4 to 6 and
// moves it to 7.
TEST(shader_constant_table, BuiltInNamesLeadToTheirRegisters)
{
  struct case_t {
    uint entry;
    const char* name;
    uint register_index, register_count;
  };
  const case_t cases[] = {
    {2, "projection", 0, 4},          {2, "cur_time", 4, 1},         {2, "end_color", 9, 1},
    {3, "rotation", 4, 3},            {3, "cur_time", 7, 1},         {3, "end_color", 12, 1},
    {4, "half_gravity", 5, 1},        {5, "start_scale", 9, 1},      {6, "target", 10, 1},
    {8, "proj_transformation", 0, 4}, {8, "world_transformation", 4, 3}, {8, "camera_pos", 12, 1},
    {8, "inv_visibility_range", 15, 1}, {9, "lt_dir", 4, 1},         {9, "depth", 5, 1},
    {10, "lt_pos", 4, 1},             {11, "transform", 0, 4},       {12, "lt_pos", 4, 1},
  };
  for (const case_t& c : cases)
    for (bool version20 : {false, true}) {
      // An entry may lack one of the two versions; the null is skipped, and each version present
      // must agree with the same row.
      const gfx_shader_code_t* code = GfxBuiltinVertexShader(c.entry, version20);
      if (!code)
        continue;
      const gfx_shader_constant_table_c table(*code);
      gfx_shader_constant_t constant;
      // An ASSERT, because the registers compared below are filled in only when the name is found.
      ASSERT_TRUE(table.FindConstant(c.name, constant)) << "entry " << c.entry << " " << c.name;
      EXPECT_EQ(constant.register_index, c.register_index) << "entry " << c.entry << " " << c.name;
      EXPECT_EQ(constant.register_count, c.register_count) << "entry " << c.entry << " " << c.name;
    }
}

// "lt_pos" is a real name, but of entries 10 and 12; entry 9 must not find it.
TEST(shader_constant_table, NamesCompareExactlyAndAbsentOnesAreNotFound)
{
  const gfx_shader_constant_table_c table(*GfxBuiltinVertexShader(9, false));
  gfx_shader_constant_t constant;
  EXPECT_FALSE(table.FindConstant("LT_DIR", constant));
  EXPECT_FALSE(table.FindConstant("lt_pos", constant));
  EXPECT_FALSE(table.FindConstant("", constant));
  // Entries fed by register have an empty table.
  for (uint entry : {1u, 7u})
    EXPECT_TRUE(gfx_shader_constant_table_c(*GfxBuiltinVertexShader(entry, false)).GetConstants().empty()) << entry;
}

// The two arrays lie back to back: "weight" takes registers 0 to 7 and "delta" 8 to 14. Sampler
// names are listed apart from the constants and also compare by exact case.
TEST(shader_constant_table, GlowListsItsConstantsAndSampler)
{
  const gfx_shader_constant_table_c table(*GfxBuiltinPixelShader(1));
  gfx_shader_constant_t weight, delta;
  ASSERT_TRUE(table.FindConstant("weight", weight));
  ASSERT_TRUE(table.FindConstant("delta", delta));
  EXPECT_EQ(weight.register_index, 0u);
  EXPECT_EQ(weight.register_count, 8u);
  EXPECT_EQ(delta.register_index, 8u);
  EXPECT_EQ(delta.register_count, 7u);
  ASSERT_EQ(table.GetSamplerNames().size(), 1u);
  EXPECT_EQ(table.GetSamplerNames()[0], "image");
  uint sampler = 99;
  EXPECT_FALSE(table.FindSampler("Image", sampler));
}

} // namespace
