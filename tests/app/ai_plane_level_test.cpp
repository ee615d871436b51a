// AI planes in a running level: made by a mission from a type file, held
// by the level's DisableSteering, fighting once their teams are set, and
// shown by the debug overlay.

#include "mission_fixture.h"

#include "actors/plane_ai.h"
#include "app/shared_flags.h"
#include "app/state_game.h"
#include "foundation/ofs_file.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "support/file_bytes.h"

namespace {

using velmora_test::mission_fixture;

class ai_plane_level_test : public mission_fixture {
protected:
  void TearDown() override
  {
    shared_flags[shared_flag_debug_mode] = false;
    mission_fixture::TearDown();
  }

  // The AI plane type "wing" with a laser gun, given to the level through a
  // type-definition file.
  void WriteTypes()
  {
    aggregate_c model("plane", nullptr);
    model.AddObject(new geom_object_c("body", nullptr));
    model.AddObject(new null_object_c("gun"));
    ofs_file_c file;
    model.Write(file);
    WriteFile("data/plane.k7s", velmora_test::Bytes(file));
    ofs_file_c bolt;
    null_object_c("bolt").Write(bolt);
    WriteFile("data/bolt.k7s", velmora_test::Bytes(bolt));
    WriteFile("data/wing.txt", "min_speed 30\nmax_speed 90\nweapon_slot 0 gun\nadd_weapon lsrg lone\n");
    WriteFile("data/laser.txt", "charging_stage 0.1 lbul\nrange 600\n");
    WriteFile("data/lbul.txt", "");
    WriteFile("data/types.txt", "type aipl\nparam wing\ngeom data\\plane.k7s\nscr data\\wing.txt\nfloat mass 10\n"
                                "type lsrg\nparam lone\nscr data\\laser.txt\n"
                                "type bullet\nparam lbul\ngeom data\\bolt.k7s\nscr data\\lbul.txt\n"
                                "vector scal <1 1 1>\nfloat spee 250\nfloat life 5\nfloat powr 1\n");
  }

  game_object_plane_ai2_c& Plane(const char* _global)
  {
    auto* plane = dynamic_cast<game_object_plane_ai2_c*>(Object(_global));
    EXPECT_NE(plane, nullptr) << _global;
    return *plane;
  }
};

TEST_F(ai_plane_level_test, PlanesFromTypeFilesHoldWhileSteeringIsDisabledAndFightWhenEnemies)
{
  WriteTypes();
  Start("RegisterTypes('data\\\\types.txt')\n"
        "p = CreateObject('aiplane', 'wing', {0, 500, 0}, {0, 0, 0})\n"
        "q = CreateObject('aiplane', 'wing', {0, 500, 700}, {180, 0, 0})\n"
        "SetIFF(p, 1)\nSetIFF(q, -1)\nDisableSteering(1)\n");
  game_object_plane_ai2_c& p = Plane("p");
  game_object_plane_ai2_c& q = Plane("q");
  ASSERT_EQ(p.GetWeapons().size(), 1u);
  EXPECT_FALSE(p.IsSteeringEnabled());
  EXPECT_FALSE(q.IsSteeringEnabled());
  const vector3_c held = p.GetPosition();
  RunUntil(1.0f);
  EXPECT_EQ(p.GetPosition(), held);

  level->DisableSteering(0);
  EXPECT_TRUE(p.IsSteeringEnabled());
  RunUntil(3.0f);
  EXPECT_NE(p.GetPosition(), held);
  // Their scans found each other: each chases the other.
  EXPECT_EQ(p.GetState(), ai2_attack);
  EXPECT_EQ(q.GetState(), ai2_attack);
  ASSERT_NE(p.GetNavigator(), nullptr);
  EXPECT_EQ(p.GetNavigator()->CurrentOrder().target, &q);
}

TEST_F(ai_plane_level_test, DebugKeyChoosesAnAiPlaneForTheOverlay)
{
  WriteTypes();
  Start("RegisterTypes('data\\\\types.txt')\n"
        "p = CreateObject('aiplane', 'wing', {0, 500, 0}, {0, 0, 0})\n");
  shared_flags[shared_flag_debug_mode] = true;
  application->OnKeyDown('F', 1, false);
  application->OnKeyDown('A', 1, false);
  application->OnKeyDown('O', 1, false);
  application->Tick();
  EXPECT_EQ(level->GetCameraTarget(), Object("p"));
  EXPECT_TRUE(level->IsAiDebugVisible());
  // The overlay draws the plane's text from the next frame on.
  application->Tick();
  string_c text;
  Plane("p").GetDebugText(text);
  EXPECT_NE(text.GetStdString().find("PATROL: center"), std::string::npos) << text.GetStdString();
}

} // namespace
