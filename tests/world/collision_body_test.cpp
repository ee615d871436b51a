#include "world/collision_body.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "collision_fixtures.h"
#include "world/collision_context.h"
#include "world/octree.h"

using namespace world_test;

namespace {

const bounding_box_c area({-1000.0f, -1000.0f, -1000.0f}, {1000.0f, 1000.0f, 1000.0f});

matrix34_c At(const vector3_c& _position)
{
  matrix34_c m;
  m.SetIdentity();
  m.SetTranslationPart(_position);
  return m;
}

// A level with an octree and a collision manager; bodies are made through
// the objects as the game makes them.
class CollisionLevel : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterCollisionClasses();
    manager = std::make_unique<collision_manager_c>(&octree);
    services.manager = manager.get();
  }

  collider_c* Add(class_id_t _class, int _uid, const vector3_c& _position, float _half = 1.0f)
  {
    auto object = std::make_unique<collider_c>(_class, _uid, 1.0f);
    object->SetPosition(_position);
    object->CreateCollisionBody(Cube(_half), Cube(_half));
    octree.AddGameObject(object.get(), nullptr);
    manager->AddBody(object->GetCollisionBody());
    objects.push_back(std::move(object));
    return objects.back().get();
  }

  geom_object_c* Cube(float _half)
  {
    for (auto& cube : cubes) {
      if (cube->GetMeshBox().max.x == _half)
        return cube.get();
    }
    cubes.push_back(CubeObject(_half));
    cubes.back()->UpdateBoundingBox();
    return cubes.back().get();
  }

  collision_context_c& Context() { return *manager->GetContext(); }

  collision_services_c services;
  octree_c octree{area, 4};
  std::unique_ptr<collision_manager_c> manager;
  std::vector<std::unique_ptr<geom_object_c>> cubes;
  std::vector<std::unique_ptr<collider_c>> objects;
};

} // namespace

TEST(CollisionPairKey, KeepsEveryPairApart)
{
  struct case_t {
    int a, b;
    uint64 key;
  };
  const case_t cases[] = {
      {3, 5, 0x0000000500000003ull},
      {5, 3, 0x0000000500000003ull},
      {7, collision_scene_uid, 0x7FFFFFFF00000007ull},
      {-1, 2, 0x00000002FFFFFFFFull},
      // Target numbers past 16 bits: once (0x10001, 3) and (1, 3) shared a
      // key, and a body numbered 0xFFFF stood in for the scene.
      {0x10001, 3, 0x0001000100000003ull},
      {1, 3, 0x0000000300000001ull},
      {0xFFFF, 7, 0x0000FFFF00000007ull},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(MakeCollisionPairKey(c.a, c.b), c.key) << c.a << " " << c.b;
}

TEST(CollisionBody, TransformationsSweepTheBoundingSphere)
{
  coldet_collision_context_c context(nullptr);
  auto cube = CubeObject(1.0f);
  collision_body_c body(nullptr);
  body.BuildModel(cube.get(), cube.get(), &context);
  const float r = std::sqrt(3.0f);
  ASSERT_NEAR(body.GetRadius(), r, 1e-5f);
  EXPECT_FALSE(body.GetBox().IsValid());

  body.ResetTransformation(At({1, 2, 3}));
  EXPECT_EQ(body.GetPreviousTime(), 0.0f);
  EXPECT_NEAR(body.GetBox().min.x, 1.0f - r, 1e-5f);
  EXPECT_NEAR(body.GetBox().max.z, 3.0f + r, 1e-5f);

  struct step_t {
    vector3_c position;
    float time;
    float previous_x; // of the previous transformation afterwards
    float previous_time;
  };
  // The first step after a reset sweeps nothing, and so does a step at the
  // time the previous transformation was taken.
  const step_t steps[] = {
      {{5, 2, 3}, 1.0f, 5.0f, 1.0f},
      {{6, 2, 3}, 1.0f, 6.0f, 1.0f},
      {{9, 2, 3}, 2.0f, 6.0f, 1.0f},
      {{10, 2, 3}, 2.0f, 9.0f, 2.0f},
      {{12, 2, 3}, 3.0f, 10.0f, 2.0f},
  };
  for (const step_t& s : steps) {
    body.SetTransformation(At(s.position), s.time);
    EXPECT_EQ(body.GetPrevious().GetTranslation().x, s.previous_x);
    EXPECT_EQ(body.GetPreviousTime(), s.previous_time);
    EXPECT_EQ(body.GetCurrent().GetTranslation(), s.position);
    EXPECT_EQ(body.GetCurrentTime(), s.time);
    EXPECT_NEAR(body.GetBox().min.x, s.previous_x - r, 1e-5f);
    EXPECT_NEAR(body.GetBox().max.x, s.position.x + r, 1e-5f);
  }
}

TEST(CollisionBody, SweptTestCatchesBodiesThatPassThroughEachOther)
{
  coldet_collision_context_c context(nullptr);
  auto cube = CubeObject(0.5f);
  collision_body_c mover(nullptr), still(nullptr);
  mover.BuildModel(cube.get(), cube.get(), &context);
  still.BuildModel(cube.get(), cube.get(), &context);
  still.ResetTransformation(At({0, 0, 0}));
  still.SetTransformation(At({0, 0, 0}), 1.0f);
  still.SetTransformation(At({0, 0, 0}), 2.0f);

  // From -10 to +10 in one step: far more than 16 eighths of a radius, so 16
  // sub-steps of 1.25; the cubes first touch after the eighth (at 0).
  mover.ResetTransformation(At({-10, 0, 0}));
  mover.SetTransformation(At({-10, 0, 0}), 1.0f);
  mover.SetTransformation(At({10, 0, 0}), 2.0f);
  collision_hit_t hit;
  ASSERT_TRUE(mover.Collide(&still, hit));
  EXPECT_FLOAT_EQ(hit.time, 1.0f + 1.0f / 16.0f * 7.0f);
  EXPECT_NEAR(hit.point.x, 0.0f, 0.51f);

  // Neither moved: tested once, at the current places.
  collision_body_c near(nullptr);
  near.BuildModel(cube.get(), cube.get(), &context);
  near.ResetTransformation(At({0.9f, 0, 0}));
  near.SetTransformation(At({0.9f, 0, 0}), 2.0f);
  hit = collision_hit_t();
  ASSERT_TRUE(near.Collide(&still, hit));
  EXPECT_EQ(hit.time, 2.0f);

  // Boxes apart: no test at all.
  near.SetTransformation(At({5, 0, 0}), 3.0f);
  near.SetTransformation(At({5, 0, 0}), 4.0f);
  EXPECT_FALSE(near.Collide(&still, hit));

  // A body without a model never touches anything.
  collision_body_c empty(nullptr);
  empty.ResetTransformation(At({0, 0, 0}));
  EXPECT_FALSE(empty.Collide(&still, hit));
  EXPECT_FALSE(still.Collide(&empty, hit));
}

TEST(CollisionBody, BodiesSharingOneModelMeetOnlyWhereEachStands)
{
  coldet_collision_context_c context(nullptr);
  auto cube = CubeObject(1.0f);
  collision_body_c a(nullptr), b(nullptr);
  a.BuildModel(cube.get(), cube.get(), &context);
  b.BuildModel(cube.get(), cube.get(), &context);
  ASSERT_EQ(a.GetModel(), b.GetModel());
  struct case_t {
    float gap_x;
    bool touching;
  };
  // Bounding spheres of radius √3 overlap in every case.
  for (const case_t c : {case_t{2.5f, false}, case_t{1.9f, true}}) {
    a.ResetTransformation(At({0, 0, 0}));
    b.ResetTransformation(At({c.gap_x, 0, 0}));
    collision_hit_t hit;
    EXPECT_EQ(a.Collide(&b, hit), c.touching) << c.gap_x;
  }
}

TEST(CollisionBody, ModelWithoutExtentSweepsAtMostSixteenSteps)
{
  coldet_collision_context_c context(nullptr);
  // A single vertex at the origin: radius 0, so any movement asks for
  // infinitely many sub-steps.
  collision_model_c* point = context.GetModel(&context);
  point->AddVertex({0, 0, 0});
  collision_body_c dot(nullptr), cube_body(nullptr);
  dot.SetModel(point);
  EXPECT_TRUE(point->IsBuilt());
  EXPECT_EQ(dot.GetRadius(), 0.0f);
  auto cube = CubeObject(1.0f);
  cube_body.BuildModel(cube.get(), cube.get(), &context);
  dot.ResetTransformation(At({-1, 0, 0}));
  dot.SetTransformation(At({-1, 0, 0}), 1.0f);
  dot.SetTransformation(At({1, 0, 0}), 2.0f);
  cube_body.ResetTransformation(At({0, 0, 0}));
  collision_hit_t hit;
  EXPECT_FALSE(dot.Collide(&cube_body, hit)); // no triangles, but it ends
}

TEST(CollisionBody, SweepStepsNeedARadiusAndAFiniteDistance)
{
  struct case_t {
    float distance_this, radius_this, distance_other, radius_other;
    int steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const case_t cases[] = {
      {0.0f, 1.0f, 0.0f, 1.0f, 1},     // nobody moved
      {0.5f, 1.0f, 0.0f, 1.0f, 4},     // four eighths of a radius
      {0.1f, 1.0f, 0.3f, 0.5f, 4},     // the other decides
      {40.0f, 1.0f, 0.0f, 1.0f, 16},   // at most 16
      {5.0f, 0.0f, 0.0f, 1.0f, 1},     // no extent: no division by zero
      {5.0f, -1.0f, 0.0f, 1.0f, 1},    // no model yet
      {5.0f, 0.0f, 0.25f, 1.0f, 2},    // the other body still counts
      {nan, 1.0f, 0.0f, 1.0f, 1},      // a lost place is no number of steps
      {inf, 1.0f, 0.0f, 1.0f, 1},
      {1e30f, 1e-30f, 0.0f, 1.0f, 16}, // a quotient beyond any int
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance_this << " " << c.radius_this);
    EXPECT_EQ(collision_body_c::GetSweepSteps(c.distance_this, c.radius_this, c.distance_other, c.radius_other),
              c.steps);
    EXPECT_EQ(collision_body_c::GetSweepSteps(c.distance_other, c.radius_other, c.distance_this, c.radius_this),
              c.steps);
  }
}

TEST(CollisionBody, RayTestsPlaceTheModelAtTheCurrentTransformation)
{
  coldet_collision_context_c context(nullptr);
  auto cube = CubeObject(1.0f);
  collision_body_c body(nullptr);
  body.BuildModel(cube.get(), cube.get(), &context);
  body.ResetTransformation(At({0, 0, 50}));
  body.SetTransformation(At({0, 0, 50}), 4.0f);
  collision_ray_t ray;
  ray.mode = 3;
  collision_hit_t hit;
  ASSERT_TRUE(body.RayCollision(ray, hit));
  EXPECT_NEAR(hit.point.z, 49.0f, 1e-4f);
  EXPECT_EQ(hit.body, &body);
  EXPECT_EQ(hit.other, nullptr);
  EXPECT_EQ(hit.time, 4.0f);
  ray.mode = 0;
  EXPECT_FALSE(body.RayCollision(ray, hit));
}

TEST_F(CollisionLevel, RegistrationIsByUidAndResetsToTheOwner)
{
  collider_c* plane = Add(ai_plane_id, 4, {1, 2, 3});
  collision_body_c* body = plane->GetCollisionBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetContext(), &Context());
  EXPECT_EQ(body->GetCurrent().GetTranslation(), vector3_c(1, 2, 3));
  EXPECT_EQ(Context().GetStatisticValue(4), 1.0f);

  // A second object of the same uid stays out, and leaving does not take
  // the first one's entry with it.
  collider_c* twin = Add(ai_plane_id, 4, {9, 9, 9});
  EXPECT_EQ(twin->GetCollisionBody()->GetContext(), nullptr);
  manager->RemoveBody(twin->GetCollisionBody());
  EXPECT_TRUE(Context().HasBody(body));

  // A registered body adds nothing a second time.
  manager->AddBody(body);
  EXPECT_EQ(Context().GetBodyCount(), 1u);

  // A body filed under a uid its owner no longer has cannot be found.
  plane->SetUid(40);
  try {
    manager->RemoveBody(body);
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Trying to remove object that's not on the list!");
  }
  plane->SetUid(4);
  body->Unregister();
  EXPECT_EQ(body->GetContext(), nullptr);
  EXPECT_EQ(Context().GetBodyCount(), 0u);
  body->Unregister(); // stays usable and unregistered
}

TEST_F(CollisionLevel, DeletedBodiesLeaveNoEntryBehind)
{
  collider_c* plane = Add(ai_plane_id, 4, {0, 0, 0});
  Add(user_plane_id, 5, {1.5f, 0, 0});
  Context().Update(1.0f);
  ASSERT_EQ(Context().GetContacts().size(), 1u);
  // Filed under 4, deleted as 41: it still goes, with its contact.
  plane->SetUid(41);
  plane->SetCollisionBody(nullptr);
  EXPECT_EQ(Context().GetBodyCount(), 1u);
  EXPECT_TRUE(Context().GetContacts().empty());
  Context().Update(2.0f);
}

TEST_F(CollisionLevel, MaskCellsAreOneDirectionAndRowsWhole)
{
  EXPECT_EQ(Context().GetPairMask(ai_plane_id, ai_plane_id), 3);
  Context().SetPairMask(ai_plane_id, ai_plane_id, 0);
  Context().SetRowMask(robot_id, 0);
  Context().SetPairMask(robot_id, user_plane_id, 3);
  EXPECT_EQ(Context().GetPairMask(ai_plane_id, ai_plane_id), 0);
  EXPECT_EQ(Context().GetPairMask(robot_id, ai_plane_id), 0);
  EXPECT_EQ(Context().GetPairMask(robot_id, user_plane_id), 3);
  EXPECT_EQ(Context().GetPairMask(ai_plane_id, robot_id), 3);

  // A class the factory did not know when the context was made has no
  // cells: writes go nowhere, reads give the default.
  object_factory_c::GetInstance().RegisterClass(MakeClassId("late"), {0, nullptr, generation_never});
  Context().SetPairMask(MakeClassId("late"), ai_plane_id, 0);
  Context().SetRowMask(MakeClassId("nope"), 0);
  EXPECT_EQ(Context().GetPairMask(MakeClassId("late"), ai_plane_id), 3);
  EXPECT_EQ(Context().GetPairMask(ai_plane_id, MakeClassId("nope")), 3);
}

TEST_F(CollisionLevel, UpdateFilesOneContactPerTouchingPairTheMaskAllows)
{
  collider_c* a = Add(user_plane_id, 1, {0, 0, 0});
  collider_c* b = Add(ai_plane_id, 2, {1.5f, 0, 0});
  collider_c* c = Add(ai_plane_id, 3, {0, 1.5f, 0});
  Add(ai_plane_id, 4, {50, 0, 0}); // alone
  collider_c* s1 = Add(building_id, 5, {200, 0, 0});
  collider_c* s2 = Add(building_id, 6, {201, 0, 0});
  s1->GetCollisionBody()->is_static = true;
  s2->GetCollisionBody()->is_static = true;
  Context().SetPairMask(ai_plane_id, ai_plane_id, 0);

  Context().Update(1.0f);
  const auto& contacts = Context().GetContacts();
  // b and c touch each other too, but AI planes never test each other, and
  // the two touching buildings never search.
  ASSERT_EQ(contacts.size(), 2u);
  const collision_hit_t& ab = contacts.at(MakeCollisionPairKey(1, 2));
  EXPECT_EQ(ab.time, 1.0f);
  EXPECT_TRUE((ab.body == a->GetCollisionBody() && ab.other == b->GetCollisionBody()) ||
              (ab.body == b->GetCollisionBody() && ab.other == a->GetCollisionBody()));
  EXPECT_TRUE(Context().HasContact(3, 1));
  EXPECT_FALSE(Context().HasContact(2, 3));
  (void)c;

  EXPECT_EQ(Context().GetStatisticValue(4), 6.0f);
  EXPECT_EQ(Context().GetStatisticValue(5), 4.0f);
  EXPECT_GT(Context().GetStatisticValue(2), 0.0f);
  EXPECT_EQ(Context().GetStatisticValue(99), 0.0f);
  EXPECT_STREQ(Context().GetStatisticName(0), "Total number of collision objects tested");
  EXPECT_STREQ(Context().GetStatisticName(3), "Avg number of nodes tested per object");
  EXPECT_STREQ(Context().GetStatisticName(5), "Number of dynamic objects in context");

  // Moved apart, the next update forgets the contacts.
  b->SetPosition({30, 0, 0});
  c->SetPosition({0, 30, 0});
  Context().Update(2.0f);
  Context().Update(3.0f);
  EXPECT_TRUE(Context().GetContacts().empty());
}

TEST_F(CollisionLevel, AveragesAreZeroWithoutMovingBodies)
{
  collider_c* s = Add(building_id, 5, {0, 0, 0});
  s->GetCollisionBody()->is_static = true;
  Context().Update(1.0f);
  for (unsigned i : {0u, 1u, 2u, 3u, 5u})
    EXPECT_EQ(Context().GetStatisticValue(i), 0.0f) << i;
  EXPECT_EQ(Context().GetStatisticValue(4), 1.0f);
}

TEST_F(CollisionLevel, SceneContactsArriveWithTheNextUpdateOncePerUid)
{
  collider_c* plane = Add(user_plane_id, 7, {0, 0, 0});
  collision_hit_t first;
  first.body = plane->GetCollisionBody();
  first.time = 0.5f;
  collision_hit_t second = first;
  second.time = 0.75f;
  Context().AddSceneContact(first, 7);
  Context().AddSceneContact(second, 7);
  EXPECT_TRUE(Context().GetContacts().empty());
  Context().Update(1.0f);
  ASSERT_EQ(Context().GetContacts().size(), 1u);
  EXPECT_EQ(Context().GetContacts().begin()->first, MakeCollisionPairKey(7, collision_scene_uid));
  EXPECT_EQ(Context().GetContacts().begin()->second.time, 0.5f);
  Context().Update(2.0f);
  EXPECT_TRUE(Context().GetContacts().empty());
}

TEST_F(CollisionLevel, RemovedBodiesTakeTheirContactsAlong)
{
  collider_c* a = Add(user_plane_id, 1, {0, 0, 0});
  Add(ai_plane_id, 2, {1.5f, 0, 0});
  Context().Update(1.0f);
  ASSERT_EQ(Context().GetContacts().size(), 1u);
  a->CreateCollisionBody(Cube(1.0f), Cube(1.0f)); // the old body is deleted
  EXPECT_TRUE(Context().GetContacts().empty());
  EXPECT_EQ(Context().GetBodyCount(), 1u);
}

TEST_F(CollisionLevel, BodiesOutliveTheContextSafely)
{
  collider_c* a = Add(user_plane_id, 1, {0, 0, 0});
  manager.reset();
  services.manager = nullptr;
  EXPECT_EQ(a->GetCollisionBody()->GetContext(), nullptr);
  EXPECT_EQ(a->GetCollisionBody()->GetModel(), nullptr);
  collision_hit_t hit;
  collision_ray_t ray;
  EXPECT_FALSE(a->GetCollisionBody()->RayCollision(ray, hit));
}

TEST_F(CollisionLevel, DebugCubesFollowTheSweptBoxWhileShown)
{
  collider_c* plane = Add(ai_plane_id, 1, {0, 0, 0});
  collider_c* player = Add(user_plane_id, 2, {100, 0, 0});
  Context().Update(1.0f);
  EXPECT_EQ(plane->GetCollisionBody()->GetDebugCube(), nullptr);

  services.debug_cubes = true;
  plane->SetPosition({10, 0, 0});
  Context().Update(2.0f);
  null_object_c* cube = plane->GetCollisionBody()->GetDebugCube();
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(services.loaded.size(), 1u); // the player's own body shows none
  EXPECT_EQ(services.loaded[0], "data\\debug\\cube.lwo");
  EXPECT_EQ(player->GetCollisionBody()->GetDebugCube(), nullptr);
  const bounding_box_c& box = plane->GetCollisionBody()->GetBox();
  EXPECT_EQ(cube->position, box.GetCentre());
  EXPECT_EQ(cube->scale, (box.max - box.min) * 0.5f);
  EXPECT_TRUE(cube->GetFlags() & object_visible);

  services.debug_cubes = false;
  Context().Update(3.0f);
  EXPECT_EQ(plane->GetCollisionBody()->GetDebugCube(), cube);
  EXPECT_FALSE(cube->GetFlags() & object_visible);

  plane->SetCollisionBody(nullptr);
  EXPECT_EQ(services.released, 1);
}
