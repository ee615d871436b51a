/*
 * Checks how a uv_projection_t turns positions into texture coordinates. Point tests compare
 * ProjectPoint with pairs worked out by hand; polygon tests go through a helper that builds the
 * pointer arrays ProjectPolygon takes, and show what the polygon call adds: seam correction where
 * the mode wraps around, an axis taken from the normal in cubic mode, and coordinates left alone
 * when there is nothing to project.
 */
#include "scene/uv_projection.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr float pi = 3.14159265358979f;
constexpr float tolerance = 1e-5f;

uv_projection_t Projection(uint32 _mode, uint32 _axis, vector3_c _size = {1.0f, 1.0f, 1.0f})
{
  uv_projection_t projection;
  projection.mode = _mode;
  projection.axis = _axis;
  projection.size = _size;
  return projection;
}

// Projects a polygon; coordinates start at (-7, -7) so untouched ones show.
std::vector<vector2_c> ProjectPolygon(const uv_projection_t& _projection, const std::vector<vector3_c>& _corners)
{
  // The vector has its full size from here on and does not grow, so the addresses taken in the
  // loop stay valid through the call that writes to them.
  std::vector<vector2_c> coordinates(_corners.size(), vector2_c(-7.0f, -7.0f));
  std::vector<vector2_c*> coordinate_pointers;
  std::vector<const vector3_c*> position_pointers;
  for (size_t i = 0; i < _corners.size(); ++i) {
    coordinate_pointers.push_back(&coordinates[i]);
    position_pointers.push_back(&_corners[i]);
  }
  _projection.ProjectPolygon(coordinate_pointers.data(), position_pointers.data(),
                             static_cast<uint>(_corners.size()));
  return coordinates;
}

// A point on the unit circle about y whose cylindrical u is the value.
vector3_c PointWithCylindricalU(float _u)
{
  // Inverts u = 1 - angle / 2π, with the angle measured from +z towards +x. For u = 0.75 the angle
  // is π / 2 and the point is (1, 0, 0), which the cases below map back to 0.75.
  const float angle = (1.0f - _u) * 2.0f * pi;
  return {std::sin(angle), 0.0f, std::cos(angle)};
}

TEST(UvProjection, DefaultsDescribeNoProjectionAlongZ)
{
  const uv_projection_t projection;
  EXPECT_EQ(projection.mode, uv_projection_none);
  EXPECT_EQ(projection.axis, 2u);
  EXPECT_EQ(projection.size.x, 1.0f);
  EXPECT_EQ(projection.size.z, 1.0f);
  EXPECT_EQ(projection.wrap_width, 1.0f);
  EXPECT_EQ(projection.wrap_height, 1.0f);
}

TEST(UvProjection, PointsOfEachMode)
{
  struct case_t {
    uint32 mode;
    uint32 axis;
    vector3_c size;
    vector3_c position;
    vector2_c expected;
  };
  const vector3_c unit{1.0f, 1.0f, 1.0f};
  // Planar mode gives 0.5 + offset / size across and 0.5 - offset / size down, so (1, 1) in a size
  // of 2 becomes (1, 0), and the coordinate along the axis, such as the 5, has no effect. Axis 7
  // has to act like 2. On the sphere v runs from 0 at the positive pole to 1 at the negative one;
  // poles and centre have no direction around the axis and get u = 1. Mode 9 is unknown and gives
  // (0, 0).
  const case_t cases[] = {
      {uv_projection_planar, 2, {2, 2, 2}, {1, 1, 0}, {1.0f, 0.0f}},
      {uv_projection_planar, 2, {2, 2, 2}, {0, 0, 0}, {0.5f, 0.5f}},
      {uv_projection_planar, 0, {2, 4, 8}, {5, 2, 4}, {1.0f, 0.0f}},
      {uv_projection_planar, 1, {2, 4, 8}, {1, 5, 4}, {1.0f, 0.0f}},
      {uv_projection_planar, 7, {2, 2, 2}, {1, 1, 0}, {1.0f, 0.0f}},
      {uv_projection_cylindrical, 1, unit, {0, 0, 1}, {1.0f, 0.5f}},
      {uv_projection_cylindrical, 1, unit, {1, 0, 0}, {0.75f, 0.5f}},
      {uv_projection_cylindrical, 1, unit, {-1, 0, 0}, {0.25f, 0.5f}},
      {uv_projection_cylindrical, 1, unit, {0, 0.25f, 1}, {1.0f, 0.25f}},
      {uv_projection_cylindrical, 0, unit, {0.25f, 0, -1}, {0.75f, 0.25f}},
      {uv_projection_cylindrical, 2, unit, {0, -1, 0.25f}, {1.0f, 0.25f}},
      {uv_projection_spherical, 1, unit, {0, 1, 0}, {1.0f, 0.0f}},
      {uv_projection_spherical, 1, unit, {0, -1, 0}, {1.0f, 1.0f}},
      {uv_projection_spherical, 1, unit, {1, 0, 0}, {0.75f, 0.5f}},
      {uv_projection_spherical, 1, unit, {0, 0, 0}, {1.0f, 0.5f}},
      {uv_projection_spherical, 0, unit, {1, 0, 0}, {1.0f, 0.0f}},
      {uv_projection_spherical, 2, unit, {0, 0, -1}, {1.0f, 1.0f}},
      {9, 1, unit, {3, 4, 5}, {0.0f, 0.0f}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " axis " << c.axis << " position (" << c.position.x
                                    << ", " << c.position.y << ", " << c.position.z << ")");
    const vector2_c uv = Projection(c.mode, c.axis, c.size).ProjectPoint(c.position, c.axis);
    EXPECT_NEAR(uv.x, c.expected.x, tolerance);
    EXPECT_NEAR(uv.y, c.expected.y, tolerance);
  }
}

TEST(UvProjection, WrapAmountsScaleAroundAndAlongTheAxis)
{
  // With wrap amounts of 1 this point gives (0.75, 0.5); 0.75 × 3 = 2.25 shows that u is not
  // folded back into 0 to 1.
  uv_projection_t projection = Projection(uv_projection_spherical, 1);
  projection.wrap_width = 3.0f;
  projection.wrap_height = 2.0f;
  const vector2_c uv = projection.ProjectPoint({1, 0, 0}, 1);
  EXPECT_NEAR(uv.x, 2.25f, tolerance);
  EXPECT_NEAR(uv.y, 1.0f, tolerance);
}

TEST(UvProjection, CentreAndRotationAreUndoneBeforeProjecting)
{
  const vector3_c local{0.3f, -0.2f, 0.7f};
  uv_projection_t plain = Projection(uv_projection_planar, 2, {2, 3, 4});
  const vector2_c expected = plain.ProjectPoint(local, 2);

  uv_projection_t turned = plain;
  turned.center = {10, 20, 30};
  turned.rotation[0] = 0.4f;  // heading
  turned.rotation[1] = -0.9f; // pitch
  turned.rotation[2] = 1.3f;  // bank
  // Places the point by bank about z, pitch about x, heading about y, then the centre.
  // ProjectPoint has to undo this in the opposite order, centre first and bank last; turns about
  // different axes do not commute, so changing the order on one side breaks the match.
  vector3_c placed = local;
  placed.Rotate(2, 1.3f);
  placed.Rotate(0, -0.9f);
  placed.Rotate(1, 0.4f);
  placed += turned.center;
  const vector2_c uv = turned.ProjectPoint(placed, 2);
  EXPECT_NEAR(uv.x, expected.x, 1e-4f);
  EXPECT_NEAR(uv.y, expected.y, 1e-4f);
}

// Each corner is compared with the one before, and a jump past the threshold moves it by one wrap
// width. In the last case 0.05 follows 0.9 and becomes 1.05; 0.1 is then 0.95 below that and
// becomes 1.1, while 0.95 is close enough to stay. For a width of 1 the cases put the threshold
// above 0.7, the closing step of the fourth, and at no more than 0.85.
TEST(UvProjection, SeamCorrectionMovesCornersAcrossTheWrap)
{
  struct case_t {
    std::vector<float> u;
    std::vector<float> expected;
  };
  const case_t cases[] = {
      // The jump from 0.95 to 0.05 is the seam; 1.05 to 0.9 is a plain step.
      {{0.95f, 0.05f, 0.9f}, {0.95f, 1.05f, 0.9f}},
      // Upwards jumps lower the corner.
      {{0.05f, 0.95f, 0.1f}, {0.05f, -0.05f, 0.1f}},
      // Only the closing pair straddles the seam: the first corner moves.
      {{0.1f, 0.5f, 0.95f}, {1.1f, 0.5f, 0.95f}},
      // No jump reaches the threshold.
      {{0.2f, 0.6f, 0.9f}, {0.2f, 0.6f, 0.9f}},
      // Corners past the seam move together, compared as already moved.
      {{0.9f, 0.05f, 0.1f, 0.95f}, {0.9f, 1.05f, 1.1f, 0.95f}},
  };
  for (const case_t& c : cases) {
    std::vector<vector3_c> corners;
    for (float u : c.u) corners.push_back(PointWithCylindricalU(u));
    const std::vector<vector2_c> uv = ProjectPolygon(Projection(uv_projection_cylindrical, 1), corners);
    for (size_t i = 0; i < uv.size(); ++i) EXPECT_NEAR(uv[i].x, c.expected[i], tolerance) << "corner " << i;
  }
}

TEST(UvProjection, SeamCorrectionStepsByTheWrapWidth)
{
  uv_projection_t projection = Projection(uv_projection_spherical, 1);
  projection.wrap_width = 2.0f;
  // u = (1 - azimuth / 2π) × 2 gives 1.9, 0.1 and 1.8 on the equator.
  std::vector<vector3_c> corners;
  // Halving undoes the wrap width, since the helper works for a width of 1. The drop from 1.9 to
  // 0.1 must then move the corner by 2, to 2.1; a step of 1 would leave it at 1.1.
  for (float u : {1.9f, 0.1f, 1.8f}) corners.push_back(PointWithCylindricalU(u / 2.0f));
  const std::vector<vector2_c> uv = ProjectPolygon(projection, corners);
  EXPECT_NEAR(uv[0].x, 1.9f, tolerance);
  EXPECT_NEAR(uv[1].x, 2.1f, tolerance);
  EXPECT_NEAR(uv[2].x, 1.8f, tolerance);
}

TEST(UvProjection, PlanarProjectionHasNoSeamCorrection)
{
  const std::vector<vector2_c> uv =
      ProjectPolygon(Projection(uv_projection_planar, 2), {{-0.45f, 0, 0}, {0.45f, 0, 0}, {0, 1, 0}});
  EXPECT_NEAR(uv[0].x, 0.05f, tolerance);
  EXPECT_NEAR(uv[1].x, 0.95f, tolerance);
}

TEST(UvProjection, CubicModeProjectsAlongTheDominantNormalAxis)
{
  struct case_t {
    std::vector<vector3_c> corners;
    uint axis;
  };
  const case_t cases[] = {
      {{{0, 3, 0}, {0, 3, 1}, {1, 3, 0}}, 1},       // the plane y = 3
      {{{0, 0, 0}, {0, 0, 1}, {1, -1, 0}}, 0},      // normal (1, 1, 0): x wins the tie with y
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2},       // the plane z = 0
      {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0},       // the plane x = 0
      {{{0, 0, 0}, {1, 0, -1}, {0, 1, 0}}, 2},      // normal (1, 0, 1): z wins the tie with x
  };
  // The axis field stays at 2 in both projections although some cases expect 0 or 1: in cubic mode
  // the polygon's normal picks the axis, and the planar twin gets that axis as the argument.
  uv_projection_t cubic = Projection(uv_projection_cubic, 2, {2, 4, 8});
  uv_projection_t planar = cubic;
  planar.mode = uv_projection_planar;
  for (const case_t& c : cases) {
    const std::vector<vector2_c> uv = ProjectPolygon(cubic, c.corners);
    for (size_t i = 0; i < c.corners.size(); ++i) {
      const vector2_c expected = planar.ProjectPoint(c.corners[i], c.axis);
      EXPECT_NEAR(uv[i].x, expected.x, tolerance) << "axis " << c.axis << " corner " << i;
      EXPECT_NEAR(uv[i].y, expected.y, tolerance) << "axis " << c.axis << " corner " << i;
    }
  }
}

TEST(UvProjection, NoModeOrTooFewCornersLeaveCoordinatesUnchanged)
{
  // The filler of -7 must come back exactly. Two corners span no plane, so ProjectPolygon has to
  // leave them alone even in planar mode, which could project each point by itself.
  const std::vector<vector3_c> triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const vector2_c& uv : ProjectPolygon(Projection(uv_projection_none, 2), triangle)) {
    EXPECT_EQ(uv.x, -7.0f);
    EXPECT_EQ(uv.y, -7.0f);
  }
  for (const vector2_c& uv : ProjectPolygon(Projection(uv_projection_planar, 2), {{0, 0, 0}, {1, 0, 0}})) {
    EXPECT_EQ(uv.x, -7.0f);
    EXPECT_EQ(uv.y, -7.0f);
  }
}

} // namespace
