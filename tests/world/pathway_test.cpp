/*
 * Checks a polyline path with a radius: its length, the point nearest to a position, the distance
 * along it and the way back from a distance to a point. An L-shaped path gives results that can be
 * worked out by hand, a square covers the cyclic case, and repeated or missing points cover paths
 * with nothing to measure. Distances count from the first point in both directions of the
 * conversion, so the result of one call can feed the other.
 */
#include "world/pathway.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

void ExpectNear(const vector3_c& _actual, const vector3_c& _expected)
{
  EXPECT_NEAR(_actual.x, _expected.x, 1e-4f);
  EXPECT_NEAR(_actual.y, _expected.y, 1e-4f);
  EXPECT_NEAR(_actual.z, _expected.z, 1e-4f);
}

// An L: 10 along x, then 5 along z.
const vector3_c l_points[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 5}};

TEST(PolylinePathway, SegmentsLengthsAndClosingPoint)
{
  const polyline_pathway_c open(3, l_points, 1, false);
  EXPECT_EQ(open.GetPoints().size(), 3u);
  EXPECT_FLOAT_EQ(open.GetTotalLength(), 15);

  // Closing appends a copy of the first point. The added segment from (10, 0, 5) to the origin has
  // length sqrt(100 + 25), about 11.18, so the total is about 26.18.
  const polyline_pathway_c closed(3, l_points, 1, true);
  ASSERT_EQ(closed.GetPoints().size(), 4u);
  EXPECT_EQ(closed.GetPoints()[3], l_points[0]);
  EXPECT_FLOAT_EQ(closed.GetTotalLength(), 15 + std::sqrt(125.0f));
}

TEST(PolylinePathway, NearestPointTangentAndInside)
{
  const polyline_pathway_c path(3, l_points, 2, false);
  struct case_t {
    vector3_c point;
    vector3_c nearest, tangent;
    bool inside;
    float along;
  };
  // The distance along is the length of the segments before the nearest one plus the part covered
  // on it: (11, 0, 3) gives 10 + 3 = 13. At (12, 0, -2) both segments are nearest at the corner,
  // and the tangent shows that the first is kept.
  for (const case_t& c : {
           case_t{{4, 0, 1}, {4, 0, 0}, {1, 0, 0}, true, 4},        // beside the first segment
           case_t{{4, 3, 0}, {4, 0, 0}, {1, 0, 0}, false, 4},       // 3 away, radius 2
           case_t{{4, 0, 2}, {4, 0, 0}, {1, 0, 0}, false, 4},       // exactly the radius: outside
           case_t{{-5, 0, 1}, {0, 0, 0}, {1, 0, 0}, false, 0},      // before the start
           case_t{{10.5f, 0, 9}, {10, 0, 5}, {0, 0, 1}, false, 15}, // beyond the end
           case_t{{11, 0, 3}, {10, 0, 3}, {0, 0, 1}, true, 13},     // beside the second
           case_t{{12, 0, -2}, {10, 0, 0}, {1, 0, 0}, false, 10},   // equally near both: the first
       }) {
    vector3_c tangent(9, 9, 9);
    // Starting from the opposite answer proves that the call writes the flag; the tangent starts
    // from a junk value for the same reason.
    bool inside = !c.inside;
    ExpectNear(path.GetNearestPoint(c.point, tangent, inside), c.nearest);
    ExpectNear(tangent, c.tangent);
    EXPECT_EQ(inside, c.inside) << c.point.x << " " << c.point.z;
    EXPECT_NEAR(path.GetDistanceAlongPath(c.point), c.along, 1e-4f);
  }
}

TEST(PolylinePathway, PointAtDistanceClampsAnOpenPath)
{
  const polyline_pathway_c path(3, l_points, 1, false);
  struct case_t {
    float distance;
    vector3_c point;
  };
  for (const case_t& c : {case_t{-3, {0, 0, 0}}, case_t{0, {0, 0, 0}}, case_t{2.5f, {2.5f, 0, 0}},
                          case_t{10, {10, 0, 0}}, case_t{12, {10, 0, 2}}, case_t{15, {10, 0, 5}},
                          case_t{40, {10, 0, 5}}})
    ExpectNear(path.GetPointAtDistance(c.distance), c.point);
}

TEST(PolylinePathway, PointAtDistanceWrapsACyclicPath)
{
  // A square of side 4: total length 16.
  const vector3_c square[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
  const polyline_pathway_c path(4, square, 1, true);
  ASSERT_FLOAT_EQ(path.GetTotalLength(), 16);
  struct case_t {
    float distance;
    vector3_c point;
  };
  // 17 and 33 leave a remainder of 1 on the length of 16. 14 uses up three sides, 12 in all, and
  // goes 2 into the closing side. -17 leaves -1, which extends the first segment backwards instead
  // of counting from the end.
  for (const case_t& c : {case_t{1, {1, 0, 0}}, case_t{17, {1, 0, 0}}, case_t{14, {0, 0, 2}},
                          case_t{16, {0, 0, 0}}, case_t{33, {1, 0, 0}},
                          // The remainder keeps the sign: reaching back past the start.
                          case_t{-1, {-1, 0, 0}}, case_t{-17, {-1, 0, 0}}})
    ExpectNear(path.GetPointAtDistance(c.distance), c.point);

  // The closing segment leads back to the start.
  vector3_c tangent;
  bool inside = false;
  ExpectNear(path.GetNearestPoint({-0.5f, 0, 2}, tangent, inside), {0, 0, 2});
  ExpectNear(tangent, {0, 0, -1});
  EXPECT_TRUE(inside);
  EXPECT_NEAR(path.GetDistanceAlongPath({-0.5f, 0, 2}), 14, 1e-4f);
}

TEST(PolylinePathway, DegeneratePathsGiveFiniteAnswers)
{
  const vector3_c one[] = {{3, 4, 5}};
  const vector3_c same[] = {{1, 1, 1}, {1, 1, 1}, {2, 1, 1}};
  struct case_t {
    polyline_pathway_c path;
    vector3_c at_zero;
  };
  // One closed point gives a total length of 0, and a floating-point remainder by 0 would be NaN.
  // The repeated point gives a segment of no length, which has no direction to normalize.
  const case_t cases[] = {
      {polyline_pathway_c(0, nullptr, 1, true), {0, 0, 0}},
      {polyline_pathway_c(0, nullptr, 1, false), {0, 0, 0}},
      {polyline_pathway_c(1, one, 1, false), {3, 4, 5}},
      {polyline_pathway_c(1, one, 1, true), {3, 4, 5}}, // closed: no length at all
      {polyline_pathway_c(3, same, 1, false), {1, 1, 1}},
      {polyline_pathway_c(3, same, 1, true), {1, 1, 1}},
  };
  for (const case_t& c : cases) {
    for (float distance : {0.0f, 0.5f, -2.0f, 7.0f}) {
      const vector3_c point = c.path.GetPointAtDistance(distance);
      EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
    }
    ExpectNear(c.path.GetPointAtDistance(0), c.at_zero);
  }

  // With no segment the nearest point is the zero vector and the tangent is
  // left as it was.
  const polyline_pathway_c single(1, one, 1, false);
  vector3_c tangent(7, 7, 7);
  bool inside = true;
  ExpectNear(single.GetNearestPoint({0, 0, 0.5f}, tangent, inside), {0, 0, 0});
  EXPECT_EQ(tangent, vector3_c(7, 7, 7));
  EXPECT_TRUE(inside);
  EXPECT_EQ(single.GetDistanceAlongPath({9, 9, 9}), 0);
}

TEST(PolylinePathway, UsableThroughTheInterface)
{
  const polyline_pathway_c polyline(3, l_points, 1, false);
  const pathway_c& path = polyline;
  // A point beside the path is taken to distance 13 and back to (10, 0, 3), its projection on the
  // path.
  ExpectNear(path.GetPointAtDistance(path.GetDistanceAlongPath({11, 0, 3})), {10, 0, 3});
}

} // namespace
