/*
 * Drives laser and plasma guns, and in one test the rocket and torpedo launchers too, with
 * hand-picked times and checks what each shot leaves in the level. The base fixture supplies the
 * level, the files and the parameter sets; a gun is described by a short text, created by the
 * object manager and installed on a carrier's slots. Time reaches a gun just through the arguments
 * of Update, Fire and Charge, so a call with a later time stands for waiting. Shots are then read
 * back as bullet objects from the manager, and sight tests also read the rays that the level
 * recorded.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "world/game_math.h"
#include "actors/weapons/bullet.h"
#include "actors/weapons/laser_gun.h"
#include "actors/weapons/plasma_gun.h"
#include "scene/camera.h"
#include "scene/water.h"
#include "world/effect.h"

using actors_test::actor_fixture_c;
using actors_test::carrier_c;

namespace {

constexpr float tolerance = 1e-4f;

class guns_fixture_c : public actor_fixture_c {
protected:
  // The fourth argument is the speed that GetProjectileSpeed later reports: 250 for a gun loaded
  // with lbul, 120 for one loaded with ball. These types are in place before a test makes a gun
  // that names them.
  guns_fixture_c()
  {
    DefineBullet("bull", "lbul", "", 250.0f, 5.0f, 1.0f);
    DefineBullet("bull", "hbul", "", 500.0f, 5.0f, 1.0f);
    DefineBullet("plbu", "ball", "", 120.0f, 5.0f, 1.0f);
  }

  // A weapon of the class made through the manager from the text.
  template <typename weapon_t>
  weapon_t* Make(const char* _class, const std::string& _text)
  {
    // The text and the parameter set that points to it are stored before AddGameObject, because
    // the object is created from them. The set is named "gun" for each class, so a second call
    // with the same class reuses it.
    const std::string file = std::string("data\\") + _class + "_weapon.txt";
    files->AddFile(file, _text);
    Set(_class, "gun").AddString(param_id_scr, file.c_str());
    object_desc_t desc;
    desc.class_id = MakeClassId(_class);
    desc.param_id = MakeClassId("gun");
    const int id = level->objects.AddGameObject(desc, 0);
    auto* weapon = dynamic_cast<weapon_t*>(level->objects.GetGameObject(id));
    // A failed expectation does not end the test, so a null pointer still goes back to the caller.
    EXPECT_NE(weapon, nullptr);
    return weapon;
  }
  std::vector<bullet_c*> Bullets(const char* _class = "bull")
  {
    // The list is built anew on each call, so counts taken before and after a shot can be
    // compared. Tests rely on the ids coming in order of creation: back() is the latest shot.
    std::vector<int> ids;
    level->objects.GetGameObjectIds(MakeClassId(_class), ids);
    std::vector<bullet_c*> bullets;
    for (int id : ids)
      bullets.push_back(dynamic_cast<bullet_c*>(level->objects.GetGameObject(id)));
    return bullets;
  }

  // As a member of the derived fixture, the carrier is destroyed before the level held by the
  // base. Whatever is attached to it must therefore be gone by then.
  carrier_c carrier;
};

TEST_F(guns_fixture_c, ALaserBurstKeepsItsDelayAndReloadsAfterTheLastShot)
{
  laser_gun_c* laser = Make<laser_gun_c>("lsrg", "charging_stage 0.5 lbul\nnum_burst_shoots 3\nshoot_delay_in_burst 0.2\n");
  laser->Install(&carrier, carrier.Slots(0));
  EXPECT_EQ(laser->GetBurstSize(), 3);
  struct call_t {
    float time;
    bool shoots;
  };
  // With a delay of 0.2, the call at 10.1 comes only 0.1 after the first shot and is refused.
  // Those at 10.25 and 10.5 each come 0.25 after the last shot and pass.
  const call_t calls[] = {{10.0f, true}, {10.1f, false}, {10.25f, true}, {10.5f, true}};
  std::vector<float> shots;
  for (const call_t& call : calls) {
    // Comparing bullet counts shows whether a bullet really appeared, whatever Fire returned.
    const size_t before = Bullets().size();
    laser->Update(call.time);
    laser->Fire(call.time);
    if (Bullets().size() > before)
      shots.push_back(call.time);
  }
  EXPECT_EQ(shots, (std::vector<float>{10.0f, 10.25f, 10.5f}));
  EXPECT_EQ(laser->GetState(), weapon_reloading);
  // The third shot ends the burst, and the counter is back at 3 while the gun still reloads. At
  // 10.8, 0.3 after that shot, firing is refused; at 11.0, 0.5 after it, Update has made the gun
  // ready.
  EXPECT_EQ(laser->GetBurstShotsLeft(), 3);
  EXPECT_FALSE(laser->Fire(10.8f));
  laser->Update(11.0f);
  EXPECT_TRUE(laser->Fire(11.0f));
}

TEST_F(guns_fixture_c, TheBurstDelayAlsoHoldsAtTheStartOfTheLevel)
{
  laser_gun_c* laser = Make<laser_gun_c>("lsrg", "charging_stage 0.5 lbul\nnum_burst_shoots 3\nshoot_delay_in_burst 0.2\n");
  laser->Install(&carrier, carrier.Slots(0));
  // A gun that has not fired yet still waits as if its last shot had been at time zero. The bound
  // is inclusive: 0.1 is too early, exactly 0.2 is enough.
  laser->Fire(0.1f);
  EXPECT_TRUE(Bullets().empty());
  laser->Fire(0.2f);
  EXPECT_EQ(Bullets().size(), 1u);
}

TEST_F(guns_fixture_c, ALaserWithoutBurstsReloadsAfterEveryShotAndAlternatesItsSlots)
{
  laser_gun_c* laser = Make<laser_gun_c>("lsrg", "charging_stage 0.5 lbul\n");
  EXPECT_FLOAT_EQ(laser->GetProjectileSpeed(), 250.0f);
  laser->Install(&carrier, carrier.Slots(0));
  std::vector<float> muzzles;
  for (int i = 0; i < 3; ++i) {
    // Times 1, 2 and 3 leave a full second for each reload, and Update must run before Fire to end
    // it. The muzzle x then goes -1, 1 and back to -1, so the slot choice wraps after two.
    const float time = 1.0f + static_cast<float>(i);
    laser->Update(time);
    // A refused shot has to stop the test here, since back() on an empty list is undefined.
    ASSERT_TRUE(laser->Fire(time));
    EXPECT_EQ(laser->GetState(), weapon_reloading);
    muzzles.push_back(Bullets().back()->GetPosition().x);
  }
  EXPECT_EQ(muzzles, (std::vector<float>{-1.0f, 1.0f, -1.0f}));
  bullet_c* bullet = Bullets().back();
  EXPECT_EQ(bullet->GetOwner(), &carrier);
  EXPECT_EQ(bullet->GetParamId(), MakeClassId("lbul"));
  EXPECT_NEAR(bullet->GetDirection().z, 1.0f, tolerance);
}

TEST_F(guns_fixture_c, AFullChargeFiresTheLaserByItselfFromTheReachedStage)
{
  laser_gun_c* laser = Make<laser_gun_c>("lsrg", "charging_stage 0.5 lbul\ncharging_stage 1.0 hbul\nmax_ammo 10\n");
  laser->Install(&carrier, carrier.Slots(0));
  // The first call starts the charge. By the sum noted below, the call at 1.5 reaches (0.5 + 0.5)
  // / 1.5, about two thirds, so no bullet exists yet. The full gauge then picks the second stage's
  // hbul and spends one round of ten.
  EXPECT_TRUE(laser->Charge(1.0f));
  EXPECT_TRUE(laser->Charge(1.5f));
  EXPECT_TRUE(Bullets().empty());
  EXPECT_TRUE(laser->Charge(2.0f)); // (1.0 + 0.5) / 1.5: full
  ASSERT_EQ(Bullets().size(), 1u);
  EXPECT_EQ(Bullets()[0]->GetParamId(), MakeClassId("hbul"));
  EXPECT_EQ(laser->GetState(), weapon_reloading);
  EXPECT_EQ(laser->GetAmmo(), 9);
  // Charge returns true here although nothing is fired, so its result does not tell whether a shot
  // went off.
  EXPECT_TRUE(laser->Charge(2.1f)); // reloading: nothing more
  EXPECT_EQ(Bullets().size(), 1u);
}

TEST_F(guns_fixture_c, AnAimPointSteersTheShot)
{
  laser_gun_c* laser = Make<laser_gun_c>("lsrg", "charging_stage 0.5 lbul\n");
  laser->Install(&carrier, carrier.Slots(0));
  // The first slot's muzzle is at x = -1, so this point lies straight above it and the shot must
  // go along +y instead of the usual +z.
  laser->SetAimPoint(vector3_c(-1.0f, 10.0f, 0.0f));
  laser->Fire(1.0f);
  EXPECT_NEAR(Bullets().back()->GetDirection().y, 1.0f, tolerance);
}

class sight_fixture_c : public guns_fixture_c {
protected:
  // Both stick actions are zero, which keeps the sight in the middle of the screen, at (0.5, 0.5).
  // Tests that need another place overwrite them.
  sight_fixture_c()
  {
    camera.CalculateProjection(640, 480, 1.0f, 1.0f, 1000.0f);
    camera.CalculateWorldTransformation(nullptr);
    level->camera = &camera;
    level->actions = {{"up", 0.0f}, {"left", 0.0f}};
  }
  laser_gun_c* MakeSightedLaser()
  {
    laser_gun_c* laser = Make<laser_gun_c>("lsrg", "charging_stage 0.5 lbul\nauto_target\n");
    laser->Install(&carrier, carrier.Slots(0));
    EXPECT_TRUE(laser->IsAutoTarget());
    return laser;
  }

  camera_c camera{"game_camera"};
};

TEST_F(sight_fixture_c, TheSightBendsTheShotTowardsWhatItSees)
{
  null_object_c thing("thing");
  level->sight_object = &thing;
  level->sight_distance = 100.0f;
  laser_gun_c* laser = MakeSightedLaser();
  const vector3_c direction = laser->FollowSight(vector3_c(-1.0f, 0.0f, 0.0f), vector3_c(0.0f, 0.0f, 1.0f));
  ASSERT_EQ(level->sight_rays.size(), 1u);
  const ray_t& ray = level->sight_rays[0];
  // The sight reports only a distance, so the seen point is rebuilt as origin plus 100 along the
  // ray. The shot must run from the muzzle to that point, not parallel to the ray.
  const vector3_c expected = GetNormalized(ray.origin + ray.direction * 100.0f - vector3_c(-1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(direction.x, expected.x, tolerance);
  EXPECT_NEAR(direction.z, expected.z, tolerance);
}

TEST_F(sight_fixture_c, ASightFarOffThePlayersNoseIsPulledTowardsIt)
{
  null_object_c thing("thing");
  level->sight_object = &thing;
  level->sight_distance = 100.0f;
  // Right angles: three quarters of the way to the nose.
  game_object_c player;
  player.SetOrientation(euler_c(1.5707964f, 0.0f, 0.0f)); // nose along +x
  level->player_plane = &player;
  laser_gun_c* laser = MakeSightedLaser();
  const ray_t ray = camera.GetPickRay(0.5f, 0.5f);
  // Putting the muzzle 100 behind the seen point along z makes the unpulled direction exactly (0,
  // 0, 1), at right angles to the nose.
  const vector3_c muzzle = ray.origin + ray.direction * 100.0f - vector3_c(0.0f, 0.0f, 100.0f);
  const vector3_c direction = laser->FollowSight(muzzle, vector3_c(0.0f, 0.0f, 1.0f));
  // A quarter of (0, 0, 1) plus three quarters of (1, 0, 0) gives (0.75, 0, 0.25). The blend is
  // not brought back to unit length: it is about 0.79 long.
  EXPECT_NEAR(direction.x, 0.75f, tolerance);
  EXPECT_NEAR(direction.z, 0.25f, tolerance);
}

TEST_F(sight_fixture_c, TheSightIgnoresWaterTerrainAndThePlayersOwnModel)
{
  water_c water("water", nullptr);
  level->sight_distance = 50.0f;
  level->sight_object = &water;
  laser_gun_c* laser = MakeSightedLaser();
  const vector3_c along(0.0f, 0.0f, 1.0f);
  // For an ignored object FollowSight must hand back the given direction unchanged, hence the
  // exact comparison rather than one with a tolerance.
  vector3_c direction = laser->FollowSight(vector3_c(), along);
  EXPECT_EQ(direction, along);

  carrier_c player;
  level->player_plane = &player;
  // The right part belongs to the carrier that is now the player's plane, so seeing it must not
  // bend the shot.
  level->sight_object = player.right;
  direction = laser->FollowSight(vector3_c(), along);
  EXPECT_EQ(direction, along);

  // The shot itself goes along the muzzle.
  level->sight_object = &water;
  laser->Fire(1.0f);
  EXPECT_NEAR(Bullets().back()->GetDirection().z, 1.0f, tolerance);
}

TEST_F(sight_fixture_c, TheSightFollowsTheStickUnlessACannonIsInControl)
{
  // Full deflection moves the ray to 0.025 and 0.975, which is 0.475 to either side of the middle.
  // With the cannon flag set, the same stick values are ignored and the ray returns to the centre.
  level->actions = {{"up", 1.0f}, {"left", -1.0f}};
  laser_gun_c* laser = MakeSightedLaser();
  laser->FollowSight(vector3_c(), vector3_c(0.0f, 0.0f, 1.0f));
  level->cannon_flag = true;
  laser->FollowSight(vector3_c(), vector3_c(0.0f, 0.0f, 1.0f));
  ASSERT_EQ(level->sight_rays.size(), 2u);
  const ray_t stick = camera.GetPickRay(0.025f, 0.975f);
  const ray_t centre = camera.GetPickRay(0.5f, 0.5f);
  EXPECT_EQ(level->sight_rays[0].direction, stick.direction);
  EXPECT_EQ(level->sight_rays[1].direction, centre.direction);
}

TEST_F(guns_fixture_c, APlasmaGunFiresItsBulletClassAndReloads)
{
  plasma_gun_c* plasma = Make<plasma_gun_c>("plgu", "charging_stage 0.5 ball\nbullet_type plbu\nmax_ammo 2\n");
  EXPECT_EQ(plasma->GetBulletType(), MakeClassId("plbu"));
  EXPECT_FLOAT_EQ(plasma->GetProjectileSpeed(), 120.0f);
  plasma->Install(&carrier, carrier.Slots(0));
  // Charging only fills the gauge.
  EXPECT_TRUE(plasma->Charge(1.0f));
  // Four seconds of charging stop at a level of 1 and fire nothing, unlike the laser, which shoots
  // by itself when full.
  EXPECT_TRUE(plasma->Charge(5.0f));
  EXPECT_TRUE(Bullets("plbu").empty());
  EXPECT_FLOAT_EQ(plasma->GetChargeLevel(), 1.0f);
  EXPECT_TRUE(plasma->Fire(5.0f));
  ASSERT_EQ(Bullets("plbu").size(), 1u);
  EXPECT_EQ(plasma->GetState(), weapon_reloading);
  EXPECT_EQ(plasma->GetAmmo(), 1);
  EXPECT_FLOAT_EQ(Bullets("plbu")[0]->GetPosition().x, -1.0f);
  plasma->Update(6.0f);
  EXPECT_TRUE(plasma->Fire(6.0f));
  EXPECT_FLOAT_EQ(Bullets("plbu")[1]->GetPosition().x, 1.0f);
  // A second is enough to reload, as the previous shot showed, so this refusal comes from the two
  // rounds being spent.
  plasma->Update(7.0f);
  EXPECT_FALSE(plasma->Fire(7.0f));
}

// Each kind spends its shots in its own code: at the lowest int every one
// must leave the count there, where one lower would wrap it round to the
// most there is.
TEST_F(guns_fixture_c, EveryKindOfWeaponFiresOnAtTheLowestCount)
{
  // The rocket and the torpedo show the bolt's plain node.
  for (const char* projectile_class : {"rckt", "trpd"}) {
    param_set_c& set = Set(projectile_class, "shot");
    set.AddString(param_id_geom, "models\\bolt.k7s");
    set.AddString(param_id_scr, "data\\shot.txt");
    set.AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
    set.AddFloat(MakeClassId("powr"), 1.0f);
  }
  files->AddFile("data\\shot.txt", "");
  const struct {
    const char* weapon_class;
    const char* text;
  } kinds[] = {
      {"lsrg", "charging_stage 0.5 lbul\n"},
      {"plgu", "charging_stage 0.5 ball\nbullet_type plbu\n"},
      {"rlau", "charging_stage 0.5 shot\n"},
      {"tlau", "charging_stage 0.5 shot\n"},
  };
  // Exactly a float, as the file's number is read; 128 shots above the
  // lowest int.
  const long long first = -2147483520;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.weapon_class);
    // The count goes through the weapon's text like any other setting, so the value must survive
    // being read as a float. The assertion on GetAmmo below confirms that before any shot is
    // fired.
    auto* weapon = Make<weapon_c>(kind.weapon_class, kind.text + ("max_ammo " + std::to_string(first) + "\n"));
    ASSERT_NE(weapon, nullptr);
    weapon->Install(&carrier, carrier.Slots(0));
    ASSERT_EQ(weapon->GetAmmo(), first);
    // Shot 128 brings the count to the lowest int; shots 129 and 130 check that it stays there and
    // that the weapon still fires.
    for (int shot = 1; shot <= 130; ++shot) {
      const float time = static_cast<float>(shot);
      weapon->Update(time);
      ASSERT_TRUE(weapon->Fire(time)) << "shot " << shot;
      // The expected value is worked out in long long, so it can pass below the int range before
      // it is clamped: shot 129 gives -2147483649, raised to -2147483648.
      ASSERT_EQ(weapon->GetAmmo(), std::max(first - shot, static_cast<long long>(INT_MIN))) << "shot " << shot;
    }
  }
}

TEST_F(guns_fixture_c, TheMuzzleFlashIsAttachedToTheGun)
{
  // The fixture has already defined lbul without an effect, so the registry is emptied before the
  // type is defined again. Make comes afterwards, because its own parameter set has to outlive the
  // clearing.
  param_registry_c::GetInstance().Clear();
  DefineBullet("bull", "lbul", "add_shoot_effect fx\\flash.k7s\n", 250.0f, 5.0f, 1.0f);
  level->AddModel("fx\\flash.k7s", new null_object_c("flash"));
  laser_gun_c* laser = Make<laser_gun_c>("lsrg", "charging_stage 0.5 lbul\n");
  laser->Install(&carrier, carrier.Slots(0));
  laser->Fire(1.0f);
  ASSERT_EQ(level->effects->GetEffects().size(), 1u);
  effect_c* flash = level->effects->GetEffects()[0];
  // The flash hangs on the carrier, which is why the carrier's list of attached effects grows as
  // well.
  EXPECT_EQ(flash->GetParent(), &carrier);
  ASSERT_EQ(carrier.GetAttachedEffects().size(), 1u);
  // The effect leaves the carrier's model before the carrier goes.
  level->effects.reset();
  EXPECT_TRUE(carrier.GetAttachedEffects().empty());
}

} // namespace
