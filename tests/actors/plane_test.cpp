/*
 * Checks what planes share whatever flies them: loading a type file, weapons, moving parts,
 * collision segments, drifting, the switch to a wreck and the shadow. The fixture registers small
 * models and weapon types once. Make then writes a new plane type from the given text, creates a
 * plane of it and places it in the level. It keeps one plane at a time, so a reference from an
 * earlier Make is dead after the next. The tests call single steps by hand, with times and
 * positions chosen so that the results can be worked out on paper.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/plane.h"
#include "actors/weapons/laser_gun.h"
#include "foundation/command.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/sound_emitter.h"

using actors_test::actor_fixture_c;

namespace {

constexpr float tolerance = 1e-4f;

// The base has no flight model; a plane that only holds still.
class still_plane_c : public game_object_plane_c {};

// Hands out a bare pointer, so the caller has to pass it on to an owner, here a group or the
// level.
geom_object_c* BoxObject(const char* _name, float _half)
{
  std::unique_ptr<geom_object_c> cube = world_test::CubeObject(_half);
  cube->name = _name;
  return cube.release();
}

// Sets up the models and weapons that the type texts name, and holds the plane under test.
class plane_fixture_c : public actor_fixture_c {
protected:
  plane_fixture_c()
  {
    auto* model = new aggregate_c("plane", nullptr);
    model->AddObject(BoxObject("body", 2.0f));
    // Three nodes that begin with gun in differing case. A slot line that says gun has to find
    // them all.
    model->AddObject(new null_object_c("gun_left"));
    model->AddObject(new null_object_c("GUN_right"));
    model->AddObject(new null_object_c("Gun_centre"));
    model->AddObject(new null_object_c("prop"));
    model->AddObject(new null_object_c("prop_spin"));
    for (const char* name : {"ail_l", "ail_r", "tail", "fin"})
      model->AddObject(new null_object_c(name));
    level->AddModel("models\\plane.k7s", model);
    level->AddModel("models\\wreck.k7s", BoxObject("wreck", 1.0f));
    level->AddModel("models\\plane_col.k7s", world_test::CubeObject(2.0f).release());
    level->AddModel("models\\wreck_col.k7s", world_test::CubeObject(1.0f).release());
    // Has no geometry, for the case of a collision file that yields no body.
    level->AddModel("models\\empty.k7s", new null_object_c("nothing"));
    level->AddModel("models\\shadow.k7s", BoxObject("shadow", 1.5f));

    DefineBullet("bull", "lbul", "", 250.0f, 5.0f, 1.0f);
    // One charging stage makes a plain weapon, two make one that can charge. The tests of the
    // secondary weapon rest on this difference.
    files->AddFile("data\\laser.txt", "charging_stage 0.1 lbul\n");
    files->AddFile("data\\charged.txt", "charging_stage 0.1 lbul\ncharging_stage 0.5 lbul\n");
    Set("lsrg", "lone").AddString(param_id_scr, "data\\laser.txt");
    Set("lsrg", "chrg").AddString(param_id_scr, "data\\charged.txt");
  }

  // Each call defines a new type, which Params then names.
  void DefinePlane(const std::string& _text, float _mass = 10.0f)
  {
    // Numbered names (pl1, pl2 and so on) keep a second type in the same test from mixing with the
    // parameters and file of the first.
    type = "pl" + std::to_string(++type_count);
    param_set_c& set = Set("tpln", type.c_str());
    set.AddString(param_id_geom, "models\\plane.k7s");
    const std::string file = "data\\" + type + ".txt";
    set.AddString(param_id_scr, file.c_str());
    set.AddFloat(MakeClassId("mass"), _mass);
    files->AddFile(file, _text);
  }

  still_plane_c& Make(const std::string& _text, float _scale = 1.0f, const vector3_c& _position = {0, 50, 0})
  {
    DefinePlane(_text);
    // The previous plane is destroyed here, before the new one enters the level.
    plane = std::make_unique<still_plane_c>();
    plane->Init(Params(_scale, _position));
    return *plane;
  }

  creation_params_t Params(float _scale, const vector3_c& _position)
  {
    creation_params_t params;
    params.class_id = MakeClassId("tpln");
    params.param_id = MakeClassId(type.c_str());
    params.scale = _scale;
    params.position = _position;
    return params;
  }

  // The plane goes while the level in the base fixture is still alive, since it has to take itself
  // out of it.
  ~plane_fixture_c() override { plane.reset(); }

  std::unique_ptr<still_plane_c> plane;
  std::string type;
  int type_count = 0;
};

TEST_F(plane_fixture_c, LoadsTypeWithDefaultSegmentsAlongTheAxes)
{
  still_plane_c& p = Make("collision_model models\\plane_col.k7s\nmin_speed 30\nmax_speed 90\n");
  EXPECT_FLOAT_EQ(p.GetMass(), 10.0f);
  EXPECT_EQ(p.GetModelFile(0), "models\\plane.k7s");
  EXPECT_FLOAT_EQ(p.GetMinSpeed(), 30.0f);
  EXPECT_FLOAT_EQ(p.GetMaxSpeed(), 90.0f);
  ASSERT_NE(p.GetCollisionBody(), nullptr);
  // Body 0 belongs to the intact model, body 1 to the wreck.
  EXPECT_EQ(p.GetCollisionBody(), p.GetCollisionBodyOf(0));
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(p.GetCollisionBody()));
  EXPECT_NE(p.GetOctreeNode(), nullptr);

  const float r = p.GetBoundingRadius();
  ASSERT_GT(r, 0.0f);
  // Ahead, back, down, up, left and right, each as long as the bounding radius. They are in the
  // plane's own space: they start at zero although the plane is at height 50.
  const vector3_c expected[] = {{0, 0, r}, {0, 0, -r}, {0, -r, 0}, {0, r, 0}, {-r, 0, 0}, {r, 0, 0}};
  ASSERT_EQ(p.GetCollisionSegments().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(p.GetCollisionSegments()[i].start, vector3_c()) << i;
    EXPECT_NEAR((p.GetCollisionSegments()[i].end - expected[i]).Length(), 0.0f, tolerance) << i;
  }
}

TEST_F(plane_fixture_c, GivenSegmentsReplaceTheDefaults)
{
  still_plane_c& p = Make("collision_segment \"0 0 1\" \"0 0 5\"\n");
  // One given segment removes all six defaults, it does not add a seventh.
  ASSERT_EQ(p.GetCollisionSegments().size(), 1u);
  EXPECT_EQ(p.GetCollisionSegments()[0].end, vector3_c(0, 0, 5));
}

TEST_F(plane_fixture_c, ZeroScaleLoadsButDoesNotPlace)
{
  still_plane_c& p = Make("collision_model models\\plane_col.k7s\n", 0.0f);
  // A scale of zero still loads the model. It is the octree and the collision context that must
  // not know the plane.
  EXPECT_NE(p.GetModel(), nullptr);
  EXPECT_EQ(p.GetOctreeNode(), nullptr);
  EXPECT_FALSE(level->collisions->GetContext()->HasBody(p.GetCollisionBody()));
}

TEST_F(plane_fixture_c, MasslessTypeIsRefusedWithItsFile)
{
  DefinePlane("", 0.0f);
  // A local plane, because Init is meant to throw and Make would run it outside the try.
  still_plane_c p;
  try {
    p.Init(Params(1.0f, {}));
    FAIL() << "a massless plane was loaded";
  } catch (const std::runtime_error& error) {
    // The error must name the type file, so that whoever wrote it can find it. Each test has a new
    // fixture, so the first type is pl1.
    EXPECT_NE(std::string(error.what()).find("data\\pl1.txt"), std::string::npos) << error.what();
  }
}

TEST_F(plane_fixture_c, WeaponsPrimarySecondaryAndSlots)
{
  still_plane_c& p = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\nadd_weapon lsrg chrg\nadd_weapon lsrg chrg\n");
  // One slot line gives three slots, one for each node whose name begins with gun.
  EXPECT_EQ(p.GetWeaponSlots().size(), 3u);
  ASSERT_EQ(p.GetWeapons().size(), 3u);
  // The first weapon is the primary. The secondary is the first one that can charge.
  EXPECT_EQ(p.GetPrimaryWeapon(), p.GetWeapons()[0]);
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[1]);

  // Only the charging weapons take turns as the secondary.
  p.NextSecondaryWeapon();
  // Weapon 0 has one stage and is stepped over, so both directions go back and forth between 1 and
  // 2.
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[2]);
  p.NextSecondaryWeapon();
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[1]);
  p.PreviousSecondaryWeapon();
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[2]);

  // A disabled weapon is neither selected nor stepped to.
  p.GetWeapons()[1]->SetEnabled(false);
  p.NextSecondaryWeapon();
  // With 1 disabled, the search from 2 finds no other candidate and comes back to 2.
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[2]);
  p.SetSecondaryWeapon(MakeClassId("lsrg"), MakeClassId("lone"));
  // Choosing by name may take a weapon without charging stages, which stepping would pass over.
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[0]);
  p.EnableAllWeapons(false);
  p.SetSecondaryWeapon(MakeClassId("lsrg"), MakeClassId("chrg"));
  // Every weapon is disabled, so the request finds none and the former choice stands.
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[0]);
  p.EnableWeapon(MakeClassId("lsrg"), MakeClassId("chrg"), true);
  p.SetSecondaryWeapon(MakeClassId("lsrg"), MakeClassId("chrg"));
  // Two weapons have this name, and the first of them is taken.
  EXPECT_EQ(p.GetSecondaryWeapon(), p.GetWeapons()[1]);
}

TEST_F(plane_fixture_c, SingleStageWeaponsLeaveTheSecondaryAndAMissingOneThrows)
{
  still_plane_c& p = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\nadd_weapon lsrg lone\n");
  // Neither weapon can charge. Stepping has no candidate then and leaves the choice as it was.
  weapon_c* secondary = p.GetSecondaryWeapon();
  p.NextSecondaryWeapon();
  EXPECT_EQ(p.GetSecondaryWeapon(), secondary);

  still_plane_c& q = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\n");
  // A single weapon leaves no secondary, and stepping from nothing is an error instead of a silent
  // no-op.
  EXPECT_THROW(q.NextSecondaryWeapon(), std::runtime_error);
  EXPECT_THROW(q.PreviousSecondaryWeapon(), std::runtime_error);
}

TEST_F(plane_fixture_c, RepeatedKeysKeepTheFirst)
{
  still_plane_c& p = Make("explosion_snd sounds\\a.wav\nexplosion_sound sounds\\b.wav\n"
                          "explosion_anim fx\\a.k7s\nexplosion_anim fx\\b.k7s\n"
                          "collision_model models\\plane_col.k7s\ncollision_model models\\wreck_col.k7s\n"
                          "destroyed_model models\\wreck.k7s\ndestroyed_model models\\other.k7s\n"
                          "destr_coll_model models\\empty.k7s\n");
  // Two spellings of one key: the second line counts as a repeat, even though it is written
  // differently.
  EXPECT_EQ(p.GetExplosionSound().file, "sounds\\a.wav");
  EXPECT_EQ(p.GetExplosionAnim().file, "fx\\a.k7s");
  EXPECT_EQ(p.GetModelFile(1), "models\\wreck.k7s");
  // A collision file without geometry gives no body.
  EXPECT_EQ(p.GetCollisionBodyOf(1), nullptr);
  ASSERT_NE(p.GetCollisionBodyOf(0), nullptr);
}

TEST_F(plane_fixture_c, SoundLayerIntervalNeedsALayer)
{
  DefinePlane("sound_layer_interval 0.5 1 1\n");
  still_plane_c p;
  // The interval sets a key on a layer that was added before it. Without one it has nothing to act
  // on, and loading fails.
  EXPECT_THROW(p.Init(Params(1.0f, {})), command_error_c);

  still_plane_c& q = Make("add_sound_layer sounds\\engine.wav position_offset=\"0 1 0\"\n"
                          "sound_layer_interval 0.5 0.2 1.5\n");
  ASSERT_EQ(q.GetSoundLayers().size(), 1u);
  EXPECT_EQ(q.GetSoundLayers()[0]->GetKeys().size(), 1u);
}

TEST_F(plane_fixture_c, AirscrewAndAileronsNeedAllTheirNodes)
{
  still_plane_c& p = Make("set_airscrew prop missing 1 2\nailerons_left ail_l \"0 0 -1\" \"0 0 1\"\n"
                          "ailerons_right ail_r \"0 0 1\" \"0 0 -1\"\nailerons_tail tail \"0 -1 0\" \"0 1 0\"\n");
  // One wrong node name disables the whole airscrew, and the missing fin line disables all the
  // control surfaces, though the other three were found.
  EXPECT_FALSE(p.IsAirscrewEnabled());
  EXPECT_FALSE(p.AreAileronsEnabled());

  // PROP in capitals finds the node prop: node names match without regard to case.
  still_plane_c& q = Make("min_speed 20\nmax_speed 60\nset_airscrew PROP prop_spin 2 10\n"
                          "ailerons_left ail_l \"0 0 -1\" \"0 0 1\"\nailerons_right ail_r \"0 0 1\" \"0 0 -1\"\n"
                          "ailerons_tail tail \"0 -1 0\" \"0 1 0\"\nailerons_fin fin \"-1 0 0\" \"1 0 0\"\n");
  ASSERT_TRUE(q.IsAirscrewEnabled());
  ASSERT_TRUE(q.AreAileronsEnabled());

  // Half way between the speeds the rate is half way between the rates.
  q.UpdateAirscrew(0.5f, 40.0f);
  // Speed 40 is half way from 20 to 60, so the rate is 2 + 0.5 * (10 - 2) = 6 a second, and half a
  // second turns it by 3.
  EXPECT_NEAR(q.GetAirscrewNode(0)->rotation.bank, 3.0f, tolerance);
  EXPECT_NEAR(q.GetAirscrewNode(1)->rotation.bank, 3.0f, tolerance);
  // Both propellers turn, but at this speed the spinning one is shown in place of the still one.
  EXPECT_FALSE(q.GetAirscrewNode(0)->GetFlags() & object_visible);
  EXPECT_TRUE(q.GetAirscrewNode(1)->GetFlags() & object_visible);

  q.pitch_input = 0.5f;
  q.roll_input = -0.25f;
  q.UpdateAilerons();
  EXPECT_NEAR(q.GetAileron(game_object_plane_c::aileron_tail).node->rotation.pitch, 0.5f, tolerance);
  EXPECT_NEAR(q.GetAileron(game_object_plane_c::aileron_left).node->rotation.bank, -0.25f, tolerance);
  // The limits of the right aileron are those of the left one swapped, so the same roll input
  // turns it the other way.
  EXPECT_NEAR(q.GetAileron(game_object_plane_c::aileron_right).node->rotation.bank, 0.25f, tolerance);
  // The fin has no input of its own: it follows the roll.
  EXPECT_NEAR(q.GetAileron(game_object_plane_c::aileron_fin).node->rotation.heading, -0.25f, tolerance);
}

TEST_F(plane_fixture_c, AltitudeAndCrashBelowTheGround)
{
  level->surface_kind = 1;
  level->surface_height = 10.0f;
  still_plane_c& p = Make("", 1.0f, {0, 50, 0});
  // 50 above zero, less the ground at 10.
  EXPECT_NEAR(p.GetAltitude(), 40.0f, tolerance);
  // Mode 0 tests nothing and keeps the segment-test position.
  p.SetPosition({0, 5, 0});
  EXPECT_FALSE(p.TestCollisionSegments(0, ~0u));
  // Still the place where the plane was made, not the one it was moved to.
  EXPECT_EQ(p.GetSegmentTestPosition(), vector3_c(0, 50, 0));

  // 5 - 10 = -5. Being under the ground is enough for a crash, whatever the segments hit.
  EXPECT_LT(p.GetAltitude(), 0.0f);
  EXPECT_TRUE(p.TestCollisionSegments(1, ~0u));
  EXPECT_TRUE(p.IsCrashed());
  EXPECT_TRUE(p.IsDestroyed());
  // Taken after the crash, to show that a second test still reports the ground but does no more
  // damage.
  const float energy = p.energy;
  EXPECT_TRUE(p.TestCollisionSegments(1, ~0u));
  EXPECT_EQ(p.energy, energy);
  // Mode 1 leaves the stored position alone. Mode 3 moves it along, as the swept test below shows.
  EXPECT_EQ(p.GetSegmentTestPosition(), vector3_c(0, 50, 0));
}

TEST_F(plane_fixture_c, NoSegmentTestBeforeTheLevelHasItsPlanet)
{
  level->surface_kind = 1;
  level->surface_height = 10.0f;
  level->has_planet = false;
  still_plane_c& p = Make("", 1.0f, {0, 50, 0});
  // Below what would be the ground, in any mode: no crash, no move.
  p.SetPosition({0, 5, 0});
  ASSERT_LT(p.GetAltitude(), 0.0f);
  // Both the plain and the swept test have to hold back. Without a planet the height below the
  // ground means nothing yet.
  for (int mode : {1, 3}) {
    EXPECT_FALSE(p.TestCollisionSegments(mode, ~0u)) << mode;
    EXPECT_FALSE(p.IsCrashed());
    EXPECT_FALSE(p.IsDestroyed());
    EXPECT_EQ(p.GetSegmentTestPosition(), vector3_c(0, 50, 0));
  }
  level->has_planet = true;
  // Nothing but the flag has changed, so it was the missing planet that held the crash back.
  EXPECT_TRUE(p.TestCollisionSegments(1, ~0u));
  EXPECT_TRUE(p.IsCrashed());
}

TEST_F(plane_fixture_c, SweptSegmentHitsTheGroundBetweenFrames)
{
  level->surface_kind = 1;
  level->surface_height = 0.0f;
  still_plane_c& p = Make("collision_model models\\plane_col.k7s\ncollision_segment \"0 0 0\" \"0 -1 0\"\n", 1.0f,
                          {0, 20, 0});
  // A fall of 18 in one frame: the ray from the old start through the new
  // end reaches the ground.
  p.SetPosition({0, 0.5f, 0});
  // The ray runs from the old start at 20 to the new end at 0.5 - 1 = -0.5 and so crosses the
  // ground at 0, while the plane's centre is still above it.
  EXPECT_TRUE(p.TestCollisionSegments(3, ~0u));
  // The swept mode stores the new position, from which the next sweep starts.
  EXPECT_EQ(p.GetSegmentTestPosition(), vector3_c(0, 0.5f, 0));
  // The contact waits for the context's next update, which answers it
  // against the scene under the plane's uid.
  collision_context_c* context = level->collisions->GetContext();
  context->Update(0.0f);
  ASSERT_EQ(context->GetContacts().size(), 1u);
  EXPECT_EQ(context->GetContacts().begin()->second.body, p.GetCollisionBody());
  EXPECT_NEAR(context->GetContacts().begin()->second.point.y, 0.0f, tolerance);

  p.SetPosition({0, 5.0f, 0});
  // From height 5 the segment reaches down to 5 - 1 = 4 and stays clear of the ground.
  EXPECT_FALSE(p.TestCollisionSegments(1, ~0u));
}

TEST_F(plane_fixture_c, DestroyedPlaneIgnoresFurtherDamage)
{
  still_plane_c& p = Make("");
  // True reports the hit that destroys the plane. Later hits return false and take no energy, so a
  // caller can act on the destruction once.
  EXPECT_TRUE(p.TakeHitDamage(p.shield + p.energy + 1.0f));
  const float energy = p.energy;
  EXPECT_FALSE(p.TakeHitDamage(5.0f));
  EXPECT_EQ(p.energy, energy);
}

TEST_F(plane_fixture_c, DriftTurnsByTheSpinWhileControlReturns)
{
  still_plane_c& p = Make("");
  p.SetVelocity({0, 0, 10});
  p.SetCollisionSpin(1.0f, -2.0f);
  // The control loss lasts one second, and the first update starts it at time 0.
  p.LoseControl(1.0f);
  p.UpdateControlLoss(0.0f);
  p.DriftOutOfControl(0.0f, 0.5f);
  // Drifting moves the plane by its velocity: 10 * 0.5 = 5 along z.
  EXPECT_NEAR((p.GetPosition() - vector3_c(0, 50, 5)).Length(), 0.0f, tolerance);
  // At the start of the loss the spin has its full rate: 1 * 0.5 for the heading and -2 * 0.5 for
  // the pitch.
  EXPECT_NEAR(p.GetOrientation().heading, 0.5f, tolerance);
  EXPECT_NEAR(p.GetOrientation().pitch, -1.0f, tolerance);
  // Half-way through the loss the spin turns at half the rate.
  p.DriftOutOfControl(0.5f, 0.5f);
  // At 0.5 of 1 s the rate is scaled by 1 - 0.5, so the heading gains 1 * 0.5 * 0.5 = 0.25 and the
  // pitch loses 0.5.
  EXPECT_NEAR(p.GetOrientation().heading, 0.75f, tolerance);
  EXPECT_NEAR(p.GetOrientation().pitch, -1.5f, tolerance);
  p.RestorePosition();
  // Takes back the move of the last drift and no more: z is 5 again, as the first drift left it.
  EXPECT_EQ(p.GetPosition(), vector3_c(0, 50, 5));
}

TEST_F(plane_fixture_c, DriftOfAPlaneInControlDoesNotTurn)
{
  // Without a loss of control the progress is complete: the spin is spent.
  still_plane_c& p = Make("");
  p.SetVelocity({0, 0, 10});
  p.SetCollisionSpin(1.0f, -2.0f);
  p.DriftOutOfControl(0.0f, 0.5f);
  EXPECT_NEAR((p.GetPosition() - vector3_c(0, 50, 5)).Length(), 0.0f, tolerance);
  // The scale is 1 - 1 = 0, so the angles stay exactly zero while the position still moves.
  EXPECT_EQ(p.GetOrientation().heading, 0.0f);
  EXPECT_EQ(p.GetOrientation().pitch, 0.0f);
}

TEST_F(plane_fixture_c, SwitchModelTakesTheDestroyedModelAndBody)
{
  still_plane_c& p = Make("collision_model models\\plane_col.k7s\ndestroyed_model models\\wreck.k7s\n"
                          "destr_coll_model models\\wreck_col.k7s\n");
  null_object_c* normal = p.GetModel();
  // Switching to the model already shown must not load or replace anything.
  p.SwitchModel(0);
  EXPECT_EQ(p.GetModel(), normal);
  p.SwitchModel(1);
  EXPECT_EQ(p.GetModelIndex(), 1);
  ASSERT_NE(p.GetModel(), nullptr);
  EXPECT_EQ(p.GetModel()->name, "wreck");
  // The wreck appears where the plane is, not at the origin its file was made around.
  EXPECT_EQ(p.GetModel()->position, vector3_c(0, 50, 0));
  EXPECT_EQ(p.GetCollisionBody(), p.GetCollisionBodyOf(1));
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(p.GetCollisionBodyOf(1)));
  // The old body has to leave as the new one enters, or the plane would collide with two shapes.
  EXPECT_FALSE(level->collisions->GetContext()->HasBody(p.GetCollisionBodyOf(0)));
  EXPECT_FALSE(p.HasModel(2));
}

TEST_F(plane_fixture_c, ShadowModelFollowsHiddenAndCastsFromHigherDetails)
{
  // The limit is strict: a detail of exactly 0.5 does not cast yet.
  const struct {
    float detail;
    bool casts;
  } cases[] = {{0.3f, false}, {0.5f, false}, {0.7f, true}};
  for (const auto& entry : cases) {
    // Set before Make, because the casting flag is decided while the plane is made.
    level->graphic_detail = entry.detail;
    still_plane_c& p = Make("shadow_model models\\shadow.k7s\nshadow_model models\\plane_col.k7s\n");
    null_object_c* shadow = p.GetShadowModel();
    ASSERT_NE(shadow, nullptr);
    // The first line's model, once, in the world scene, under the model.
    EXPECT_EQ(shadow->name, "shadow");
    EXPECT_EQ(std::count(level->scene_objects.begin(), level->scene_objects.end(), shadow), 1);
    // As a child of the model, the shadow moves with the plane without any work per frame.
    EXPECT_EQ(level->parents[shadow], p.GetModel());
    // Neither drawn nor hit by rays: it is there just for its shadow.
    EXPECT_EQ(shadow->GetFlags() & (object_visible | object_ray_testable), 0u);
    EXPECT_EQ((shadow->GetFlags() & object_shadow_casting) != 0, entry.casts) << entry.detail;
    auto* geometry = dynamic_cast<geom_object_c*>(shadow);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->shadow_depth, 100.0f);
  }
}

TEST_F(plane_fixture_c, ShadowStopsWithTheDeactivatedPlaneAndLeavesWithIt)
{
  level->graphic_detail = 0.7f;
  still_plane_c& p = Make("shadow_model models\\shadow.k7s\n");
  null_object_c* shadow = p.GetShadowModel();
  p.Deactivate();
  // Deactivation keeps the shadow object and clears its flag, so the same object can cast again
  // after the next Init.
  EXPECT_EQ(shadow->GetFlags() & object_shadow_casting, 0u);
  // A plane taken back from the pool casts its shadow again.
  p.Init(Params(1.0f, {0, 60, 0}));
  EXPECT_NE(shadow->GetFlags() & object_shadow_casting, 0u);
  plane.reset();
  // Destroying the plane takes the shadow out of the scene. The pointer is compared here and must
  // not be followed any more.
  EXPECT_EQ(std::count(level->scene_objects.begin(), level->scene_objects.end(), shadow), 0);
}

TEST_F(plane_fixture_c, DeactivateLeavesTheWorld)
{
  still_plane_c& p = Make("collision_model models\\plane_col.k7s\n");
  p.Deactivate();
  EXPECT_EQ(p.GetOctreeNode(), nullptr);
  // The plane keeps its body and its model for a later Init. They are merely taken out of the
  // context and hidden.
  EXPECT_FALSE(level->collisions->GetContext()->HasBody(p.GetCollisionBody()));
  EXPECT_FALSE(p.GetModel()->GetFlags() & object_visible);
}

} // namespace
