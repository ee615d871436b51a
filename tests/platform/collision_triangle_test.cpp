/*
 * Checks the two basic predicates, triangle against triangle and ray against triangle, without any
 * model around them. Tables of named cases cover touching, coplanar and flattened triangles; a
 * separating-axis search then gives a second opinion on thousands of random pairs. Whenever
 * triangles touch, the shared point returned is measured against both of them with the distance
 * helpers here. Degenerate triangles count as segments or points in the pair test, but are never
 * hit by a ray.
 */
#include "platform/collision/triangle_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using v3 = collision_vector_t;

// One pair of triangles; touching includes mere contact at a corner or an edge, not just crossing.
struct triangle_case_t {
  const char* name;
  v3 a[3];
  v3 b[3];
  bool touching;
};

// Most cases meet this right triangle in the plane z = 0; its hypotenuse is
// x + y = 4.
#define BASE {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}

// Several cases come in near pairs. In edge_across_edge the edge passes z = 0 at (2, 0, 0), on the
// border of the base; its neighbour passes at (2, -0.25, 0) and misses. In
// coplanar_edges_cross_only no corner of either triangle lies in the other, so testing corners
// alone would fail. In corner_on_a_slanted_edge the long edge reaches z = 0 after 15/22 of its
// length, a fraction floats cannot hold, yet must still meet the corner (15, 15, 0).
const triangle_case_t triangle_cases[] = {
    {"parallel_planes", BASE, {{0, 0, 1}, {4, 0, 1}, {0, 4, 1}}, false},
    {"crossing_planes_apart", BASE, {{10, 0, -1}, {10, 0, 1}, {10, 4, 0}}, false},
    {"piercing", BASE, {{1, 1, -1}, {1, 1, 1}, {1, 3, 0}}, true},
    {"corner_on_corner", BASE, {{0, 0, 0}, {-1, 0, 1}, {0, -1, 1}}, true},
    {"corner_on_face", BASE, {{1, 1, 0}, {1, 1, 2}, {2, 1, 2}}, true},
    {"corner_above_face", BASE, {{1, 1, 0.5f}, {1, 1, 2}, {2, 1, 2}}, false},
    {"edge_across_edge", BASE, {{2, -1, 1}, {2, 1, -1}, {2, -3, 0}}, true},
    {"edge_just_past_edge", BASE, {{2, -1.25f, 1}, {2, 0.75f, -1}, {2, -3.25f, 0}}, false},
    {"edge_on_hypotenuse_tilted", BASE, {{3, 1, 0}, {1, 3, 0}, {4, 4, 3}}, true},
    // The chord end on the slanted edge comes out of a rounded quotient.
    {"corner_on_a_slanted_edge",
     {{15, 15, 0}, {16, 18, 0}, {18, 16, 0}},
     {{0, 0, -15}, {22, 22, 7}, {10, 12, 0}},
     true},
    {"coplanar_overlapping", BASE, {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, true},
    {"coplanar_apart", BASE, {{3, 3, 0}, {6, 3, 0}, {3, 6, 0}}, false},
    {"coplanar_shared_corner", BASE, {{4, 0, 0}, {6, 0, 0}, {4, -2, 0}}, true},
    {"coplanar_shared_edge", BASE, {{4, 0, 0}, {0, 4, 0}, {4, 4, 0}}, true},
    {"coplanar_inside", BASE, {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}}, true},
    {"coplanar_around", BASE, {{-1, -1, 0}, {10, -1, 0}, {-1, 10, 0}}, true},
    {"coplanar_edges_cross_only", BASE, {{-1, 1, 0}, {5, 1, 0}, {-1, 2, 0}}, true},
    {"coplanar_corner_near_edge", BASE, {{2.5f, 2.5f, 0}, {5, 2, 0}, {2, 5, 0}}, false},
    {"segment_piercing", BASE, {{1, 1, -1}, {1, 1, 1}, {1, 1, 0}}, true},
    {"segment_beside", BASE, {{5, 5, -1}, {5, 5, 1}, {5, 5, 0}}, false},
    {"segment_ending_on_face", BASE, {{1, 1, 0}, {1, 1, 2}, {1, 1, 1}}, true},
    {"segment_in_plane_half_in", BASE, {{-1, 1, 0}, {1, 1, 0}, {0, 1, 0}}, true},
    {"segment_in_plane_through_a_corner", BASE, {{-1, 3, 0}, {1, 5, 0}, {0, 4, 0}}, true},
    {"segment_in_plane_outside", BASE, {{-1, 5, 0}, {1, 7, 0}, {0, 6, 0}}, false},
    {"segment_resting_on_an_edge",
     {{0, 1, 1}, {1, -1, -1}, {0, 0, 1}},
     {{0, 1, -1}, {1, -1, 0}, {1, -1, 0}},
     true},
    {"point_on_face", BASE, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, true},
    {"point_on_edge", BASE, {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}}, true},
    {"point_above_face", BASE, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false},
    {"crossing_segments", {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{0, 2, 0}, {2, 0, 0}, {1, 1, 0}}, true},
    {"skew_segments", {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{0, 2, 1}, {2, 0, 1}, {1, 1, 1}}, false},
    {"segments_meeting_end_to_end", {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{2, 2, 0}, {3, 0, 0}, {2.5f, 1, 0}}, true},
    {"collinear_segments_overlapping", {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{1, 1, 0}, {3, 3, 0}, {2, 2, 0}}, true},
    {"collinear_segments_apart", {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{3, 3, 0}, {4, 4, 0}, {3.5f, 3.5f, 0}}, false},
    {"parallel_segments", {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{0, 1, 0}, {2, 3, 0}, {1, 2, 0}}, false},
    {"point_on_segment", {{0, 0, 0}, {2, 2, 0}, {1, 1, 0}}, {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}, true},
    {"equal_points", {{3, 2, 1}, {3, 2, 1}, {3, 2, 1}}, {{3, 2, 1}, {3, 2, 1}, {3, 2, 1}}, true},
    {"different_points", {{3, 2, 1}, {3, 2, 1}, {3, 2, 1}}, {{3, 2, 2}, {3, 2, 2}, {3, 2, 2}}, false},
};

#undef BASE

// Widening before multiplying makes each product of two floats exact; just the sums can round.
double Dot(const v3& _a, const v3& _b) { return double(_a.x) * _b.x + double(_a.y) * _b.y + double(_a.z) * _b.z; }
v3 Minus(const v3& _a, const v3& _b) { return {_a.x - _b.x, _a.y - _b.y, _a.z - _b.z}; }
v3 Cross(const v3& _a, const v3& _b)
{
  return {_a.y * _b.z - _a.z * _b.y, _a.z * _b.x - _a.x * _b.z, _a.x * _b.y - _a.y * _b.x};
}

// Projects the point onto the line and clamps to the ends. For (5, 1, 0) and the segment (0, 0, 0)
// to (4, 0, 0), t is 20/16, clamped to 1, so the distance is measured to (4, 0, 0). A zero-length
// segment takes t = 0, which avoids dividing by zero and measures to the point.
double DistanceToSegment(const v3& _p, const v3& _a, const v3& _b)
{
  const v3 ab = Minus(_b, _a);
  const double length2 = Dot(ab, ab);
  const double t = length2 > 0 ? std::clamp(Dot(Minus(_p, _a), ab) / length2, 0.0, 1.0) : 0.0;
  const v3 closest{float(_a.x + ab.x * t), float(_a.y + ab.y * t), float(_a.z + ab.z * t)};
  const v3 d = Minus(_p, closest);
  return std::sqrt(Dot(d, d));
}

// How far _p lies from the closed triangle _t (degenerate ones included).
double DistanceToTriangle(const v3& _p, const v3 (&_t)[3])
{
  // The nearest edge is the whole answer for a flattened triangle, and for a point whose foot
  // falls outside the face.
  double best = std::min({DistanceToSegment(_p, _t[0], _t[1]), DistanceToSegment(_p, _t[1], _t[2]),
                          DistanceToSegment(_p, _t[2], _t[0])});
  const v3 n = Cross(Minus(_t[1], _t[0]), Minus(_t[2], _t[0]));
  const double n2 = Dot(n, n);
  if (n2 == 0)
    return best;
  // The normal is not of unit length, so height counts multiples of it. For (1, 1, 2) over the
  // base triangle the normal is (0, 0, 16) and height is 32/256 = 0.125; the foot is (1, 1, 0),
  // and multiplying by 16 below gives the true distance 2.
  const double height = Dot(Minus(_p, _t[0]), n) / n2;
  const v3 q{float(_p.x - n.x * height), float(_p.y - n.y * height), float(_p.z - n.z * height)};
  // The foot is inside if it lies on the inner side of each edge. The tolerance is scaled by n2
  // because the compared products grow with it, so the slack stays in proportion to the triangle's
  // size.
  bool inside = true;
  for (int i = 0; i < 3; ++i)
    inside = inside && Dot(Cross(Minus(_t[(i + 1) % 3], _t[i]), Minus(q, _t[i])), n) >= -1e-6 * n2;
  if (inside)
    best = std::min(best, std::fabs(height) * std::sqrt(n2));
  return best;
}

class TrianglePairs : public testing::TestWithParam<triangle_case_t> {};

TEST_P(TrianglePairs, TouchOrNotInEitherOrderAndShareThePointGiven)
{
  const triangle_case_t& c = GetParam();
  EXPECT_EQ(TrianglesIntersect(c.a, c.b), c.touching);
  EXPECT_EQ(TrianglesIntersect(c.b, c.a), c.touching);
  // Far from every case, so a hit that leaves the point unwritten fails the distance checks below.
  v3 point{-99, -99, -99};
  EXPECT_EQ(TrianglesIntersect(c.a, c.b, &point), c.touching);
  if (c.touching) {
    // Either check alone would accept a point on just one triangle; the small tolerance allows for
    // the rounding of the point to floats.
    EXPECT_LT(DistanceToTriangle(point, c.a), 1e-5) << point.x << " " << point.y << " " << point.z;
    EXPECT_LT(DistanceToTriangle(point, c.b), 1e-5) << point.x << " " << point.y << " " << point.z;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrianglePairs, testing::ValuesIn(triangle_cases),
                         [](const testing::TestParamInfo<triangle_case_t>& _info) {
                           return std::string(_info.param.name);
                         });

// Whether some direction strictly separates the projections of the two
// triangles. The candidates are the normals, the edge crossings and, for
// flattened triangles, directions built from the corners' differences;
// any separating direction proves the triangles apart.
bool SeparatedOnSomeAxis(const v3 (&_a)[3], const v3 (&_b)[3])
{
  std::vector<v3> axes;
  v3 ea[3], eb[3];
  for (int i = 0; i < 3; ++i) {
    ea[i] = Minus(_a[(i + 1) % 3], _a[i]);
    eb[i] = Minus(_b[(i + 1) % 3], _b[i]);
  }
  // Zero for a flattened triangle. A zero axis is harmless, since it projects every corner to 0
  // and can never separate strictly.
  const v3 na = Cross(ea[0], ea[1]), nb = Cross(eb[0], eb[1]);
  axes.push_back(na);
  axes.push_back(nb);
  for (int i = 0; i < 3; ++i) {
    // Directions in a triangle's own plane across its edges; these separate coplanar triangles,
    // for which the normals and edge crossings cannot.
    axes.push_back(Cross(na, ea[i]));
    axes.push_back(Cross(nb, eb[i]));
    for (int j = 0; j < 3; ++j) {
      axes.push_back(Cross(ea[i], eb[j]));
      // Differences of corners serve pairs without usable normals. Two distinct points are parted
      // by the difference itself: (3, 2, 1) and (3, 2, 2) project to -1 and -2 on (0, 0, -1).
      const v3 w = Minus(_a[i], _b[j]);
      axes.push_back(w);
      for (const v3& e : {ea[0], ea[1], ea[2], eb[0], eb[1], eb[2]}) {
        axes.push_back(Cross(e, w));
        // Points along the part of w perpendicular to e, with its sign reversed, and so parts
        // parallel segments or a point from a segment.
        axes.push_back(Cross(e, Cross(e, w)));
      }
    }
  }
  for (const v3& n : axes) {
    double a_low = HUGE_VAL, a_high = -HUGE_VAL, b_low = HUGE_VAL, b_high = -HUGE_VAL;
    for (int i = 0; i < 3; ++i) {
      a_low = std::min(a_low, Dot(n, _a[i]));
      a_high = std::max(a_high, Dot(n, _a[i]));
      b_low = std::min(b_low, Dot(n, _b[i]));
      b_high = std::max(b_high, Dot(n, _b[i]));
    }
    // Strict comparison: ranges such as 0 to 4 and 4 to 6 share a value and count as touching.
    if (a_high < b_low || b_high < a_low)
      return true;
  }
  return false;
}

TEST(TrianglePairs, AgreeWithSeparatingAxesOnSmallIntegerCorners)
{
  // Corners on a coarse integer lattice make touching, coplanar and
  // flattened pairs common, and keep every product above exact.
  std::mt19937 random(5);
  // With range 1 there are just 27 possible corners, so repeated corners and flat triangles turn
  // up often. At range 4 the edges are at most 8 long per coordinate and the axes at most 2048, so
  // the sums stay in the tens of thousands, well within what a float holds exactly.
  for (const int range : {1, 2, 4}) {
    std::uniform_int_distribution<int> coordinate(-range, range);
    for (int n = 0; n < 10000; ++n) {
      v3 a[3], b[3];
      for (int i = 0; i < 3; ++i) {
        a[i] = {float(coordinate(random)), float(coordinate(random)), float(coordinate(random))};
        b[i] = {float(coordinate(random)), float(coordinate(random)), float(coordinate(random))};
      }
      const bool touching = !SeparatedOnSomeAxis(a, b);
      v3 point;
      // Prints all six corners, so that a failing pair can be copied into the table of cases
      // above.
      ASSERT_EQ(TrianglesIntersect(a, b, &point), touching)
          << "a (" << a[0].x << " " << a[0].y << " " << a[0].z << ") (" << a[1].x << " " << a[1].y << " "
          << a[1].z << ") (" << a[2].x << " " << a[2].y << " " << a[2].z << ") b (" << b[0].x << " " << b[0].y
          << " " << b[0].z << ") (" << b[1].x << " " << b[1].y << " " << b[1].z << ") (" << b[2].x << " "
          << b[2].y << " " << b[2].z << ")";
      ASSERT_EQ(TrianglesIntersect(b, a), touching);
      if (touching) {
        ASSERT_LT(DistanceToTriangle(point, a), 1e-5);
        ASSERT_LT(DistanceToTriangle(point, b), 1e-5);
      }
    }
  }
}

TEST(TrianglePairs, CornersOutOfRangeTouchNothing)
{
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const v3 base[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  // With 1 in place of the infinity, and likewise 1 in place of the NaN below, these are the
  // corners of the piercing case, which touches. The refusal is therefore due to the value out of
  // range.
  const v3 far[3] = {{1, 1, -1}, {1, 1, infinity}, {1, 3, 0}};
  const v3 lost[3] = {{1, 1, -1}, {1, 1, 1}, {nan, 3, 0}};
  EXPECT_FALSE(TrianglesIntersect(base, far));
  EXPECT_FALSE(TrianglesIntersect(lost, base));
  float t;
  EXPECT_FALSE(IntersectRayTriangle({1, 1, 5}, {0, 0, -1}, far, t));
  EXPECT_FALSE(IntersectRayTriangle({nan, 1, 5}, {0, 0, -1}, base, t));
  EXPECT_FALSE(IntersectRayTriangle({1, 1, 5}, {0, 0, -infinity}, base, t));
}

// Here t is measured in lengths of the direction, not in world units.
struct ray_case_t {
  const char* name;
  v3 origin;
  v3 direction;
  bool hit;
  float t;
};

const v3 ray_triangle[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};

// For slanted, (0, 0, 3) plus once (1, 1, -3) is (1, 1, 0), so t = 1; for long_direction, a height
// of 5 at 2 per step gives 2.5. A ray running within the plane does not count as a hit even where
// it crosses the triangle, unlike coplanar triangles in the pair test, while one that starts on
// the face and leaves it hits at 0.
const ray_case_t ray_cases[] = {
    {"inside_from_the_front", {1, 1, 5}, {0, 0, -1}, true, 5},
    {"inside_from_the_back", {1, 1, -5}, {0, 0, 1}, true, 5},
    {"slanted", {0, 0, 3}, {1, 1, -3}, true, 1},
    {"on_an_edge", {2, 0, 5}, {0, 0, -1}, true, 5},
    {"on_the_hypotenuse", {2, 2, 5}, {0, 0, -1}, true, 5},
    {"on_a_corner", {4, 0, 5}, {0, 0, -1}, true, 5},
    {"beside_an_edge", {2, -0.5f, 5}, {0, 0, -1}, false, 0},
    {"beyond_the_hypotenuse", {2.5f, 2.5f, 5}, {0, 0, -1}, false, 0},
    {"parallel_above", {1, 1, 1}, {1, 0, 0}, false, 0},
    {"in_the_plane", {-1, 1, 0}, {1, 0, 0}, false, 0},
    {"pointing_away", {1, 1, 5}, {0, 0, 1}, false, 0},
    {"starting_on_the_face", {1, 1, 0}, {0, 0, 1}, true, 0},
    {"long_direction", {1, 1, 5}, {0, 0, -2}, true, 2.5f},
};

class RayTriangle : public testing::TestWithParam<ray_case_t> {};

TEST_P(RayTriangle, HitsFromEitherSideWithEdgesIncluded)
{
  const ray_case_t& c = GetParam();
  float t = -1;
  // The table holds rays from both sides of the face, so a test that culled back faces would fail
  // here.
  EXPECT_EQ(IntersectRayTriangle(c.origin, c.direction, ray_triangle, t), c.hit);
  if (c.hit) {
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RayTriangle, testing::ValuesIn(ray_cases),
                         [](const testing::TestParamInfo<ray_case_t>& _info) {
                           return std::string(_info.param.name);
                         });

TEST(RayTriangle, DegenerateTrianglesAreNeverHit)
{
  // Each ray below passes through (1, 1, 1), which lies on both the segment and the point, so the
  // misses follow from the missing area and not from aim.
  const v3 segment[3] = {{0, 0, 0}, {2, 2, 2}, {1, 1, 1}};
  const v3 point[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  float t;
  EXPECT_FALSE(IntersectRayTriangle({1, 1, 5}, {0, 0, -1}, segment, t));
  EXPECT_FALSE(IntersectRayTriangle({0, 0, 1}, {1, 1, 0}, segment, t));
  EXPECT_FALSE(IntersectRayTriangle({1, 1, 5}, {0, 0, -1}, point, t));
}

} // namespace
