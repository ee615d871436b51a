// The player's plane meeting the ground of the demo's valley, in the real
// level on the demo data: its own swept segment test finds the terrain and
// the level's collision tuning decides what the contact costs. A single
// graze must leave the plane flying; a plane that meets the ground again
// each time it has its controls back must be lost within seconds.

#include "demo_level_fixture.h"

#include "actors/plane.h"
#include "app/state_game.h"
#include "scene/ray.h"
#include "world/collision_manager.h"

#include <optional>

namespace velmora_test {
namespace {

// Two points a little above the ground, with a hill between them that the
// straight line from one to the other runs through.
struct hill_crossing_t {
  vector3_c before;
  vector3_c after;
};

class demo_ground_contact_test : public demo_level_fixture {
protected:
  // How far above the ground the crossing's ends lie.
  static constexpr float clearance = 2.0f;
  // The plane's top speed in the demo's airframe.
  static constexpr float top_speed = 160.0f;
  // After a contact the plane is out of control for 0.45 s and drifts away
  // from the ground; a pilot who holds it into the slope meets the ground
  // again at best this much later.
  static constexpr float time_between_contacts = 0.5f;

  void SetUp() override
  {
    demo_level_fixture::SetUp();
    if (!IsReady())
      return;
    MakeLevel();
    ASSERT_TRUE(StartMission("data\\missions\\mission01.lua"));
    plane = dynamic_cast<game_object_plane_c*>(level->GetPlayerShip());
    ASSERT_NE(plane, nullptr);
  }

  float GroundHeight(float _x, float _z)
  {
    intersection_t hit;
    const ray_t down{vector3_c(_x, 5000.0f, _z), vector3_c(0.0f, -1.0f, 0.0f)};
    EXPECT_NE(level->FindNearestIntersection(hit, down, 10000.0f, true), 0) << _x << " " << _z;
    return 5000.0f - hit.distance;
  }

  // Along the first flight's course, where it passes the northern hills.
  std::optional<hill_crossing_t> FindHillCrossing()
  {
    for (float z = 1000.0f; z < 3600.0f; z += 50.0f) {
      const vector3_c before(0.0f, GroundHeight(0.0f, z) + clearance, z);
      const vector3_c after(0.0f, GroundHeight(0.0f, z + 300.0f) + clearance, z + 300.0f);
      const vector3_c line = after - before;
      intersection_t hit;
      if (level->FindNearestIntersection(hit, ray_t{before, vector3_c(line).Normalize()}, line.Length(), true) != 0)
        return hill_crossing_t{before, after};
    }
    return std::nullopt;
  }

  // Puts the plane where its next segment test starts, high above the
  // point, without a contact on the way there.
  void Lift(const vector3_c& _point)
  {
    plane->SetPosition(vector3_c(_point.x, 700.0f, _point.z));
    plane->SetOrientation(euler_c(0.0f, 0.0f, 0.0f));
    ASSERT_FALSE(plane->TestCollisionSegments(3, ~0u));
  }

  // The plane flies at full speed from one end of the crossing to the
  // other through the hill: its segment test meets the ground, and the
  // level's collision manager answers the contact. The plane is then put
  // high above the ground again, so that the frames after the contact
  // cannot run it into the ground.
  void MeetTheGround(const hill_crossing_t& _crossing)
  {
    Lift(_crossing.before);
    plane->SetPosition(_crossing.before);
    ASSERT_FALSE(plane->TestCollisionSegments(3, ~0u));
    plane->SetPosition(_crossing.after);
    plane->SetVelocity(vector3_c(_crossing.after - _crossing.before).Normalize() * top_speed);
    ASSERT_TRUE(plane->TestCollisionSegments(3, ~0u));
    level->GetCollisionManager()->Tick(level->GetLevelTime());
    if (!plane->IsDestroyed())
      Lift(_crossing.before);
  }

  game_object_plane_c* plane = nullptr;
};

// A touch of the ground takes no more than about a quarter of what the
// plane can take: three in a row leave it flying. Held into the ground, a
// contact each time the controls come back, it is lost within 3 s, while
// its shield regrows in the level's frames between the contacts.
TEST_F(demo_ground_contact_test, GrazeIsSurvivedAndGroundHeldAgainstIsLostWithinSeconds)
{
  const std::optional<hill_crossing_t> crossing = FindHillCrossing();
  ASSERT_TRUE(crossing.has_value()) << "no hill on the first flight's course";
  int contacts = 0;
  float lost_after = -1.0f;
  const float first_contact = level->GetLevelTime();
  while (contacts < 30 && lost_after < 0.0f) {
    MeetTheGround(*crossing);
    if (HasFatalFailure())
      return;
    ++contacts;
    if (plane->IsDestroyed())
      lost_after = level->GetLevelTime() - first_contact;
    else
      RunUntil(level->GetLevelTime() + time_between_contacts);
    if (contacts <= 3) {
      EXPECT_FALSE(plane->IsDestroyed()) << "lost by contact " << contacts;
    }
  }
  ASSERT_GE(lost_after, 0.0f) << "still flying after " << contacts << " contacts with the ground";
  EXPECT_LE(lost_after, 3.0f) << contacts << " contacts";
  // The mission sees its plane lost.
  RunUntil(level->GetLevelTime() + 1.0f);
  EXPECT_EQ(CountMessages("Your plane is lost"), 1);
}

} // namespace
} // namespace velmora_test
