/*
 * Builds a player-controlled cannon from a small model and a text of commands, then checks how it
 * loads, aims, fires, finds targets and leaves the world. The tests play the player by setting
 * action values in the level, then call Update, or Steer and AutoTarget directly, and read the gun
 * layer, the camera and the bullets made. Creation places the cannon in the octree and the
 * collision context and schedules its first target scan; the scan fills the list that auto
 * targeting and the markers use. The model's node names must match those in the parameter texts.
 */
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "world/game_math.h"
#include "actors/user_cannon.h"
#include "actors/weapons/laser_gun.h"
#include "foundation/file_error.h"
#include "scene/camera.h"
#include "scenefiles/document_fixtures.h"
#include "scenefiles/object_document.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/game_camera.h"

using actors_test::actor_fixture_c;
using actors_test::BoxObject;

namespace {

constexpr float tolerance = 1e-4f;
constexpr float degree = 0.017453292519943295f;
const class_id_t cannon_class = MakeClassId("usrc");

// A geometry object whose box runs from _min to _max.

class cannon_fixture_c : public actor_fixture_c {
protected:
  cannon_fixture_c()
  {
    // The cannon's model: a body whose box is centred one unit up, a gun
    // layer with its muzzle, a camera null, a recoiling barrel and a
    // shaking mount.
    auto* model = new aggregate_c("cannon", nullptr);
    // The box centre (0, 1, 0) becomes the cannon's pivot, so the object sits one unit above the
    // model's origin. Many expected positions below depend on this.
    model->AddObject(BoxObject("body", vector3_c(-1.0f, 0.0f, -1.0f), vector3_c(1.0f, 2.0f, 1.0f)));
    null_object_c* gun = model->AddObject(new null_object_c("Gun"));
    // The rest heading is not zero, so that the tests can tell angles measured from rest from
    // absolute ones.
    gun->rotation = euler_c(0.1f, 0.0f, 0.0f);
    null_object_c* muzzle = model->AddObject(new null_object_c("muzzle"));
    // As a child of the gun the muzzle turns with it, and with it the direction of the shots.
    muzzle->parent = gun;
    model->AddObject(new null_object_c("camera"));
    // The box lies inside the body's, so it doesn't shift the centre. The barrel is the fifth
    // object added, and the recoil test finds it by index 4.
    model->AddObject(BoxObject("barrel", vector3_c(-0.1f, 0.5f, -0.5f), vector3_c(0.1f, 0.7f, 0.5f)));
    model->AddObject(new null_object_c("mount"));
    level->AddModel("models\\cannon.k7s", model);
    level->AddModel("models\\cannon_col.k7s", world_test::CubeObject(1.0f).release());

    DefineBullet("bull", "lbul", "", 250.0f, 5.0f, 1.0f);
    // The bullet class differs from the laser's "bull", so the shots of the two weapons can be
    // counted apart.
    DefineBullet("plbu", "ball", "", 100.0f, 5.0f, 1.0f);
    files->AddFile("data\\cannon_laser.txt", "charging_stage 0.1 lbul\n");
    files->AddFile("data\\cannon_plasma.txt", "charging_stage 0.5 ball\nbullet_type plbu\nmax_ammo 3\n");
    Set("lsrg", "cgun").AddString(param_id_scr, "data\\cannon_laser.txt");
    Set("plgu", "cpla").AddString(param_id_scr, "data\\cannon_plasma.txt");

    // SetAction changes entries of this list and adds none, so an action a test wants to press has
    // to be named here.
    level->actions = {{"up", 0.0f}, {"left", 0.0f}, {"fire", 0.0f}, {"fire secondary", 0.0f}};
    camera.CalculateWorldTransformation(nullptr);
    level->camera = &camera;
    level->game_camera = &game_camera;
  }

  // A cannon type whose parameter file is the text.
  void DefineCannon(const char* _type, const std::string& _text)
  {
    const std::string file = std::string("data\\") + _type + ".txt";
    param_set_c& set = Set("usrc", _type);
    set.AddString(param_id_geom, "models\\cannon.k7s");
    set.AddString(param_id_scr, file.c_str());
    files->AddFile(file, _text);
  }
  // Creates the object through the level, which loads the model and the parameter file, so a type
  // has to be defined before it is made.
  user_cannon_c* Make(const char* _type, const vector3_c& _position, float _scale = 1.0f)
  {
    object_desc_t desc;
    desc.class_id = cannon_class;
    desc.param_id = MakeClassId(_type);
    desc.position = _position;
    desc.scale = _scale;
    const int id = level->objects.AddGameObject(desc, 0);
    auto* cannon = dynamic_cast<user_cannon_c*>(level->objects.GetGameObject(id));
    EXPECT_NE(cannon, nullptr);
    return cannon;
  }
  void SetAction(const char* _name, float _value)
  {
    for (auto& action : level->actions) {
      if (action.first == _name)
        action.second = _value;
    }
  }
  // Counts by class, not by type: the default finds the lasers, "plbu" the plasma shots.
  int CountBullets(const char* _class = "bull")
  {
    std::vector<int> ids;
    return level->objects.GetGameObjectIds(MakeClassId(_class), ids);
  }

  // The node names differ in case from the model's "Gun" and "camera" on purpose, as the lookup
  // ignores case. Of the two collision models the first is kept, and the second is not among the
  // fixture's models. For max_heading_delta a later line wins, which lets a test append its own
  // value.
  static constexpr const char* basic_text = "gun_layer gun\n"
                                            "camera_null CAMERA\n"
                                            "weapon_slot 0 muzzle\n"
                                            "add_weapon lsrg cgun\n"
                                            "max_heading_delta 60\n"
                                            "max_pitch_delta_up 30\n"
                                            "max_pitch_delta_down 10\n"
                                            "rotation_speed 90\n"
                                            "collision_model models\\cannon_col.k7s\n"
                                            "collision_model models\\other.k7s\n";

  camera_c camera{"game_camera"};
  game_camera_c game_camera;
};

TEST_F(cannon_fixture_c, LoadsItsModelNodesWeaponsAndPlace)
{
  DefineCannon("basic", basic_text);
  user_cannon_c* cannon = Make("basic", vector3_c(10.0f, 0.0f, 0.0f));
  ASSERT_NE(cannon->GetGunLayer(), nullptr);
  EXPECT_EQ(cannon->GetGunLayer()->name.GetStdString(), "Gun");
  EXPECT_NEAR(cannon->GetRestAngles().heading, 0.1f, tolerance);
  EXPECT_EQ(cannon->GetCameraNull()->name.GetStdString(), "camera");
  EXPECT_EQ(cannon->GetPivot(), vector3_c(0.0f, 1.0f, 0.0f));
  // The object is moved to the pivot while the model stays where the description put it.
  EXPECT_EQ(cannon->GetPosition(), vector3_c(10.0f, 1.0f, 0.0f));
  EXPECT_EQ(cannon->GetModel()->position, vector3_c(10.0f, 0.0f, 0.0f));
  // The box is relative to the pivot: its lower edge at y = 0 becomes -1.
  EXPECT_EQ(cannon->GetBoundingBox().min, vector3_c(-1.0f, -1.0f, -1.0f));
  EXPECT_EQ(cannon->GetCollisionModelFile().GetStdString(), "models\\cannon_col.k7s");
  ASSERT_NE(cannon->GetPrimary(), nullptr);
  EXPECT_EQ(cannon->GetPrimary()->GetCarrier(), cannon);
  EXPECT_EQ(cannon->GetSecondary(), nullptr);
  EXPECT_TRUE((cannon->GetModel()->GetFlags() & object_visible) != 0);
  EXPECT_TRUE((cannon->GetModel()->GetFlags() & object_ray_testable) != 0);
  EXPECT_NE(cannon->GetOctreeNode(), nullptr);
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(cannon->GetCollisionBody()));
  // The first scan is scheduled at creation, after a delay between 0.1 and 0.5.
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_EQ(level->scheduled[0].object, cannon);
  EXPECT_GE(level->scheduled[0].delay, 0.1f);
  EXPECT_LE(level->scheduled[0].delay, 0.5f);
}

TEST_F(cannon_fixture_c, TheBodySitsOnTheObjectAndIsSharedByTheFile)
{
  // The same cube of half size 1 as a model file and as the one game-object
  // group of an editor object document, which is cached under its name.
  files->AddFile("models\\cannon_col.op", velmora_test::SaveWith([](CChunkSaver& _saver) {
                   object_document_c document;
                   auto group = std::make_unique<object_group_c>();
                   group->name = "col";
                   group->game_object = true;
                   group->geometry = world_test::CubeObject(1.0f);
                   document.groups.push_back(std::move(group));
                   document.Read(_saver, nullptr);
                 }));
  DefineCannon("basic", basic_text);
  DefineCannon("doc", "gun_layer gun\ncamera_null camera\ncollision_model models\\cannon_col.op\n");
  for (const char* type : {"basic", "doc"}) {
    user_cannon_c* first = Make(type, vector3_c(10.0f, 0.0f, 0.0f));
    user_cannon_c* second = Make(type, vector3_c(-10.0f, 0.0f, 0.0f));
    ASSERT_NE(first->GetCollisionBody(), nullptr) << type;
    ASSERT_NE(second->GetCollisionBody(), nullptr) << type;
    EXPECT_TRUE(level->collisions->GetContext()->HasBody(first->GetCollisionBody())) << type;
    // Two cannons have their own bodies but share one collision model, whichever kind of file it
    // was loaded from.
    EXPECT_EQ(first->GetCollisionBody()->GetModel(), second->GetCollisionBody()->GetModel()) << type;
    // The model's cube (half size 1 about the model's origin) stands where
    // the model stands: its top at y = 1, although the object sits at y = 1.
    float top = 0.0f;
    // Looks down at the first cannon at x = 10. A body placed at the object's position instead of
    // the model's would have its top at y = 2.
    ASSERT_TRUE(actors_test::HeightFromAbove(*first->GetCollisionBody(), 10.0f, 0.0f, top)) << type;
    EXPECT_NEAR(top, 1.0f, 1e-3f) << type;
  }
  EXPECT_NE(level->engine->GetResourceCache().FindResource("models\\cannon_col.op"), nullptr);
}

TEST_F(cannon_fixture_c, AnEditorObjectDocumentWithoutGeometryIsAMissingFile)
{
  // The file exists and can be read, but its one group holds no geometry, so there is nothing to
  // collide with.
  files->AddFile("models\\empty.op", velmora_test::SaveWith([](CChunkSaver& _saver) {
                   object_document_c document;
                   document.groups.push_back(std::make_unique<object_group_c>());
                   document.Read(_saver, nullptr);
                 }));
  DefineCannon("hollow", "gun_layer gun\ncamera_null camera\ncollision_model models\\empty.op\n");
  object_desc_t desc;
  desc.class_id = cannon_class;
  desc.param_id = MakeClassId("hollow");
  // Caught by hand because the cause and the path are checked as well as the type of the
  // exception.
  try {
    level->objects.AddGameObject(desc, 0);
    ADD_FAILURE() << "a cannon without its collision model";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
    EXPECT_STREQ(error.what(), "File does not exist!");
    EXPECT_EQ(error.path.GetStdString(), "models\\empty.op");
  }
}

TEST_F(cannon_fixture_c, ParameterFileErrors)
{
  // The types are named bad0, bad1 and so on by their place in the list, and the expected file
  // names contain these numbers, so a case added in the middle shifts them. A missing camera null
  // shows only once the whole text is read, so its message has no line number.
  ExpectCreationErrors("usrc",
                       {
                           {"gun_layer gun\n", "No camera null defined!"},
                           // A command's refusal names the file and its line.
                           {"gun_layer turret\ncamera_null camera\n", "data\\bad1.txt:1: Cannot find gun layer!"},
                           {"camera_null eye\n", "data\\bad2.txt:1: Cannot find camera null!"},
                       },
                       [this](const char* _type, const std::string& _text) { DefineCannon(_type, _text); });
}

TEST_F(cannon_fixture_c, TwoWeaponsFireWithTheirOwnButtonsAndAThirdIsIgnored)
{
  // The basic text already adds one laser, so the plasma gun becomes the secondary and the last
  // laser finds no place.
  DefineCannon("twin", std::string(basic_text) + "add_weapon plgu cpla\nadd_weapon lsrg cgun\n");
  user_cannon_c* cannon = Make("twin", vector3_c());
  ASSERT_NE(cannon->GetSecondary(), nullptr);
  EXPECT_EQ(cannon->GetSecondary()->GetClassId(), MakeClassId("plgu"));

  struct step_t {
    const char* action;
    float value;
    bool menu;
    int lasers, plasmas;
  };
  // The counts are running totals. The lasers stand at 1 after the full press, so the third weapon
  // did not fire along with the first.
  const step_t steps[] = {
      {"fire", 0.99f, false, 0, 0}, // only a full press counts
      {"fire", 1.0f, true, 0, 0},   // not while the in-game menu is open
      {"fire", 1.0f, false, 1, 0},
      {"fire secondary", 1.0f, true, 1, 1}, // the secondary ignores the menu
  };
  float time = 1.0f;
  for (const step_t& step : steps) {
    SCOPED_TRACE(std::string(step.action) + " " + std::to_string(step.value));
    // Both buttons are released first, so that a press from the step before doesn't fire again.
    SetAction("fire", 0.0f);
    SetAction("fire secondary", 0.0f);
    SetAction(step.action, step.value);
    level->in_game_menu = step.menu;
    time += 1.0f;
    cannon->Update(time);
    EXPECT_EQ(CountBullets("bull"), step.lasers);
    EXPECT_EQ(CountBullets("plbu"), step.plasmas);
  }
  EXPECT_TRUE(level->cannon_flag);
}

TEST_F(cannon_fixture_c, TheStickSetsTheGunWithoutChasing)
{
  DefineCannon("basic", basic_text);
  user_cannon_c* cannon = Make("basic", vector3_c());
  struct case_t {
    float up, left;
    bool invert;
    float heading, pitch;
  };
  // The stick's travel covers the whole range: pitch runs from 10 to 30 degrees with 20 at the
  // centre, and the heading range of 60 gives 30 to either side. The rest heading of 0.1 is not
  // added in this mode. Inverting swaps up and down but leaves the heading alone.
  const case_t cases[] = {
      {1.0f, 0.0f, false, 0.0f, 10.0f * degree},
      {-1.0f, 0.0f, false, 0.0f, 30.0f * degree},
      {0.0f, 0.0f, false, 0.0f, 20.0f * degree},
      {0.0f, 1.0f, false, 30.0f * degree, 20.0f * degree},
      {1.0f, -1.0f, true, -30.0f * degree, 30.0f * degree},
  };
  float time = 1.0f;
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.up) + " " + std::to_string(c.left));
    SetAction("up", c.up);
    SetAction("left", c.left);
    level->invert_y = c.invert;
    // At 90 degrees per second the gun could turn 9 degrees in this time, yet the cases expect up
    // to 30. The stick sets the angle directly.
    time += 0.1f;
    cannon->Update(time);
    EXPECT_NEAR(cannon->GetGunLayer()->rotation.heading, c.heading, tolerance);
    EXPECT_NEAR(cannon->GetGunLayer()->rotation.pitch, c.pitch, tolerance);
  }
  EXPECT_EQ(game_camera.mode, game_camera_c::mode_free);
  EXPECT_FLOAT_EQ(game_camera.offset_scale, 0.0f);
}

TEST_F(cannon_fixture_c, SmallStickValuesFallIntoTheDeadZones)
{
  DefineCannon("basic", basic_text);
  user_cannon_c* cannon = Make("basic", vector3_c());
  const vector3_c centre = cannon->Steer(0.02f);
  // The stick at rest still gives a vector straight ahead, 25 * 15 = 375 long.
  EXPECT_EQ(centre, vector3_c(0.0f, 0.0f, 375.0f));
  SetAction("left", 0.02f); // 0.36 sideways
  SetAction("up", -0.04f);  // 0.54 up
  // A value of 0.54 is still ignored upwards but counts sideways in the next check, so the two
  // dead zones differ in size.
  EXPECT_EQ(cannon->Steer(0.02f), centre);
  SetAction("left", 0.03f);
  EXPECT_NEAR(cannon->Steer(0.02f).x, 0.03f * 18.0f * 15.0f, tolerance);

  level->in_game_menu = true;
  // An open menu gives a zero vector, which differs from the centred stick's 375 ahead.
  EXPECT_EQ(cannon->Steer(0.02f), vector3_c());
}

TEST_F(cannon_fixture_c, ChasingTurnsTheGunFrameByItsSpeed)
{
  // The appended limit of 20 replaces the 60 of the basic text.
  DefineCannon("chase", std::string(basic_text) + "camera_chasing\nmax_heading_delta 20\n");
  user_cannon_c* cannon = Make("chase", vector3_c());
  ASSERT_TRUE(cannon->IsCameraChasing());
  SetAction("left", 1.0f);
  cannon->Steer(0.02f);
  // One step of π/2 × 0.02 of the way from +z towards the stick's direction.
  const vector3_c aimed = GetNormalized(vector3_c(18.0f, 0.0f, 25.0f));
  // The rotation speed of 90 degrees is π/2 per second, so a step of 0.02 s covers about 0.031 of
  // the way.
  const float share = 1.5707964f * 0.02f;
  const vector3_c expected = GetNormalized(vector3_c(0.0f, 0.0f, 1.0f) + (aimed - vector3_c(0.0f, 0.0f, 1.0f)) * share);
  // The third row of the frame is its forward axis.
  const vector3_c forward = cannon->GetGunFrame()[2];
  EXPECT_NEAR(forward.x, expected.x, 1e-3f);
  EXPECT_NEAR(forward.z, expected.z, 1e-3f);

  // Held long enough, the heading stops at its limit.
  for (int i = 0; i < 400; ++i)
    cannon->Steer(0.1f);
  // The limit counts from the rest heading: 0.1 + 0.349 = 0.449. The stick asks for about 0.62, so
  // it is the limit that stops the gun.
  EXPECT_NEAR(cannon->GetGunLayer()->rotation.heading, 0.1f + 20.0f * degree, 1e-3f);
  cannon->Update(1.0f);
  EXPECT_FLOAT_EQ(game_camera.offset_scale, 1.0f);
}

TEST_F(cannon_fixture_c, TheCameraSitsAtTheCameraNull)
{
  DefineCannon("basic", basic_text);
  user_cannon_c* cannon = Make("basic", vector3_c(0.0f, 0.0f, 50.0f));
  // Moved off the origin so that the check below can tell the null's place from the cannon's. It
  // is measured from the model's origin; from the object's position the camera would stand at y =
  // 4.
  cannon->GetCameraNull()->position = vector3_c(0.0f, 3.0f, 0.0f);
  cannon->Update(1.0f);
  EXPECT_EQ(game_camera.position, vector3_c(0.0f, 3.0f, 50.0f));
  EXPECT_NEAR(game_camera.angles.pitch, cannon->GetGunLayer()->rotation.pitch, tolerance);
  EXPECT_FLOAT_EQ(game_camera.angles.bank, 0.0f);
}

TEST_F(cannon_fixture_c, ScansEnemiesAndRepeatsTheScan)
{
  DefineCannon("basic", basic_text);
  user_cannon_c* cannon = Make("basic", vector3_c());
  cannon->SetTeam(1);
  // The enemy is the farthest of the three, so it can't be found merely for being nearest. The
  // friend drops out by its team and the wreck by its destruction of 1.
  world_test::collider_c* enemy = AddTarget(MakeClassId("aipl"), 100, vector3_c(0.0f, 0.0f, 300.0f));
  enemy->SetTeam(-1);
  world_test::collider_c* friendly = AddTarget(MakeClassId("aipl"), 101, vector3_c(0.0f, 0.0f, 200.0f));
  friendly->SetTeam(1);
  world_test::collider_c* wreck = AddTarget(MakeClassId("aipl"), 102, vector3_c(0.0f, 0.0f, 100.0f));
  wreck->SetTeam(-1);
  wreck->destruction = 1.0f;
  // Drops the scan scheduled at creation, so that the entries below come from the events alone.
  level->scheduled.clear();

  game_event_t other;
  // The same code with another value is not the cannon's scan, so it must neither scan nor
  // schedule anything.
  other.code = TIME;
  other.value = 1.0f;
  cannon->OnEvent(&other);
  EXPECT_TRUE(level->scheduled.empty());

  game_event_t scan;
  scan.code = TIME;
  cannon->OnEvent(&scan);
  EXPECT_EQ(cannon->GetTargets(), std::vector<game_object_c*>{enemy});
  // Each scan schedules the next one. Without this the target list would go stale after the first.
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_GE(level->scheduled[0].delay, 0.1f);
  EXPECT_LE(level->scheduled[0].delay, 0.25f);
  // The update passes the scanned targets on to the level as markers.
  cannon->Update(1.0f);
  EXPECT_EQ(level->markers, std::vector<game_object_c*>{enemy});
}

TEST_F(cannon_fixture_c, AutoTargetingLeadsARobotOrPlaneNearTheMuzzleAxis)
{
  DefineCannon("auto", std::string(basic_text) + "auto_targeting\n");
  user_cannon_c* cannon = Make("auto", vector3_c());
  cannon->SetTeam(1);
  cannon->Steer(0.02f); // places the gun layer
  null_object_c* muzzle = cannon->GetPrimary()->GetCurrentSlot().node;
  // Worked out by hand so that the origin and the axis match the gun's present position. The third
  // row of the rotation is the forward axis.
  muzzle->CalculateWorldTransformation(cannon->GetModel());
  const vector3_c origin = muzzle->GetWorldTransformation().GetTranslation();
  const vector3_c forward = GetNormalized(vector3_c(muzzle->GetWorldRotation().m[2][0], muzzle->GetWorldRotation().m[2][1],
                                                    muzzle->GetWorldRotation().m[2][2]));
  // Without a target the aim point lies 100 units straight ahead of the muzzle.
  EXPECT_EQ(cannon->AutoTarget(), origin + forward * 100.0f); // nothing scanned

  // A plane 1.5° off the axis, moving sideways: locked, led, but kept
  // within 1° of the axis.
  const vector3_c side = GetNormalized(forward.Cross(vector3_c(0.0f, 1.0f, 0.0f)));
  world_test::collider_c* plane =
      AddTarget(MakeClassId("aipl"), 200, origin + forward * 500.0f + side * (500.0f * std::tan(1.5f * degree)));
  plane->SetTeam(-1);
  plane->SetVelocity(side * 100.0f);
  cannon->ScanTargets();
  const vector3_c aim = cannon->AutoTarget();
  const vector3_c direction = GetNormalized(aim - origin);
  // The tolerance is fine enough to tell the angles apart: the cosines of 1 and 1.5 degrees differ
  // by about 0.00019.
  EXPECT_NEAR(direction.Dot(forward), std::cos(1.0f * degree), 1e-5f);
  EXPECT_GT(direction.Dot(side), 0.0f);

  // 3° off: too far to lock.
  plane->SetPosition(origin + forward * 500.0f + side * (500.0f * std::tan(3.0f * degree)));
  // The list is not scanned again, so the angle is judged from the target's present position and
  // the aim falls back to the point ahead.
  EXPECT_EQ(cannon->AutoTarget(), origin + forward * 100.0f);
}

TEST_F(cannon_fixture_c, ADestroyedCannonLeavesTheWorld)
{
  DefineCannon("basic", std::string(basic_text) + "start_energy 2\n");
  user_cannon_c* cannon = Make("basic", vector3_c());
  // Kept from before the hits, to ask afterwards whether the context has let go of it.
  collision_body_c* body = cannon->GetCollisionBody();
  // With an energy of 2 the first hit leaves 1 and the second removes the cannon.
  cannon->Hit(vector3_c(), 1.0f, nullptr); // no source: a collision
  EXPECT_FALSE(cannon->IsRemoved());
  cannon->Hit(vector3_c(), 1.0f, nullptr);
  EXPECT_TRUE(cannon->IsRemoved());
  EXPECT_EQ(level->removed_events, std::vector<game_object_c*>{cannon});
  EXPECT_FALSE(level->collisions->GetContext()->HasBody(body));
  EXPECT_EQ(cannon->GetOctreeNode(), nullptr);
  EXPECT_FALSE((cannon->GetModel()->GetFlags() & object_visible) != 0);

  // Back from the pool, whole and in the world again.
  level->objects.Process(2.0f);
  user_cannon_c* again = Make("basic", vector3_c());
  // The same object is handed out again, so creation has to reset the damage and undo everything
  // the removal did.
  EXPECT_EQ(again, cannon);
  EXPECT_FALSE(again->IsDestroyed());
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(again->GetCollisionBody()));
  EXPECT_NE(again->GetOctreeNode(), nullptr);
}

TEST_F(cannon_fixture_c, AScaleOfZeroLoadsButStaysOutOfTheWorld)
{
  DefineCannon("basic", basic_text);
  // A scale of zero still loads the model but skips the octree, the collision body and the scan.
  user_cannon_c* cannon = Make("basic", vector3_c(), 0.0f);
  EXPECT_NE(cannon->GetModel(), nullptr);
  EXPECT_EQ(cannon->GetOctreeNode(), nullptr);
  EXPECT_EQ(cannon->GetCollisionBody(), nullptr);
  EXPECT_TRUE(level->scheduled.empty());
}

TEST_F(cannon_fixture_c, FiringShakesAndRecoils)
{
  // The model has no node named "nothing". The command still loads and animates the barrel.
  DefineCannon("shake", std::string(basic_text) +
                            "animated 1 barrel nothing\n"
                            "shaking mount 5 1 <0 0 0> <1 1 1> <0 0 0> <0 0 0>\n");
  // Set before the cannon is made, so that its first update at 1.0 covers 0.05 s.
  level->level_time = 0.95f;
  user_cannon_c* cannon = Make("shake", vector3_c());
  SetAction("fire", 1.0f);
  cannon->Update(1.0f);
  EXPECT_EQ(CountBullets(), 1);
  auto* model = dynamic_cast<aggregate_c*>(cannon->GetModel());
  null_object_c* barrel = model->GetObjects()[4];
  // The barrel's animation starts at the time of the shot.
  EXPECT_FLOAT_EQ(barrel->time_offset, 1.0f);
  // Mode 1: a fresh offset within the range at full level, then the level
  // decays by 5 per second and the offset shrinks with it.
  const vector3_c offset = cannon->GetShakeOffset();
  EXPECT_GE(offset.x, 0.0f);
  EXPECT_LE(offset.x, 1.0f);
  // The shot sets the level to 1 and the same update already lowers it: 1 - 5 * 0.05 = 0.75.
  EXPECT_NEAR(cannon->GetShakeLevel(), 0.75f, tolerance);
  // Released so that no new shot fills the level or picks a fresh offset.
  SetAction("fire", 0.0f);
  cannon->Update(1.1f);
  EXPECT_NEAR(cannon->GetShakeLevel(), 0.25f, tolerance);
  // The offset is scaled by the level before this update's decay, 0.75, not by the 0.25 left after
  // it.
  EXPECT_NEAR(cannon->GetShakeOffset().x, offset.x * 0.75f, tolerance);
}

} // namespace
