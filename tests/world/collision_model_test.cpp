/*
 * Builds collision models from small geometries and checks the contacts, ray hits, radii and
 * placements they report. Geometry goes through collision_body_c::BuildModel, which takes a model
 * from the context by key and fills it unless that key was built before. Queries come after
 * UpdateTransformation, since points and normals are given in world space. The context has to
 * outlive the model pointers the tests hold.
 */
#include "world/collision_model.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "collision_fixtures.h"
#include "platform/collision/triangle_model.h"
#include "world/collision_body.h"
#include "world/collision_context.h"

using namespace world_test;

namespace {

// Stands for a model of some other kind: it has no context, drops its triangles and meets nothing.
// The type alone matters, so that Collide on a real model is handed something it cannot work with.
class foreign_model_c : public collision_model_c {
public:
  foreign_model_c() : collision_model_c(nullptr) {}
  void AddTriangle(int, int, int) override {}
  bool Collide(collision_model_c*, collision_hit_t&) override { return false; }
  bool CollidePlaced(const matrix34_c&, collision_model_c*, const matrix34_c&, collision_hit_t&) override
  {
    return false;
  }
  bool RayCollision(const collision_ray_t&, collision_hit_t&) override { return false; }
};

matrix34_c Placed(const vector3_c& _position, float _heading = 0.0f)
{
  matrix34_c m;
  // Axis 1 is y and the heading is in radians, so 1.5707964 gives a quarter turn.
  m.SetRotation(1, _heading);
  m.SetTranslationPart(_position);
  return m;
}

// A finished model holding one cube of half size 1.
collision_model_c* Cube(coldet_collision_context_c& _context, const void* _key)
{
  // The body is gone on return while the tests go on using its model, so the caller's context must
  // stay alive. Two separate cubes in one context need two different keys.
  auto geometry = CubeObject(1.0f);
  collision_body_c body(nullptr);
  body.BuildModel(_key, geometry.get(), &_context);
  return body.GetModel();
}

const coldet_collision_model_c& Coldet(collision_model_c* _model)
{
  return dynamic_cast<const coldet_collision_model_c&>(*_model);
}

void ExpectUnit(const vector3_c& _v)
{
  EXPECT_NEAR(_v.Length(), 1.0f, 1e-3f);
}

} // namespace

TEST(CollisionRecords, StartUnsetAndRaysLookDownZ)
{
  const collision_hit_t hit;
  EXPECT_EQ(hit.body, nullptr);
  EXPECT_EQ(hit.other, nullptr);
  EXPECT_EQ(hit.time, -1.0f);
  // Infinity marks a vector that nothing has written. Later tests rely on it to show that a failed
  // query left the record alone.
  for (const vector3_c* v : {&hit.point, &hit.normal, &hit.other_normal}) {
    EXPECT_TRUE(std::isinf(v->x) && std::isinf(v->y) && std::isinf(v->z));
  }
  const collision_ray_t ray;
  EXPECT_EQ(ray.mode, 1);
  EXPECT_EQ(ray.direction, vector3_c(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(ray.min_distance, 0.0f);
  EXPECT_TRUE(std::isinf(ray.max_distance));
}

TEST(CollisionModel, BuildsFromEveryTriangleSetOfEveryMeshOnce)
{
  coldet_collision_context_c context(nullptr);
  // Mesh 1: a line set (ignored) and a triangle far out along x; mesh 2: a
  // triangle whose indexes start again at 0, so it must be offset by the
  // three vertices before it.
  geom_object_c geometry("ship", nullptr);
  auto lines = std::make_shared<line_set_c>();
  lines->vertices.resize(2);
  // If line vertices counted, the radius would be at least 100 instead of sqrt(27), about 5.2.
  lines->vertices[1].position = {100.0f, 0.0f, 0.0f};
  lines->lines.push_back({0, 1});
  geometry.CreateMesh("a", Geometry({lines, TriangleSet({{4, -1, 0}, {4, 1, 0}, {4, 0, 2}}, {{0, 1, 2}})}));
  geometry.CreateMesh("b", Geometry({TriangleSet({{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}, {{0, 1, 2}})}));

  collision_body_c first(nullptr);
  first.BuildModel(&geometry, &geometry, &context);
  collision_model_c* model = first.GetModel();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->IsBuilt());
  EXPECT_EQ(Coldet(model).GetKitModel().GetTriangleCount(), 2u);
  EXPECT_NEAR(model->GetRadius(), std::sqrt(27.0f), 1e-4f); // (1, -1, 5); the lines take no part
  EXPECT_EQ(first.GetRadius(), model->GetRadius());

  // The second triangle is where mesh b put it: a ray down z meets it at 5.
  collision_ray_t ray;
  ray.origin = {0.0f, 0.0f, -10.0f};
  collision_hit_t hit;
  model->UpdateTransformation(Placed({0, 0, 0}));
  // Without the index offset the second triangle would repeat the first, which stands at x = 4 and
  // off the ray, and this query would miss.
  ASSERT_TRUE(model->RayCollision(ray, hit));
  EXPECT_NEAR(hit.point.z, 5.0f, 1e-4f);

  // The same key gives the same model, which is not filled again.
  collision_body_c second(nullptr);
  second.BuildModel(&geometry, CubeObject(3.0f).get(), &context);
  EXPECT_EQ(second.GetModel(), model);
  EXPECT_EQ(Coldet(model).GetKitModel().GetTriangleCount(), 2u);
  EXPECT_EQ(second.GetRadius(), model->GetRadius());
}

TEST(CollisionModel, DegenerateMeshesBuildWithoutHarm)
{
  struct case_t {
    const char* label;
    std::vector<primitive_set_ptr_c> sets;
    unsigned triangles;
    // Taken over all vertices of the triangle sets, whether or not a triangle uses them: the strip
    // gives no triangle but a radius of 3.
    float radius;
  };
  const float nan = std::nanf("");
  auto strip = std::make_shared<triangle_set_c>(); // vertices, no indices: nothing to add
  strip->vertices.resize(3);
  strip->vertices[2].position = {0.0f, 3.0f, 0.0f};
  // An index is checked against its own set. In the later-set case, 1 and 2 would be valid if both
  // sets were numbered together, but the first set has a single vertex, so the triangle is
  // dropped. The collapsed triangle is kept, since its indexes are valid.
  const case_t cases[] = {
      {"no sets", {}, 0, 0.0f},
      {"empty set", {TriangleSet({}, {})}, 0, 0.0f},
      {"index past the set's vertices", {TriangleSet({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 7}})}, 0, 1.0f},
      {"indexes into a later set are not followed",
       {TriangleSet({{2, 0, 0}}, {{0, 1, 2}}), TriangleSet({{0, 1, 0}, {0, 0, 1}}, {})},
       0,
       2.0f},
      {"collapsed triangle", {TriangleSet({{1, 1, 1}}, {{0, 0, 0}})}, 1, std::sqrt(3.0f)},
      {"strip without indexes", {strip}, 0, 3.0f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.label);
    coldet_collision_context_c context(nullptr);
    geom_object_c geometry("odd", nullptr);
    if (!c.sets.empty())
      geometry.CreateMesh("m", Geometry(c.sets));
    collision_body_c body(nullptr);
    body.BuildModel(&geometry, &geometry, &context);
    collision_model_c* model = body.GetModel();
    EXPECT_EQ(Coldet(model).GetKitModel().GetTriangleCount(), c.triangles);
    EXPECT_NEAR(model->GetRadius(), c.radius, 1e-5f);

    // Tests against such a model answer and meet nothing solid.
    collision_model_c* cube = Cube(context, &context);
    model->UpdateTransformation(Placed({0, 0, 0}));
    cube->UpdateTransformation(Placed({0, 0, 0}));
    collision_hit_t hit;
    // The collapsed triangle sits at (1, 1, 1), exactly on a corner of the cube, so no outcome is
    // demanded for it.
    if (c.triangles == 0) {
      EXPECT_FALSE(model->Collide(cube, hit));
      collision_ray_t ray;
      ray.origin = {0.0f, 0.0f, -10.0f};
      EXPECT_FALSE(model->RayCollision(ray, hit));
    }
  }

  // A vertex that is not finite leaves the triangle out of every test.
  coldet_collision_context_c context(nullptr);
  geom_object_c geometry("nan", nullptr);
  geometry.CreateMesh("m", Geometry({TriangleSet({{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})}));
  collision_body_c body(nullptr);
  body.BuildModel(&geometry, &geometry, &context);
  collision_model_c* cube = Cube(context, &context);
  body.GetModel()->UpdateTransformation(Placed({0, 0, 0}));
  cube->UpdateTransformation(Placed({0, 0, 0}));
  collision_hit_t hit;
  // The two finite vertices touch the cube, so only the NaN one keeps this triangle from giving a
  // contact.
  EXPECT_FALSE(body.GetModel()->Collide(cube, hit));
}

TEST(CollisionModel, ContactsGiveTheWorldPointAndUnitNormalsToEachOrigin)
{
  coldet_collision_context_c context(nullptr);
  collision_model_c* a = Cube(context, &context);
  collision_model_c* b = Cube(context, &a);
  ASSERT_NE(a, b);
  // The cubes overlap: b begins at x = 10.5, and a, turned by 0.3, reaches to about 11.25. A point
  // in model space would stay within about 1.25 of 0, so x above 9 shows a world coordinate.
  a->UpdateTransformation(Placed({10.0f, 0.0f, 0.0f}, 0.3f));
  b->UpdateTransformation(Placed({11.5f, 0.5f, 0.0f}));
  collision_hit_t hit;
  ASSERT_TRUE(a->Collide(b, hit));
  EXPECT_GT(hit.point.x, 9.0f); // world space, not model space
  ExpectUnit(hit.normal);
  ExpectUnit(hit.other_normal);
  vector3_c to_b = vector3_c(11.5f, 0.5f, 0.0f) - hit.point;
  vector3_c to_a = vector3_c(10.0f, 0.0f, 0.0f) - hit.point;
  // Each normal runs from the contact point to the origin of the opposite model, not along a face;
  // a dot product of 1 with that unit direction shows it.
  EXPECT_NEAR(hit.normal.Dot(to_b.NormalizeExactly()), 1.0f, 1e-3f);
  EXPECT_NEAR(hit.other_normal.Dot(to_a.NormalizeExactly()), 1.0f, 1e-3f);
  EXPECT_EQ(hit.body, nullptr); // the caller names the bodies

  // Apart: no contact and the record untouched.
  b->UpdateTransformation(Placed({13.0f, 0.0f, 0.0f}));
  collision_hit_t untouched;
  EXPECT_FALSE(a->Collide(b, untouched));
  EXPECT_TRUE(std::isinf(untouched.point.x));
  EXPECT_FALSE(a->Collide(nullptr, untouched));
}

TEST(CollisionModel, RefusesToCollideWithAnotherKindOfModel)
{
  coldet_collision_context_c context(nullptr);
  collision_model_c* a = Cube(context, &context);
  foreign_model_c other;
  collision_hit_t hit;
  try {
    a->Collide(&other, hit);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Coldet collision model can only collide with objects of the same type.");
  }
  // FAIL would have left the test, so here the exception was thrown, and it came before anything
  // was written to the record.
  EXPECT_TRUE(std::isinf(hit.point.x));
}

TEST(CollisionModel, RaysTakeTheNearestOrAnyHitWithinTheSegment)
{
  coldet_collision_context_c context(nullptr);
  // Two squares across the z axis, the far one added first, wound so that
  // their faces point down z.
  geom_object_c geometry("walls", nullptr);
  std::vector<vector3_c> corners;
  // Vertices 0 to 3 lie at z = 10 and 4 to 7 at z = 5, so simply taking the first triangle added
  // would give the wrong wall for the nearest hit.
  for (float z : {10.0f, 5.0f}) {
    corners.push_back({-1, -1, z});
    corners.push_back({-1, 1, z});
    corners.push_back({1, 1, z});
    corners.push_back({1, -1, z});
  }
  geometry.CreateMesh("m", Geometry({TriangleSet(corners, {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}})}));
  collision_body_c body(nullptr);
  body.BuildModel(&geometry, &geometry, &context);
  collision_model_c* model = body.GetModel();
  model->UpdateTransformation(Placed({0.0f, 0.0f, 0.0f}));

  struct case_t {
    const char* label;
    int mode;
    float min_distance;
    float max_distance;
    bool hits;
    float z; // of the hit, when it must be that one
  };
  // Distances count from the origin at z = -10, which puts the walls at 15 and 20. A minimum of 16
  // passes over the near wall, a maximum of 17 stops before the far one, and 14 reaches neither.
  const case_t cases[] = {
      {"off", 0, 0.0f, INFINITY, false, 0.0f},
      {"nearest", 3, 0.0f, INFINITY, true, 5.0f},
      {"nearest beyond the near wall", 3, 16.0f, INFINITY, true, 10.0f},
      {"any within reach of the near wall only", 1, 0.0f, 17.0f, true, 5.0f},
      {"any, segment short of both", 2, 0.0f, 14.0f, false, 0.0f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.label);
    collision_ray_t ray;
    ray.mode = c.mode;
    // Off the diagonal from (-1, -1) to (1, 1), where the two triangles of a wall share an edge,
    // so the ray crosses the inside of just one.
    ray.origin = {0.2f, 0.3f, -10.0f};
    ray.min_distance = c.min_distance;
    ray.max_distance = c.max_distance;
    collision_hit_t hit;
    ASSERT_EQ(model->RayCollision(ray, hit), c.hits);
    if (c.hits) {
      EXPECT_NEAR(hit.point.z, c.z, 1e-4f);
      EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
      EXPECT_EQ(hit.normal, hit.other_normal);
    }
  }

  // Any hit takes one of the two walls.
  collision_ray_t any;
  any.origin = {0.2f, 0.3f, -10.0f};
  collision_hit_t hit;
  ASSERT_TRUE(model->RayCollision(any, hit));
  EXPECT_TRUE(std::fabs(hit.point.z - 5.0f) < 1e-4f || std::fabs(hit.point.z - 10.0f) < 1e-4f);

  // Turned a quarter about y and moved, the model's face normal turns with it.
  const matrix34_c turned = Placed({100.0f, 0.0f, 0.0f}, 1.5707964f);
  model->UpdateTransformation(turned);
  // Whichever way the turn goes, the walls land at x = 105 and 110 or at 95 and 90. The ray comes
  // from x = 80, so the smaller x is the nearer wall, and the sign of the normal is left open
  // below.
  const float near_x = std::min((vector3_c(0, 0, 5) * turned).x, (vector3_c(0, 0, 10) * turned).x);
  collision_ray_t sideways;
  sideways.mode = 3;
  sideways.origin = {80.0f, 0.2f, 0.3f};
  sideways.direction = {1.0f, 0.0f, 0.0f};
  ASSERT_TRUE(model->RayCollision(sideways, hit));
  EXPECT_NEAR(hit.point.x, near_x, 1e-3f);
  EXPECT_NEAR(std::fabs(hit.normal.x), 1.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, 0.0f, 1e-4f);
}

TEST(CollisionModel, RadiusIsTheFarthestVertexAndTransformationIsKept)
{
  coldet_collision_context_c context(nullptr);
  collision_model_c* model = context.GetModel(&context);
  EXPECT_EQ(model->GetRadius(), 0.0f);
  EXPECT_FALSE(model->IsBuilt());
  matrix34_c m;
  model->GetTransformation(m);
  matrix34_c identity;
  identity.SetIdentity();
  EXPECT_EQ(m, identity);
  // The length of (3, 4, 0) is 5. The nearer vertex added next does not shrink the radius, which
  // can be read before Finalize.
  model->AddVertex({3.0f, 4.0f, 0.0f});
  model->AddVertex({1.0f, 0.0f, 0.0f});
  EXPECT_EQ(model->GetRadius(), 5.0f);
  model->Finalize();
  EXPECT_TRUE(model->IsBuilt());
  const matrix34_c placed = Placed({1.0f, 2.0f, 3.0f}, 0.5f);
  model->UpdateTransformation(placed);
  model->GetTransformation(m);
  EXPECT_EQ(m, placed);
}
