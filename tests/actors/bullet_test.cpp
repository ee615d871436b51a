/*
 * Flies single bullets through a test level and checks speed, lifetime, hits, explosions, and the
 * reuse of pooled objects. DefineBullet registers a type with its script, speed, life and power;
 * Launch creates the bullet and gives it an owner and a direction, and the test then calls Update
 * with times of its own choosing. The first update only starts the bullet's clock and covers no
 * distance, which is why the tests begin with one such call before they expect movement.
 */
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "world/game_math.h"
#include "actors/weapons/bullet.h"
#include "foundation/command.h"
#include "scene/light.h"
#include "world/sound_emitter.h"

using actors_test::actor_fixture_c;

namespace {

constexpr float tolerance = 1e-4f;
const class_id_t bullet_class = MakeClassId("bull");
const class_id_t plane_class = MakeClassId("aipl");

class bullet_fixture_c : public actor_fixture_c {
protected:
  // Creates the bullet without launching it. This is enough for tests of the model, scale, pooling
  // and class id.
  bullet_c* Make(const char* _type, const vector3_c& _position, const euler_c& _orientation, float _scale = 1.0f,
                 class_id_t _class = bullet_class)
  {
    bullet_c* bullet = MakeObject<bullet_c>(_class, _type, _position, _orientation, _scale);
    EXPECT_NE(bullet, nullptr);
    return bullet;
  }
  bullet_c* Launch(const char* _type, const vector3_c& _position, const euler_c& _orientation,
                   game_object_c* _owner = nullptr)
  {
    bullet_c* bullet = Make(_type, _position, _orientation);
    // The owner may be null. It is the object credited with the hit and spared by the bullet.
    bullet->Launch({_owner, _orientation});
    return bullet;
  }
};

TEST_F(bullet_fixture_c, AccelerationIsAStepPerUpdateUpToTheMaximum)
{
  DefineBullet("bull", "fast", "", 100.0f, 50.0f, 1.0f);
  Set("bull", "fast").AddFloat(MakeClassId("mxsp"), 300.0f);
  Set("bull", "fast").AddFloat(MakeClassId("acc "), 10.0f);
  bullet_c* bullet = Launch("fast", vector3_c(), euler_c());
  EXPECT_FLOAT_EQ(bullet->GetSpeed(), 100.0f);
  EXPECT_FLOAT_EQ(bullet->GetMaxSpeed(), 300.0f);
  struct step_t {
    float time, speed, z;
  };
  // Frame times vary; the speed does not care.
  const step_t steps[] = {
      {1.0f, 110.0f, 0.0f}, {1.01f, 120.0f, 1.2f}, {1.21f, 130.0f, 27.2f}, {1.22f, 140.0f, 28.6f},
  };
  for (const step_t& step : steps) {
    bullet->Update(step.time);
    SCOPED_TRACE(step.time);
    EXPECT_NEAR(bullet->GetSpeed(), step.speed, tolerance);
    EXPECT_NEAR(bullet->GetPosition().z, step.z, 1e-3f);
  }
  // From 140 the maximum of 300 is 16 steps away, so 30 updates run well into the limit.
  for (int i = 0; i < 30; ++i)
    bullet->Update(1.3f + 0.01f * static_cast<float>(i));
  EXPECT_FLOAT_EQ(bullet->GetSpeed(), 300.0f);
  EXPECT_EQ(bullet->GetModel()->position, bullet->GetPosition());
}

TEST_F(bullet_fixture_c, LifeEndsAfterTheFirstUpdatePlusLife)
{
  struct case_t {
    const char* text;
    bool explodes;
  };
  for (const case_t& c : {case_t{"is_explosive\nadd_explosion fx\\boom.k7s\n", true}, case_t{"", false}}) {
    SCOPED_TRACE(c.text);
    level->calls.clear();
    // Both rounds define types from scratch, so the parameter sets of the round before are dropped
    // first.
    param_registry_c::GetInstance().Clear();
    DefineBullet("bull", c.explodes ? "expl" : "dull", c.text, 10.0f, 2.0f, 1.0f);
    if (c.explodes)
      level->AddModel("fx\\boom.k7s", new null_object_c("boom"));
    bullet_c* bullet = Launch(c.explodes ? "expl" : "dull", vector3_c(), euler_c());
    // Launched at 5: alive through 7.0.
    for (float time : {5.0f, 6.0f, 7.0f}) {
      bullet->Update(time);
      EXPECT_FALSE(bullet->IsRemoved()) << time;
    }
    EXPECT_FLOAT_EQ(bullet->GetExpiryTime(), 7.0f);
    const vector3_c last = bullet->GetPosition();
    bullet->Update(7.1f);
    EXPECT_TRUE(bullet->IsRemoved());
    EXPECT_EQ(bullet->GetPosition(), last); // no step at the end
    const bool exploded = std::find(level->calls.begin(), level->calls.end(), "effect fx\\boom.k7s") !=
                          level->calls.end();
    EXPECT_EQ(exploded, c.explodes);
    // Clears the removed bullet out of the object list before the next round.
    level->objects.Process(8.0f);
  }
}

TEST_F(bullet_fixture_c, AStalledFrameMovesAtMostAFifthOfASecond)
{
  DefineBullet("bull", "slow", "", 10.0f, 50.0f, 1.0f);
  bullet_c* bullet = Launch("slow", vector3_c(), euler_c());
  // The second update comes a whole second later but counts as 0.2 s, so the bullet moves 10 * 0.2
  // = 2 instead of 10.
  bullet->Update(1.0f);
  bullet->Update(2.0f);
  EXPECT_NEAR(bullet->GetPosition().z, 2.0f, tolerance);
}

TEST_F(bullet_fixture_c, GravityBendsTheFlightBeforeTheSpeedIsTaken)
{
  DefineBullet("bull", "shel", "obeys_gravity_law 1\n", 10.0f, 50.0f, 1.0f);
  bullet_c* bullet = Launch("shel", vector3_c(0.0f, 100.0f, 0.0f), euler_c(1.5707964f, 0.0f, 0.0f));
  EXPECT_NEAR(bullet->GetDirection().x, 1.0f, tolerance);
  bullet->Update(1.0f);
  bullet->Update(1.1f);
  // In 0.1 s gravity adds 9.81 * 0.1 = 0.981 downwards to a velocity of 10 along x. The direction
  // is the unit vector of that sum.
  const vector3_c bent = vector3_c(10.0f, -0.981f, 0.0f) * (1.0f / std::sqrt(100.0f + 0.981f * 0.981f));
  EXPECT_NEAR(bullet->GetDirection().x, bent.x, tolerance);
  EXPECT_NEAR(bullet->GetDirection().y, bent.y, tolerance);
  EXPECT_FLOAT_EQ(bullet->GetSpeed(), 10.0f); // held at the maximum, which is 'spee'
}

TEST_F(bullet_fixture_c, ADirectHitDamagesTheObjectAndEndsTheBullet)
{
  DefineBullet("bull", "bolt", "add_explosion fx\\hit.k7s\n", 100.0f, 5.0f, 7.0f);
  level->AddModel("fx\\hit.k7s", new null_object_c("hit"));
  world_test::collider_c* target = AddTarget(plane_class, 1, vector3_c(0.0f, 0.0f, 20.0f));
  world_test::collider_c* shooter = AddTarget(plane_class, 2, vector3_c(0.0f, 0.0f, 0.0f));
  world_test::collider_c* beside = AddTarget(plane_class, 3, vector3_c(25.0f, 0.0f, 20.0f));
  // At speed 100 the bullet is at z = 10 after the second update and flies from 10 to 20 in the
  // third. The target's near surface is at 20 - 1 = 19, so that is where both the hit and the
  // effect are expected.
  bullet_c* bullet = Launch("bolt", vector3_c(), euler_c(), shooter);
  bullet->Update(1.0f);
  bullet->Update(1.1f);
  EXPECT_TRUE(target->hits.empty());
  bullet->Update(1.2f);
  ASSERT_EQ(target->hits.size(), 1u);
  EXPECT_FLOAT_EQ(target->hits[0], 7.0f);
  EXPECT_EQ(target->hit_source, shooter);
  EXPECT_NEAR(target->hit_point.z, 19.0f, 1e-3f);
  EXPECT_TRUE(shooter->hits.empty()); // its own bullet started inside it
  EXPECT_TRUE(beside->hits.empty());  // no area damage without a range
  EXPECT_TRUE(bullet->IsRemoved());
  ASSERT_EQ(level->effect_positions.size(), 1u);
  EXPECT_NEAR(level->effect_positions[0].z, 19.0f, 1e-3f);
}

TEST_F(bullet_fixture_c, AreaDamageFallsWithDistanceAndSparesTheOwner)
{
  // Damage falls in a straight line with the distance to the centre of the explosion: at 25 of 50
  // it is 8 * (1 - 25 / 50) = 4, and at 50 nothing is left. The owner is closest of the three and
  // would suffer most if it were not spared.
  DefineBullet("bull", "bomb", "explosion_range 50\nis_explosive\n", 10.0f, 1.0f, 8.0f);
  world_test::collider_c* owner = AddTarget(plane_class, 1, vector3_c(10.0f, 0.0f, 0.0f));
  world_test::collider_c* half = AddTarget(plane_class, 2, vector3_c(25.0f, 0.0f, 0.0f));
  world_test::collider_c* edge = AddTarget(plane_class, 3, vector3_c(0.0f, 50.0f, 0.0f));
  // Life over at once: the bullet explodes where it is, at the origin.
  bullet_c* bullet = Launch("bomb", vector3_c(), euler_c(0.0f, -1.5707964f, 0.0f), owner);
  bullet->Update(1.0f);
  // Life ended at 2.0, and an expired bullet takes no further step, so the explosion stays at the
  // origin.
  bullet->Update(2.5f);
  ASSERT_TRUE(bullet->IsRemoved());
  EXPECT_TRUE(owner->hits.empty());
  ASSERT_EQ(half->hits.size(), 1u);
  EXPECT_FLOAT_EQ(half->hits[0], 4.0f);
  EXPECT_TRUE(edge->hits.empty()); // at the range, not within it
}

TEST_F(bullet_fixture_c, ObjectsAreTestedFifteenTimesASecondAtMost)
{
  DefineBullet("bull", "bolt", "", 1.0f, 50.0f, 1.0f);
  level->surface_kind = 1;
  level->surface_height = -1000.0f;
  bullet_c* bullet = Launch("bolt", vector3_c(), euler_c());
  // Fifteen tests a second are 0.067 s apart, more than one frame of 0.05 s but less than two. The
  // 20 updates after the first therefore make 10 tests.
  for (int i = 0; i <= 20; ++i)
    bullet->Update(1.0f + 0.05f * static_cast<float>(i));
  // The first update has flown no stretch yet; then every second update.
  EXPECT_EQ(level->surface_tests, 10);
}

TEST_F(bullet_fixture_c, GroundAndWaterHitsChooseTheirExplosion)
{
  struct case_t {
    int surface;
    const char* text;
    const char* effect; // null: none
  };
  // Ground, kind 1, falls back to the general explosion when no terrain one is given, unless the
  // script forbids it. Water, kind 2, has no such fallback and shows nothing without an explosion
  // of its own.
  const case_t cases[] = {
      {1, "add_explosion fx\\a.k7s\nadd_terrain_explosion fx\\t.k7s\n", "fx\\t.k7s"},
      {1, "add_explosion fx\\a.k7s\n", "fx\\a.k7s"},
      {1, "add_explosion fx\\a.k7s\nno_terrain_explosion_anim\n", nullptr},
      {2, "add_explosion fx\\a.k7s\nadd_water_explosion fx\\w.k7s\n", "fx\\w.k7s"},
      {2, "add_explosion fx\\a.k7s\n", nullptr},
  };
  for (const char* name : {"fx\\a.k7s", "fx\\t.k7s", "fx\\w.k7s"})
    level->AddModel(name, new null_object_c(name));
  int index = 0;
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string type = "gr" + std::to_string(index++);
    DefineBullet("bull", type.c_str(), c.text, 100.0f, 5.0f, 1.0f);
    level->surface_kind = c.surface;
    level->surface_height = -10.0f;
    level->calls.clear();
    level->effect_positions.clear();
    // Down at 45 degrees from 10 above the surface.
    bullet_c* bullet = Launch(type.c_str(), vector3_c(), euler_c(0.0f, 0.7853982f, 0.0f));
    // The way down is about 14 long and one update covers 10, so the hit falls in the second
    // moving update. The limit of 5 keeps a bullet that misses from looping forever.
    for (int i = 0; i < 5 && !bullet->IsRemoved(); ++i)
      bullet->Update(1.0f + 0.1f * static_cast<float>(i));
    EXPECT_TRUE(bullet->IsRemoved());
    std::vector<std::string> effects;
    for (const std::string& call : level->calls) {
      if (call.rfind("effect ", 0) == 0)
        effects.push_back(call.substr(7));
    }
    if (c.effect == nullptr) {
      EXPECT_TRUE(effects.empty());
    } else {
      ASSERT_EQ(effects.size(), 1u);
      EXPECT_EQ(effects[0], c.effect);
      EXPECT_NEAR(level->effect_positions[0].y, -10.0f, 1e-3f);
      // At 45 degrees the bullet goes as far forward as down, so it meets the surface 10 below at
      // z = 10.
      EXPECT_NEAR(level->effect_positions[0].z, 10.0f, 1e-3f);
    }
    level->objects.Process(10.0f);
  }
}

TEST_F(bullet_fixture_c, ScaleDecidesVisibilityAndSize)
{
  DefineBullet("bull", "bolt", "", 10.0f, 5.0f, 1.0f);
  bullet_c* seen = Make("bolt", vector3_c(), euler_c(), 2.0f);
  EXPECT_TRUE((seen->GetModel()->GetFlags() & object_visible) != 0);
  EXPECT_FALSE((seen->GetModel()->GetFlags() & object_ray_testable) != 0);
  // The type's own scale of (1, 2, 3) is multiplied by the object's scale of 2. A negative object
  // scale hides the model and leaves the type's scale as it is.
  EXPECT_EQ(seen->GetModel()->scale, vector3_c(2.0f, 4.0f, 6.0f));
  bullet_c* unseen = Make("bolt", vector3_c(), euler_c(), -1.0f);
  EXPECT_FALSE((unseen->GetModel()->GetFlags() & object_visible) != 0);
  EXPECT_EQ(unseen->GetModel()->scale, vector3_c(1.0f, 2.0f, 3.0f));
}

TEST_F(bullet_fixture_c, APooledBulletKeepsItsModelAndFile)
{
  DefineBullet("bull", "bolt", "bank_speed 2\n", 10.0f, 5.0f, 1.0f);
  bullet_c* bullet = Make("bolt", vector3_c(), euler_c());
  null_object_c* model = bullet->GetModel();
  EXPECT_EQ(level->scene_objects.size(), 1u);
  // Removal only hides the model; it stays in the scene for the next use. The object itself can be
  // reused once the list has been processed.
  bullet->Remove();
  EXPECT_FALSE((model->GetFlags() & object_visible) != 0);
  level->objects.Process(1.0f);
  const size_t loads = files->calls.size();
  bullet_c* again = Make("bolt", vector3_c(0.0f, 5.0f, 0.0f), euler_c());
  EXPECT_EQ(again, bullet);
  EXPECT_EQ(again->GetModel(), model);
  // No further file access means that the script was not read a second time, and the unchanged
  // scene count that the model was not added twice.
  EXPECT_EQ(files->calls.size(), loads);
  EXPECT_EQ(level->scene_objects.size(), 1u);
  EXPECT_EQ(again->GetOwner(), nullptr);
  EXPECT_TRUE((model->GetFlags() & object_visible) != 0);
}

TEST_F(bullet_fixture_c, LightAndFlySoundFollowTheBullet)
{
  DefineBullet("bull", "lit",
               "has_light 1\nlight_color <255 0 0>\nlight_intensity 2\nlight_affects_specular 0\n"
               "add_fly_sound sfx\\hum.wav position_offset=<1 2 3>\n",
               10.0f, 5.0f, 1.0f);
  bullet_c* bullet = Launch("lit", vector3_c(0.0f, 0.0f, 1.0f), euler_c());
  light_c* light = bullet->GetLight();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->name.GetStdString(), "blight");
  // Colour components are written as 0 to 255 and stored as 0 to 1. The intensity of 2 is not
  // multiplied into the colour.
  EXPECT_EQ(light->GetColor(), vector3_c(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE((light->GetFlags() & light_affect_diffuse) != 0);
  EXPECT_FALSE((light->GetFlags() & light_affect_specular) != 0);
  ASSERT_NE(bullet->GetFlySound(), nullptr);
  EXPECT_EQ(bullet->GetFlySound()->GetParams().file.GetStdString(), "sfx\\hum.wav");
  bullet->Update(1.0f);
  bullet->Update(1.5f);
  EXPECT_EQ(light->position, bullet->GetPosition());
  bullet->Remove();
  // The light is switched off with the bullet, otherwise it would go on shining where the bullet
  // was removed.
  EXPECT_FALSE((light->GetFlags() & light_affect_diffuse) != 0);
}

TEST_F(bullet_fixture_c, MissingParametersAreErrors)
{
  DefineBullet("bull", "bolt", "", 10.0f, 5.0f, 1.0f);
  // This set has everything but the life, and its model and script are the ones that work for
  // "bolt", so the missing life is the only cause of the error.
  param_set_c& lifeless = Set("bull", "nolf");
  lifeless.AddString(param_id_geom, "models\\bolt.k7s");
  lifeless.AddString(param_id_scr, "data\\bolt.txt");
  lifeless.AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
  lifeless.AddFloat(MakeClassId("spee"), 1.0f);
  lifeless.AddFloat(MakeClassId("powr"), 1.0f);
  object_desc_t desc;
  desc.class_id = bullet_class;
  desc.param_id = MakeClassId("nolf");
  EXPECT_THROW(level->objects.AddGameObject(desc, 0), std::runtime_error);

  // Here the parameters are complete and the script is at fault: explosion_range comes without its
  // number, which raises the command error instead.
  DefineBullet("bull", "bad", "explosion_range\n", 10.0f, 5.0f, 1.0f);
  desc.param_id = MakeClassId("bad");
  EXPECT_THROW(level->objects.AddGameObject(desc, 0), command_error_c);
}

// The same type name under two class ids gives two separate sets. Each object must report the id
// it was created with, although the C++ class is the same.
TEST_F(bullet_fixture_c, TheThreeBulletIdsMakeOneClassAndKeepTheirIds)
{
  DefineBullet("plbu", "ball", "", 10.0f, 5.0f, 1.0f);
  DefineBullet("prbu", "ball", "", 10.0f, 5.0f, 1.0f);
  bullet_c* plasma = Make("ball", vector3_c(), euler_c(), 1.0f, MakeClassId("plbu"));
  bullet_c* proton = Make("ball", vector3_c(), euler_c(), 1.0f, MakeClassId("prbu"));
  EXPECT_EQ(plasma->GetClassId(), MakeClassId("plbu"));
  EXPECT_EQ(proton->GetClassId(), MakeClassId("prbu"));
}

} // namespace
