/*
 * Loads a type file holding two launchers and their two projectiles, then makes both launchers
 * through the object manager, fires each once and inspects what came out. It covers the whole
 * chain from text to a live shot: a launcher's own text names its projectile type, and the
 * projectile takes values from the type file and from its own text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/weapons/rocket.h"
#include "actors/weapons/rocket_launcher.h"
#include "actors/weapons/torpedo.h"
#include "actors/weapons/torpedo_launcher.h"

using actors_test::actor_fixture_c;
using actors_test::carrier_c;

namespace {

// The launchers and their shots as a level's type file defines them.
TEST_F(actor_fixture_c, LaunchersAndTheirShotsAreMadeFromTheTypeFile)
{
  // Each type line opens a block whose scr entry leads to a second text with the settings of that
  // object.
  files->AddFile("data\\types.txt",
                 "type rlau\nparam pod\nscr data\\pod.txt\n"
                 "type rckt\nparam hawk\ngeom models\\hawk.k7s\nscr data\\hawk.txt\nvector scal <1 1 1>\nfloat powr 40\n"
                 "type tlau\nparam rack\nscr data\\rack.txt\n"
                 "type trpd\nparam fish\ngeom models\\fish.k7s\nscr data\\fish.txt\nvector scal <1 1 1>\n"
                 "float powr 90\n");
  files->AddFile("data\\pod.txt", "charging_stage 0.5 hawk\nprojectile_characteristics 150 0 80 0 0.15 5 4\n");
  files->AddFile("data\\hawk.txt", "deviation_dist 250\n");
  files->AddFile("data\\rack.txt", "charging_stage 2 fish\n");
  files->AddFile("data\\fish.txt", "start_speed 60\n");
  level->AddModel("models\\hawk.k7s", new null_object_c("hawk"));
  level->AddModel("models\\fish.k7s", new null_object_c("fish"));
  // Loading comes after the texts and models are added and before any object is made, as the
  // launchers are looked up by these types.
  param_registry_c::GetInstance().LoadTypes("data\\types.txt");

  carrier_c carrier;
  const auto make = [&](const char* _class, const char* _type) {
    object_desc_t desc;
    desc.class_id = MakeClassId(_class);
    desc.param_id = MakeClassId(_type);
    auto* weapon = dynamic_cast<weapon_c*>(level->objects.GetGameObject(level->objects.AddGameObject(desc, 0)));
    EXPECT_NE(weapon, nullptr) << _class;
    // The expectation above does not stop the test, so a null weapon is skipped here and caught by
    // the assertions on the casts.
    if (weapon != nullptr)
      weapon->Install(&carrier, carrier.Slots(0));
    return weapon;
  };
  weapon_c* pod = make("rlau", "pod");
  weapon_c* rack = make("tlau", "rack");
  ASSERT_NE(dynamic_cast<rocket_launcher_c*>(pod), nullptr);
  ASSERT_NE(dynamic_cast<torpedo_launcher_c*>(rack), nullptr);
  // The 150 is the first number of projectile_characteristics in the launcher's text.
  EXPECT_FLOAT_EQ(pod->GetProjectileSpeed(), 150.0f);
  ASSERT_TRUE(pod->Fire(1.0f));
  ASSERT_TRUE(rack->Fire(1.0f));

  std::vector<int> ids;
  level->objects.GetGameObjectIds(MakeClassId("rckt"), ids);
  ASSERT_EQ(ids.size(), 1u);
  auto* rocket = dynamic_cast<rocket_c*>(level->objects.GetGameObject(ids[0]));
  ASSERT_NE(rocket, nullptr);
  // Power 40 comes from the type file, the deviation of 250 from the rocket's own text.
  EXPECT_FLOAT_EQ(rocket->GetPower(), 40.0f);
  EXPECT_FLOAT_EQ(rocket->GetDeviationDistance(), 250.0f);
  EXPECT_TRUE(rocket->IsActive());

  ids.clear();
  level->objects.GetGameObjectIds(MakeClassId("trpd"), ids);
  ASSERT_EQ(ids.size(), 1u);
  auto* torpedo = dynamic_cast<torpedo_c*>(level->objects.GetGameObject(ids[0]));
  ASSERT_NE(torpedo, nullptr);
  EXPECT_FLOAT_EQ(torpedo->GetPower(), 90.0f);
  EXPECT_FLOAT_EQ(torpedo->GetTorpedoSpeed(), 60.0f);
  EXPECT_TRUE(torpedo->IsActive());
}

} // namespace
