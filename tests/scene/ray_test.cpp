/*
 * Tests rays against planes, triangles and axis-aligned rectangles, and the cloning of these
 * primitives. Each shape has a table of rays with the expected distance, where FLT_MAX stands for
 * no hit. Triangles and rectangles are tested both as free functions and as primitive objects
 * against the same numbers, so the two forms must agree. Distances count in lengths of the
 * direction vector, which need not be normalised.
 */
#include "scene/ray.h"

#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr float miss = FLT_MAX;

ray_t Ray(vector3_c _origin, vector3_c _direction) { return ray_t{_origin, _direction}; }

TEST(RayRecords, StartEmpty)
{
  intersection_t hit;
  EXPECT_EQ(hit.distance, FLT_MAX);
  EXPECT_EQ(hit.normal, vector3_c(0, 0, 0));
  EXPECT_EQ(hit.object, nullptr);
  for (const vertex_t* corner : hit.corners) EXPECT_EQ(corner, nullptr);

  collision_c contact;
  EXPECT_EQ(contact.object_a, nullptr);
  EXPECT_EQ(contact.object_b, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(contact.triangle_a[i], nullptr);
    EXPECT_EQ(contact.triangle_b[i], nullptr);
  }
}

TEST(RtPlane, BuildsNormalAndOffsetFromEachForm)
{
  struct case_t {
    const char* name;
    rt_plane_c plane;
    vector3_c normal;
    float offset;
  };
  const vector3_c point(2, 3, 4);
  // The stored form is normal · p = offset, with the normal scaled to length 1. Given
  // coefficients, the offset is therefore -d divided by the length: (0, 3, 4) with d = 10 has
  // length 5 and gives -2. Axes are numbered 1 to 3 and a minus sign flips the normal, so axis -2
  // through (2, 3, 4) gives -3. Any other axis leaves a zero normal.
  const case_t cases[] = {
      {"coefficients", rt_plane_c(1, 0, 0, -5), {1, 0, 0}, 5},
      {"unnormalised coefficients", rt_plane_c(0, 0, 2, 4), {0, 0, 1}, -2},
      {"normal and d", rt_plane_c(vector3_c(0, 3, 4), 10), {0, 0.6f, 0.8f}, -2},
      {"axis +y", rt_plane_c(2, 7.0f), {0, 1, 0}, -7},
      {"axis -z", rt_plane_c(-3, 7.0f), {0, 0, -1}, -7},
      {"axis 0", rt_plane_c(0, 7.0f), {0, 0, 0}, -7},
      {"axis +x through a point", rt_plane_c(1, point), {1, 0, 0}, 2},
      {"axis -y through a point", rt_plane_c(-2, point), {0, -1, 0}, -3},
      {"axis 4 through a point", rt_plane_c(4, point), {0, 0, 0}, 0},
      {"three points", rt_plane_c(vector3_c(0, 1, 0), vector3_c(1, 1, 0), vector3_c(0, 1, -1)), {0, 1, 0}, 1},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.plane.normal.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(c.plane.normal.y, c.normal.y, 1e-6f);
    EXPECT_NEAR(c.plane.normal.z, c.normal.z, 1e-6f);
    EXPECT_NEAR(c.plane.offset, c.offset, 1e-5f);
  }
}

TEST(RtPlane, IsHitOnlyAheadOfTheOrigin)
{
  const rt_plane_c plane(1, 0, 0, -5);  // x = 5
  struct case_t {
    const char* name;
    ray_t ray;
    float distance;
  };
  // The distance is (offset - normal · origin) / (normal · direction). From x = 8 going back that
  // is (5 - 8) / -1 = 3, and a direction of length 2 halves 5 to 2.5. A negative result lies
  // behind the ray and misses, while 0 still counts as a hit.
  const case_t cases[] = {
      {"toward", Ray({0, 0, 0}, {1, 0, 0}), 5},
      {"away", Ray({0, 0, 0}, {-1, 0, 0}), miss},
      {"from beyond, toward", Ray({8, 1, 1}, {-1, 0, 0}), 3},
      {"parallel", Ray({0, 0, 0}, {0, 1, 0}), miss},
      {"long direction", Ray({0, 0, 0}, {2, 0, 0}), 2.5f},
      {"on the plane", Ray({5, 2, 0}, {1, 1, 0}), 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const float t = plane.Intersect(c.ray);
    if (c.distance == miss)
      EXPECT_EQ(t, miss);
    else
      EXPECT_NEAR(t, c.distance, 1e-5f);
  }
}

// The unit triangle in the z = 0 plane; (B − A) × (C − A) faces +z.
const vector3_c a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);

// Holds both answers for one ray, since a one-sided triangle differs only when it is struck from
// behind.
struct triangle_case_t {
  const char* name;
  ray_t ray;
  float two_sided;
  float one_sided;
};

// Edges and corners belong to the triangle, but x + y = 1.0001 is already outside. The parallel
// ray runs through the triangle within its own plane and still misses. The slanted ray falls 2 per
// unit from z = 4, so it lands at (0.2, 0.2, 0) after 2.
const triangle_case_t triangle_cases[] = {
    {"front, inside", Ray({0.25f, 0.25f, 5}, {0, 0, -1}), 5, 5},
    {"back, inside", Ray({0.25f, 0.25f, -5}, {0, 0, 1}), 5, miss},
    {"front, on an edge", Ray({0.5f, 0, 2}, {0, 0, -1}), 2, 2},
    {"front, on the long edge", Ray({0.5f, 0.5f, 2}, {0, 0, -1}), 2, 2},
    {"back, on the long edge", Ray({0.5f, 0.5f, -2}, {0, 0, 1}), 2, miss},
    {"front, on a corner", Ray({1, 0, 2}, {0, 0, -1}), 2, 2},
    {"front, just past the long edge", Ray({0.5f, 0.5001f, 2}, {0, 0, -1}), miss, miss},
    {"front, just left of the triangle", Ray({-0.0001f, 0.5f, 2}, {0, 0, -1}), miss, miss},
    {"front, pointing away", Ray({0.25f, 0.25f, 5}, {0, 0, 1}), miss, miss},
    {"parallel to the plane", Ray({-1, 0.25f, 0}, {1, 0, 0}), miss, miss},
    {"origin on the triangle", Ray({0.25f, 0.25f, 0}, {0, 0, -1}), 0, 0},
    {"slanted, long direction", Ray({0, 0, 4}, {0.1f, 0.1f, -2}), 2, 2},
};

class TriangleTests : public ::testing::TestWithParam<triangle_case_t> {};

// A miss is an exact marker rather than a measured value, so it is compared without tolerance.
void ExpectDistance(float _actual, float _expected)
{
  if (_expected == miss)
    EXPECT_EQ(_actual, miss);
  else
    EXPECT_NEAR(_actual, _expected, 1e-5f);
}

TEST_P(TriangleTests, HitFromTheirSidesIncludingEdges)
{
  const triangle_case_t& t = GetParam();
  ExpectDistance(IntersectTriangle(t.ray, a, b, c), t.two_sided);
  ExpectDistance(IntersectOneSidedTriangle(t.ray, a, b, c), t.one_sided);
  ExpectDistance(rt_triangle_c(a, b, c).Intersect(t.ray), t.two_sided);
  ExpectDistance(rt_one_sided_triangle_c(a, b, c).Intersect(t.ray), t.one_sided);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriangleTests, ::testing::ValuesIn(triangle_cases),
                         [](const auto& _info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "front, inside" becomes "front__inside". Names must still
                           // differ after the replacement.
                           std::string name = _info.param.name;
                           for (char& letter : name)
                             if (!isalnum(static_cast<unsigned char>(letter))) letter = '_';
                           return name;
                         });

TEST(TriangleTests, ADegenerateTriangleNeverHits)
{
  const ray_t ray = Ray({0.5f, 0, 1}, {0, 0, -1});
  // All three corners now lie on the x axis. The ray passes through that segment at x = 0.5, so
  // only the missing area can make it miss.
  const vector3_c on_line(2, 0, 0);
  EXPECT_EQ(IntersectTriangle(ray, a, b, on_line), miss);
  EXPECT_EQ(IntersectOneSidedTriangle(ray, a, b, on_line), miss);
}

// The axis is part of the case, because the numbers 1, 2 and 3 choose which coordinate is fixed.
struct rectangle_case_t {
  const char* name;
  int axis;
  ray_t ray;
  float distance;
};

class RectangleTest : public ::testing::TestWithParam<rectangle_case_t> {};

TEST_P(RectangleTest, HitsInsideAndOnTheBorder)
{
  const rectangle_case_t& r = GetParam();
  // The unit square from (1, 1, 1) to (2, 2, 2), lying in the plane of the
  // first corner's coordinate on the axis.
  const vector3_c first(1, 1, 1), second(2, 2, 2);
  // The fixed coordinate comes from the first corner and the other two are bounded by both
  // corners, borders included. For axis 2 the plane is y = 1, so a ray from y = 5 falling 2 per
  // unit arrives after 2. Negative axes miss here, unlike for planes, where they turn the normal
  // round.
  ExpectDistance(IntersectAARectangle(r.ray, r.axis, first, second), r.distance);
  ExpectDistance(rt_aa_rectangle_c(r.axis, first, second).Intersect(r.ray), r.distance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RectangleTest,
    ::testing::Values(rectangle_case_t{"x inside", 1, Ray({-3, 1.5f, 1.5f}, {1, 0, 0}), 4},
                      rectangle_case_t{"y inside", 2, Ray({1.5f, 5, 1.5f}, {0, -2, 0}), 2},
                      rectangle_case_t{"z inside", 3, Ray({1.5f, 1.5f, 0}, {0, 0, 1}), 1},
                      rectangle_case_t{"z on a corner", 3, Ray({2, 2, 0}, {0, 0, 1}), 1},
                      rectangle_case_t{"z on an edge", 3, Ray({1, 1.5f, 0}, {0, 0, 1}), 1},
                      rectangle_case_t{"z just outside", 3, Ray({2.0001f, 1.5f, 0}, {0, 0, 1}), miss},
                      rectangle_case_t{"y outside on z", 2, Ray({1.5f, 0, 2.5f}, {0, 1, 0}), miss},
                      rectangle_case_t{"z behind", 3, Ray({1.5f, 1.5f, 3}, {0, 0, 1}), miss},
                      rectangle_case_t{"z from behind, toward", 3, Ray({1.5f, 1.5f, 3}, {0, 0, -1}), 2},
                      rectangle_case_t{"parallel", 3, Ray({1.5f, 1.5f, 0}, {1, 0, 0}), miss},
                      rectangle_case_t{"axis 4", 4, Ray({1.5f, 1.5f, 0}, {0, 0, 1}), miss},
                      rectangle_case_t{"axis 0", 0, Ray({1.5f, 1.5f, 0}, {0, 0, 1}), miss},
                      rectangle_case_t{"axis -3", -3, Ray({1.5f, 1.5f, 0}, {0, 0, 1}), miss}));

TEST(RtPrimitive, EveryKindClonesItself)
{
  // Chosen to meet all four shapes at distance 3, and from the front, as the one-sided triangle
  // would otherwise miss.
  const ray_t ray = Ray({0.25f, 0.25f, 3}, {0, 0, -1});
  const std::unique_ptr<rt_primitive_c> kinds[] = {
      std::make_unique<rt_plane_c>(3, vector3_c(0, 0, 0)),
      std::make_unique<rt_triangle_c>(a, b, c),
      std::make_unique<rt_one_sided_triangle_c>(a, b, c),
      std::make_unique<rt_aa_rectangle_c>(3, vector3_c(0, 0, 0), vector3_c(1, 1, 0)),
  };
  for (const auto& kind : kinds) {
    std::unique_ptr<rt_primitive_c> copy(kind->Clone());
    EXPECT_NE(copy.get(), kind.get());
    // Compares the dynamic types, which would differ if a kind inherited the Clone of another
    // class instead of having its own.
    EXPECT_EQ(typeid(*copy), typeid(*kind));
    EXPECT_NEAR(copy->Intersect(ray), 3.0f, 1e-6f);
  }
}

TEST(RtPrimitive, TheBaseCloneRefuses)
{
  // Overrides Intersect alone, so the call to Clone reaches the base version.
  struct bare_c : rt_primitive_c {
    float Intersect(const ray_t&) const override { return miss; }
  };
  try {
    bare_c().Clone();
    // Reached only if Clone returns normally, which would otherwise let the test pass without
    // checking anything.
    ADD_FAILURE() << "the base Clone must throw";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "rt_primitive_c* rt_primitive_c::Clone() const");
  }
}

} // namespace
