#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/aggregate.h"
#include "scene/bone.h"
#include "scene/geom_object.h"
#include "scene/lua_limits.h"
#include "scene/material.h"
#include "scenefiles/lua_scene.h"
#include "support/fake_clock.h"
#include "support/memory_access.h"

namespace {

bool Contains(const std::string& _text, const std::string& _part)
{
  return _text.find(_part) != std::string::npos;
}

TEST(LuaSceneComment, ThisIsPutInFrontUnlessTheCommentBeginsSo)
{
  const std::pair<const char*, const char*> cases[] = {
      {"luminosity(1)", "this:luminosity(1)"},
      {"this:luminosity(1)", "this:luminosity(1)"},
      {"THIS:Luminosity(1)", "THIS:Luminosity(1)"},
      {"this.x", "this:this.x"},
      {"", "this:"},
      {nullptr, "this:"},
  };
  for (const auto& [comment, script] : cases) EXPECT_EQ(MakeCommentScript(comment), script);
}

TEST(LuaSceneComment, ACommentEditsItsMaterial)
{
  material_c material("Hull", nullptr);
  EXPECT_EQ(RunCommentScript("luminosity(0.5)", &material), "");
  EXPECT_FLOAT_EQ(material.luminosity, 0.5f);
  EXPECT_EQ(RunCommentScript("color({1, 0.5, 0.25}) this:glow(true) this:shininess(radians(180))", &material), "");
  EXPECT_EQ(material.color, vector3_c(1.0f, 0.5f, 0.25f));
  EXPECT_TRUE((material.GetFlags() & material_glow) != 0);
  EXPECT_FLOAT_EQ(material.shininess, 3.14159265f);
  // Only the math globals are there, no library.
  EXPECT_TRUE(Contains(RunCommentScript("shininess(math.pi)", &material), "attempt to index global 'math'"));
  EXPECT_TRUE(Contains(RunCommentScript("name(string.upper('x'))", &material), "attempt to index global 'string'"));
  EXPECT_TRUE(Contains(RunCommentScript("name(tostring(1))", &material), "attempt to call global 'tostring'"));
}

TEST(LuaSceneComment, LoadAndRunErrorsComeBackAsText)
{
  material_c material("Hull", nullptr);
  const std::string syntax = RunCommentScript("luminosity(", &material);
  EXPECT_TRUE(Contains(syntax, "unexpected symbol") || Contains(syntax, "expected")) << syntax;
  EXPECT_TRUE(Contains(RunCommentScript("undefined_method(1)", &material), "undefined_method"));
  EXPECT_TRUE(Contains(RunCommentScript("luminosity(1) this.name(nil)", &material), "material object expected"));
  EXPECT_FLOAT_EQ(material.luminosity, 1.0f);
  // A null object gives a nil "this".
  EXPECT_TRUE(Contains(RunCommentScript("luminosity(1)", static_cast<material_c*>(nullptr)), "nil"));
}

TEST(LuaSceneComment, ARunawayScriptStopsWithAnErrorNamingItsObject)
{
  material_c material("Hull", nullptr);
  const std::string looping = RunCommentScript("luminosity(1) while true do end", &material);
  EXPECT_TRUE(Contains(looping, "comment script of \"Hull\" ran past its instruction budget")) << looping;
  EXPECT_FLOAT_EQ(material.luminosity, 1.0f);

  geom_object_c object("Ship", nullptr);
  const std::string recursing = RunCommentScript("freeze() local function f() return f() end f()", &object);
  EXPECT_TRUE(Contains(recursing, "comment script of \"Ship\" ran past its instruction budget")) << recursing;

  {
    // The doubling copies hundreds of megabytes before the memory runs out,
    // which a loaded machine under the sanitizers may take longer for than
    // the time limit: the clock stands still so that the memory is what stops it.
    velmora_test::fake_clock_c stopped;
    model_lua_level_c::Begin(model_lua_level_c::default_limits, &stopped);
    std::string growing;
    {
      const model_lua_c::load_scope_c load("data\\grow.lws", model_lua_c::default_limits);
      growing = RunCommentScript("freeze() local s = 'x' while true do s = s .. s end", &object);
    }
    model_lua_level_c::Begin();
    EXPECT_TRUE(Contains(growing, "not enough memory")) << growing;
  }

  // Few instructions, each copying megabytes (into a text the state holds
  // already, so no memory runs out): hours of copying, stopped by the clock.
  const std::string copying = RunCommentScript("freeze() local s = 'x' for i = 1, 22 do s = s .. s end "
                                               "local kept = s .. s for i = 1, 200000 do local copy = s .. s end",
                                               &object);
  EXPECT_TRUE(Contains(copying, "comment script of \"Ship\" ran past its time limit")) << copying;
}

// The comment scripts of one file share the budget of its load: fifty that
// each spin to their own limit do not each take it. Their failures reach
// the terminal, a bounded number of them.
TEST(LuaSceneComment, TheCommentsOfALoadShareItsBudget)
{
  model_lua_c::limits_t limits = model_lua_c::default_limits;
  limits.load_instructions = 3 * comment_instruction_budget;
  material_c material("Hull", nullptr);
  std::vector<std::string> errors;
  testing::internal::CaptureStderr();
  {
    const model_lua_c::load_scope_c load("data\\spin.lws", limits);
    for (int k = 0; k < 50; ++k)
      errors.push_back(RunCommentScript("luminosity(1) while true do end", &material));
  }
  const std::string told = testing::internal::GetCapturedStderr();
  for (size_t k = 0; k < errors.size(); ++k)
    EXPECT_TRUE(Contains(errors[k], "comment script of \"Hull\" ran past its instruction budget")) << errors[k];
  EXPECT_TRUE(Contains(errors.back(), "(the load of data\\spin.lws)")) << errors.back();
  EXPECT_FALSE(Contains(errors.front(), "(the load of")) << errors.front();
  // Each of the first failures on a line of its own, then one that the
  // rest are not told.
  EXPECT_TRUE(Contains(told, "data\\spin.lws: the comment script of \"Hull\" failed: comment script of \"Hull\" ran past"))
      << told;
  EXPECT_TRUE(Contains(told, "data\\spin.lws: more comment scripts failed; the rest are not told\n")) << told;
  EXPECT_LT(told.size(), size_t(8192));
}

TEST(LuaSceneComment, SceneLibraryErrorsBecomeLuaErrors)
{
  velmora_test::memory_reader_c files;
  material_c material("Hull", nullptr);
  const std::string missing = RunCommentScript("color_map(0, 'maps\\\\frames.txt', 10) this:luminosity(1)", &material);
  EXPECT_TRUE(Contains(missing, "maps\\frames.txt")) << missing;
  EXPECT_FLOAT_EQ(material.luminosity, 0.0f);
}

TEST(LuaSceneComment, TheObjectAScriptRunsOnCannotBeTakenOut)
{
  geom_object_c object("Ship", nullptr);
  bone_c* bone = object.AddBone(new bone_c("root"));
  bone->parent = &object;
  EXPECT_TRUE(Contains(RunCommentScript("parent():remove_bone(this)", bone), "cannot take out the object"));
  EXPECT_EQ(object.GetBoneCount(), 1);

  aggregate_c group("group", nullptr);
  group.AddObject(new null_object_c("child"));
  // A detached object a script does not put back is destroyed with the state.
  EXPECT_EQ(RunCommentScript("remove_object(this:object(0))", &group), "");
  EXPECT_TRUE(group.GetObjects().empty());
}

} // namespace
