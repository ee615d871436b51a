/*
 * Checks the arithmetic of axis-aligned boxes and of their corner lists in clip space. Most tests
 * start from a shared constant unit box, apply one operation and compare the result with values
 * worked out by hand. An empty box has its own exact representation, which the union, intersection
 * and transform tests compare bit for bit rather than just asking whether it is valid. The clip
 * tests turn a box into homogeneous points first and then classify those against the frustum
 * planes, optionally starting from the flags of a parent.
 */
#include "scene/bounding_box.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

void ExpectVector(const vector3_c& _actual, const vector3_c& _expected)
{
  EXPECT_FLOAT_EQ(_actual.x, _expected.x);
  EXPECT_FLOAT_EQ(_actual.y, _expected.y);
  EXPECT_FLOAT_EQ(_actual.z, _expected.z);
}

// Compares exactly, with no tolerance, because the limits are stored constants and not results of
// rounding.
void ExpectEmpty(const bounding_box_c& _box)
{
  EXPECT_EQ(_box.min.x, FLT_MAX);
  EXPECT_EQ(_box.min.z, FLT_MAX);
  EXPECT_EQ(_box.max.x, -FLT_MAX);
  EXPECT_EQ(_box.max.z, -FLT_MAX);
}

const bounding_box_c unit_box({0, 0, 0}, {1, 1, 1});

TEST(BoundingBox, ValidOnlyWithMinNotAboveMaxOnEveryAxis)
{
  struct case_t {
    bounding_box_c box;
    bool valid;
  };
  // A comparison with NaN is false, so the box holding it comes out invalid only if validity
  // demands min <= max instead of rejecting min > max.
  const float nan = std::nanf("");
  for (const case_t& c : {case_t{bounding_box_c(), false}, case_t{unit_box, true},
                          case_t{bounding_box_c({1, 0, 0}, {1, 0, 0}), true},
                          case_t{bounding_box_c({0, 0, 2}, {1, 1, 1}), false},
                          case_t{bounding_box_c({0, nan, 0}, {1, 1, 1}), false}})
    EXPECT_EQ(c.box.IsValid(), c.valid) << c.box.min.x << " " << c.box.min.z;
}

TEST(BoundingBox, CornersCentreAndRadius)
{
  const bounding_box_c box({0, 0, 0}, {1, 2, 3});
  // The bits of the index choose max over min: bit 0 for x, bit 1 for y, bit 2 for z. So 5 (binary
  // 101) takes x and z from max and gives {1, 0, 3}. Higher bits are ignored, which makes 8 the
  // same corner as 0.
  ExpectVector(box.GetCorner(5), {1, 0, 3});
  ExpectVector(box.GetCorner(6), {0, 2, 3});
  ExpectVector(box.GetCorner(8), box.GetCorner(0));
  ExpectVector(box.GetCentre(), {0.5f, 1, 1.5f});
  // Half the diagonal: sqrt(1 + 4 + 9) / 2, about 1.87.
  EXPECT_FLOAT_EQ(box.GetRadius(), std::sqrt(14.0f) * 0.5f);
}

TEST(BoundingBox, UnionLeavesInvalidBoxesOut)
{
  bounding_box_c result;
  result.SetUnion(bounding_box_c(), unit_box);
  ExpectVector(result.min, {0, 0, 0});
  ExpectVector(result.max, {1, 1, 1});

  result.SetUnion(bounding_box_c({-1, 0.5f, 0}, {0.5f, 3, 0.5f}), unit_box);
  ExpectVector(result.min, {-1, 0, 0});
  ExpectVector(result.max, {1, 3, 1});

  // Starting from a valid box shows that the old content is replaced and does not leak into a
  // union of two empty ones.
  result = unit_box;
  result.SetUnion(bounding_box_c(), bounding_box_c());
  ExpectEmpty(result);

  // The operands may be the box itself.
  result = unit_box;
  result.SetUnion(result, bounding_box_c({2, 2, 2}, {3, 3, 3}));
  ExpectVector(result.max, {3, 3, 3});
}

TEST(BoundingBox, IntersectionOfAnInvalidBoxIsEmpty)
{
  bounding_box_c result;
  // Takes the larger min and the smaller max on each axis: on x max(0, 0.5) = 0.5 and min(1, 2) =
  // 1.
  result.SetIntersection(unit_box, bounding_box_c({0.5f, -1, 0.25f}, {2, 0.5f, 0.75f}));
  ExpectVector(result.min, {0.5f, 0, 0.25f});
  ExpectVector(result.max, {1, 0.5f, 0.75f});

  result.SetIntersection(unit_box, bounding_box_c());
  ExpectEmpty(result);
}

TEST(BoundingBox, NearestPointIsClampedOntoTheSurface)
{
  struct case_t {
    vector3_c point;
    vector3_c nearest;
  };
  // Each axis is clamped on its own, so {5, 6, -7} becomes {1, 1, 0}. A point inside is returned
  // unchanged and is not pushed out to a face.
  for (const case_t& c : {case_t{{0.5f, 0.25f, 0.75f}, {0.5f, 0.25f, 0.75f}},
                          case_t{{1, 1, 1}, {1, 1, 1}},
                          case_t{{3, 0.5f, 0.5f}, {1, 0.5f, 0.5f}},
                          case_t{{-2, -2, 0.5f}, {0, 0, 0.5f}},
                          case_t{{5, 6, -7}, {1, 1, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
    ExpectVector(unit_box.GetNearestPoint(c.point), c.nearest);
  }
}

TEST(BoundingBox, RayMeetsTheNearestFace)
{
  struct case_t {
    ray_t ray;
    float distance;
  };
  // The distance counts multiples of the direction, which need not have unit length: from z = 5
  // with direction -2 the face at z = 1 is met at (1 - 5) / -2 = 2. FLT_MAX stands for a miss,
  // including a box that lies behind the origin.
  for (const case_t& c : {case_t{{{-2, 0.5f, 0.5f}, {1, 0, 0}}, 2},
                          case_t{{{0.5f, 0.5f, 5}, {0, 0, -2}}, 2},
                          // From inside, the far face.
                          case_t{{{0.5f, 0.5f, 0.5f}, {0, 1, 0}}, 0.5f},
                          case_t{{{-2, 3, 0.5f}, {1, 0, 0}}, FLT_MAX},
                          case_t{{{-2, 0.5f, 0.5f}, {-1, 0, 0}}, FLT_MAX}}) {
    SCOPED_TRACE(testing::Message() << c.ray.origin.x << " " << c.ray.direction.x);
    EXPECT_FLOAT_EQ(unit_box.IntersectRay(c.ray), c.distance);
  }
}

TEST(BoundingBox, TransformEnclosesTheTurnedCorners)
{
  matrix34_c turn;
  turn.SetRotation(1, static_cast<float>(M_PI / 4));
  turn.SetTranslationPart({10, 0, 0});
  bounding_box_c box({-1, -1, -1}, {1, 1, 1});
  box.Transform(turn);
  // An eighth of a turn about y brings the corners of the 2 × 2 cross-section onto the x and z
  // axes, at sqrt(2), about 1.414, from the centre. The y extent stays as it was.
  const float half_diagonal = std::sqrt(2.0f);
  EXPECT_NEAR(box.min.x, 10 - half_diagonal, 1e-5);
  EXPECT_NEAR(box.max.x, 10 + half_diagonal, 1e-5);
  EXPECT_NEAR(box.min.y, -1, 1e-5);
  EXPECT_NEAR(box.max.z, half_diagonal, 1e-5);

  bounding_box_c empty;
  // The corners of an empty box mix FLT_MAX and -FLT_MAX, so enclosing them anew would span the
  // whole range.
  empty.Transform(turn);
  ExpectEmpty(empty);
  EXPECT_FALSE(empty.IsValid()) << "an empty box must not turn into one holding everything";
}

TEST(ClipBox, FlatBoxesKeepFourCorners)
{
  const clip_box_t flat(bounding_box_c({0, 0, 2}, {1, 1, 2}));
  EXPECT_EQ(flat.count, 4);
  const clip_box_t solid(unit_box);
  ASSERT_EQ(solid.count, 8);
  // The points follow the same bit order as GetCorner, here 3 = binary 011.
  EXPECT_EQ(solid.points[3], vector4_c(1, 1, 0, 1));
  EXPECT_EQ(solid.points[4], vector4_c(0, 0, 1, 1));
  EXPECT_EQ(solid.GetMin(), vector4_c(0, 0, 0, 1));
  EXPECT_EQ(solid.GetMax(), vector4_c(1, 1, 1, 1));
}

// A box in clip space: its corners already carry w = 1.
uint8 ClipFlags(const bounding_box_c& _box, uint8 _parent_flags = 0)
{
  return clip_box_t(_box).GetClipFlags(_parent_flags);
}

TEST(ClipBox, FlagsAgainstTheFrustumPlanes)
{
  struct case_t {
    const char* name;
    bounding_box_c box;
    // Planes whose bit is set here are skipped, so the flags hold only for a box enclosed by its
    // parent.
    uint8 parent_flags;
    // 0 means wholly outside at least one plane. With clip_tested, a plane bit is set where the
    // box is wholly inside that plane and clear where it straddles it.
    uint8 flags;
  };
  const case_t cases[] = {
      {"wholly inside", {{-0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.75f}}, 0, clip_inside},
      {"behind the camera", {{-0.5f, -0.5f, -2}, {0.5f, 0.5f, 0}}, 0, 0},
      {"straddling the left plane", {{-2, -0.5f, 0.25f}, {0.5f, 0.5f, 0.75f}}, 0, clip_tested | 0x3D},
      {"beyond the far plane", {{-0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 2}}, 0, 0},
      // x = w lies inside the right plane, x = −w outside the left one.
      {"on the right plane", {{1, 0, 0.5f}, {1, 0, 0.5f}}, 0, clip_inside},
      {"on the left plane", {{-1, 0, 0.5f}, {-1, 0, 0.5f}}, 0, 0},
      {"straddling top and near", {{-0.5f, 0, -1}, {0.5f, 3, 0.5f}}, 0,
       clip_tested | clip_left | clip_right | clip_bottom | clip_far},
      // Planes the parent passed are not tested again.
      {"outside a plane the parent passed", {{-3, -0.5f, 0.25f}, {-2, 0.5f, 0.75f}}, clip_left,
       clip_inside},
      {"wholly inside parent", {{5, 5, 5}, {6, 6, 6}}, clip_inside, clip_inside},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(int(ClipFlags(c.box, c.parent_flags)), int(c.flags)) << c.name;
}

TEST(ClipBox, TransformMultipliesEveryPoint)
{
  clip_box_t box(unit_box);
  matrix44_c scale;
  scale.SetScale(vector4_c(2, 3, 4, 0.5f));
  box.Transform(scale);
  EXPECT_EQ(box.GetMax(), vector4_c(2, 3, 4, 0.5f));
  // MakePosition divides by w: 2 / 0.5 = 4. GetMax above leaves the components undivided.
  EXPECT_EQ(MakePosition(box.points[7]).x, 4.0f);
  EXPECT_EQ(MakePosition(vector4_c(1, 2, 3, 1)), vector3_c(1, 2, 3));
}

TEST(BoxStreams, ReadBackWhatTheyWrite)
{
  ofs_file_c out;
  out << bounding_box_c({1, 2, 3}, {4, 5, 6}) << vector3_c(7, 8, 9);
  // Nine floats of four bytes, without padding or a header.
  ASSERT_EQ(out.GetSize(), 36u);
  ifs_file_c in(out.GetData(), out.GetSize());
  bounding_box_c box;
  vector3_c vector;
  in >> box >> vector;
  ExpectVector(box.min, {1, 2, 3});
  ExpectVector(box.max, {4, 5, 6});
  ExpectVector(vector, {7, 8, 9});
}

} // namespace
