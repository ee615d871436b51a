/*
 * Checks how a camera turns its zoom, placement and viewport into a projection, pick rays and clip
 * flags, and how it is stored and animated. Tests that depend on the camera's placement set
 * position and rotation first, then calculate the world transformation and the projection, and
 * only then query the derived values. Expected numbers follow from row vectors multiplied from the
 * left, with the depth ahead of the eye ending up in w. The last tests write a camera to memory
 * and read it back, and look up its animatable members by channel index.
 */
#include "scene/camera.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"

#include "scene/bounding_box.h"
#include "scene/chunk.h"

namespace {

TEST(Camera, FieldOfViewFollowsTheZoom)
{
  camera_c camera("eye");
  // The angle is 2 * atan(1 / zoom), so the default zoom of 3.2 gives about 0.6058, and a right
  // angle below gives zoom 1.
  EXPECT_NEAR(camera.GetFieldOfView(), 0.6058, 1e-4);
  camera.SetFieldOfView(static_cast<float>(M_PI / 2));
  EXPECT_NEAR(camera.zoom, 1.0f, 1e-6);
  EXPECT_NEAR(camera.GetFieldOfView(), M_PI / 2, 1e-6);
}

TEST(Camera, ProjectionForZoomAspectAndPlanes)
{
  struct case_t {
    const char* name;
    float zoom;
    int width;
    int height;
    float aspect;
    float near_plane;
    float far_plane;
    // zoom * height / (width * aspect): 3.2 * 600 / 800 = 2.4. The vertical scale is the zoom
    // alone.
    float x_scale;  // row 0, column 0
    float y_scale;  // row 1, column 1
    // far / (far - near), and r is -near * q: 101 / 100 = 1.01 and -1.01. Where far is infinite or
    // not beyond near, q is 1 and r is -near. A negative far is taken as 0 and therefore ends up
    // in that second case.
    float q;        // row 2, column 2
    float r;        // row 3, column 2
  };
  const case_t cases[] = {
      {"4:3 at the default zoom", 3.2f, 800, 600, 1.0f, 1.0f, 101.0f, 2.4f, 3.2f, 1.01f, -1.01f},
      {"far at FLT_MAX is at infinity", 3.2f, 800, 600, 1.0f, 1.0f, FLT_MAX, 2.4f, 3.2f, 1.0f, -1.0f},
      {"near beyond far", 3.2f, 800, 600, 1.0f, 10.0f, 5.0f, 2.4f, 3.2f, 1.0f, -10.0f},
      {"negative near counts as 0", 3.2f, 800, 600, 1.0f, -4.0f, 100.0f, 2.4f, 3.2f, 1.0f, 0.0f},
      {"negative far counts as 0", 2.0f, 640, 480, 1.0f, 2.0f, -1.0f, 1.5f, 2.0f, 1.0f, -2.0f},
      {"square viewport with an aspect factor", 1.0f, 512, 512, 2.0f, 1.0f, 3.0f, 0.5f, 1.0f, 1.5f, -1.5f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    camera_c camera("eye");
    camera.zoom = c.zoom;
    camera.CalculateProjection(c.width, c.height, c.aspect, c.near_plane, c.far_plane);
    const matrix44_c& p = camera.GetProjection();
    EXPECT_NEAR(p.m[0][0], c.x_scale, 1e-5);
    EXPECT_NEAR(p.m[1][1], c.y_scale, 1e-5);
    EXPECT_NEAR(p.m[2][2], c.q, 1e-5);
    EXPECT_NEAR(p.m[3][2], c.r, 1e-4);
    // These two entries copy the view-space z into w, so the later division by w gives the
    // perspective.
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    EXPECT_EQ(p.m[0][1], 0.0f);
    EXPECT_EQ(p.m[3][0], 0.0f);
  }
  camera_c camera("eye");
  camera.CalculateProjection(800, 600, 1.0f, 1.0f, 100.0f);
  // The extents are half the width and height of the view at depth 1, the reciprocals of the
  // scales: 1 / 2.4 and 1 / 3.2.
  EXPECT_NEAR(camera.GetHorizontalExtent(), 0.41667f, 1e-5);
  EXPECT_NEAR(camera.GetVerticalExtent(), 1 / 3.2f, 1e-7);
}

TEST(Camera, ViewProjectionAppliesTheInverseWorldFirst)
{
  camera_c camera("eye");
  camera.position = {0, 0, -10};
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(800, 600, 1.0f, 1.0f, FLT_MAX);
  // The origin lies 10 units ahead of the eye: w = 10, z = 10 − 1.
  vector4_c point(0, 0, 0, 1);
  // With the factors swapped, the projection would turn the point into (0, 0, -1, 0), and the zero
  // w would then cancel the camera's translation.
  point *= camera.GetViewProjection();
  EXPECT_NEAR(point.z, 9.0f, 1e-5);
  EXPECT_NEAR(point.w, 10.0f, 1e-5);
}

// Only the expected vector is normalized, so callers may pass one of any length while the actual
// direction must already have unit length.
void ExpectDirection(const vector3_c& _actual, const vector3_c& _expected)
{
  vector3_c expected = _expected;
  expected.NormalizeExactly();
  EXPECT_NEAR(_actual.x, expected.x, 1e-5);
  EXPECT_NEAR(_actual.y, expected.y, 1e-5);
  EXPECT_NEAR(_actual.z, expected.z, 1e-5);
}

TEST(Camera, PickRaysThroughDisplayFractions)
{
  camera_c camera("eye");
  camera.position = {1, 2, 3};
  camera.rotation = euler_c(static_cast<float>(M_PI / 2), 0, 0);
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(800, 600, 1.0f, 1.0f, 1000.0f);
  const float sx = camera.GetHorizontalExtent();
  const float sy = camera.GetVerticalExtent();

  // The camera is turned to look along +x: its forward axis, right and up.
  const vector3_c forward = vector3_c(0, 0, 1) * camera.GetWorldRotation();
  const vector3_c right = vector3_c(1, 0, 0) * camera.GetWorldRotation();
  const vector3_c up = vector3_c(0, 1, 0) * camera.GetWorldRotation();
  EXPECT_NEAR(forward.x, 1.0f, 1e-5);

  struct case_t {
    float x;
    float y;
    float right;
    float up;
  };
  // Fractions run from the top left corner, with y growing downwards, so {0, 0} lies at -sx and
  // +sy. A fraction maps to 2 * x - 1 of the extent: 0.75 gives sx / 2.
  for (const case_t& c : {case_t{0.5f, 0.5f, 0, 0}, case_t{0, 0, -sx, sy}, case_t{1, 1, sx, -sy},
                          case_t{0.75f, 0.5f, sx / 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const ray_t ray = camera.GetPickRay(c.x, c.y);
    EXPECT_NEAR(ray.origin.x, 1.0f, 1e-6);
    EXPECT_NEAR(ray.origin.z, 3.0f, 1e-6);
    // At depth 1 along the forward axis the extents are plain offsets to the right and up, so the
    // sum points through the chosen spot.
    ExpectDirection(ray.direction, forward + right * c.right + up * c.up);
  }
}

TEST(Camera, ProjectedBoxesGetTheirClipFlags)
{
  camera_c camera("eye");
  // With zoom 1 and a square viewport the side planes lie at |x| = z and |y| = z. The box across
  // the right edge has a corner at x = 5, z = 10 inside and one at x = 20, z = 12 outside.
  camera.zoom = 1.0f;
  camera.CalculateProjection(100, 100, 1.0f, 1.0f, 100.0f);
  struct case_t {
    const char* name;
    bounding_box_c box;
    uint8 flags;
  };
  const case_t cases[] = {
      {"ahead", {{-1, -1, 10}, {1, 1, 12}}, clip_inside},
      {"behind", {{-1, -1, -12}, {1, 1, -10}}, 0},
      {"across the near plane", {{-0.25f, -0.25f, 0.5f}, {0.25f, 0.25f, 5}}, clip_tested | (clip_planes & ~clip_near)},
      {"beyond the far plane", {{-1, -1, 200}, {1, 1, 300}}, 0},
      {"left of the view", {{-30, -1, 10}, {-20, 1, 12}}, 0},
      {"across the right edge", {{5, -1, 10}, {20, 1, 12}}, clip_tested | (clip_planes & ~clip_right)},
  };
  for (const case_t& c : cases) {
    // Transform changes the points in place, so each case needs a fresh corner list. The boxes are
    // given in view space, since only the projection is applied.
    clip_box_t corners(c.box);
    corners.Transform(camera.GetProjection());
    EXPECT_EQ(int(corners.GetClipFlags(0)), int(c.flags)) << c.name;
  }
}

TEST(Camera, ClipsObjectBoxesThroughTheirViewTransformation)
{
  camera_c camera("eye");
  camera.zoom = 1.0f;
  camera.position = {0, 0, -20};
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(100, 100, 1.0f, 1.0f, 100.0f);
  const bounding_box_c box({-1, -1, -1}, {1, 1, 1});
  struct case_t {
    vector3_c position;
    uint8 parent_flags;
    uint8 flags;
  };
  // The eye is at z = -20, so a box at the origin has depths 19 to 21. Raised to y = 21 it spans
  // 20 to 22 and straddles the top plane, unless the parent has already passed that plane. A
  // parent that is wholly inside settles the result even for a box behind the eye.
  for (const case_t& c : {case_t{{0, 0, 0}, 0, clip_inside}, case_t{{0, 0, -30}, 0, 0},
                          case_t{{0, 21, 0}, 0, clip_tested | (clip_planes & ~clip_top)},
                          case_t{{0, 21, 0}, clip_top, clip_inside}, case_t{{0, 0, -30}, clip_inside, clip_inside}}) {
    SCOPED_TRACE(testing::Message() << c.position.y << " " << c.position.z << " " << int(c.parent_flags));
    matrix34_c world;
    world.SetTranslation(c.position);
    matrix34_c view;
    // Object to world comes first, then world to view.
    view.SetProduct(world, camera.GetInverseWorldTransformation());
    EXPECT_EQ(int(camera.ClipBox(box, view, c.parent_flags)), int(c.flags));
  }
}

TEST(CameraChunk, RoundTripKeepsNameTransformAndZoom)
{
  camera_c camera("chase");
  camera.zoom = 1.75f;
  camera.position = {4, 5, 6};
  ofs_file_c out;
  camera.Write(out);

  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<camera_c> copy(camera_c::Read(in));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name.GetData(), "chase");
  EXPECT_EQ(copy->zoom, 1.75f);
  EXPECT_EQ(copy->position, vector3_c(4, 5, 6));
  // Nothing may be left over, or whatever is read next from the same file would start at the wrong
  // place.
  EXPECT_EQ(in.GetRemaining(), 0u);

  // Another version is consumed and refused.
  const ofs_file_c old = scene_test::EmptyChunk(ChunkTag("CMRA"), 2);
  ifs_file_c old_in(old.GetData(), old.GetSize());
  // The null result comes with the position already past the chunk, so a caller can go on with the
  // data after it.
  EXPECT_EQ(camera_c::Read(old_in), nullptr);
  EXPECT_EQ(old_in.GetRemaining(), 0u);
}

TEST(CameraChannels, ZoomIsAnimatable)
{
  camera_c camera("eye");
  // A channel is the address of the member itself, so writing through it changes the camera.
  // Indices of the entity's own channels still work on a camera, and an unknown index gives null.
  EXPECT_EQ(camera.GetChannel(camera_c::zoom_channel), &camera.zoom);
  EXPECT_EQ(camera.GetChannel(entity_c::position_channel), &camera.position.x);
  EXPECT_EQ(camera.GetChannel(77), nullptr);
}

} // namespace
