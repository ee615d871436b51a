/*
 * Runs a game object through damage, shield growth, its destruction hook in Lua, parameter files
 * and its light, using a probe subclass that records the keywords it is handed. Parameters set the
 * start values and fill shield and energy from them; damage drains the shield before the energy,
 * and once destruction reaches 1 each further hit calls a Lua function named after the object.
 * Parameter files come from an in-memory reader, and lights go to fake level services that list
 * them and log calls. Both must be set up before the object needs them, and the services must
 * outlive objects that own a light.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/command.h"
#include "foundation/file_error.h"
#include "foundation/lua_bridge.h"
#include "scene/light.h"
#include "support/memory_access.h"
#include "world/game_object.h"
#include "world/parameter_registry.h"
#include "world_fixtures.h"

using velmora_test::memory_reader_c;
using world_test::fake_level_services_c;
using world_test::probe_object_c;

namespace {

constexpr float tolerance = 1e-5f;

TEST(GameObjectDamage, ShieldTakesDamageFirstThenEnergy)
{
  struct case_t {
    float shield, energy, start_shield, start_energy, amount;
    float expected_shield, expected_energy, expected_destruction, expected_shield_loss;
  };
  // In the second row the shield absorbs 10 of 10.5 and the remaining 0.5 comes off the energy, so
  // destruction is 1 - 0.5 / 1 = 0.5. In the fourth, energy stops at 0 instead of going to -1.7.
  // Zero start values must not be divided by: they give destruction 1 and shield loss 1.
  const case_t cases[] = {
      {10.0f, 1.0f, 10.0f, 1.0f, 4.0f, 6.0f, 1.0f, 0.0f, 0.4f},
      {10.0f, 1.0f, 10.0f, 1.0f, 10.5f, 0.0f, 0.5f, 0.5f, 1.0f},
      {10.0f, 1.0f, 10.0f, 1.0f, 10.0f, 0.0f, 1.0f, 0.0f, 1.0f}, // exactly the shield
      {0.0f, 0.3f, 0.0f, 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f},
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},   // no start energy: destroyed
      {5.0f, 2.0f, 0.0f, 4.0f, 1.0f, 4.0f, 2.0f, 0.5f, 1.0f},   // no start shield: loss stays 1
  };
  for (const case_t& c : cases) {
    probe_object_c object(nullptr);
    object.shield = c.shield;
    object.energy = c.energy;
    object.start_shield = c.start_shield;
    object.start_energy = c.start_energy;
    const float result = object.Damage(c.amount);
    SCOPED_TRACE(c.amount);
    EXPECT_NEAR(object.shield, c.expected_shield, tolerance);
    EXPECT_NEAR(object.energy, c.expected_energy, tolerance);
    EXPECT_NEAR(object.destruction, c.expected_destruction, tolerance);
    // Compared exactly, since Damage returns the very value it stores.
    EXPECT_EQ(result, object.destruction);
    EXPECT_NEAR(object.shield_loss, c.expected_shield_loss, tolerance);
  }
}

TEST(GameObjectDamage, ShieldRegeneratesOnlyWhileEnergyRemainsAndUpToItsStart)
{
  probe_object_c object(nullptr);
  object.start_shield = 10.0f;
  object.shield = 4.0f;
  object.shield_growth_rate = 2.0f;
  object.energy = 1.0f;
  // One second at rate 2 takes 4 to 6, so the loss is 1 - 6 / 10 = 0.4. The later 100 seconds
  // would reach 206 but stop at the start value 10.
  object.RegenerateShield(1.0f);
  EXPECT_FLOAT_EQ(object.shield, 6.0f);
  EXPECT_NEAR(object.shield_loss, 0.4f, tolerance);
  object.RegenerateShield(100.0f);
  EXPECT_FLOAT_EQ(object.shield, 10.0f);
  EXPECT_FLOAT_EQ(object.shield_loss, 0.0f);

  object.shield = 3.0f;
  object.shield_loss = 0.7f;
  // Energy of 1e-8 counts as none, so the test for remaining energy needs a small threshold rather
  // than a comparison with zero. The loss of 0.7 must also stay as it was, not be recalculated.
  for (float energy : {0.0f, 1e-8f}) {
    object.energy = energy;
    object.RegenerateShield(1.0f);
    EXPECT_EQ(object.shield, 3.0f);
    EXPECT_EQ(object.shield_loss, 0.7f);
  }

  // With a start shield of 0 there is nothing to grow toward, and the loss stays 1 instead of
  // becoming 0 / 0.
  probe_object_c shieldless(nullptr);
  shieldless.shield_growth_rate = 1.0f;
  shieldless.RegenerateShield(1.0f);
  EXPECT_EQ(shieldless.shield, 0.0f);
  EXPECT_EQ(shieldless.shield_loss, 1.0f);
}

// Gives each test a fresh Lua state. Run and Global leave the stack as they found it, so a stack
// top of 0 in a test speaks for Damage alone.
class DestructionHook : public ::testing::Test {
protected:
  void SetUp() override
  {
    state = luaL_newstate();
    // The scripts below need error and setmetatable from the base library.
    OpenBaseLibrary(state);
  }
  void TearDown() override { lua_close(state); }

  // A failed ASSERT leaves only this helper, not the test that called it.
  void Run(const char* _code) { ASSERT_EQ(luaL_dostring(state, _code), 0); }
  double Global(const char* _name)
  {
    lua_getfield(state, LUA_GLOBALSINDEX, _name);
    // Lua converts a value that isn't a number to 0, so a missing global reads as 0 here, the same
    // as a counter that never moved.
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
  }

  lua_State* state = nullptr;
};

TEST_F(DestructionHook, RunsTheNamedFunctionOnEveryDamageOfADestroyedObject)
{
  Run("calls = 0 other = 0 "
      "function OnDestroyedTower1() calls = calls + 1 end "
      "function OnDestroyed() other = other + 1 end");
  probe_object_c object(nullptr);
  object.SetName("Tower1");
  object.SetLuaState(state);
  object.energy = 0.3f;
  // 0.2 of the energy is left, so the hook stays silent. The next two hits each find the object
  // destroyed and each call it: the hook isn't limited to the first time.
  object.Damage(0.1f);
  EXPECT_EQ(Global("calls"), 0.0);
  object.Damage(2.0f);
  object.Damage(1.0f);
  EXPECT_EQ(Global("calls"), 2.0);
  EXPECT_EQ(lua_gettop(state), 0);

  // An unnamed object calls the bare name.
  probe_object_c unnamed(nullptr);
  unnamed.SetLuaState(state);
  // Without start energy the object counts as destroyed, so even a hit of 0 reaches the hook.
  unnamed.start_energy = 0.0f;
  unnamed.Damage(0.0f);
  EXPECT_EQ(Global("other"), 1.0);
}

TEST_F(DestructionHook, SkipsObjectsWithoutStateOrFunction)
{
  // A global with the right name that isn't a function must be skipped, taken off the stack again
  // and left unchanged.
  Run("OnDestroyedTank = 5");
  probe_object_c tank(nullptr);
  tank.SetName("Tank");
  tank.SetLuaState(state);
  EXPECT_EQ(tank.Damage(5.0f), 1.0f);
  EXPECT_EQ(lua_gettop(state), 0);
  EXPECT_EQ(Global("OnDestroyedTank"), 5.0);

  probe_object_c stateless(nullptr);
  stateless.SetName("Tank");
  EXPECT_EQ(stateless.Damage(5.0f), 1.0f);
}

// A hook's error, and an error in looking it up (globals in a strict mode
// that raise on an unknown name), surface as an exception with the stack
// restored, never as an unprotected error that ends the program.
TEST_F(DestructionHook, ScriptErrorsSurfaceAsAnExceptionWithTheStackRestored)
{
  struct error_case_t {
    const char* script;
    const char* name;
    const char* text;
  };
  // The first script fails inside the hook. The second defines no hook and fails earlier, when the
  // lookup of the name runs the __index function of the globals table.
  for (const error_case_t& c :
       {error_case_t{"function OnDestroyedBad() error('boom') end", "Bad", "boom"},
        error_case_t{"setmetatable(_G, {__index = function(_, name) error('undefined ' .. name) end})", "Ghost",
                     "undefined OnDestroyedGhost"}}) {
    SCOPED_TRACE(c.name);
    Run(c.script);
    probe_object_c object(nullptr);
    object.SetName(c.name);
    object.SetLuaState(state);
    try {
      object.Damage(5.0f);
      ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& error) {
      // Lua puts the script position in front of the message, so the text is searched for rather
      // than compared.
      EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
    }
    EXPECT_EQ(lua_gettop(state), 0);
    // Destruction is stored before the hook runs, so the object's state is complete even though
    // Damage threw.
    EXPECT_EQ(object.destruction, 1.0f);
  }
}

// Mixes the cases a reader has to cope with: a comment line, a key in capitals, vectors in angle
// brackets, name=value options after a file name, and a last key that the base object doesn't
// know.
const char* const parameter_text =
    "; object parameters\n"
    "START_SHIELD 12\n"
    "start_energy 3.5\n"
    "shield_growth_rate 0.25\n"
    "has_light 1\n"
    "light_falloff_nominal_distance 40\n"
    "light_color <255 128 0>\n"
    "light_affects_diffuse 0\n"
    "light_intensity 2\n"
    "light_offset <1 2 3>\n"
    "collision_sound sounds\\crash.wav volume=-3 cut_dist=50\n"
    "terrain_collision_anim fx\\dust.lws time=4 high_priority=0\n"
    "model_of_subclass tank.lwo\n";

TEST(GameObjectParameters, KnownKeysSetTheBlocksAndEveryCommandReachesTheSubclass)
{
  memory_reader_c reader;
  reader.AddFile("data\\tank.txt", parameter_text);
  probe_object_c object(nullptr);
  object.ReadParameters("data\\tank.txt");

  EXPECT_EQ(object.start_shield, 12.0f);
  // A start value also fills the current one: the shield starts full at 12 with no loss, and
  // energy follows start_energy the same way.
  EXPECT_EQ(object.shield, 12.0f);
  EXPECT_EQ(object.shield_loss, 0.0f);
  EXPECT_EQ(object.start_energy, 3.5f);
  EXPECT_EQ(object.energy, 3.5f);
  EXPECT_EQ(object.shield_growth_rate, 0.25f);
  EXPECT_TRUE(object.HasLightEnabled());
  EXPECT_EQ(object.GetLightFalloff(), 40.0f);
  EXPECT_NEAR(object.GetLightColor().x, 1.0f, tolerance);
  // Colour components are written as 0 to 255 and stored as 0 to 1, so 128 becomes about 0.502.
  EXPECT_NEAR(object.GetLightColor().y, 128.0f / 255.0f, tolerance);
  EXPECT_FALSE(object.GetLightAffectsDiffuse());
  EXPECT_EQ(object.GetLightIntensity(), 2.0f);
  EXPECT_EQ(object.GetLightOffset(), vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(object.GetCollisionSound().file, "sounds\\crash.wav");
  EXPECT_EQ(object.GetCollisionSound().volume, -3.0f);
  EXPECT_EQ(object.GetCollisionSound().cut_dist, 50.0f);
  // The sound line doesn't mention this option, so it keeps its default.
  EXPECT_EQ(object.GetCollisionSound().nominal_dist, 100.0f);
  EXPECT_EQ(object.GetTerrainCollisionAnim().file, "fx\\dust.lws");
  EXPECT_EQ(object.GetTerrainCollisionAnim().time, 4.0f);
  EXPECT_FALSE(object.GetTerrainCollisionAnim().high_priority);
  // Keys are matched without regard to case but passed on as written, in file order. The subclass
  // sees those the base has already used too, and the comment line isn't among them.
  EXPECT_EQ(object.keywords,
            (std::vector<std::string>{"START_SHIELD", "start_energy", "shield_growth_rate", "has_light",
                                      "light_falloff_nominal_distance", "light_color", "light_affects_diffuse",
                                      "light_intensity", "light_offset", "collision_sound",
                                      "terrain_collision_anim", "model_of_subclass"}));
}

TEST(GameObjectParameters, ZeroStartShieldMeansNoShield)
{
  memory_reader_c reader;
  reader.AddFile("data\\soft.txt", "start_shield 0\n");
  probe_object_c object(nullptr);
  // Set to 0 first, so that the 1 expected below must have been written by the read.
  object.shield_loss = 0.0f;
  object.ReadParameters("data\\soft.txt");
  EXPECT_EQ(object.shield_loss, 1.0f);
}

TEST(GameObjectParameters, ErrorsPropagateAndKeepWhatWasRead)
{
  memory_reader_c reader;
  // The second line lacks its value and ends the read there: the energy from the first line stays,
  // and the third is never applied.
  reader.AddFile("data\\broken.txt", "start_energy 7\nstart_shield\nshield_growth_rate 3\n");
  probe_object_c object(nullptr);
  EXPECT_THROW(object.ReadParameters("data\\broken.txt"), command_error_c);
  EXPECT_EQ(object.start_energy, 7.0f);
  EXPECT_EQ(object.shield_growth_rate, 0.0f);

  // An absent file raises a different exception type from a malformed line, so callers can tell
  // them apart.
  EXPECT_THROW(object.ReadParameters("data\\absent.txt"), file_error_c);

  reader.AddFile("data\\silent.txt", "collision_sound\n");
  EXPECT_THROW(object.ReadParameters("data\\silent.txt"), command_error_c);
}

TEST(GameObjectParameters, LoadParametersReadsTheFileOfTheTypesSet)
{
  memory_reader_c reader;
  reader.AddFile("data\\robot.txt", "start_energy 9\n");
  // The registry is a single instance that keeps its sets after the test ends, so these ids must
  // not clash with sets used elsewhere.
  param_registry_c& registry = param_registry_c::GetInstance();
  registry.GetParamSet(MakeClassId("tgpa"), MakeClassId("rob1")).AddString(param_id_scr, "data\\robot.txt");

  creation_params_t params;
  params.class_id = MakeClassId("tgpa");
  params.param_id = MakeClassId("rob1");
  probe_object_c object(nullptr);
  object.LoadParameters(params);
  EXPECT_EQ(object.start_energy, 9.0f);

  // A set without a file is made empty and refused.
  params.param_id = MakeClassId("rob2");
  EXPECT_THROW(object.LoadParameters(params), std::runtime_error);
  EXPECT_TRUE(registry.FindParamSet(MakeClassId("tgpa"), MakeClassId("rob2")).IsEmpty());
}

TEST(GameObjectLight, CreatedOnceNumberedAcrossObjectsAndFollowsTheObject)
{
  // Declared before the objects and so destroyed after them; an object with a light removes it
  // from the services when it is destroyed.
  fake_level_services_c services;
  probe_object_c first(nullptr);
  probe_object_c second(nullptr);
  probe_object_c dark(nullptr);
  for (probe_object_c* object : {&first, &second})
    object->SetHasLight(true);

  dark.UpdateLight();
  EXPECT_EQ(dark.GetLight(), nullptr);
  first.SetPosition({1.0f, 2.0f, 3.0f});
  // The second call must reuse the light: two objects and three calls have to leave exactly two
  // lights.
  first.UpdateLight();
  first.UpdateLight();
  second.UpdateLight();
  ASSERT_EQ(services.lights.size(), 2u);
  const std::string first_name = services.lights[0]->name.GetStdString();
  const std::string second_name = services.lights[1]->name.GetStdString();
  // "objlight_" is 9 characters, plus the three digits. Stopping here on a mismatch keeps the
  // substr and stoi calls below from throwing.
  ASSERT_EQ(first_name.size(), 12u); // three digits
  EXPECT_EQ(first_name.substr(0, 9), "objlight_");
  // Only the step between the names is checked, because the numbering runs across objects and need
  // not begin with this test.
  EXPECT_EQ(std::stoi(second_name.substr(9)), std::stoi(first_name.substr(9)) + 1);

  light_c* light = first.GetLight();
  EXPECT_EQ(light->GetType(), static_cast<uint>(light_point));
  EXPECT_EQ(light->GetColor(), vector3_c(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(light->GetFalloffDistance(), 100.0f);
  EXPECT_TRUE(light->HasSquaredFalloff());
  EXPECT_EQ(light->GetFlags() & light_produce_shadows, 0u);
  EXPECT_EQ(light->position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_NE(light->GetFlags() & light_affect_diffuse, 0u);

  first.SwitchOffLight();
  // Switching off clears the effect flags but keeps the light in existence, so the pointer stays
  // usable and the next UpdateLight brings the flags back.
  EXPECT_EQ(light->GetFlags() & (light_affect_diffuse | light_affect_specular), 0u);
  first.UpdateLight(); // the object's flags again
  EXPECT_NE(light->GetFlags() & light_affect_specular, 0u);
}

TEST(GameObjectLight, SetPositionPlacesTheLightAgainstTheTurnedOffset)
{
  fake_level_services_c services;
  memory_reader_c reader;
  reader.AddFile("data\\lamp.txt", "has_light 1\nlight_offset <1 0 0>\n");
  {
    // The scope destroys the object while the services are still there to be inspected.
    probe_object_c object(nullptr);
    object.ReadParameters("data\\lamp.txt");
    object.UpdateLight();
    // The orientation comes first because SetPosition places the light using the offset as turned
    // at that moment.
    object.SetOrientation(euler_c(static_cast<float>(M_PI / 2), 0.0f, 0.0f));
    object.SetPosition({10.0f, 0.0f, 0.0f});
    // (1, 0, 0) turned by a quarter heading is (0, 0, −1).
    const vector3_c placed = object.GetLight()->position;
    // The turned offset is subtracted from the position: (10, 0, 0) - (0, 0, -1) = (10, 0, 1).
    EXPECT_NEAR(placed.x, 10.0f, tolerance);
    EXPECT_NEAR(placed.z, 1.0f, tolerance);
    // UpdateLight puts the light at the object's own position without the offset, so it moves back
    // from z = 1 to 0.
    object.UpdateLight();
    EXPECT_EQ(object.GetLight()->position, vector3_c(10.0f, 0.0f, 0.0f));
  }
  // Destroying the object takes its light out of the scene.
  EXPECT_TRUE(services.lights.empty());
  EXPECT_EQ(services.calls.back(), "remove light");
}

} // namespace
