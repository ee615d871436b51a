/*
 * Drives the base weapon class through a small recording subclass and checks parameter reading,
 * charging, ammunition, firing and reload timing, and mounting on a carrier's slots. Weapons are
 * loaded from parameter text held in memory, then driven through Charge, Fire and Update with
 * explicit times, so the results depend on no real clock. Fire decides whether a shot is allowed
 * and hands an allowed one to the subclass's Shoot, which calls back into the base to spend
 * ammunition, step to the next slot and, if asked, start a reload. The slot tests build their
 * scene nodes on the spot.
 */
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/weapons/weapon.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "support/memory_access.h"
#include "world/parameter_registry.h"
#include "world/world_fixtures.h"

using velmora_test::memory_reader_c;
using world_test::fake_level_services_c;

namespace {

// For results that go through a division or a conversion to radians, where exact equality would be
// too strict.
constexpr float tolerance = 1e-5f;

// A weapon whose shots cost ammunition and, when told, reload; it records
// what the base hands its virtual slots.
class probe_weapon_c : public weapon_c {
public:
  // Runs only for shots the base lets through, so a refused Fire leaves no entry in shots.
  // Ammunition and slot move here and not in the tests, which is why a loop of plain Fire calls
  // empties the weapon and alternates its muzzles.
  bool Shoot(float _time) override
  {
    shots.push_back(_time);
    SpendShot();
    NextSlot();
    if (reloads)
      StartReload(_time);
    return true;
  }
  // The flag is true on the call that begins a charge and false on calls that continue it; a
  // Charge that is merely accepted, while reloading for example, adds no entry.
  void OnCharging(float _time, bool _started) override { charging.push_back({_time, _started}); }
  void ReadParameter(script_loader_c&, const string_c& _keyword) override
  {
    keywords.push_back(_keyword.GetStdString());
  }
  // Keeps the number of slots the carrier offered, not of those the weapon kept, so the two can be
  // compared after an install.
  void OnInstalled(game_object_c* _carrier, const std::vector<weapon_slot_t>& _slots) override
  {
    installed_carrier = _carrier;
    offered_slots = _slots.size();
  }

  // Off by default: Fire then leaves the weapon in its short firing state. When set, each shot
  // starts a reload at the shot's own time.
  bool reloads = false;
  std::vector<float> shots;
  std::vector<std::pair<float, bool>> charging;
  std::vector<std::string> keywords;
  game_object_c* installed_carrier = nullptr;
  size_t offered_slots = 0;
};

// A weapon read from a parameter text held in memory.
class weapon_fixture_c : public ::testing::Test {
protected:
  // Every call uses the same path, so a second Load in one test puts its text in place of the
  // first. The weapon is owned from the start, so it is freed even when ReadParameters throws, as
  // the refusal test expects.
  std::unique_ptr<probe_weapon_c> Load(const std::string& _text)
  {
    files->AddFile("data\\weapon.txt", _text);
    auto weapon = std::make_unique<probe_weapon_c>();
    weapon->ReadParameters("data\\weapon.txt");
    return weapon;
  }

  // Held by pointer: a reader's destructor may throw.
  std::unique_ptr<memory_reader_c> files = std::make_unique<memory_reader_c>();
  // Outlives the weapons a test body holds, which matters because a weapon with a loading display
  // withdraws itself from here when it is destroyed.
  fake_level_services_c level;
};

TEST_F(weapon_fixture_c, ReadsTheBaseKeysAndOffersEveryKeyToTheSubclass)
{
  auto weapon = Load("field_of_fire_angle 90\n"
                     "RANGE 250\n"
                     "charging_stage 0.25 lbul\n"
                     "charging_stage 1.0 hbul hbu2\n"
                     "slot_type 9\n"
                     "hud_cursor_id 5\n"
                     "max_ammo 5.7\n"
                     "hud_weapon_state_layers_id 2\n"
                     "has_loading_progress\n"
                     "own_key 1\n");
  // The file gives degrees and the getter radians: 90 becomes pi / 2.
  EXPECT_NEAR(weapon->GetFieldOfFire(), 1.5707964f, tolerance);
  EXPECT_FLOAT_EQ(weapon->GetRange(), 250.0f);
  ASSERT_EQ(weapon->GetChargingStages().size(), 2u);
  EXPECT_EQ(weapon->GetChargingStages()[0].types, std::vector<class_id_t>{MakeClassId("lbul")});
  EXPECT_EQ(weapon->GetChargingStages()[1].types,
            (std::vector<class_id_t>{MakeClassId("hbul"), MakeClassId("hbu2")}));
  // The total is the sum of the stage durations, 0.25 + 1.0, while the reload delay is the first
  // stage's duration alone.
  EXPECT_FLOAT_EQ(weapon->GetTotalChargeTime(), 1.25f);
  EXPECT_FLOAT_EQ(weapon->GetReloadDelay(), 0.25f);
  EXPECT_EQ(weapon->GetSlotType(), 9);
  EXPECT_EQ(weapon->GetHudCursorId(), 5);
  // The fraction is cut off, not rounded: 5.7 gives 5. A freshly read weapon starts full.
  EXPECT_EQ(weapon->GetMaxAmmo(), 5);
  EXPECT_EQ(weapon->GetAmmo(), 5);
  EXPECT_EQ(weapon->GetHudStateLayersId(), 2);
  EXPECT_EQ(level.loading_weapon, weapon.get());
  // One entry for each of the ten lines, so keys the base handles itself reach the subclass too.
  // Keys match in any letter case, yet are passed on as written: "RANGE" sets the range and stays
  // in capitals.
  EXPECT_EQ(weapon->keywords.size(), 10u);
  EXPECT_EQ(weapon->keywords[1], "RANGE");
  EXPECT_EQ(weapon->keywords.back(), "own_key");

  // Destroying the weapon must clear the level's pointer to it, or the level would keep a dangling
  // one.
  weapon.reset();
  EXPECT_EQ(level.loading_weapon, nullptr);
}

TEST_F(weapon_fixture_c, RefusesFilesThatCannotMakeAWorkingWeapon)
{
  // Two kinds of refusal: a file that parses but gives no stage, or a stage without a type, is a
  // runtime_error, while a key lacking its number is a command_error_c. The last case shows that a
  // good stage earlier in the file does not excuse a bare "range".
  EXPECT_THROW(Load("range 100\n"), std::runtime_error);
  EXPECT_THROW(Load("charging_stage 0.5\n"), std::runtime_error);
  EXPECT_THROW(Load("charging_stage\n"), command_error_c);
  EXPECT_THROW(Load("charging_stage 0.5 bull\nrange\n"), command_error_c);
  auto weapon = std::make_unique<probe_weapon_c>();
  EXPECT_THROW(weapon->ReadParameters("data\\absent.txt"), file_error_c);
}

TEST_F(weapon_fixture_c, InitializeReadsTheFileOfItsParameterSet)
{
  // The registry is a singleton shared by the whole test program, so it is emptied before use and
  // again at the end to keep this entry out of other tests.
  param_registry_c& registry = param_registry_c::GetInstance();
  registry.Clear();
  registry.GetParamSet(MakeClassId("lsrg"), MakeClassId("lgun")).AddString(param_id_scr, "data\\weapon.txt");
  files->AddFile("data\\weapon.txt", "charging_stage 0.3 bull\nmax_ammo 4\n");
  probe_weapon_c weapon;
  creation_params_t params;
  params.class_id = MakeClassId("lsrg");
  params.param_id = MakeClassId("lgun");
  weapon.Init(params);
  EXPECT_FLOAT_EQ(weapon.GetReloadDelay(), 0.3f);
  EXPECT_EQ(weapon.GetAmmo(), 4);

  // Taken again from the pool: idle, full and uninstalled.
  weapon.Fire(1.0f);
  // The shot took the ammunition from 4 to 3 and left the weapon firing; a second Init has to undo
  // both.
  weapon.Init(params);
  EXPECT_EQ(weapon.GetAmmo(), 4);
  EXPECT_EQ(weapon.GetState(), weapon_ready);
  registry.Clear();
}

TEST_F(weapon_fixture_c, ChargeLevelAndStageFollowTheStageDurations)
{
  auto weapon = Load("charging_stage 0.5 a\ncharging_stage 1.0 b\ncharging_stage 1.5 c\n");
  EXPECT_FLOAT_EQ(weapon->GetTotalChargeTime(), 3.0f);
  EXPECT_EQ(weapon->GetChargingStage(10.0f), 0); // no charge running
  ASSERT_TRUE(weapon->Charge(10.0f));
  // A charge starts with the first stage already credited: 0.5 of 3.0 seconds at the very moment
  // it begins.
  EXPECT_NEAR(weapon->UpdateChargeLevel(10.0f), 0.5f / 3.0f, tolerance);
  struct case_t {
    float elapsed;
    int stage;
  };
  // A stage is reached once the credited time, 0.5 plus the elapsed time, covers the durations up
  // to and including it. The sums are 0.5, 1.5 and 3.0, so stage 1 begins at 1.0 elapsed and stage
  // 2 at 2.5; 2.4 gives 2.9 and stays in stage 1. Beyond the end the last stage holds.
  for (const case_t& c : {case_t{0.0f, 0}, {0.4f, 0}, {1.0f, 1}, {2.4f, 1}, {2.5f, 2}, {9.0f, 2}}) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(weapon->GetChargingStage(10.0f + c.elapsed), c.stage);
  }
  // At 2.5 elapsed the level is exactly full, (0.5 + 2.5) / 3.0, and it is held at 1 however long
  // the charge goes on.
  EXPECT_FLOAT_EQ(weapon->UpdateChargeLevel(12.5f), 1.0f);
  EXPECT_FLOAT_EQ(weapon->UpdateChargeLevel(20.0f), 1.0f);

  auto single = Load("charging_stage 0.5 a\n");
  single->Charge(1.0f);
  EXPECT_EQ(single->GetChargingStage(50.0f), 0);
}

TEST_F(weapon_fixture_c, ChargeStartsOnceContinuesAndEndsWithTheShot)
{
  auto weapon = Load("charging_stage 0.5 a\ncharging_stage 1.5 b\n");
  EXPECT_TRUE(weapon->Charge(1.0f));
  EXPECT_TRUE(weapon->Charge(1.5f));
  EXPECT_EQ(weapon->GetState(), weapon_charging);
  ASSERT_EQ(weapon->charging.size(), 2u);
  EXPECT_TRUE(weapon->charging[0].second);
  EXPECT_FALSE(weapon->charging[1].second);
  EXPECT_NEAR(weapon->GetChargeLevel(), 0.5f, tolerance); // (0.5 + 0.5) / 2
  // The gauge works from the time it is given: (0.5 + 1.0) / 2 at 2.0, although Charge was last
  // called at 1.5.
  EXPECT_NEAR(weapon->GetChargeGauge(2.0f), 0.75f, tolerance);

  weapon->reloads = true;
  EXPECT_TRUE(weapon->Fire(2.0f));
  EXPECT_EQ(weapon->GetState(), weapon_reloading);
  EXPECT_EQ(weapon->GetChargingStage(2.0f), 0); // the charge ended with the shot
  EXPECT_TRUE(weapon->Charge(2.1f));            // busy: accepted, nothing done
  EXPECT_EQ(weapon->charging.size(), 2u);
  // The gauge refills to the first stage's share while reloading.
  EXPECT_NEAR(weapon->GetChargeGauge(2.25f), 0.5f * 0.5f / 2.0f, tolerance);
  // The reload lasts the first stage's 0.5 seconds from the shot at 2.0, so 2.25 is halfway. The
  // gauge above is that half of the first stage's share, 0.5 / 2.0, which is 0.125.
  EXPECT_NEAR(weapon->GetReloadProgress(2.25f), 0.5f, tolerance);

  weapon->SetChargeable(false);
  // The reload ended at 2.5, so this update frees the weapon. The refusal that follows then comes
  // from the chargeable flag, since a busy weapon would have accepted the call.
  weapon->Update(3.0f);
  EXPECT_FALSE(weapon->Charge(3.0f));
  EXPECT_EQ(weapon->GetState(), weapon_ready);
}

TEST_F(weapon_fixture_c, ChargeWithoutAmmunitionOrWhenDisabled)
{
  auto weapon = Load("charging_stage 0.5 a\nmax_ammo 1\n");
  weapon->SetAmmo(0);
  EXPECT_FALSE(weapon->Charge(1.0f));
  EXPECT_EQ(weapon->GetState(), weapon_ready);
  EXPECT_FLOAT_EQ(weapon->GetChargeGauge(1.0f), 0.0f);

  weapon->SetAmmo(1);
  ASSERT_TRUE(weapon->Charge(1.0f));
  // Disabling in mid-charge does not end the charge: Charge still returns true, but OnCharging is
  // not called again and the shot is refused.
  weapon->SetEnabled(false);
  EXPECT_TRUE(weapon->Charge(1.2f)); // still charging, so accepted
  EXPECT_EQ(weapon->charging.size(), 1u);
  EXPECT_FALSE(weapon->Fire(1.2f));
  EXPECT_FALSE(weapon->CanFire());
}

TEST_F(weapon_fixture_c, LimitedAmmunitionAllowsExactlyItsShots)
{
  auto limited = Load("charging_stage 0.1 a\nmax_ammo 5\n");
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(limited->Fire(1.0f + static_cast<float>(i)));
  EXPECT_FALSE(limited->Fire(10.0f));
  EXPECT_EQ(limited->shots.size(), 5u);
  EXPECT_FLOAT_EQ(limited->GetAmmoFraction(), 0.0f);
  EXPECT_FALSE(limited->HasAmmo());
  // Setting more than the maximum is cut to the maximum, so 50 becomes 5.
  limited->SetAmmo(50);
  EXPECT_EQ(limited->GetAmmo(), 5);

  // A count past the int range is the nearest there is, and one that is
  // not a number is none: each fires as a count does. A negative count
  // fires too and falls to the lowest int, where later shots leave it:
  // none wraps it round to the most there is.
  const struct {
    const char* file;
    int max_ammo;
    int shots; // each fires
    int ammo;  // left after them
  } counts[] = {
      {"charging_stage 0.1 a\nmax_ammo 1e10\n", INT_MAX, 1, INT_MAX - 1},
      {"charging_stage 0.1 a\nmax_ammo -1e10\n", INT_MIN, 2, INT_MIN},
      {"charging_stage 0.1 a\nmax_ammo nan\n", 0, 0, 0},
      {"charging_stage 0.1 a\nmax_ammo -2147483520\n", INT_MIN + 128, 130, INT_MIN},
  };
  // The last row needs many shots: from INT_MIN + 128, 128 of them reach the lowest int and two
  // more must leave it there. Its number is exactly representable as a float, so reading it loses
  // nothing.
  for (const auto& count : counts) {
    SCOPED_TRACE(count.file);
    auto weapon = Load(count.file);
    EXPECT_EQ(weapon->GetMaxAmmo(), count.max_ammo);
    for (int shot = 1; shot <= count.shots; ++shot) {
      const int before = weapon->GetAmmo();
      ASSERT_TRUE(weapon->Fire(static_cast<float>(shot))) << "shot " << shot;
      EXPECT_LE(weapon->GetAmmo(), before) << "shot " << shot;
    }
    EXPECT_EQ(weapon->GetAmmo(), count.ammo);
    // Zero is the only count that refuses a shot, so the row read from nan cannot fire while the
    // negative ones still can.
    EXPECT_EQ(weapon->Fire(1000.0f), count.ammo != 0);
  }

  // Without a max_ammo line the weapon is unlimited: shots leave the count at its special value
  // and the fraction at full.
  auto unlimited = Load("charging_stage 0.1 a\n");
  for (int i = 0; i < 20; ++i)
    unlimited->Fire(1.0f);
  EXPECT_EQ(unlimited->GetAmmo(), weapon_c::unlimited_ammo);
  EXPECT_FLOAT_EQ(unlimited->GetAmmoFraction(), 1.0f);
}

TEST_F(weapon_fixture_c, FiringStateAndReloadTimers)
{
  auto weapon = Load("charging_stage 0.5 a\n");
  EXPECT_TRUE(weapon->Fire(1.0f));
  EXPECT_TRUE(weapon->Fire(1.02f)); // firing again within the firing duration
  EXPECT_EQ(weapon->GetState(), weapon_firing);
  // The firing state is still on at 1.06 and over at 1.08; it ends in an Update, with no further
  // call to the weapon.
  weapon->Update(1.06f);
  EXPECT_EQ(weapon->GetState(), weapon_firing);
  weapon->Update(1.08f);
  EXPECT_EQ(weapon->GetState(), weapon_ready);

  weapon->reloads = true;
  EXPECT_TRUE(weapon->Fire(2.0f));
  EXPECT_FALSE(weapon->Fire(2.2f));
  // With a delay of 0.5 the reload begun at 2.0 still blocks at 2.4 and is over at exactly 2.5.
  // Update comes before each Fire, so the timer has been looked at for that time.
  weapon->Update(2.4f);
  EXPECT_FALSE(weapon->Fire(2.4f));
  weapon->Update(2.5f);
  EXPECT_TRUE(weapon->Fire(2.5f));
  // The refused attempts at 2.2 and 2.4 are absent because Shoot was not called for them.
  EXPECT_EQ(weapon->shots, (std::vector<float>{1.0f, 1.02f, 2.0f, 2.5f}));
}

TEST_F(weapon_fixture_c, StagesHandOutTheirTypesInTurn)
{
  auto weapon = Load("charging_stage 0.5 aaaa bbbb\ncharging_stage 0.5 cccc\n");
  // Bound by reference, so the calls work on the weapon's own stage and not on a copy. Two types
  // alternate and wrap round; a single one repeats.
  charging_stage_t& two = weapon->GetStage(0);
  EXPECT_EQ(weapon_c::NextType(two), MakeClassId("aaaa"));
  EXPECT_EQ(weapon_c::NextType(two), MakeClassId("bbbb"));
  EXPECT_EQ(weapon_c::NextType(two), MakeClassId("aaaa"));
  charging_stage_t& one = weapon->GetStage(1);
  EXPECT_EQ(weapon_c::NextType(one), MakeClassId("cccc"));
  EXPECT_EQ(weapon_c::NextType(one), MakeClassId("cccc"));
}

TEST(WeaponSlots, CompatibilityByTypeAndRank)
{
  struct case_t {
    int weapon, slot;
    bool fits;
  };
  // In every fitting pair the slot number is not above the weapon's, and either both leave the
  // same remainder by 8 or the weapon's number is a multiple of 8. So 9 fits 1, and 16 fits 15,
  // but 17 misses 16 and 15 misses 8 by remainder, while 9 misses 17 because the slot is higher.
  const case_t cases[] = {
      {9, 1, true}, {9, 9, true}, {9, 17, false}, {0, 0, true}, {0, 1, false}, {16, 15, true}, {16, 16, true},
      {17, 16, false}, {15, 8, false}, {15, 7, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.weapon) + " in " + std::to_string(c.slot));
    EXPECT_EQ(weapon_c::IsSlotCompatible(c.weapon, c.slot), c.fits);
  }
}

TEST_F(weapon_fixture_c, InstallKeepsTheFittingSlotsAndAlternatesBetweenThem)
{
  auto weapon = Load("charging_stage 0.5 a\nslot_type 9\n");
  null_object_c one("one"), nine("nine"), seventeen("seventeen");
  one.position = vector3_c(1.0f, 0.0f, 0.0f);
  nine.position = vector3_c(9.0f, 0.0f, 0.0f);
  // Done after the positions are set, since a world transformation computed earlier could not
  // contain them.
  for (null_object_c* node : {&one, &nine, &seventeen})
    node->CalculateWorldTransformation(nullptr);
  game_object_c carrier;
  const std::vector<weapon_slot_t> carrier_slots{{1, &one, "one"}, {9, &nine, "nine"}, {17, &seventeen, "seventeen"}};
  weapon->Install(&carrier, carrier_slots);
  ASSERT_EQ(weapon->GetSlots().size(), 2u);
  EXPECT_EQ(weapon->GetSlots()[0].node, &one);
  EXPECT_EQ(weapon->GetSlots()[1].node, &nine);
  EXPECT_EQ(weapon->GetCarrier(), &carrier);
  EXPECT_EQ(weapon->installed_carrier, &carrier);
  // The subclass is offered all three slots, although only the two fitting ones are kept.
  EXPECT_EQ(weapon->offered_slots, 3u);

  vector3_c position, direction;
  std::vector<float> muzzles;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(weapon->GetMuzzle(position, direction));
    muzzles.push_back(position.x);
    weapon->Fire(1.0f + static_cast<float>(i));
  }
  // Each shot steps the slot through Shoot, so the muzzle is read before firing: x is 1, then 9,
  // then 1 again. After the third shot the slot at 9 is current, which the aim point below relies
  // on.
  EXPECT_EQ(muzzles, (std::vector<float>{1.0f, 9.0f, 1.0f}));
  EXPECT_NEAR(direction.z, 1.0f, tolerance); // the node's forward axis

  weapon->SetAimPoint(vector3_c(9.0f, 10.0f, 0.0f)); // above the current muzzle
  EXPECT_TRUE(weapon->HasAimPoint());
  ASSERT_TRUE(weapon->GetMuzzle(position, direction));
  EXPECT_NEAR(direction.y, 1.0f, tolerance);

  // Installed anew into one slot, the index stays valid.
  weapon->SetCurrentSlot(1);
  // The index was 1 and the new list has one entry, so a kept index would point past its end.
  weapon->Install(&carrier, {{9, &nine, "nine"}});
  EXPECT_EQ(weapon->GetCurrentSlot().node, &nine);

  try {
    weapon->Install(&carrier, {{17, &seventeen, "seventeen"}});
    FAIL() << "installed without a fitting slot";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot install weapon, no compatible slots found!");
  }
}

TEST(WeaponSlots, CollectedFromTheCarriersModelByNamePrefix)
{
  aggregate_c model("model", nullptr);
  null_object_c* gun_a = model.AddObject(new null_object_c("Gun_left"));
  model.AddObject(new null_object_c("body"));
  null_object_c* gun_b = model.AddObject(new null_object_c("GUN_right"));
  model.AddObject(new null_object_c("gu"));
  std::vector<weapon_slot_t> slots;
  // The prefix matches in any letter case, and the name must contain all of it: "gu" is too short.
  // Slots come out in the model's order and carry the type passed in.
  weapon_c::CollectWeaponSlots(&model, 3, string_c("gun"), slots);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].node, gun_a);
  EXPECT_EQ(slots[1].node, gun_b);
  EXPECT_EQ(slots[1].type, 3);

  geom_object_c single("whatever", nullptr);
  // Collecting appends to the list, so the two earlier slots stay. A single geometry object is
  // itself the slot, whatever its name.
  weapon_c::CollectWeaponSlots(&single, 1, string_c("gun"), slots);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[2].node, &single);

  null_object_c plain("gun");
  // A bare null object adds nothing even when its name matches, and neither does a null carrier.
  weapon_c::CollectWeaponSlots(&plain, 1, string_c("gun"), slots);
  weapon_c::CollectWeaponSlots(nullptr, 1, string_c("gun"), slots);
  EXPECT_EQ(slots.size(), 3u);
}

} // namespace
