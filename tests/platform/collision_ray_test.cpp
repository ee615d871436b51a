/*
 * Checks casting a ray at a placed triangle model in nearest-hit and any-hit mode. Random rays are
 * compared with a brute-force search over the raw triangles, and a model of two parallel floors
 * gives distances that can be worked out by hand. Together the tests pin down the units of the
 * result: limits, distance and hit point are in world space, while the reported corners stay in
 * model space. Ties, crossed limits and a zero direction are covered too.
 */
#include "platform/collision/collide.h"
#include "platform/collision/triangle_tests.h"

#include "tests/platform/collision_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace collision_fixture;

// As an upper limit, infinity rejects no hit for being too far.
constexpr float unbounded = std::numeric_limits<float>::infinity();

// One batch of random rays against one random soup; the limits are world distances and apply to
// each ray of the batch.
struct ray_batch_case_t {
  const char* name;
  unsigned seed;
  int count;
  float angle, scale;
  float min_distance, max_distance;
  float origin_spread; // origins within this cube; the soup fills +-3
};

const ray_batch_case_t ray_batch_cases[] = {
    {"unplaced_unbounded", 21, 600, 0, 1, 0, unbounded, 8},
    {"rotated_and_scaled", 22, 600, 1.1f, 1.7f, 0, unbounded, 8},
    {"shrunk_within_a_band", 23, 1500, 2.4f, 0.6f, 5, 9, 8},
    {"starting_inside_the_soup", 24, 800, 0.4f, 1, 0, 3, 2},
};

class RayBatches : public testing::TestWithParam<ray_batch_case_t> {};

TEST_P(RayBatches, NearestAndAnyHitAgreeWithEveryTriangleTested)
{
  const ray_batch_case_t& c = GetParam();
  random_source_c random(c.seed);
  const soup_t soup = MakeSoup(random, c.count, 3, 0.5f);
  const triangle_model_c model = MakeModel(soup, 100);
  const collision_transform_t place = MakeTransform(random, c.angle, c.scale, random.GetVector(-1, 1));
  int hits = 0;
  for (int r = 0; r < 200; ++r) {
    const v3 origin = random.GetVector(-c.origin_spread, c.origin_spread);
    // Aiming at a point within the soup's extent makes hits frequent. The stretch then varies the
    // direction's length, which must not affect the reported distance.
    const v3 target = random.GetVector(-3, 3);
    const float stretch = random.Get(0.2f, 5);
    const v3 direction{(target.x - origin.x) * stretch, (target.y - origin.y) * stretch,
                       (target.z - origin.z) * stretch};
    double distance = 0;
    // The index of the nearest triangle within the limits, or a negative number for none. The
    // index equals the order in which the triangles were added.
    const int expected = BruteForceRay(soup, place, origin, direction, c.min_distance, c.max_distance, distance);
    triangle_ray_hit_t hit;
    ASSERT_EQ(IntersectRayModel(model, place, origin, direction, c.min_distance, c.max_distance,
                                ray_hit_mode_e::nearest_hit, hit),
              expected >= 0)
        << "ray " << r;
    if (expected < 0) {
      EXPECT_FALSE(IntersectRayModel(model, place, origin, direction, c.min_distance, c.max_distance,
                                     ray_hit_mode_e::any_hit, hit));
      continue;
    }
    ++hits;
    // Index and id are tied by the base passed to MakeModel: triangle 7 of the soup has id 107.
    EXPECT_EQ(hit.index, uint(expected)) << "ray " << r;
    EXPECT_EQ(hit.id, triangle_id_t(100 + expected));
    // The reference distance is a double; it is rounded once to float and then compared exactly.
    EXPECT_EQ(hit.distance, float(distance));
    for (int i = 0; i < 3; ++i) {
      // The corners must equal the soup's own values, not the placed ones.
      EXPECT_EQ(hit.corners[i].x, soup[expected].corners[i].x);
      EXPECT_EQ(hit.corners[i].z, soup[expected].corners[i].z);
    }

    // Any hit: some triangle really met within the limits.
    ASSERT_TRUE(IntersectRayModel(model, place, origin, direction, c.min_distance, c.max_distance,
                                  ray_hit_mode_e::any_hit, hit));
    // Any-hit may report another triangle than the nearest, so the one it names is placed and
    // tested directly. The limits are checked on hit.distance, because t counts lengths of the
    // direction rather than world units.
    v3 corners[3];
    Place(soup[hit.index], place, corners);
    float t;
    ASSERT_TRUE(IntersectRayTriangle(origin, direction, corners, t));
    EXPECT_GE(hit.distance, c.min_distance);
    EXPECT_LE(hit.distance, c.max_distance);
  }
  // Guards against a batch in which nearly all rays miss and little is checked.
  EXPECT_GT(hits, 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, RayBatches, testing::ValuesIn(ray_batch_cases),
                         [](const testing::TestParamInfo<ray_batch_case_t>& _info) {
                           return std::string(_info.param.name);
                         });

// Two unit squares facing each other: the lower one in z = 0, the upper one
// in z = 5; ids 1, 2 for the lower, 3, 4 for the upper.
triangle_model_c MakeTwoFloors()
{
  triangle_model_c model;
  for (float z : {0.0f, 5.0f}) {
    const triangle_id_t id = z == 0 ? 1 : 3;
    // The diagonal from (0, 0) to (1, 1) splits each square: the first triangle has y <= x, the
    // second y >= x.
    model.AddTriangle({0, 0, z}, {1, 0, z}, {1, 1, z}, id);
    model.AddTriangle({0, 0, z}, {1, 1, z}, {0, 1, z}, id + 1);
  }
  model.End();
  return model;
}

// For a miss, distance is a filler that is never read.
struct limits_case_t {
  const char* name;
  float direction_length;
  float min_distance, max_distance;
  bool hit;
  float distance;
};

const limits_case_t limits_cases[] = {
    {"unbounded", 1, 0, unbounded, true, 5},
    {"past_the_upper_floor", 1, 6, unbounded, true, 10},
    {"short_of_both", 1, 0, 4, false, 0},
    {"ending_on_the_upper_floor", 1, 0, 5, true, 5},
    {"between_the_floors", 1, 5.5f, 9.5f, false, 0},
    {"exactly_the_lower_floor", 1, 10, 10, true, 10},
    {"limits_crossed", 1, 8, 2, false, 0},
    {"long_direction_unbounded", 4, 0, unbounded, true, 5},
    {"long_direction_past_the_upper_floor", 4, 6, 20, true, 10},
    {"short_direction_short_of_both", 0.25f, 0, 4, false, 0},
};

class RayLimits : public testing::TestWithParam<limits_case_t> {};

TEST_P(RayLimits, AreWorldDistancesWhateverTheDirectionLength)
{
  const limits_case_t& c = GetParam();
  const triangle_model_c model = MakeTwoFloors();
  triangle_ray_hit_t hit;
  ASSERT_EQ(IntersectRayModel(model, {}, {0.25f, 0.75f, 10}, {0, 0, -c.direction_length}, c.min_distance,
                              c.max_distance, ray_hit_mode_e::nearest_hit, hit),
            c.hit);
  if (c.hit) {
    EXPECT_FLOAT_EQ(hit.distance, c.distance);
    EXPECT_FLOAT_EQ(hit.point.z, 10 - c.distance);
    // At (0.25, 0.75) y exceeds x, so the ray meets the second triangle of either floor: id 4
    // above, id 2 below.
    EXPECT_EQ(hit.id, c.distance == 5 ? 4u : 2u);
  }
  EXPECT_EQ(IntersectRayModel(model, {}, {0.25f, 0.75f, 10}, {0, 0, -c.direction_length}, c.min_distance,
                              c.max_distance, ray_hit_mode_e::any_hit, hit),
            c.hit);
}

INSTANTIATE_TEST_SUITE_P(Cases, RayLimits, testing::ValuesIn(limits_cases),
                         [](const testing::TestParamInfo<limits_case_t>& _info) {
                           return std::string(_info.param.name);
                         });

TEST(RayModel, ReportsTheWorldPointAndTheTriangleAsAdded)
{
  const triangle_model_c model = MakeTwoFloors();
  // Lying on its side, doubled and raised: the lower floor becomes the
  // plane x = 3 (row vectors: model z goes to world x).
  const float on_side[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  // A model point (x, y, z) goes to (2z + 3, 2x, 2y). The upper floor thus lands at x = 13, behind
  // the lower one at x = 3 as seen from the ray's start at x = -10.
  const collision_transform_t place = collision_transform_t::FromRotation(on_side, {3, 0, 0}, 2);
  triangle_ray_hit_t hit;
  ASSERT_TRUE(IntersectRayModel(model, place, {-10, 0.5f, 1.5f}, {1, 0, 0}, 0, unbounded,
                                ray_hit_mode_e::nearest_hit, hit));
  EXPECT_FLOAT_EQ(hit.distance, 13);
  EXPECT_FLOAT_EQ(hit.point.x, 3);
  EXPECT_FLOAT_EQ(hit.point.y, 0.5f);
  EXPECT_FLOAT_EQ(hit.point.z, 1.5f);
  // World (3, 0.5, 1.5) is model (0.25, 0.75, 0): the lower floor's second
  // triangle, reported in model coordinates.
  EXPECT_EQ(hit.id, 2u);
  EXPECT_EQ(hit.index, 1u);
  // Placed in the world this corner would be (3, 2, 2).
  EXPECT_EQ(hit.corners[1].x, 1);
  EXPECT_EQ(hit.corners[1].y, 1);
  EXPECT_EQ(hit.corners[1].z, 0);
}

TEST(RayModel, OfEquallyNearHitsTheFirstAddedWins)
{
  triangle_model_c model;
  // Forty identical triangles with falling ids: the winner has the lowest index but the highest
  // id, so a tie broken by id would show.
  for (triangle_id_t id = 40; id > 0; --id)
    model.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, id);
  model.End();
  triangle_ray_hit_t hit;
  ASSERT_TRUE(IntersectRayModel(model, {}, {0.2f, 0.2f, 1}, {0, 0, -1}, 0, unbounded,
                                ray_hit_mode_e::nearest_hit, hit));
  EXPECT_EQ(hit.index, 0u);
  EXPECT_EQ(hit.id, 40u);
}

TEST(RayModel, AZeroDirectionHitsNothing)
{
  const triangle_model_c model = MakeTwoFloors();
  triangle_ray_hit_t hit;
  // The origin lies on the lower floor and the minimum is 0, so only the missing direction rules
  // out a hit at distance 0.
  EXPECT_FALSE(IntersectRayModel(model, {}, {0.5f, 0.5f, 0}, {0, 0, 0}, 0, unbounded,
                                 ray_hit_mode_e::any_hit, hit));
}

} // namespace
