/*
 * Builds small towers from scripts written inside the tests and checks how they load, take damage,
 * turn into wrecks, scan for enemies, aim and fire. The fixture registers the models, one gun type
 * and a camera with the test level; DefineBuilding then stores a parameter set with its script,
 * and Make creates the object from them, so the definition has to come first. Tests drive the
 * building directly through Hit, OnEvent, ScanTargets and Update. Those that place enemies in
 * front of a muzzle compute the model's world transformations beforehand, because the positions
 * are read from them. The last two tests run once for each kind of wreck.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/actor_support.h"
#include "actors/building.h"
#include "actors/weapons/rocket.h"
#include "scene/camera.h"
#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/effect.h"
#include "world/game_math.h"

using actors_test::actor_fixture_c;
using actors_test::BoxObject;
using actors_test::listener_c;

namespace {

constexpr float tolerance = 1e-4f;
// Radians in one degree, pi / 180, so that the aiming cases can be written in degrees.
constexpr float degree = 0.017453292519943295f;
const class_id_t building_class = MakeClassId("buil");

// The third row of the world rotation is the node's local z axis in world space. It is only as
// fresh as the last world transformation pass, so a caller that has moved or just created the
// model must run that pass first.
vector3_c ForwardOf(const null_object_c* _node)
{
  const matrix33_c& m = _node->GetWorldRotation();
  return GetNormalized(vector3_c(m.m[2][0], m.m[2][1], m.m[2][2]));
}

class building_fixture_c : public actor_fixture_c {
protected:
  // Everything a building script may name has to be registered here, before a test creates its
  // first building. The order of the AddObject calls matters too, since Muzzle() finds its nodes
  // by index.
  building_fixture_c()
  {
    // A tower whose box (10 × 4 × 6) is centred 2 up, with a gun layer
    // carrying three muzzles that look three ways.
    auto* model = new aggregate_c("tower", nullptr);
    model->AddObject(BoxObject("body", vector3_c(-5.0f, 0.0f, -3.0f), vector3_c(5.0f, 4.0f, 3.0f)));
    // The node is called "Gun" while the scripts say "gun", so each test with a gun layer also
    // relies on names being matched without regard to case.
    null_object_c* gun = model->AddObject(new null_object_c("Gun"));
    gun->position = vector3_c(0.0f, 4.0f, 0.0f);
    // Headings of 0, +90 and -90 degrees make the muzzles look along +z, +x and -x. An enemy
    // straight ahead of one muzzle is then far off the line of the other two.
    const float headings[3] = {0.0f, 1.5707964f, -1.5707964f};
    for (int i = 0; i < 3; ++i) {
      null_object_c* muzzle = model->AddObject(new null_object_c(("muzzle" + std::to_string(i)).c_str()));
      // Parenting to the gun puts the muzzles at its height of 4 and makes them part of the gun
      // layer. They still sit in the aggregate's flat object list, after the body and the gun.
      muzzle->parent = gun;
      muzzle->rotation = euler_c(headings[i], 0.0f, 0.0f);
    }
    // This node has no gun as parent, so a slot on it lies outside the gun layer. The error tests
    // depend on that.
    null_object_c* outside = model->AddObject(new null_object_c("roofgun"));
    outside->position = vector3_c(0.0f, 5.0f, 0.0f);
    level->AddModel("models\\tower.k7s", model);
    level->AddModel("models\\tower_d.k7s", BoxObject("wreck", vector3_c(-5.0f, 0.0f, -3.0f), vector3_c(5.0f, 1.0f, 3.0f)));
    // The collision model is the box of the tower itself.
    level->AddModel("models\\tower_col.k7s", BoxObject("col", vector3_c(-5.0f, 0.0f, -3.0f), vector3_c(5.0f, 4.0f, 3.0f)));

    // The effects are bare nodes: the tests look only at which effect was started and where, not
    // at what it shows.
    level->AddModel("fx\\hit.lws", new null_object_c("hit"));
    level->AddModel("fx\\boom.lws", new null_object_c("boom"));
    // Speed 250, life 5 and power 1. The gun below recharges in 0.1 s, so updates spaced by that
    // much or more are not held back by charging.
    DefineBullet("bull", "lbul", "", 250.0f, 5.0f, 1.0f);
    files->AddFile("data\\tgun.txt", "charging_stage 0.1 lbul\n");
    Set("lsrg", "tgun").AddString(param_id_scr, "data\\tgun.txt");

    // The camera stays at the origin unless a test moves it, which is near enough for buildings
    // placed around there. Its world transformation has to be recomputed after a move.
    camera.CalculateWorldTransformation(nullptr);
    level->camera = &camera;
  }

  // The script's file name is derived from the type, for example "tower" gives data\tower.txt, so
  // several types can be defined side by side in one test. Calls must precede Make for the same
  // type.
  void DefineBuilding(const char* _type, const std::string& _text, float _dist = 50.0f)
  {
    const std::string file = std::string("data\\") + _type + ".txt";
    param_set_c& set = Set("buil", _type);
    set.AddString(param_id_geom, "models\\tower.k7s");
    set.AddString(param_id_scr, file.c_str());
    set.AddFloat(param_id_dist, _dist);
    files->AddFile(file, _text);
  }
  building_c* Make(const char* _type, const vector3_c& _position, const euler_c& _orientation = euler_c(),
                   float _scale = 1.0f)
  {
    // A failed creation is reported here but does not stop the test, since EXPECT_NE continues;
    // the null pointer is still returned to the caller.
    building_c* building = MakeObject<building_c>(building_class, _type, _position, _orientation, _scale);
    EXPECT_NE(building, nullptr);
    return building;
  }
  // An update in which the building is in view and near the camera; its
  // weapons' timers run first, as the manager would run them.
  void SeenUpdate(building_c* _building, float _time)
  {
    for (weapon_c* weapon : _building->GetWeapons())
      weapon->Update(_time);
    // A nonzero clip flag is what makes the building count as seen. A plain Update without this
    // call is how a test plays a culled building.
    _building->GetModel()->SetClipFlags(1);
    _building->Update(_time);
  }
  // Counts the live objects of class "bull". The tests that use it do not process the object list
  // in between, so a shot shows up as an increase of one.
  int CountBullets()
  {
    std::vector<int> ids;
    return level->objects.GetGameObjectIds(MakeClassId("bull"), ids);
  }
  null_object_c* Muzzle(building_c* _building, int _index)
  {
    // Objects 0 and 1 of the tower are the body and the gun, so muzzle 0 is object 2 and muzzle 2
    // is object 4. This holds for the tower model only, not for a wreck.
    return dynamic_cast<aggregate_c*>(_building->GetModel())->GetObjects()[size_t(2 + _index)];
  }

  // Two commands are given twice on purpose: the first destroyed_model is the one kept, and the
  // two gun_layer lines leave a single layer name. The single weapon_slot line matches muzzle0,
  // muzzle1 and muzzle2 by the start of their names and so yields three slots.
  static constexpr const char* turret_text = "destroyed_model models\\tower_d.k7s\n"
                                             "destroyed_model models\\other.k7s\n"
                                             "collision_model models\\tower_col.k7s\n"
                                             "weapon_slot 0 muzzle\n"
                                             "add_weapon lsrg tgun\n"
                                             "gun_layer gun\n"
                                             "gun_layer body\n"
                                             "hit_anim fx\\hit.lws\n"
                                             "explosion_anim fx\\boom.lws\n"
                                             "scanning_radius 500\n";

  camera_c camera{"game_camera"};
};

TEST_F(building_fixture_c, LoadsItsTypeAndStandsAtTheBoxCentre)
{
  DefineBuilding("tower", turret_text);
  building_c* building = Make("tower", vector3_c(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(building->GetTargetKind(), 2);
  EXPECT_EQ(building->GetDestroyedModelFile().GetStdString(), "models\\tower_d.k7s");
  EXPECT_EQ(building->GetGunLayerNames().size(), 1u);
  // Follows from the distance of 50 that DefineBuilding passes by default.
  EXPECT_FLOAT_EQ(building->GetNearDistance(), 150.0f);
  EXPECT_FLOAT_EQ(building->GetScanningRadius(), 500.0f);
  // No 'mass': 2000 per unit of the box's largest edge.
  EXPECT_FLOAT_EQ(building->GetMass(), 20000.0f);
  // The object's position is the centre of its box, while the model keeps the position asked for.
  // The box spans 0 to 4 in y, so the offset is 2: the model stays at (10, 0, 0), the building
  // reports (10, 2, 0), and its bounding box runs from -2 in y.
  EXPECT_EQ(building->GetModelOffset(), vector3_c(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(building->GetPosition(), vector3_c(10.0f, 2.0f, 0.0f));
  EXPECT_EQ(building->GetModel()->position, vector3_c(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(building->GetBoundingBox().min, vector3_c(-5.0f, -2.0f, -3.0f));
  EXPECT_NE(building->GetOctreeNode(), nullptr);
  ASSERT_NE(building->GetCollisionBody(), nullptr);
  EXPECT_EQ(building->GetCollisionBody(), building->GetNormalBody());
  EXPECT_TRUE(building->GetCollisionBody()->is_static);
  EXPECT_TRUE(level->collisions->GetContext()->HasBody(building->GetCollisionBody()));
  ASSERT_EQ(building->GetWeapons().size(), 1u);
  EXPECT_EQ(building->GetWeapons()[0]->GetSlots().size(), 3u);
  EXPECT_EQ(building->GetSlotNodes().size(), 3u);
  // Loading schedules the first scan 2 to 4 seconds ahead. The delay varies, so only its range can
  // be checked; the value 1 is the one the scanning test sends back with its TIME event.
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_EQ(level->scheduled[0].value, 1.0f);
  EXPECT_GE(level->scheduled[0].delay, 2.0f);
  EXPECT_LE(level->scheduled[0].delay, 4.0f);
}

TEST_F(building_fixture_c, ARotatedBuildingIsHitWhereItsModelStands)
{
  DefineBuilding("plain", "collision_model models\\tower_col.k7s\n");
  // Turned a quarter: the tower's 10-long side now runs along z.
  building_c* building = Make("plain", vector3_c(100.0f, 0.0f, 0.0f), euler_c(1.5707964f, 0.0f, 0.0f));
  building_c* straight = Make("plain", vector3_c(-100.0f, 0.0f, 0.0f));
  // Both bodies share one collision model, so the quarter turn has to come from the body's own
  // placement. If it were written into the shared model, the straight building would be hit in the
  // wrong place.
  EXPECT_EQ(building->GetCollisionBody()->GetModel(), straight->GetCollisionBody()->GetModel());
  struct case_t {
    const char* name;
    building_c* building;
    vector3_c origin;
    vector3_c direction;
    float expected; // distance to the surface, negative: no hit
  };
  // The turned tower covers x 97 to 103 and z -5 to 5, with its top at 4. A ray down at z = 4 hits
  // after 10 - 4 = 6, though the unturned box ends at z = 3; one at x = 104 misses, though the
  // unturned box reaches 105. From x = 120 the side is 120 - 103 = 17 away.
  const case_t cases[] = {
      {"rotated, from above", building, {100.0f, 10.0f, 4.0f}, {0.0f, -1.0f, 0.0f}, 6.0f},
      {"rotated, beside its short side", building, {104.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, -1.0f},
      {"rotated, from the side", building, {120.0f, 2.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 17.0f},
      {"straight, from above", straight, {-96.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 6.0f},
  };
  for (const case_t& c : cases) {
    collision_ray_t ray;
    ray.mode = collision_ray_t::mode_nearest;
    ray.origin = c.origin;
    ray.direction = c.direction;
    // Longer than the largest expected distance of 17, so a miss means the box was not in the way
    // rather than that the ray was too short.
    ray.max_distance = 50.0f;
    collision_hit_t hit;
    const bool found = c.building->GetCollisionBody()->RayCollision(ray, hit);
    EXPECT_EQ(found, c.expected >= 0.0f) << c.name;
    if (found && c.expected >= 0.0f) {
      EXPECT_NEAR((hit.point - c.origin).Length(), c.expected, 1e-3f) << c.name;
    }
  }
}

// Follows one building from a friendly hit, which costs nothing, through a damaging hit to the one
// that destroys it. Hit takes the point, the damage and the source, and a null source counts as no
// friend.
TEST_F(building_fixture_c, Hits)
{
  DefineBuilding("tower", std::string(turret_text) + "start_energy 2\n");
  DefineBuilding("bunker", std::string(turret_text) + "start_energy 100000\n");
  building_c* tower = Make("tower", vector3_c());
  building_c* bunker = Make("bunker", vector3_c(50.0f, 0.0f, 0.0f));
  listener_c mate(MakeClassId("aipl"), 300, 1.0f);
  mate.SetTeam(1);
  tower->SetTeam(1);

  // The bunker is not on the shooter's team, so no cease-fire is sent, and yet its energy stays
  // put: a building that starts with 100000 loses nothing to a hit.
  bunker->Hit(vector3_c(), 5.0f, &mate);
  EXPECT_TRUE(mate.codes.empty());
  EXPECT_FLOAT_EQ(bunker->energy, 100000.0f);

  level->calls.clear();
  // A shooter of the same team is told to stop shooting. The hit does no damage and makes no call
  // on the level, so no hit effect appears either.
  tower->Hit(vector3_c(), 5.0f, &mate);
  EXPECT_EQ(mate.codes, std::vector<int>{STOP_SHOOTING});
  EXPECT_FLOAT_EQ(tower->energy, 2.0f);
  EXPECT_TRUE(level->calls.empty());

  tower->Hit(vector3_c(1.0f, 2.0f, 3.0f), 1.0f, nullptr);
  EXPECT_FLOAT_EQ(tower->energy, 1.0f);
  EXPECT_EQ(level->effect_positions, std::vector<vector3_c>{vector3_c(1.0f, 2.0f, 3.0f)});
  // Energy fell from 2 to 1, so the tower still shows its normal model, kind 1. Kind 2 below is
  // the wreck.
  EXPECT_EQ(tower->GetModelKind(), 1);

  level->effect_positions.clear();
  tower->Hit(vector3_c(1.0f, 2.0f, 3.0f), 1.0f, nullptr);
  EXPECT_TRUE(tower->IsDestroyed());
  EXPECT_EQ(tower->GetModelKind(), 2);
  EXPECT_EQ(tower->GetModel()->name.GetStdString(), "wreck");
  // The explosion stands at the model origin's height, not at the box centre.
  ASSERT_EQ(level->effect_positions.size(), 2u);
  EXPECT_EQ(level->effect_positions[1], vector3_c(0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(tower->IsRemoved());
  // Destroyed buildings take no more hits.
  level->calls.clear();
  tower->Hit(vector3_c(), 1.0f, nullptr);
  EXPECT_TRUE(level->calls.empty());
}

// With no wreck to show, destruction has to take the building out of the world: hidden, out of the
// octree, its body out of the collision context. The script sets no start_energy, and a single
// point of damage is then enough.
TEST_F(building_fixture_c, WithoutADestroyedModelADestroyedBuildingGoes)
{
  DefineBuilding("shed", "collision_model models\\tower_col.k7s\nexplosion_anim fx\\boom.lws\n");
  building_c* shed = Make("shed", vector3_c());
  EXPECT_NO_THROW(shed->Hit(vector3_c(), 1.0f, nullptr));
  EXPECT_TRUE(shed->IsDestroyed());
  EXPECT_TRUE(shed->IsRemoved());
  EXPECT_FALSE((shed->GetModel()->GetFlags() & object_visible) != 0);
  EXPECT_EQ(shed->GetOctreeNode(), nullptr);
  EXPECT_FALSE(level->collisions->GetContext()->HasBody(shed->GetCollisionBody()));
  // The script names no hit_anim, so the explosion is the only effect.
  EXPECT_EQ(level->effect_positions.size(), 1u);

  // Back from the pool whole.
  level->objects.Process(1.0f);
  building_c* again = Make("shed", vector3_c());
  EXPECT_EQ(again, shed);
  EXPECT_FALSE(again->IsDestroyed());
  EXPECT_TRUE((again->GetModel()->GetFlags() & object_visible) != 0);
}

// A negative scale asks for the type's data without a place in the world. The model file is known,
// but there is no octree node, no collision body and no scheduled scan.
TEST_F(building_fixture_c, ANegativeScaleLoadsButDoesNotPlace)
{
  DefineBuilding("tower", turret_text);
  building_c* building = Make("tower", vector3_c(), euler_c(), -1.0f);
  EXPECT_EQ(building->GetOctreeNode(), nullptr);
  EXPECT_EQ(building->GetCollisionBody(), nullptr);
  EXPECT_TRUE(level->scheduled.empty());
  EXPECT_EQ(building->GetModelFile().GetStdString(), "models\\tower.k7s");
}

TEST_F(building_fixture_c, GunLayerErrors)
{
  // The first script names a layer that no node of the tower has. The second names a real layer,
  // but its only slot hangs on the roof gun, which is not below it. Both must fail while the
  // object is being created.
  ExpectCreationErrors(
      "buil",
      {
          {"weapon_slot 0 muzzle\nadd_weapon lsrg tgun\ngun_layer turret\n", "Cannot find gun layer!"},
          {"weapon_slot 0 roofgun\nadd_weapon lsrg tgun\ngun_layer gun\n", "Weapon slot not attached to the layer!"},
      },
      [this](const char* _type, const std::string& _text) { DefineBuilding(_type, _text); });
}

TEST_F(building_fixture_c, ASlotOutsideTheLayerCannotFire)
{
  // Both weapon_slot lines carry the index 0 and feed the same weapon: three muzzles become slots
  // 0 to 2 and the roof gun slot 3. One slot inside the layer is enough for loading to succeed, so
  // the error appears only on firing.
  DefineBuilding("mixed", "weapon_slot 0 muzzle\nweapon_slot 0 roofgun\nadd_weapon lsrg tgun\ngun_layer gun\n");
  building_c* building = Make("mixed", vector3_c());
  building->GetSlotCursors()[0] = 0;
  try {
    // Slot 3 of the weapon (the roof gun) is not among the layer's slot
    // nodes; its turn comes after slots 1 and 2, which see nothing.
    building->FireWeapon(3.0f, 0.1f, building->GetWeapons()[0], 0);
    // Reached only when FireWeapon returns without throwing.
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot find gun for given slot [3], num gun layers: 1, model name: models\\tower.k7s");
  }
}

TEST_F(building_fixture_c, ScansEnemiesInItsBox)
{
  DefineBuilding("tower", turret_text);
  // At a height of 100 the two vertical limits can be told apart. The upper one is measured from
  // the building: 1.5 * 500 = 750 above it lets 840 in and keeps 880 out. The lower one is a fixed
  // world height of -10, so -8 is found although it lies more than 100 below.
  building_c* building = Make("tower", vector3_c(0.0f, 100.0f, 0.0f));
  // Team 0 takes every other object of team 0 as an enemy.
  world_test::collider_c* low = AddTarget(MakeClassId("aipl"), 100, vector3_c(0.0f, -8.0f, 0.0f));
  world_test::collider_c* high = AddTarget(MakeClassId("aipl"), 101, vector3_c(0.0f, 840.0f, 0.0f));
  AddTarget(MakeClassId("aipl"), 102, vector3_c(0.0f, 880.0f, 0.0f)); // above 1.5 r
  AddTarget(MakeClassId("aipl"), 103, vector3_c(0.0f, -20.0f, 0.0f)); // below -10
  // This object and the next are well within the box, so only the other team and the full
  // destruction can be what keeps them out of the targets.
  world_test::collider_c* mate = AddTarget(MakeClassId("aipl"), 104, vector3_c(0.0f, 100.0f, 10.0f));
  mate->SetTeam(3);
  world_test::collider_c* wreck = AddTarget(MakeClassId("aipl"), 105, vector3_c(0.0f, 100.0f, 20.0f));
  wreck->destruction = 1.0f;
  level->scheduled.clear();

  game_event_t event;
  event.code = TIME;
  event.value = 1.0f;
  building->OnEvent(&event);
  std::vector<game_object_c*> found = building->GetTargets();
  // Both lists are sorted by address, as the order in which a scan finds its targets is not part
  // of what is checked.
  std::sort(found.begin(), found.end());
  std::vector<game_object_c*> expected{low, high};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // The scan schedules its successor, now after a quarter to half a second instead of the longer
  // first delay. Without it the building would scan only once.
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_GE(level->scheduled[0].delay, 0.25f);
  EXPECT_LE(level->scheduled[0].delay, 0.5f);
}

TEST_F(building_fixture_c, HoldsFireAtTheStartAndAfterAFriendlyHit)
{
  DefineBuilding("tower", turret_text);
  building_c* building = Make("tower", vector3_c());
  // Nothing is rendered here, so the muzzle's world place has to be computed by hand before an
  // enemy can be put 100 ahead of it.
  building->GetModel()->CalculateWorldTransformation(nullptr);
  dynamic_cast<aggregate_c*>(building->GetModel())->CalculateChildrenWorldTransformation(building->GetModel());
  const null_object_c* muzzle = Muzzle(building, 0);
  AddTarget(MakeClassId("aipl"), 100, muzzle->GetWorldTransformation().GetTranslation() + ForwardOf(muzzle) * 100.0f);
  building->ScanTargets();

  // The enemy is already known and in the line of fire, so only the opening hold can keep the gun
  // silent. It is still on at 2.5 and over at 2.6.
  SeenUpdate(building, 2.5f);
  EXPECT_EQ(CountBullets(), 0);
  SeenUpdate(building, 2.6f);
  EXPECT_EQ(CountBullets(), 1);

  // The last update ran at 2.6. The gun is still silent 2.4 s later, at 5.0, and fires 2.6 s
  // later, at 5.2, so a friendly hit starts a hold much like the opening one.
  game_event_t stop;
  stop.code = STOP_SHOOTING;
  building->OnEvent(&stop);
  SeenUpdate(building, 5.0f);
  EXPECT_EQ(CountBullets(), 1);
  SeenUpdate(building, 5.2f);
  EXPECT_EQ(CountBullets(), 2);
}

TEST_F(building_fixture_c, EachWeaponTriesItsSlotsFromTheOneAfterTheLast)
{
  DefineBuilding("tower", turret_text);
  building_c* building = Make("tower", vector3_c());
  building->GetModel()->CalculateWorldTransformation(nullptr);
  dynamic_cast<aggregate_c*>(building->GetModel())->CalculateChildrenWorldTransformation(building->GetModel());
  auto in_front_of = [&](int _slot) {
    const null_object_c* muzzle = Muzzle(building, _slot);
    return muzzle->GetWorldTransformation().GetTranslation() + ForwardOf(muzzle) * 100.0f;
  };
  weapon_c* weapon = building->GetWeapons()[0];
  struct case_t {
    std::vector<int> targeted; // slots with an enemy straight ahead
    int fired;                 // −1: no shot
  };
  // The cursor stands at slot 1 of 3: slots 2, 0 and 1 are tried in turn.
  const case_t cases[] = {{{0, 2}, 2}, {{0}, 0}, {{1}, 1}, {{}, -1}};
  int uid = 100;
  // Starting at 10 leaves the opening hold behind, and a full second per case outlasts the 0.1 s
  // charge, so a missing shot means no slot had an enemy.
  float time = 10.0f;
  for (const case_t& c : cases) {
    targets.clear();
    for (int slot : c.targeted)
      AddTarget(MakeClassId("aipl"), uid++, in_front_of(slot));
    building->ScanTargets();
    building->GetSlotCursors()[0] = 1;
    // The enemies of the previous case are gone from the list, so the pointers the slots may still
    // hold to them have to be wiped before firing.
    std::fill(building->GetSlotTargets().begin(), building->GetSlotTargets().end(), nullptr);
    const int before = CountBullets();
    time += 1.0f;
    weapon->Update(time);
    building->FireWeapon(time, 0.1f, weapon, 0);
    EXPECT_EQ(CountBullets() - before, c.fired >= 0 ? 1 : 0);
    EXPECT_EQ(building->GetSlotCursors()[0], c.fired >= 0 ? c.fired : 1);
  }
}

TEST_F(building_fixture_c, ATargetBoundWeaponFiresOnlyAtTheTargetsItHolds)
{
  Set("rckt", "rock").AddString(param_id_geom, "models\\bolt.k7s");
  Set("rckt", "rock").AddString(param_id_scr, "data\\rock.txt");
  Set("rckt", "rock").AddFloat(MakeClassId("powr"), 10.0f);
  Set("rckt", "rock").AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
  files->AddFile("data\\rock.txt", "");
  // One charge of a rocket instead of a bullet is what this launcher fires, and the assertion
  // below makes sure it is target bound; otherwise the test would prove nothing.
  files->AddFile("data\\tlch.txt", "charging_stage 0.1 rock\nprojectile_characteristics 100 1 10 1 1 1 0\n");
  Set("rlau", "tlch").AddString(param_id_scr, "data\\tlch.txt");
  DefineBuilding("silo", "weapon_slot 0 muzzle\nadd_weapon rlau tlch\ngun_layer gun\n");
  building_c* silo = Make("silo", vector3_c());
  weapon_c* launcher = silo->GetWeapons()[0];
  ASSERT_TRUE(launcher->IsTargetBound());
  silo->GetModel()->CalculateWorldTransformation(nullptr);
  dynamic_cast<aggregate_c*>(silo->GetModel())->CalculateChildrenWorldTransformation(silo->GetModel());
  const null_object_c* muzzle = Muzzle(silo, 0);
  world_test::collider_c* target =
      AddTarget(MakeClassId("aipl"), 100, muzzle->GetWorldTransformation().GetTranslation() + ForwardOf(muzzle) * 100.0f);
  // The building sees the target, the launcher was handed none: no rocket.
  silo->ScanTargets();
  // ScanTargets has just handed the enemy to the launcher, so its list is emptied again. The
  // update at 3.0 lies past the opening hold, which leaves the empty list as the reason for
  // silence.
  launcher->SetTargets({}, 2.9f);
  SeenUpdate(silo, 3.0f);
  std::vector<int> rockets;
  EXPECT_EQ(level->objects.GetGameObjectIds(MakeClassId("rckt"), rockets), 0);
  // A refused shot must not advance the cursor.
  EXPECT_EQ(silo->GetSlotCursors()[0], 0);

  // The scan hands the enemy over: the launcher keeps it and sends a
  // rocket after it.
  silo->ScanTargets();
  ASSERT_EQ(launcher->GetTargets().size(), 1u);
  EXPECT_EQ(launcher->GetTargets()[0], target);
  SeenUpdate(silo, 3.2f);
  ASSERT_EQ(level->objects.GetGameObjectIds(MakeClassId("rckt"), rockets), 1);
  auto* rocket = dynamic_cast<rocket_c*>(level->objects.GetGameObject(rockets[0]));
  ASSERT_NE(rocket, nullptr);
  EXPECT_EQ(rocket->GetTarget(), target);
}

TEST_F(building_fixture_c, AGunLayerTurnsByItsSpeedWithinItsLimits)
{
  // The limits are wide enough not to interfere, so the cases measure the turning speed alone.
  DefineBuilding("swivel", std::string(turret_text) + "rotation_speed 90\nmax_heading_delta 180\nmax_pitch_delta_up 45\n"
                                                       "max_pitch_delta_down 45\n");
  building_c* building = Make("swivel", vector3_c());
  null_object_c* layer = building->GetGunLayers()[0];
  struct case_t {
    float target_heading; // degrees, seen from the layer
    float expected;       // heading after one 0.1 s turn
  };
  // At most 90°/s; below a quarter turn a tenth of what remains.
  const case_t cases[] = {{120.0f, 9.0f}, {5.0f, 0.5f}, {-30.0f, -3.0f}};
  for (const case_t& c : cases) {
    // Each case starts from the rest orientation. The transformations are then recomputed, because
    // the enemy is placed relative to the layer's world position.
    layer->rotation = euler_c();
    building->BuildGunLayers();
    building->GetModel()->CalculateWorldTransformation(nullptr);
    dynamic_cast<aggregate_c*>(building->GetModel())->CalculateChildrenWorldTransformation(building->GetModel());
    const vector3_c from = layer->GetWorldTransformation().GetTranslation();
    targets.clear();
    world_test::collider_c* enemy =
        AddTarget(MakeClassId("aipl"), 100, from + vector3_c(euler_c(c.target_heading * degree, 0.0f, 0.0f)) * 200.0f);
    // The target is assigned to the slot by hand, so neither scanning nor visibility has a part in
    // the result. The enemy is level with the gun, hence the pitch of 0.
    building->GetSlotTargets()[0] = enemy;
    building->AimGunLayer(0, 0.1f);
    EXPECT_NEAR(layer->rotation.heading, c.expected * degree, 1e-3f) << c.target_heading;
    EXPECT_NEAR(layer->rotation.pitch, 0.0f, 1e-3f);
  }
  // With the default limits of 0 the layer keeps its rest orientation.
  DefineBuilding("fixed", std::string(turret_text) + "rotation_speed 90\n");
  building_c* fixed = Make("fixed", vector3_c(100.0f, 0.0f, 0.0f));
  // The last enemy lies well to one side of this second building, so a layer free to turn would
  // leave heading 0.
  fixed->GetSlotTargets()[0] = targets.back().get();
  fixed->AimGunLayer(0, 0.1f);
  EXPECT_NEAR(fixed->GetGunLayers()[0]->rotation.heading, 0.0f, tolerance);
}

TEST_F(building_fixture_c, OnlyWorksWhileSeenAndNear)
{
  DefineBuilding("tower", turret_text);
  building_c* building = Make("tower", vector3_c());
  building->GetModel()->CalculateWorldTransformation(nullptr);
  dynamic_cast<aggregate_c*>(building->GetModel())->CalculateChildrenWorldTransformation(building->GetModel());
  const null_object_c* muzzle = Muzzle(building, 0);
  AddTarget(MakeClassId("aipl"), 100, muzzle->GetWorldTransformation().GetTranslation() + ForwardOf(muzzle) * 100.0f);
  building->ScanTargets();

  // Culled: not seen since level time 0.
  building->Update(3.5f);
  EXPECT_FLOAT_EQ(building->GetSighting().last_seen_time, 0.0f);
  EXPECT_EQ(CountBullets(), 0);
  SeenUpdate(building, 3.6f);
  EXPECT_EQ(CountBullets(), 1);
  // Far from the camera for more than 3 s.
  camera.position = vector3_c(0.0f, 0.0f, 1000.0f);
  camera.CalculateWorldTransformation(nullptr);
  SeenUpdate(building, 7.0f);
  EXPECT_FLOAT_EQ(building->GetSighting().last_near_time, 3.6f);
  EXPECT_EQ(CountBullets(), 1);
}

// Only the type "pol1" answers this event; the tower gets the same one and ignores it. The fade
// takes 1.5 s: turned off at 1.0, it has dissolved by 0.75 / 1.5 = 0.5 at 1.75 and is removed at
// 2.5.
TEST_F(building_fixture_c, Pol1BuildingsFadeOutWhenTurnedOff)
{
  DefineBuilding("pol1", "collision_model models\\tower_col.k7s\n");
  DefineBuilding("tower", "collision_model models\\tower_col.k7s\n");
  building_c* pol1 = Make("pol1", vector3_c());
  building_c* tower = Make("tower", vector3_c(50.0f, 0.0f, 0.0f));
  game_event_t off;
  off.code = POL1_TURN_OFF;
  level->level_time = 1.0f;
  pol1->OnEvent(&off);
  tower->OnEvent(&off);
  EXPECT_TRUE(pol1->IsTurningOff());
  EXPECT_FALSE(tower->IsTurningOff());
  level->level_time = 1.75f;
  SeenUpdate(pol1, 1.75f);
  EXPECT_NEAR(pol1->GetModel()->dissolve, 0.5f, tolerance);
  level->level_time = 2.5f;
  SeenUpdate(pol1, 2.5f);
  EXPECT_TRUE(pol1->IsRemoved());
  // The removal resets the fade, so a building reused from the pool does not start out half
  // dissolved.
  EXPECT_FLOAT_EQ(pol1->GetModel()->dissolve, 0.0f);
  EXPECT_FALSE(pol1->IsTurningOff());
}

// A wreck for the destroyed building, and whether it keeps a node named
// like the muzzle the flash hangs from.
struct building_wreck_case_t {
  const char* label;
  const char* model;
  bool keeps_muzzle;
};

// Runs each test with a wreck that has a muzzle0 of its own and with one that is a plain box. The
// kept node is spelled in capitals and placed away from the original, so a match shows that case
// is ignored and that the new place is used.
class building_wreck_test : public building_fixture_c, public testing::WithParamInterface<building_wreck_case_t> {
protected:
  building_wreck_test()
  {
    DefineFlashingLaser();
    // A wreck whose muzzle sits low at its side.
    auto* wreck = new aggregate_c("wreck_gun", nullptr);
    wreck->AddObject(BoxObject("rubble", vector3_c(-5.0f, 0.0f, -3.0f), vector3_c(5.0f, 1.0f, 3.0f)));
    wreck->AddObject(new null_object_c("MUZZLE0"))->position = vector3_c(4.0f, 1.0f, 0.0f);
    level->AddModel("models\\tower_gun_d.k7s", wreck);
  }
  // The model and its nodes where the building stands now.
  static void PlaceNodes(building_c* _building)
  {
    _building->GetModel()->CalculateWorldTransformation(nullptr);
    // A plain box wreck is no aggregate and has no child nodes to place.
    if (auto* aggregate = dynamic_cast<aggregate_c*>(_building->GetModel()))
      aggregate->CalculateChildrenWorldTransformation(aggregate);
  }
  static vector3_c WorldPlace(const entity_c* _node) { return _node->GetWorldTransformation().GetTranslation(); }
};

// The building is destroyed while the flash of its last shot still burns:
// the model the flash hangs from is released for the wreck.
TEST_P(building_wreck_test, AFlashOutlivesTheModelItWasShownOn)
{
  DefineBuilding("tower", std::string("destroyed_model ") + GetParam().model +
                              "\nweapon_slot 0 muzzle\nadd_weapon lsrg flsh\ngun_layer gun\nstart_energy 2\n");
  // The offset and the turn make the muzzle's world place differ from its local one. A flash moved
  // to the world without conversion would be caught.
  building_c* tower = Make("tower", vector3_c(20.0f, 0.0f, 10.0f), euler_c(0.5f, 0.0f, 0.0f));
  level->level_time = 1.0f;
  PlaceNodes(tower);
  ASSERT_TRUE(tower->GetWeapons().at(0)->Fire(1.0f));
  ASSERT_EQ(tower->GetAttachedEffects().size(), 1u);
  effect_c* flash = tower->GetAttachedEffects()[0];
  ASSERT_NE(flash->GetObject(), nullptr);
  ASSERT_NE(flash->GetObject()->parent, nullptr);
  // Taken before the hit, because the node it is read from goes away with the tower's model.
  const vector3_c muzzle_place = WorldPlace(flash->GetObject()->parent);

  tower->Hit(vector3_c(), 5.0f, nullptr);
  ASSERT_EQ(tower->GetModelKind(), 2);
  // The flash keeps its scene object through the change of model; what changes is the parent it
  // hangs from.
  null_object_c* object = flash->GetObject();
  const auto* wreck = dynamic_cast<const aggregate_c*>(tower->GetModel());
  const bool in_scene = std::find(level->scene_objects.begin(), level->scene_objects.end(), object) !=
                        level->scene_objects.end();
  if (GetParam().keeps_muzzle) {
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(flash->GetParent(), tower);
    EXPECT_EQ(flash->GetParentModel(), wreck);
    ASSERT_NE(object->parent, nullptr);
    EXPECT_EQ(object->parent->name, "MUZZLE0");
    EXPECT_EQ(tower->GetAttachedEffects(), (std::vector<effect_c*>{flash}));
    EXPECT_FALSE(in_scene);
    // The flash stands where the wreck's muzzle stands.
    PlaceNodes(tower);
    EXPECT_NEAR((WorldPlace(object) - WorldPlace(object->parent)).Length(), 0.0f, tolerance);
  } else {
    EXPECT_EQ(flash->GetParent(), nullptr);
    EXPECT_TRUE(tower->GetAttachedEffects().empty());
    EXPECT_TRUE(in_scene) << "still shown, in the world";
    EXPECT_EQ(object->parent, nullptr);
    // It burns on where the muzzle was.
    level->effects->Tick(1.2f);
    EXPECT_NEAR((object->position - muzzle_place).Length(), 0.0f, tolerance);
  }

  // Running effects and building together past the flash's end shows that it expires in both cases
  // and that the building lets go of it too.
  for (float t = 1.3f; t < 4.0f; t += 0.1f) {
    level->level_time = t;
    level->effects->Tick(t);
    tower->Update(t);
  }
  EXPECT_TRUE(level->effects->GetEffects().empty());
  EXPECT_TRUE(tower->GetAttachedEffects().empty());
  if (wreck != nullptr) {
    // Just the rubble and the muzzle: the finished flash has left no node behind in the wreck.
    EXPECT_EQ(wreck->GetObjects().size(), 2u);
  }
}

// The tower's model is released for the wreck: its guns go with it, and the
// weapon shoots from the wreck's muzzle of the same name or not at all.
TEST_P(building_wreck_test, TheWeaponMovesToTheWrecksMuzzles)
{
  DefineBuilding("tower", std::string("destroyed_model ") + GetParam().model +
                              "\nweapon_slot 0 muzzle\nadd_weapon lsrg tgun\ngun_layer gun\nstart_energy 2\n");
  building_c* tower = Make("tower", vector3_c(20.0f, 0.0f, 10.0f), euler_c(0.5f, 0.0f, 0.0f));
  weapon_c* weapon = tower->GetWeapons().at(0);
  tower->Hit(vector3_c(), 5.0f, nullptr);
  ASSERT_EQ(tower->GetModelKind(), 2);
  EXPECT_TRUE(tower->GetSlotNodes().empty()) << "a wreck has no guns to turn";

  const null_object_c* kept = FindModelChild(tower->GetModel(), "muzzle0");
  ASSERT_EQ(kept != nullptr, GetParam().keeps_muzzle);
  const std::vector<weapon_slot_t>& slots = weapon->GetSlots();
  // The slots keep their number and order, so indices held elsewhere stay valid. A slot whose
  // muzzle the wreck lacks has a null node instead of being erased.
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0].node, kept);
  EXPECT_EQ(slots[1].node, nullptr);
  EXPECT_EQ(slots[2].node, nullptr);

  const int bullets = CountBullets();
  // The shot leaves from the muzzle's world place, so the wreck's nodes have to be computed first.
  PlaceNodes(tower);
  weapon->SetCurrentSlot(0);
  EXPECT_EQ(weapon->Fire(2.0f), GetParam().keeps_muzzle);
  EXPECT_EQ(CountBullets(), bullets + (GetParam().keeps_muzzle ? 1 : 0));
  // The next slot has no muzzle on any wreck.
  weapon->SetCurrentSlot(1);
  // A second after the last attempt the gun is charged again, so the refusal comes from the null
  // node.
  EXPECT_FALSE(weapon->Fire(3.0f));
  EXPECT_EQ(CountBullets(), bullets + (GetParam().keeps_muzzle ? 1 : 0));
}

// The label becomes part of the test's name, so it must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Wrecks, building_wreck_test,
    testing::Values(building_wreck_case_t{"MuzzleKept", "models\\tower_gun_d.k7s", true},
                    building_wreck_case_t{"MuzzleLost", "models\\tower_d.k7s", false}),
    [](const testing::TestParamInfo<building_wreck_case_t>& _info) { return _info.param.label; });

} // namespace
