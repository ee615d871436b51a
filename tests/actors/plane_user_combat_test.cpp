/*
 * Flies the player's plane through combat in short scripted frames and checks its weapons, target
 * list, camera shake, destruction, shield layer and HUD output. A test builds a plane from a few
 * parameter lines, sets input actions, steps the level time and then reads the plane, the fake
 * level's logs and the recorded HUD calls. Frame times are absolute and begin at 0.1, since the
 * plane does nothing earlier. The level's logs and the HUD record keep growing, so tests clear or
 * count them around the step they look at.
 */
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "plane_user_fixture.h"
#include "actors/weapons/rocket.h"
#include "scene/scene.h"
#include "world/game_event.h"

using actors_test::user_plane_fixture_c;

namespace {

constexpr float tolerance = 1e-4f;
// Mounts both weapons on the model's gun node. The single-stage lone becomes the primary and the
// two-stage chrg the secondary, which is what the tests using this text rely on.
constexpr const char* two_weapons = "weapon_slot 0 gun\nadd_weapon lsrg lone\nadd_weapon lsrg chrg\n";

// The value of a TIME event picks the plane's job: 1 refreshes the targets, 0 runs the segment
// test.
game_event_t TimeEvent(float _value)
{
  game_event_t event;
  event.code = TIME;
  event.value = _value;
  return event;
}

} // namespace

TEST_F(user_plane_fixture_c, FireShootsThePrimaryAndShowsTheSightAQuarterSecond)
{
  game_object_plane_user_c& p = Make(two_weapons, {0, 500, 0});
  weapon_c* primary = p.GetPrimaryWeapon();
  ASSERT_NE(primary, nullptr);
  // An axis half way is no press.
  SetAction("fire", 0.5f);
  Frame(0.1f);
  EXPECT_EQ(primary->GetState(), weapon_ready);
  EXPECT_TRUE(hud.sight_layers.empty());

  SetAction("fire", 1.0f);
  Frame(0.2f);
  EXPECT_NE(primary->GetState(), weapon_ready);
  EXPECT_TRUE(p.IsSightShown());
  // The HUD keeps the whole history of sight calls, so a single entry also shows that the earlier
  // half press sent nothing.
  ASSERT_EQ(hud.sight_layers, std::vector<int>{1});
  // The primary takes the steering point as its aim.
  EXPECT_NEAR((primary->GetAimPoint() - p.GetAimPoint()).Length(), 0.0f, tolerance);

  // The quarter second counts from the press at 0.2 and not from the release, so the sight ends at
  // 0.45: still shown at 0.4, gone at 0.46. The HUD hears only the two changes, not one call per
  // frame.
  SetAction("fire", 0.0f);
  Frame(0.4f);
  EXPECT_TRUE(p.IsSightShown());
  Frame(0.46f);
  EXPECT_FALSE(p.IsSightShown());
  EXPECT_EQ(hud.sight_layers, (std::vector<int>{1, 0}));
}

TEST_F(user_plane_fixture_c, ChangeSecondaryStepsOncePerPress)
{
  // The fixture binds no such action, so it is added before the plane is made. The spelling
  // differs in case from the name used below, which must not matter.
  level->actions.push_back({"Change-Secondary", 0.0f});
  // A third weapon with two charging stages gives the key somewhere to step; with chrg alone, a
  // step would land on the same weapon.
  Set("lsrg", "chr2").AddString(param_id_scr, "data\\charged.txt");
  game_object_plane_user_c& p =
      Make("weapon_slot 0 gun\nadd_weapon lsrg lone\nadd_weapon lsrg chrg\nadd_weapon lsrg chr2\n", {0, 500, 0});
  const std::vector<weapon_c*>& weapons = p.GetWeapons();
  ASSERT_EQ(weapons.size(), 3u);
  ASSERT_EQ(p.GetSecondaryWeapon(), weapons[1]);

  // Held over several frames, the key steps once; the single-stage primary
  // is passed over when the list wraps.
  const struct {
    float value;
    weapon_c* secondary;
  } frames[] = {{1.0f, weapons[2]}, {1.0f, weapons[2]}, {1.0f, weapons[2]}, {0.0f, weapons[2]},
                {1.0f, weapons[1]}, {0.0f, weapons[1]}, {1.0f, weapons[2]}};
  float time = 0.1f;
  for (const auto& frame : frames) {
    SetAction("change-secondary", frame.value);
    Frame(time);
    EXPECT_EQ(p.GetSecondaryWeapon(), frame.secondary) << time;
    time += 0.05f;
  }

  // A plane without a secondary weapon ignores the key.
  level->level_time = 0.0f;
  // Making a second plane destroys the first, so p, weapons and the pointers in the table must not
  // be used from here on.
  game_object_plane_user_c& q = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\n", {0, 500, 0});
  // The action still holds 1 from the last row. A frame with the key up comes first, so that the 1
  // after it counts as a fresh press.
  SetAction("change-secondary", 0.0f);
  Frame(0.1f);
  SetAction("change-secondary", 1.0f);
  EXPECT_NO_THROW(Frame(0.15f));
  EXPECT_EQ(q.GetSecondaryWeapon(), nullptr);
}

TEST_F(user_plane_fixture_c, UnboundFireActionsCountAsNotPressed)
{
  // Both names are removed before the plane is made, so it never has these actions to find. A
  // missing fire action must not read as held, or the weapons would leave the ready state in the
  // first frame.
  Unbind("fire");
  Unbind("fire secondary");
  game_object_plane_user_c& p = Make(two_weapons, {0, 500, 0});
  Frame(0.1f);
  EXPECT_EQ(p.GetPrimaryWeapon()->GetState(), weapon_ready);
  EXPECT_EQ(p.GetSecondaryWeapon()->GetState(), weapon_ready);
}

TEST_F(user_plane_fixture_c, SecondaryFiresWhenReadyButNotWhileCharging)
{
  game_object_plane_user_c& p = Make(two_weapons, {0, 500, 0});
  weapon_c* secondary = p.GetSecondaryWeapon();
  ASSERT_NE(secondary, nullptr);
  secondary->SetChargeable(true);
  // Charging begins before the first frame, so the held fire key meets a weapon that is not ready
  // and has to leave it charging.
  ASSERT_TRUE(secondary->Charge(0.05f));
  SetAction("fire secondary", 1.0f);
  Frame(0.1f);
  EXPECT_EQ(secondary->GetState(), weapon_charging);
  // It still takes the steering point, never an auto-target.
  EXPECT_NEAR((secondary->GetAimPoint() - p.GetAimPoint()).Length(), 0.0f, tolerance);
  // The markers of its targets in its cursor style.
  EXPECT_EQ(hud.weapon_marker_slot, secondary->GetHudCursorId());

  // The fire secondary action is still held at 1, but this plane's secondary starts out ready, so
  // the same input now fires it. The primary has its own action and stays ready.
  game_object_plane_user_c& q = Make(two_weapons, {0, 500, 0});
  level->level_time = 0.0f;
  Frame(0.1f);
  EXPECT_NE(q.GetSecondaryWeapon()->GetState(), weapon_ready);
  EXPECT_EQ(q.GetPrimaryWeapon()->GetState(), weapon_ready);
}

// The rocket pods lock on to the enemies in their range that the scan
// found: the HUD marks those, and a rocket goes after the one ahead.
TEST_F(user_plane_fixture_c, RocketPodsGoForTheEnemiesAheadAndTheHudMarksThem)
{
  // The pods launch game objects of their own, so the rocket type needs a model and a parameter
  // file as well. An empty file is enough here.
  param_set_c& rocket_type = Set("rckt", "rock");
  rocket_type.AddString(param_id_geom, "models\\user_col.k7s");
  rocket_type.AddString(param_id_scr, "data\\rock.txt");
  rocket_type.AddFloat(MakeClassId("powr"), 10.0f);
  rocket_type.AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
  files->AddFile("data\\rock.txt", "");
  // The stage names the rocket type rock, the range of 900 decides below who is locked, and the
  // cursor id 2 is the marker slot the HUD must receive.
  files->AddFile("data\\pods.txt", "charging_stage 0.5 rock\nrange 900\nhud_cursor_id 2\n"
                                    "projectile_characteristics 150 3 100 20 0.2 2 0\n");
  Set("rlau", "pods").AddString(param_id_scr, "data\\pods.txt");
  game_object_plane_user_c& p = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\nadd_weapon rlau pods\n", {0, 500, 0});
  weapon_c* pods = p.GetSecondaryWeapon();
  ASSERT_NE(pods, nullptr);
  ASSERT_TRUE(pods->IsTargetBound());
  // The muzzle where the last frame's scene placed it.
  auto* model = dynamic_cast<aggregate_c*>(p.GetModel());
  ASSERT_NE(model, nullptr);
  // No scene runs in this test, so the transformations are worked out by hand, the model's before
  // those of its children, which include the gun node.
  model->CalculateWorldTransformation(nullptr);
  model->CalculateChildrenWorldTransformation(model);
  world_test::collider_c* ahead = AddTarget(MakeClassId("aipl"), 401, {10, 500, 400});
  world_test::collider_c* behind = AddTarget(MakeClassId("aipl"), 402, {0, 500, -300});
  world_test::collider_c* far = AddTarget(MakeClassId("aipl"), 404, {0, 500, 950});
  world_test::collider_c* friendly = AddTarget(MakeClassId("aipl"), 403, {0, 500, 300});
  ahead->SetTeam(-1);
  behind->SetTeam(-1);
  far->SetTeam(-1);
  friendly->SetTeam(1);
  p.RefreshTargets();
  // The scan keeps the three enemies and drops the friendly plane. The far one, 950 away, is in
  // the plane's list although it lies beyond the pods' range, so the range has to be applied by
  // the weapon's own lock.
  ASSERT_EQ(p.GetTargets().size(), 3u);

  SetAction("fire secondary", 1.0f);
  Frame(0.1f);
  // Compared as a set because the order of the locked targets does not matter. Range alone decides
  // here: the plane 300 behind is locked too, while the one at 950 is not.
  const std::set<game_object_c*> locked(pods->GetTargets().begin(), pods->GetTargets().end());
  EXPECT_EQ(locked, (std::set<game_object_c*>{ahead, behind}));
  EXPECT_EQ(hud.weapon_markers, pods->GetTargets());
  EXPECT_EQ(hud.weapon_marker_slot, 2);
  std::vector<int> rockets;
  ASSERT_EQ(level->objects.GetGameObjectIds(MakeClassId("rckt"), rockets), 1);
  auto* rocket = dynamic_cast<rocket_c*>(level->objects.GetGameObject(rockets[0]));
  ASSERT_NE(rocket, nullptr);
  // The enemy behind is nearer, 300 against about 400, so a choice by distance alone would fail
  // here.
  EXPECT_EQ(rocket->GetTarget(), ahead);
}

TEST_F(user_plane_fixture_c, RefreshKeepsLiveEnemiesWorthAMarker)
{
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  world_test::collider_c* enemy = AddTarget(MakeClassId("aipl"), 101, {0, 500, 300});
  world_test::collider_c* friendly = AddTarget(MakeClassId("aipl"), 102, {0, 500, 310});
  world_test::collider_c* neutral = AddTarget(MakeClassId("robo"), 103, {0, 500, 320});
  world_test::collider_c* wreck = AddTarget(MakeClassId("robo"), 104, {0, 500, 330});
  world_test::collider_c* building = AddTarget(MakeClassId("buil"), 105, {0, 500, 340});
  world_test::collider_c* hidden = AddTarget(MakeClassId("aipl"), 106, {0, 500, 350});
  world_test::collider_c* far = AddTarget(MakeClassId("aipl"), 107, {0, 500, 900});
  // The player's plane is on team 1, so team -1 makes an enemy; team 1 and the neutral 0 must both
  // be left out.
  for (world_test::collider_c* target : {enemy, wreck, building, hidden, far})
    target->SetTeam(-1);
  friendly->SetTeam(1);
  neutral->SetTeam(0);
  // Full destruction marks a wreck, which is dropped although its team is hostile.
  wreck->destruction = 1.0f;
  building->SetTargetKind(2);
  hidden->SetTargetKind(3);
  p.RefreshTargets();
  // This is a reference to the plane's own list, so the later refreshes show through it without
  // fetching it again.
  const std::vector<game_object_c*>& targets = p.GetTargets();
  EXPECT_EQ(targets.size(), 3u);
  for (game_object_c* kept : {static_cast<game_object_c*>(enemy), static_cast<game_object_c*>(building),
                              static_cast<game_object_c*>(far)})
    EXPECT_NE(std::find(targets.begin(), targets.end(), kept), targets.end());
  // The target kind is read anew at each refresh, so one object can stand for the other kinds that
  // earn no marker.
  for (int kind : {0, 4, 5}) {
    hidden->SetTargetKind(kind);
    p.RefreshTargets();
    EXPECT_EQ(std::find(targets.begin(), targets.end(), hidden), targets.end()) << kind;
  }
  // The HUD marks them every frame.
  Frame(0.1f);
  EXPECT_EQ(hud.markers, targets);
}

TEST_F(user_plane_fixture_c, AutoTargetTakesTheRobotOrAiPlaneNearestTheNose)
{
  game_object_plane_user_c& p = Make("auto_targeting\nweapon_slot 0 gun\nadd_weapon lsrg lone\n", {0, 500, 0});
  weapon_c* primary = p.GetPrimaryWeapon();
  ASSERT_NE(primary, nullptr);
  // The flight time below divides by this speed.
  ASSERT_GT(primary->GetProjectileSpeed(), 0.0f);
  // The muzzle where the last frame's scene placed it.
  auto* model = dynamic_cast<aggregate_c*>(p.GetModel());
  ASSERT_NE(model, nullptr);
  model->CalculateWorldTransformation(nullptr);
  model->CalculateChildrenWorldTransformation(model);
  const vector3_c aim(0, 500, 100);
  // Nothing yet: the steering point.
  EXPECT_EQ(p.AutoTarget(primary, aim), aim);

  // A building dead ahead is marked but never auto-targeted; an AI plane
  // 1° off the nose is, at its place when the shot would arrive; one 5°
  // off is outside the cone.
  world_test::collider_c* building = AddTarget(MakeClassId("buil"), 201, {0, 500, 200});
  world_test::collider_c* near = AddTarget(MakeClassId("aipl"), 202, {200 * std::tan(0.01745f), 500, 200});
  world_test::collider_c* wide = AddTarget(MakeClassId("robo"), 203, {200 * std::tan(0.0873f), 500, 200});
  for (world_test::collider_c* target : {building, near, wide})
    target->SetTeam(-1);
  near->SetVelocity({10, 0, 0});
  p.RefreshTargets();
  ASSERT_EQ(p.GetTargets().size(), 3u);
  // The fixture gives the gun node no offset, so the plane's position serves as the muzzle.
  const vector3_c muzzle = p.GetPosition();
  const float flight = (near->GetPosition() - muzzle).Length() / primary->GetProjectileSpeed();
  // The aim leads the target by its velocity times the shot's flight time. At a projectile speed
  // of 100, for example, a target 200 away would be reached in 2 s and, moving at 10 along x, be
  // met 20 further on.
  const vector3_c expected = near->GetPosition() + vector3_c(10, 0, 0) * flight;
  EXPECT_NEAR((p.AutoTarget(primary, aim) - expected).Length(), 0.0f, 1e-3f);

  // Moved to 5° off, the plane leaves the cone without a new refresh, since its position is read
  // when the target is chosen. The building is still dead ahead and still not taken.
  near->SetPosition({200 * std::tan(0.0873f), 500, 200});
  EXPECT_EQ(p.AutoTarget(primary, aim), aim);
}

TEST_F(user_plane_fixture_c, TimeEventsTestSegmentsAndRefreshTargetsAndReschedule)
{
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  world_test::collider_c* enemy = AddTarget(MakeClassId("aipl"), 301, {0, 500, 300});
  enemy->SetTeam(-1);
  // Making the plane has already scheduled its first target refresh, which would spoil the count
  // of one below.
  level->scheduled.clear();
  p.OnEvent(TimeEvent(1.0f));
  EXPECT_EQ(p.GetTargets().size(), 1u);
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_FLOAT_EQ(level->scheduled[0].value, 1.0f);
  // The delay varies within a range, so the test checks both bounds and no exact value.
  EXPECT_GE(level->scheduled[0].delay, 0.1f);
  EXPECT_LE(level->scheduled[0].delay, 0.3f);

  level->scheduled.clear();
  // Only the increase counts, as surface tests may have run before this event.
  const int tests = level->surface_tests;
  p.OnEvent(TimeEvent(0.0f));
  EXPECT_GT(level->surface_tests, tests);
  ASSERT_EQ(level->scheduled.size(), 1u);
  EXPECT_FLOAT_EQ(level->scheduled[0].value, 0.0f);
  EXPECT_GE(level->scheduled[0].delay, 0.025f);
  EXPECT_LE(level->scheduled[0].delay, 0.05f);

  // Other events are ignored.
  level->scheduled.clear();
  game_event_t other;
  other.code = ENEMY_DETECTED;
  p.OnEvent(other);
  EXPECT_TRUE(level->scheduled.empty());
}

TEST_F(user_plane_fixture_c, HitShakesTheCameraByTheDamage)
{
  struct case_t {
    float damage;
    float strength;
  };
  game_object_plane_user_c& p = Make("", {0, 500, 0});
  // Strong enough to outlast the 16 points of damage dealt in all, so that no hit turns into a
  // destruction.
  p.start_shield = p.shield = 100.0f;
  p.start_energy = p.energy = 100.0f;
  // The expected strengths fit 0.3 per point of damage with a ceiling of 2.5: damage 5 gives 1.5,
  // while 10 would give 3 and is held at 2.5.
  for (const case_t& c : {case_t{10.0f, 2.5f}, case_t{5.0f, 1.5f}, case_t{1.0f, 0.3f}}) {
    // Each shake starts when the last has faded.
    level->level_time += 5.0f;
    p.Hit(p.GetPosition(), c.damage, nullptr);
    EXPECT_NEAR(rig.GetShakeStrength(), c.strength, 1e-5f) << c.damage;
    EXPECT_TRUE(rig.IsShaking(level->level_time));
  }
  EXPECT_FALSE(p.IsDestroyed());
}

// A destroying hit, and a crash into the ground alike.
TEST_F(user_plane_fixture_c, DestroyingHitExplodesAndRemovesOnceAndTheWreckFightsNoMore)
{
  for (const bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "crash" : "hit");
    game_object_plane_user_c& p =
        Make("weapon_slot 0 gun\nadd_weapon lsrg lone\nexplosion_snd data\\boom.wav\n", {0, 500, 0});
    // Cleared after the plane is made, so that neither its making nor the end of the previous
    // round's plane enters the counts.
    level->calls.clear();
    level->removed_events.clear();
    // The hit exceeds shield and energy together by 1, so it destroys the plane however the two
    // share the damage.
    if (crash)
      p.Crash(1.0f);
    else
      p.Hit(p.GetPosition(), p.shield + p.energy + 1.0f, nullptr);
    EXPECT_TRUE(p.IsDestroyed());
    EXPECT_TRUE(p.IsRemoved());
    EXPECT_EQ(p.engine_running, 0.0f);
    EXPECT_EQ(std::count(level->calls.begin(), level->calls.end(), "sound data\\boom.wav"), 1);
    // Leaving the world dropped its pending events.
    EXPECT_EQ(std::count(level->removed_events.begin(), level->removed_events.end(), &p), 1);

    // Further hits and crashes change nothing; the wreck neither scans nor
    // fires.
    const float destruction = p.destruction;
    p.Hit(p.GetPosition(), 50.0f, nullptr);
    p.Crash(2.0f);
    EXPECT_EQ(p.destruction, destruction);
    EXPECT_EQ(std::count(level->calls.begin(), level->calls.end(), "sound data\\boom.wav"), 1);
    // A live plane answers this event by scheduling the next one; a wreck must let the chain end.
    level->scheduled.clear();
    p.OnEvent(TimeEvent(1.0f));
    EXPECT_TRUE(level->scheduled.empty());
    EXPECT_TRUE(p.GetTargets().empty());
  }
}

// The segment test that finds the plane below the ground ends it, and its
// chain of tests with it.
TEST_F(user_plane_fixture_c, SegmentTestThatCrashesEndsTheChain)
{
  level->surface_kind = 1;
  level->surface_height = 10.0f;
  game_object_plane_user_c& p = Make("", {0, 50, 0});
  // The plane is made above the surface and only then moved below it: 5 against a surface at 10
  // gives a negative altitude, which the segment test must find.
  p.SetPosition({0, 5, 0});
  ASSERT_LT(p.GetAltitude(), 0.0f);
  level->scheduled.clear();
  p.OnEvent(TimeEvent(0.0f));
  EXPECT_TRUE(p.IsCrashed());
  EXPECT_TRUE(p.IsRemoved());
  EXPECT_TRUE(level->scheduled.empty());
}

TEST_F(user_plane_fixture_c, CrashedPlaneHoldsFire)
{
  game_object_plane_user_c& p = Make("weapon_slot 0 gun\nadd_weapon lsrg lone\n", {0, 500, 0});
  // The fixture still owns the plane after it has left the world, so its update can run and must
  // ignore the held fire key.
  p.Crash(0.0f);
  ASSERT_TRUE(p.IsDestroyed());
  SetAction("fire", 1.0f);
  Frame(0.1f);
  EXPECT_EQ(p.GetPrimaryWeapon()->GetState(), weapon_ready);
}

TEST_F(user_plane_fixture_c, ShieldLayerPlaysWhileControlIsLost)
{
  auto* layer = new scene_c("shield", nullptr);
  layer->SetTimeRange(0.0f, 0.0f, 0.5f, false);
  level->AddModel("models\\shield.k7s", layer);
  game_object_plane_user_c& p = Make("shield_layer models\\shield.k7s\n", {0, 500, 0});
  scene_c* shield = p.GetShieldLayer();
  ASSERT_NE(shield, nullptr);
  EXPECT_NE(std::find(level->scene_objects.begin(), level->scene_objects.end(), shield), level->scene_objects.end());
  EXPECT_FALSE((shield->GetFlags() & object_visible) != 0);

  Frame(0.1f);
  p.SetVelocity({0, 0, 5});
  // Control is lost for a second from 0.1, longer than the layer's half second, so the layer has
  // to end by its own length and not because control returns.
  p.LoseControl(1.0f);
  Frame(0.2f);
  EXPECT_FLOAT_EQ(p.GetShieldLayerStart(), 0.2f);
  EXPECT_TRUE((shield->GetFlags() & object_visible) != 0);
  // The offset equals the start time, so the layer plays from its beginning whatever the level
  // time is.
  EXPECT_FLOAT_EQ(shield->time_offset, 0.2f);
  EXPECT_EQ(shield->position, p.GetPosition());
  // Still out of control, but the layer runs once: it is not restarted
  // while it plays, and hides once its half second has passed.
  Frame(0.5f);
  EXPECT_FLOAT_EQ(p.GetShieldLayerStart(), 0.2f);
  // Started at 0.2, the layer is over at 0.7. Its start goes back to 0 once it is hidden.
  Frame(0.8f);
  EXPECT_FALSE((shield->GetFlags() & object_visible) != 0);
  EXPECT_EQ(p.GetShieldLayerStart(), 0.0f);
}

TEST_F(user_plane_fixture_c, HudGetsGaugesPlaceAndTheSecondarysCharge)
{
  game_object_plane_user_c& p = Make(two_weapons + std::string("min_speed 20\nmax_speed 60\n"), {0, 500, 0});
  // This is the last of the fixture's bindings, so removing it after the plane is made moves no
  // other action to a new place.
  Unbind("thrust up");
  p.destruction = 0.25f;
  p.start_shield = 10.0f;
  p.shield = 4.0f;
  Frame(0.1f);
  // Speed 0.2 × 60 = 12 lies below min_speed: the gauge stays at 0.
  EXPECT_FLOAT_EQ(hud.energy, 0.75f);
  // These bounds keep the shield check from passing on a gauge that is simply full or empty.
  ASSERT_GT(p.shield_loss, 0.0f);
  ASSERT_LT(p.shield_loss, 1.0f);
  EXPECT_FLOAT_EQ(hud.shield, 1.0f - p.shield_loss);
  EXPECT_FLOAT_EQ(hud.speed, 0.0f);
  EXPECT_EQ(hud.plane_position, p.GetPosition());
  EXPECT_NEAR(hud.plane_rotation.heading, p.GetOrientation().heading, tolerance);
  weapon_c* secondary = p.GetSecondaryWeapon();
  EXPECT_EQ(hud.charging_updates, 1);
  EXPECT_EQ(hud.charging_weapon, secondary->GetHudStateLayersId());
  EXPECT_FLOAT_EQ(hud.charging_ammo, secondary->GetAmmoFraction());
  EXPECT_FLOAT_EQ(hud.charging_charge, secondary->GetChargeGauge(0.1f));

  Fly(3.0f, 0.1f);
  // The gauge spans min_speed to max_speed, 20 to 60: a speed of 40 would read 0.5.
  EXPECT_NEAR(hud.speed, (p.GetFlightSpeed() - 20.0f) / 40.0f, tolerance);
  // A disabled secondary has no charge to show, so the HUD gets a reset in place of an update.
  secondary->SetEnabled(false);
  Frame(level->level_time + 0.1f);
  EXPECT_EQ(hud.charging_resets, 1);
}
