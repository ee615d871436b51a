/*
 * Checks how the collision manager finds contacts, chooses a response for the two classes and
 * applies it. Some tests add cubes to the octree and the manager and call Tick, which takes a
 * contact from detection to response; others hand a prepared hit straight to the response table,
 * so that geometry plays no part. Either way the results are read from the recording colliders and
 * from the calls logged by the level services. Expected numbers depend on cubes that reach one
 * unit from their centre, so two of them overlap along an axis when their centres are less than
 * two apart.
 */
#include "world/collision_manager.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collision_fixtures.h"
#include "world/collision_context.h"
#include "world/collision_responses.h"
#include "world/octree.h"

using namespace world_test;

namespace {

const bounding_box_c area({-1000.0f, -1000.0f, -1000.0f}, {1000.0f, 1000.0f, 1000.0f});

class CollisionManager : public ::testing::Test {
protected:
  // The manager has to be known to the services before Add runs, because creating a body goes
  // through them.
  void SetUp() override
  {
    RegisterCollisionClasses();
    manager = std::make_unique<collision_manager_c>(&octree);
    services.manager = manager.get();
    cube = CubeObject(1.0f);
  }

  // The position is set before the body is created, so the body enters where the object stands,
  // and restore_to sends a restored object back to that same place. The returned pointer stays
  // valid when the vector grows, since the vector holds owning pointers and not the colliders
  // themselves.
  collider_c* Add(class_id_t _class, int _uid, const vector3_c& _position, const vector3_c& _velocity,
                  float _mass = 1.0f)
  {
    auto object = std::make_unique<collider_c>(_class, _uid, _mass);
    object->SetPosition(_position);
    object->restore_to = _position;
    object->SetVelocity(_velocity);
    object->CreateCollisionBody(cube.get(), cube.get());
    octree.AddGameObject(object.get(), nullptr);
    manager->AddBody(object->GetCollisionBody());
    objects.push_back(std::move(object));
    return objects.back().get();
  }

  // Moves every object by its velocity over the step, as the objects'
  // own updates would, then runs the collision step.
  void Step(float _time, float _dt)
  {
    for (auto& object : objects)
      object->SetPosition(object->GetPosition() + object->GetVelocity() * _dt);
    manager->Tick(_time);
  }

  // The order of these members matters: they are destroyed from last to first, so the objects and
  // their bodies go while the cube, the manager, the octree and the services still exist.
  collision_services_c services;
  octree_c octree{area, 4};
  std::unique_ptr<collision_manager_c> manager;
  std::unique_ptr<geom_object_c> cube;
  std::vector<std::unique_ptr<collider_c>> objects;
};

// What one response did to an object.
struct reaction_t {
  int restores;
  std::vector<float> losses;
};

reaction_t Reaction(const collider_c& _object)
{
  return {_object.restores, _object.control_losses};
}

} // namespace

TEST_F(CollisionManager, TableAnswersEachClassPairInItsOwnOrder)
{
  // A marker, not a duration: real losses are positive, so -1 cannot be mistaken for one. Rows
  // that use it are checked only for being above 0.55.
  const float building_loss = -1.0f; // 0.55 plus a share of the impulse
  struct case_t {
    class_id_t first;
    class_id_t second; // 0: the scene
    reaction_t first_reaction;
    reaction_t second_reaction;
  };
  // Rows with zero restores and empty lists are pairs for which no reaction is expected. In the
  // four scene rows the second reaction is left empty and is not compared. The thirteen pairs run
  // in both orders and the scene rows once, which makes 30 dispatches.
  const case_t cases[] = {
      {user_plane_id, ai_plane_id, {1, {0.55f}}, {1, {0.55f}}},
      {user_plane_id, meteor_id, {1, {0.55f}}, {0, {0.55f}}},
      {ai_plane_id, meteor_id, {1, {0.55f}}, {0, {0.55f}}},
      {meteor_id, meteor_id, {0, {0.55f}}, {0, {0.55f}}},
      {user_plane_id, building_id, {1, {building_loss}}, {0, {}}},
      {ai_plane_id, building_id, {1, {building_loss}}, {0, {}}},
      {user_plane_id, robot_id, {1, {0.55f}}, {0, {0.55f}}},
      {ai_plane_id, robot_id, {1, {0.55f}}, {0, {0.55f}}},
      {ai_plane_id, ai_plane_id, {0, {}}, {0, {}}},
      {user_plane_id, user_plane_id, {0, {}}, {0, {}}},
      {building_id, robot_id, {0, {}}, {0, {}}},
      {ai_plane_id, cannon_id, {0, {}}, {0, {}}},
      {meteor_id, building_id, {0, {}}, {0, {}}},
      {user_plane_id, 0, {1, {0.45f}}, {}},
      {ai_plane_id, 0, {1, {0.45f}}, {}},
      {meteor_id, 0, {0, {}}, {}},
      {building_id, 0, {0, {}}, {}},
  };
  for (const case_t& c : cases) {
    // Both orders of the pair reach the same response with the same roles.
    for (bool reversed : {false, true}) {
      if (reversed && c.second == 0)
        continue;
      char names[2][5];
      SCOPED_TRACE(std::string(ClassIdToText(c.first, names[0])) + "/" + std::string(ClassIdToText(c.second, names[1])) +
                   (reversed ? " reversed" : ""));
      // Fresh colliders for each dispatch keep the counts from adding up. In a scene row the
      // second collider is built as an AI plane merely to have a valid class; the table gets
      // nullptr in its place.
      collider_c first(c.first, 1, 1.0f), second(c.second == 0 ? ai_plane_id : c.second, 2, 1.0f);
      first.SetVelocity({1.0f, 0.0f, 0.0f});
      collision_hit_t hit;
      hit.point = {0.5f, 0.0f, 0.0f};
      // The normal points back at the first object, against its velocity, so the first object is
      // running into the contact.
      hit.other_normal = {-1.0f, 0.0f, 0.0f};
      game_object_c* other = c.second == 0 ? nullptr : &second;
      if (reversed)
        manager->GetResponseTable()->Dispatch(&second, &first, hit, manager.get());
      else
        manager->GetResponseTable()->Dispatch(&first, other, hit, manager.get());
      const reaction_t got_first = Reaction(first);
      EXPECT_EQ(got_first.restores, c.first_reaction.restores);
      // The sizes have to match before the loop indexes the expected list, so a mismatch ends the
      // test here.
      ASSERT_EQ(got_first.losses.size(), c.first_reaction.losses.size());
      for (size_t i = 0; i < got_first.losses.size(); ++i) {
        if (c.first_reaction.losses[i] == building_loss)
          EXPECT_GT(got_first.losses[i], 0.55f);
        else
          EXPECT_FLOAT_EQ(got_first.losses[i], c.first_reaction.losses[i]);
      }
      if (c.second != 0) {
        EXPECT_EQ(second.restores, c.second_reaction.restores);
        EXPECT_EQ(second.control_losses, c.second_reaction.losses);
      }
    }
  }
}

namespace {

// Record has no parameter for test data, so it writes to this shared list, which has to be cleared
// before use.
std::vector<std::pair<game_object_c*, game_object_c*>> recorded;

void Record(game_object_c* _first, game_object_c* _second, collision_hit_t&, collision_manager_c*)
{
  recorded.emplace_back(_first, _second);
}

} // namespace

TEST_F(CollisionManager, SwappedEntriesHandTheObjectsInTableOrder)
{
  // A separate table holds just these three entries, so none of the manager's own responses can
  // add to the record.
  collision_response_table_c table;
  table.AddPairResponse(user_plane_id, meteor_id, Record, 1);
  table.AddPairResponse(ai_plane_id, building_id, Record, 0);
  table.AddSingleResponse(meteor_id, Record);
  collider_c plane(user_plane_id, 1, 1.0f), rock(meteor_id, 2, 1.0f), ai(ai_plane_id, 3, 1.0f),
      house(building_id, 4, 1.0f);
  collision_hit_t hit;
  recorded.clear();
  // The last argument of 1 makes the entry answer both orders, so rock and plane arrive as plane
  // and rock. The entry made with 0 ignores house and ai.
  table.Dispatch(&rock, &plane, hit, manager.get());
  table.Dispatch(&plane, &rock, hit, manager.get());
  table.Dispatch(&house, &ai, hit, manager.get()); // one direction only
  table.Dispatch(&rock, nullptr, hit, manager.get());
  // The plane has no single response, and a null first object is not answered even though the rock
  // has one. Six dispatches therefore leave three records.
  table.Dispatch(&plane, nullptr, hit, manager.get());
  table.Dispatch(nullptr, &rock, hit, manager.get());
  using pair_t = std::pair<game_object_c*, game_object_c*>;
  const std::vector<pair_t> expected = {{&plane, &rock}, {&plane, &rock}, {&rock, nullptr}};
  EXPECT_EQ(recorded, expected);
}

TEST_F(CollisionManager, ApproachingPlanesExchangeImpulseDamageAndEffects)
{
  // The user plane is heavy, the AI plane light: each takes damage by the
  // other's inverse mass.
  collider_c* player = Add(user_plane_id, 1, {-0.55f, 0, 0}, {1, 0, 0}, 2.0f);
  // The centres start 2.1 apart, a gap of 0.1 between the cubes. The step of 0.1 moves each plane
  // by 0.1, to -0.45 and 1.45, so they are 1.9 apart and overlap. The first Tick therefore finds
  // nothing and the second finds the contact.
  collider_c* ai = Add(ai_plane_id, 2, {1.55f, 0.2f, 0}, {-1, 0, 0}, 0.5f);
  player->SetEffects("player.wav", "player_anim");
  ai->SetEffects("ai.wav", "ai_anim");
  manager->Tick(0.0f);
  EXPECT_TRUE(player->hits.empty());

  Step(0.1f, 0.1f);
  const auto& contacts = manager->GetContext()->GetContacts();
  ASSERT_EQ(contacts.size(), 1u);
  const collision_hit_t hit = contacts.begin()->second;
  // The signs below rest on the contact being stored from the player's side; seen from the other
  // body they would be swapped.
  ASSERT_EQ(hit.body, player->GetCollisionBody());
  // The relative velocity is 1 - (-1) = 2 along x, and the last two arguments are the inverse
  // masses, 1 / 2 and 1 / 0.5.
  const float j = ContactImpulse(vector3_c(2, 0, 0), hit.other_normal, 1.0f, 0.5f, 2.0f);
  ASSERT_GT(j, 0.0f);

  // Both velocities change by the same impulse in opposite directions, scaled by each plane's own
  // inverse mass, so the light plane changes four times as much.
  EXPECT_NEAR(player->GetVelocity().x, 1.0f + hit.other_normal.x * j * 0.5f, 1e-4f);
  EXPECT_NEAR(ai->GetVelocity().x, -1.0f - hit.other_normal.x * j * 2.0f, 1e-4f);
  ASSERT_EQ(ai->hits.size(), 1u);
  ASSERT_EQ(player->hits.size(), 1u);
  EXPECT_NEAR(ai->hits[0], j * 1.0f * 0.5f, 1e-4f);
  // The player's damage is weighted by 5 and by the AI plane's inverse mass of 2, which makes 10
  // times the impulse, and the cap of 60 is reached at an impulse of 6.
  EXPECT_NEAR(player->hits[0], std::min(60.0f, j * 5.0f * 2.0f), 1e-4f);
  EXPECT_EQ(ai->hit_point, hit.point);
  // The optional has to hold a null pointer here: an empty one would not compare equal, so this
  // also proves that Hit was called.
  EXPECT_EQ(ai->hit_source, nullptr);
  // One restore, like one hit each, shows that the contact was answered once: the new velocities
  // separate the planes, so later passes leave it alone.
  EXPECT_EQ(player->restores, 1);
  EXPECT_EQ(player->control_losses, std::vector<float>{0.55f});
  EXPECT_EQ(player->spins.size(), 1u);
  const std::vector<std::string> effects = {"sound player.wav", "sound ai.wav", "effect player_anim",
                                            "effect ai_anim"};
  EXPECT_EQ(services.calls, effects);
}

TEST_F(CollisionManager, SeparatingContactsAreNeverAnswered)
{
  collider_c* player = Add(user_plane_id, 1, {0, 0, 0}, {-1, 0, 0});
  collider_c* ai = Add(ai_plane_id, 2, {1.5f, 0, 0}, {1, 0, 0});
  manager->Tick(1.0f);
  // The cubes overlap by 0.5, so the contact is found and kept; only the response is held back,
  // because the planes move apart.
  EXPECT_EQ(manager->GetContext()->GetContacts().size(), 1u);
  EXPECT_TRUE(player->hits.empty());
  EXPECT_TRUE(ai->control_losses.empty());
  EXPECT_FALSE(IsApproaching({0, 0, 0}, {0, 0, 0}, {1, 0, 0}));
  // Being slower than zero along the normal is not enough: -0.0011 counts as approaching and
  // -0.0009 does not, so the limit lies between them.
  EXPECT_TRUE(IsApproaching({-0.0011f, 0, 0}, {0, 0, 0}, {1, 0, 0}));
  EXPECT_FALSE(IsApproaching({-0.0009f, 0, 0}, {0, 0, 0}, {1, 0, 0}));
}

namespace {
// Shared by two responses in this file, so each test sets it to zero before the ticks it counts.
int still_approaching_calls = 0;
void KeepApproaching(game_object_c*, game_object_c*, collision_hit_t&, collision_manager_c*)
{
  ++still_approaching_calls;
}
} // namespace

// The response changes no velocity, so the contact is still approaching after each pass and only
// the pass limit ends the loop. Plane and cannon do not react by default, which leaves the
// counting response as the only one.
TEST_F(CollisionManager, ContactThatKeepsApproachingRunsFiftyPasses)
{
  Add(ai_plane_id, 1, {0, 0, 0}, {1, 0, 0});
  Add(cannon_id, 2, {1.5f, 0, 0}, {0, 0, 0});
  manager->GetResponseTable()->AddPairResponse(ai_plane_id, cannon_id, KeepApproaching, 1);
  still_approaching_calls = 0;
  manager->Tick(1.0f);
  EXPECT_EQ(still_approaching_calls, 50);
  manager->ProcessContacts(); // the contacts stay until the next update
  EXPECT_EQ(still_approaching_calls, 100);
}

namespace {
// Takes the second object's body out by deleting it, as an object that
// switches its collision model does.
void DeleteSecondBody(game_object_c*, game_object_c* _second, collision_hit_t&, collision_manager_c*)
{
  ++still_approaching_calls;
  _second->SetCollisionBody(nullptr);
}
} // namespace

TEST_F(CollisionManager, BodiesLeavingDuringTheStepTakeTheirContactsAlong)
{
  // The cannon touches both robots; answering the first contact deletes
  // the cannon's body, and its second contact goes with it.
  Add(robot_id, 1, {-1.5f, 0, 0}, {1, 0, 0});
  collider_c* cannon = Add(cannon_id, 2, {0, 0, 0}, {0, 0, 0});
  Add(robot_id, 3, {1.5f, 0, 0}, {-1, 0, 0});
  manager->GetResponseTable()->AddPairResponse(robot_id, cannon_id, DeleteSecondBody, 1);
  still_approaching_calls = 0;
  manager->Tick(1.0f);
  // A count of 2 would mean that the second contact outlived the cannon's body, and a larger one
  // that the first was answered again in later passes.
  EXPECT_EQ(still_approaching_calls, 1);
  EXPECT_EQ(cannon->GetCollisionBody(), nullptr);
  EXPECT_TRUE(manager->GetContext()->GetContacts().empty());
  EXPECT_EQ(manager->GetContext()->GetBodyCount(), 2u);

  // A body that joins between steps is swept from where it entered.
  collider_c* late = Add(cannon_id, 4, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(late->GetCollisionBody()->GetCurrent().GetTranslation(), vector3_c(0, 0, 0));
  still_approaching_calls = 0;
  manager->Tick(2.0f);
  EXPECT_EQ(still_approaching_calls, 1);
}

TEST_F(CollisionManager, WeightlessObjectsLeaveVelocitiesAndShieldsFinite)
{
  // Dividing by a mass of zero would give infinity, and infinity times zero is not a number;
  // isfinite rejects both. The check that the AI plane was hit keeps the loops from passing on a
  // contact that was never answered.
  collider_c* player = Add(user_plane_id, 1, {-0.5f, 0, 0}, {5, 0, 0}, 0.0f);
  collider_c* ai = Add(ai_plane_id, 2, {1.0f, 0, 0}, {-5, 0, 0}, 1.0f);
  manager->Tick(1.0f);
  ASSERT_FALSE(ai->hits.empty());
  for (const collider_c* object : {player, ai}) {
    EXPECT_TRUE(std::isfinite(object->GetVelocity().x));
    for (float damage : object->hits)
      EXPECT_TRUE(std::isfinite(damage));
    for (const auto& [heading, pitch] : object->spins)
      EXPECT_TRUE(std::isfinite(heading) && std::isfinite(pitch));
  }
}

TEST_F(CollisionManager, PlanesTouchingTheGroundTakeTheFullCap)
{
  struct case_t {
    class_id_t plane;
    float speed;
    float damage;
  };
  // The user plane takes 60 at speed 1 as well as at 300, so the damage does not grow with the
  // impact; the AI plane's value is 30.
  const case_t cases[] = {
      {user_plane_id, 1.0f, 60.0f},
      {user_plane_id, 300.0f, 60.0f},
      {ai_plane_id, 1.0f, 30.0f},
  };
  int uid = 10;
  for (const case_t& c : cases) {
    collider_c* plane = Add(c.plane, ++uid, {0, 500, 0}, {0, -c.speed, 0}, 2.0f);
    plane->SetTerrainEffects("ground.wav", "dust");
    collision_hit_t contact;
    contact.body = plane->GetCollisionBody();
    contact.point = {0, 499, 0};
    contact.other_normal = {0, 1, 0};
    // No ground geometry exists here, so the scene contact is put into the context by hand and the
    // following Tick answers it.
    manager->GetContext()->AddSceneContact(contact, uid);
    services.calls.clear();
    manager->Tick(static_cast<float>(uid));
    ASSERT_EQ(plane->hits.size(), 1u);
    EXPECT_EQ(plane->hits[0], c.damage);
    EXPECT_NEAR(plane->GetVelocity().y, c.speed, c.speed * 1e-4f); // bounced back up
    EXPECT_EQ(plane->control_losses, std::vector<float>{0.45f});
    EXPECT_EQ(plane->restores, 1);
    const std::vector<std::string> effects = {"sound ground.wav", "effect dust"};
    EXPECT_EQ(services.calls, effects);
    // The next case puts its plane at the same spot, so this body has to leave first, or the two
    // planes would overlap and could answer each other as well.
    plane->GetCollisionBody()->Unregister();
  }
}

TEST_F(CollisionManager, SpinsTurnAwayFromSideContactsWithinTheirLimits)
{
  struct case_t {
    const char* label;
    class_id_t ground;
    vector3_c point;
    float heading_rate;
    float pitch_rate;
  };
  // The largest turning rate expected from a building; the robot row reaches 3.1415927 instead, so
  // the limit depends on the class that is hit.
  const float limit = 1.7278f;
  // A contact to the right turns the heading negative and one above turns the pitch positive.
  // Sideways offsets of 0.05 at a distance of 10 give no spin at all.
  const case_t cases[] = {
      {"straight ahead", building_id, {0.05f, -0.05f, 10.0f}, 0.0f, 0.0f},
      {"building to the right", building_id, {10.0f, 0.0f, 0.0f}, -limit, 0.0f},
      {"building above", building_id, {0.0f, 10.0f, 0.0f}, 0.0f, limit},
      {"robot to the right", robot_id, {10.0f, 0.0f, 0.0f}, -3.1415927f, 0.0f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.label);
    collider_c plane(ai_plane_id, 1, 1.0f), ground(c.ground, 2, 1000.0f);
    plane.SetVelocity({0, 0, 500});
    collision_hit_t hit;
    hit.point = c.point;
    hit.other_normal = {0, 0, -1};
    manager->GetResponseTable()->Dispatch(&plane, &ground, hit, manager.get());
    ASSERT_EQ(plane.spins.size(), 1u);
    EXPECT_FLOAT_EQ(plane.spins[0].first, c.heading_rate);
    EXPECT_FLOAT_EQ(plane.spins[0].second, c.pitch_rate);
    EXPECT_EQ(plane.GetVelocity().z < 0.0f, true); // only the plane bounces
    EXPECT_EQ(ground.GetVelocity(), vector3_c(0, 0, 0));
    ASSERT_EQ(plane.hits.size(), 1u);
    EXPECT_EQ(plane.hits[0], 30.0f);
  }
}

TEST_F(CollisionManager, TuningValuesSteerTheResponses)
{
  // The tuning is set before Dispatch because the response works with the manager it is handed.
  collision_tuning_t tuning;
  tuning.restitution_coeff = 0.0f;
  tuning.max_destruction = 0.25f;
  manager->SetTuning(tuning);
  collider_c first(ai_plane_id, 1, 1.0f), second(meteor_id, 2, 1.0f);
  second.SetVelocity({-2, 0, 0});
  collision_hit_t hit;
  hit.point = {0.5f, 0.0f, 0.0f};
  hit.other_normal = {-1.0f, 0.0f, 0.0f}; // towards the first object
  manager->GetResponseTable()->Dispatch(&first, &second, hit, manager.get());
  // A perfectly plastic contact leaves both at the common velocity.
  EXPECT_FLOAT_EQ(first.GetVelocity().x, -1.0f);
  // With equal masses the common velocity is (0 - 2) / 2 = -1, so the plane at rest is pushed
  // along and the meteor loses half its speed.
  EXPECT_FLOAT_EQ(second.GetVelocity().x, -1.0f);
  // Both hits equal the tuned 0.25, where other tests in this file see 30 for an AI plane.
  EXPECT_EQ(first.hits, std::vector<float>{0.25f});
  EXPECT_EQ(second.hits, std::vector<float>{0.25f});
}
