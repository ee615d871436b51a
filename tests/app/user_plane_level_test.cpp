// The player's plane in a running level, flown with the keyboard of the fake
// input devices through the bindings of the input library.

#include "input_fixture.h"
#include "mission_fixture.h"

#include "actors/plane_user.h"
#include "app/state_game.h"
#include "foundation/ofs_file.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "support/file_bytes.h"

#include <cmath>

namespace velmora_test {
namespace {

class user_plane_level_test : public mission_fixture {
protected:
  void SetUp() override
  {
    mission_fixture::SetUp();
    backends.create_controllers = [this](window_t) {
      auto system = std::make_unique<fake_input_system_c>();
      system->AddMouse();
      keyboard = &system->AddKeyboard();
      return new controllers_c(nullptr, std::move(system));
    };
  }

  // The player-plane type "gunship" with a laser gun, and the bindings:
  // "left" on the left arrow, "fire" on the space bar (names in any case).
  void Prepare()
  {
    aggregate_c model("plane", nullptr);
    model.AddObject(new geom_object_c("body", nullptr));
    model.AddObject(new null_object_c("gun"));
    ofs_file_c file;
    model.Write(file);
    WriteFile("data/gunship.k7s", Bytes(file));
    ofs_file_c bolt;
    null_object_c("bolt").Write(bolt);
    WriteFile("data/bolt.k7s", Bytes(bolt));
    WriteFile("data/gunship.txt", "weapon_slot 0 gun\nadd_weapon lsrg lone\n");
    WriteFile("data/laser.txt", "charging_stage 0.1 lbul\n");
    WriteFile("data/lbul.txt", "");
    WriteFile("data/types.txt", "type usrp\nparam gunship\ngeom data\\gunship.k7s\nscr data\\gunship.txt\n"
                                "float mass 10\n"
                                "type lsrg\nparam lone\nscr data\\laser.txt\n"
                                "type bullet\nparam lbul\ngeom data\\bolt.k7s\nscr data\\lbul.txt\n"
                                "vector scal <1 1 1>\nfloat spee 250\nfloat life 5\nfloat powr 1\n");
    MakeLevel();
    ASSERT_TRUE(LoadBlob(*application->GetControllers(),
                         MakeBlob(BindingRecords(10.0f, {{"LEFT", input_guid_system_keyboard, key_left},
                                                         {"Fire", input_guid_system_keyboard, key_space}}))));
  }

  fake_input_hardware_c* keyboard = nullptr;
};

TEST_F(user_plane_level_test, KeyboardSteersAndFiresThePlayersPlane)
{
  Prepare();
  Start("RegisterTypes('data\\\\types.txt')\n"
        "p = CreateObject('usrplane', 'gunship', {0, 500, 0}, {0, 0, 0})\n");
  auto* plane = dynamic_cast<game_object_plane_user_c*>(level->GetPlayerPlane());
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(Object("p"), plane);
  EXPECT_EQ(plane->GetActionLeft(), 0);
  EXPECT_EQ(plane->GetActionFire(), 1);
  EXPECT_EQ(plane->GetActionUp(), -1);
  ASSERT_NE(plane->GetPrimaryWeapon(), nullptr);

  // Straight ahead at full speed (no throttle bound).
  RunUntil(2.0f);
  EXPECT_GT(plane->GetFlightSpeed(), 50.0f);
  EXPECT_GT(plane->GetPosition().z, 50.0f);
  EXPECT_NEAR(plane->GetPosition().x, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(plane->roll_input, 0.0f);

  // The left arrow turns it to its right, at three quarters of the speed.
  keyboard->SetButton(key_left, true);
  RunUntil(3.0f);
  EXPECT_FLOAT_EQ(plane->roll_input, 1.0f);
  EXPECT_GT(plane->GetPosition().x, 1.0f);
  EXPECT_NEAR(plane->GetFlightSpeed(), 0.75f * plane->GetMaxSpeed(), 1e-3f);
  keyboard->SetButton(key_left, false);

  // The space bar fires the laser.
  EXPECT_EQ(plane->GetPrimaryWeapon()->GetState(), weapon_ready);
  keyboard->SetButton(key_space, true);
  RunUntil(3.1f);
  EXPECT_NE(plane->GetPrimaryWeapon()->GetState(), weapon_ready);
  EXPECT_TRUE(plane->IsSightShown());
  keyboard->SetButton(key_space, false);

  // The mission's DisableSteering stops it.
  level->DisableSteering(1);
  EXPECT_TRUE(plane->IsSteeringDisabled());
  RunUntil(3.3f);
  EXPECT_EQ(plane->GetFlightSpeed(), 0.0f);
}

// The throttle is a lever: "thrust up" and "thrust down" share one axis
// that stays where the keys left it. A level played after another in the
// same run starts at the middle throttle, as the first one did, not at the
// last level's setting.
TEST_F(user_plane_level_test, ThrottleDoesNotCarryIntoTheNextLevel)
{
  Prepare();
  constexpr int key_z = 0x2C;
  ASSERT_TRUE(LoadBlob(*application->GetControllers(),
                       MakeBlob(BindingRecords(10.0f, {{"thrust up", input_guid_system_keyboard, key_up, true},
                                                       {"thrust down", input_guid_system_keyboard, key_z}}))));
  const std::string script = "RegisterTypes('data\\\\types.txt')\n"
                             "p = CreateObject('usrplane', 'gunship', {0, 500, 0}, {0, 0, 0})\n";
  const auto flight_speed = [this] {
    auto* plane = dynamic_cast<game_object_plane_user_c*>(level->GetPlayerPlane());
    return plane != nullptr ? plane->GetFlightSpeed() : -1.0f;
  };
  Start(script);
  RunUntil(2.0f);
  const float middle = flight_speed();
  keyboard->SetButton(key_up, true);
  RunUntil(2.5f);
  keyboard->SetButton(key_up, false);
  RunUntil(6.0f);
  auto* plane = dynamic_cast<game_object_plane_user_c*>(level->GetPlayerPlane());
  ASSERT_NE(plane, nullptr);
  EXPECT_NEAR(flight_speed(), plane->GetMaxSpeed(), 0.5f);
  EXPECT_LT(middle, plane->GetMaxSpeed() - 10.0f);

  Start(script);
  RunUntil(2.0f);
  EXPECT_NEAR(flight_speed(), middle, 0.5f);
}

TEST_F(user_plane_level_test, MissionWithTwoPlayerPlanesFails)
{
  Prepare();
  EXPECT_NE(StartError("RegisterTypes('data\\\\types.txt')\n"
                       "CreateObject('usrplane', 'gunship', {0, 500, 0}, {0, 0, 0})\n"
                       "CreateObject('usrp', 'gunship', {0, 500, 50}, {0, 0, 0})\n")
                .find("More then one player ships!"),
            std::string::npos);
}

} // namespace
} // namespace velmora_test
