/*
 * Checks collisions between two triangle models and rays against one model by comparing the
 * library's answers with independent ones. Seeded random soups, grids or hand-made triangles are
 * built into models and placed by transforms. The wanted contacts come from a brute-force pass
 * over the same raw triangles or from geometry simple enough to work out by hand.
 * ExpectBothModesAgree is the common end of the brute-force tests: it runs the all-contacts and
 * first-contact modes and compares ids and points exactly. The later tests cover edge behaviour:
 * zero scale, empty models, NaN and infinite input, and the rule that a model must be ended before
 * it is queried.
 */
#include "platform/collision/collide.h"
#include "platform/collision/triangle_tests.h"

#include "tests/platform/collision_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace collision_fixture;

// Orders by ids first, then by the point, so that several contacts sort the same way on both sides
// of a comparison. Equality is exact, without tolerance: expected and found points must come out
// of the same arithmetic.
auto Key(const triangle_contact_t& _c) { return std::make_tuple(_c.id_a, _c.id_b, _c.point.x, _c.point.y, _c.point.z); }

void SortContacts(std::vector<triangle_contact_t>& _contacts)
{
  std::sort(_contacts.begin(), _contacts.end(), [](const auto& _l, const auto& _r) { return Key(_l) < Key(_r); });
}

// All contacts: exactly the expected ones (points included), in any order.
// First contact: one of them, or none when none is expected.
void ExpectBothModesAgree(const triangle_model_c& _a, const collision_transform_t& _place_a,
                          const triangle_model_c& _b, const collision_transform_t& _place_b,
                          std::vector<triangle_contact_t> _expected)
{
  // Starts with a stale contact, so the size check below fails if CollideModels appends to the
  // list instead of replacing it.
  std::vector<triangle_contact_t> found{{1, 2, {}}};
  EXPECT_EQ(CollideModels(_a, _place_a, _b, _place_b, contact_mode_e::all_contacts, found), _expected.size());
  SortContacts(found);
  SortContacts(_expected);
  // Stops this helper on a mismatch, since the loop below indexes both lists by the length of one.
  ASSERT_EQ(found.size(), _expected.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(Key(found[i]), Key(_expected[i])) << "contact " << i;

  std::vector<triangle_contact_t> first;
  EXPECT_EQ(CollideModels(_a, _place_a, _b, _place_b, contact_mode_e::first_contact, first),
            _expected.empty() ? 0u : 1u);
  if (!first.empty()) {
    // The search relies on _expected having been sorted above by this same key. Which contact
    // comes first is left open; it must just be one of the expected ones, with the identical
    // point.
    EXPECT_TRUE(std::binary_search(_expected.begin(), _expected.end(), first[0],
                                   [](const auto& _l, const auto& _r) { return Key(_l) < Key(_r); }));
  }
}

// One random pair of models. The seed fixes the geometry, and contacts states whether the brute
// force must find any, so a changed generator cannot quietly turn an overlapping case into an
// empty one.
struct model_pair_case_t {
  const char* name;
  unsigned seed;
  int count_a, count_b;
  float spread, size;
  float angle_a, scale_a;
  float angle_b, scale_b;
  v3 offset_b;
  bool contacts;
};

const model_pair_case_t model_pair_cases[] = {
    {"unrotated_overlapping", 1, 300, 300, 3, 0.8f, 0, 1, 0, 1, {0.5f, 0, 0}, true},
    {"rotated_overlapping", 2, 400, 250, 3, 0.7f, 0.7f, 1, 2.1f, 1, {1, -0.5f, 0.25f}, true},
    {"scaled_up_and_down", 3, 300, 300, 2, 0.8f, 1.3f, 2.5f, -0.4f, 0.4f, {2, 1, 0}, true},
    {"half_overlapping", 4, 500, 500, 4, 0.6f, 0.3f, 1, 0.9f, 1, {5, 0, 0}, true},
    {"dense_and_few", 5, 2000, 40, 3, 0.4f, 2.9f, 1, 0.2f, 1.5f, {0, 0, 0}, true},
    {"apart", 6, 300, 300, 4, 0.6f, 0.5f, 1, 1.5f, 1, {12, 0, 0}, false},
    {"near_miss_of_the_boxes", 7, 200, 200, 2, 0.5f, 0, 1, 0, 1, {5.2f, 0, 0}, false},
};

// The plain tests further down can share this suite name, because the instances here are
// registered under the prefixed name Cases/ModelPairs.
class ModelPairs : public testing::TestWithParam<model_pair_case_t> {};

TEST_P(ModelPairs, FindEveryTouchingPairTheBruteForceFinds)
{
  const model_pair_case_t& c = GetParam();
  // One generator feeds both soups and both placements in turn. Adding, removing or reordering a
  // draw changes the geometry of the whole case, and may flip its contacts flag.
  random_source_c random(c.seed);
  const auto soup_a = MakeSoup(random, c.count_a, c.spread, c.size);
  const auto soup_b = MakeSoup(random, c.count_b, c.spread, c.size);
  const collision_transform_t place_a = MakeTransform(random, c.angle_a, c.scale_a, random.GetVector(-1, 1));
  collision_transform_t place_b = MakeTransform(random, c.angle_b, c.scale_b, c.offset_b);
  // The id bases must match those given to BruteForceContacts below. They differ between the
  // models so that swapped id_a and id_b would show up as a mismatch.
  const triangle_model_c a = MakeModel(soup_a, 1000), b = MakeModel(soup_b, 5000);

  std::vector<triangle_contact_t> expected = BruteForceContacts(soup_a, place_a, 1000, soup_b, place_b, 5000);
  // Without this check an overlapping case with no contacts would pass by comparing two empty
  // lists.
  ASSERT_EQ(!expected.empty(), c.contacts) << expected.size() << " contacts";
  

  ExpectBothModesAgree(a, place_a, b, place_b, expected);
}

// The case names become test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ModelPairs, testing::ValuesIn(model_pair_cases),
                         [](const testing::TestParamInfo<model_pair_case_t>& _info) {
                           return std::string(_info.param.name);
                         });

// One triangle in the plane z = 0 around (_x, _y).
triangle_model_c MakeFlatTriangle(float _x, float _y, float _size, triangle_id_t _id)
{
  triangle_model_c model;
  // For (0, 5) and size 1 the corners are (-1, 4, 0), (1, 4, 0) and (0, 6, 0); at y = 5 the
  // triangle reaches from x = -0.5 to 0.5.
  model.AddTriangle({_x - _size, _y - _size, 0}, {_x + _size, _y - _size, 0}, {_x, _y + _size, 0}, _id);
  model.End();
  return model;
}

// One upright triangle crossing z = 0 at (_x, _y).
triangle_model_c MakeUprightTriangle(float _x, float _y, float _size, triangle_id_t _id)
{
  triangle_model_c model;
  // Lies in the plane y = _y and cuts z = 0 along a segment running from _x to _x + _size. For (5,
  // 0) and size 0.5 that is (5, 0, 0) to (5.5, 0, 0).
  model.AddTriangle({_x, _y, -_size}, {_x, _y, _size}, {_x + _size, _y, 0}, _id);
  model.End();
  return model;
}

struct placement_case_t {
  const char* name;
  float rotation[3][3];
  v3 translation;
  float scale;
  bool contact;
};

// The flat triangle covers y from 4 to 6 at x = 0. The transposed turn sends (5, 0, 0) to (0, -5,
// 0), a miss. In scaled_onto_it the turned point is doubled to (0, 10, 0) and then moved to (0, 5,
// 0); were the translation doubled as well, it would land at (0, 0, 0) and miss. Scale 3 gives (0,
// 15, 0), beyond the triangle.
const placement_case_t placement_cases[] = {
    {"identity", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, 1, false},
    // Row vectors: (5, 0, 0) times these rows is (0, 5, 0), where the flat
    // triangle lies.
    {"quarter_turn_about_z", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 0, 0}, 1, true},
    {"the_transposed_turn", {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 0, 0}, 1, false},
    {"translated_onto_it", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {-5, 5, 0}, 1, true},
    {"scaled_onto_it", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, -5, 0}, 2, true},
    {"scaled_past_it", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 0, 0}, 3, false},
};

class ModelPlacement : public testing::TestWithParam<placement_case_t> {};

TEST_P(ModelPlacement, RowsActOnRowVectorsAndScaleMultipliesThem)
{
  const placement_case_t& c = GetParam();
  const triangle_model_c flat = MakeFlatTriangle(0, 5, 1, 7);
  const triangle_model_c upright = MakeUprightTriangle(5, 0, 0.5f, 9);
  std::vector<triangle_contact_t> contacts;
  const collision_transform_t place = collision_transform_t::FromRotation(c.rotation, c.translation, c.scale);
  // The empty braces are the default transform, which leaves the flat triangle where it was built.
  const uint count = CollideModels(flat, {}, upright, place, contact_mode_e::all_contacts, contacts);
  EXPECT_EQ(count, c.contact ? 1u : 0u);
  if (count == 1) {
    EXPECT_EQ(contacts[0].id_a, 7u);
    EXPECT_EQ(contacts[0].id_b, 9u);
    EXPECT_NEAR(contacts[0].point.z, 0, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelPlacement, testing::ValuesIn(placement_cases),
                         [](const testing::TestParamInfo<placement_case_t>& _info) {
                           return std::string(_info.param.name);
                         });

// _first, then _then: p x first.rows x then.rows + ...
collision_transform_t Compose(const collision_transform_t& _first, const collision_transform_t& _then)
{
  collision_transform_t both;
  for (int i = 0; i < 3; ++i) {
    const v3 row{_first.rows[i][0], _first.rows[i][1], _first.rows[i][2]};
    // TransformPoint also adds the translation of _then, which a row, being a direction, must not
    // carry; it is subtracted again below. That can leave slight rounding in the rows, but the
    // model and the brute force both receive the same composed transform.
    const v3 turned = TransformPoint(_then, row);
    const v3 origin = _then.translation;
    both.rows[i][0] = turned.x - origin.x;
    both.rows[i][1] = turned.y - origin.y;
    both.rows[i][2] = turned.z - origin.z;
  }
  // The first translation is a point, so it takes the whole second transform, its translation
  // included.
  both.translation = TransformPoint(_then, _first.translation);
  return both;
}

TEST(ModelPairs, AGridStandingOnAGridTouchesAlongItsFoot)
{
  // The upright grid's lower edge lies in the flat grid's plane: every
  // contact is a touch, none a crossing, and the boxes of both trees meet
  // only at their faces. Turned and moved together, the touches rest on
  // rounded corners, which the trees' boxes must still let through.
  const soup_t grid = MakeGrid(16);
  const triangle_model_c flat = MakeModel(grid, 1000), upright = MakeModel(grid, 5000);
  // Sends (x, y, 0) to (x, 0, y): the grid's y axis becomes height, and its edge at y = 0 becomes
  // the foot.
  const float stand_up[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  random_source_c random(31);
  const collision_transform_t together[] = {{}, MakeTransform(random, 0.6f, 1, {3, -2, 7}),
                                            MakeTransform(random, 2.2f, 40, {-300, 100, 50})};
  for (const collision_transform_t& move : together) {
    std::size_t touches = 0;
    for (const v3 foot : {v3{0.5f, 3.25f, 0}, v3{-8, 7, 0}, v3{3, 3, 0}}) {
      // Standing up comes before the common move, so the two grids keep their relative position
      // under each move.
      const collision_transform_t place_b = Compose(collision_transform_t::FromRotation(stand_up, foot), move);
      const std::vector<triangle_contact_t> expected = BruteForceContacts(grid, move, 1000, grid, place_b, 5000);
      touches += expected.size();
      ExpectBothModesAgree(flat, move, upright, place_b, expected);
    }
    // Summed over the three feet, so this asks for at least one touch per move, not one per foot.
    EXPECT_GT(touches, 0u);
  }
}

TEST(ModelPairs, AFlattenedPlacementStillCollidesWhereItLies)
{
  // Scale 0 squeezes the whole model into its translation point.
  const triangle_model_c flat = MakeFlatTriangle(0, 0, 1, 1);
  // Built away from the flat triangle at (5, 5), so a contact can come only from the collapse. At
  // (0, 0, 0) the collapsed point lies inside the flat triangle; at (0, 0, 1) it hovers one unit
  // above it.
  const triangle_model_c upright = MakeUprightTriangle(5, 5, 1, 2);
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<triangle_contact_t> contacts;
  EXPECT_EQ(CollideModels(flat, {}, upright, collision_transform_t::FromRotation(identity, {0, 0, 0}, 0),
                          contact_mode_e::all_contacts, contacts),
            1u);
  EXPECT_EQ(CollideModels(flat, {}, upright, collision_transform_t::FromRotation(identity, {0, 0, 1}, 0),
                          contact_mode_e::all_contacts, contacts),
            0u);
}

TEST(ModelPairs, ContactsComeInTheSameOrderForTheSameTriangles)
{
  random_source_c random(11);
  const auto soup_a = MakeSoup(random, 400, 3, 0.5f);
  const auto soup_b = MakeSoup(random, 400, 3, 0.5f);
  const collision_transform_t place = MakeTransform(random, 0.8f, 1, {0.5f, 0.5f, 0});
  std::vector<triangle_contact_t> first, second;
  // Both calls build fresh models from the same soups, so the order may depend on the triangles
  // but not on addresses or leftover state. The lists are compared unsorted for that reason.
  CollideModels(MakeModel(soup_a, 1), {}, MakeModel(soup_b, 1), place, contact_mode_e::all_contacts, first);
  CollideModels(MakeModel(soup_a, 1), {}, MakeModel(soup_b, 1), place, contact_mode_e::all_contacts, second);
  ASSERT_GT(first.size(), 10u);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(Key(first[i]), Key(second[i]));
}

TEST(TriangleModel, EmptyModelsTouchNothing)
{
  triangle_model_c empty;
  // A model without triangles still has to be ended before it can be queried.
  empty.End();
  const triangle_model_c flat = MakeFlatTriangle(0, 0, 1, 1);
  std::vector<triangle_contact_t> contacts{{1, 2, {}}};
  EXPECT_EQ(CollideModels(empty, {}, flat, {}, contact_mode_e::all_contacts, contacts), 0u);
  EXPECT_TRUE(contacts.empty());
  EXPECT_EQ(CollideModels(flat, {}, empty, {}, contact_mode_e::first_contact, contacts), 0u);
  triangle_ray_hit_t hit;
  EXPECT_FALSE(IntersectRayModel(empty, {}, {0, 0, 5}, {0, 0, -1}, 0, 100, ray_hit_mode_e::nearest_hit, hit));
}

TEST(TriangleModel, TrianglesThatCannotBePlacedNeverTouch)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  triangle_model_c model;
  // The sound triangle sits between two with a NaN or infinite corner, so the test also shows that
  // neither spoils the search for its neighbour. They still count in GetTriangleCount.
  model.AddTriangle({-1, -1, 0}, {nan, -1, 0}, {0, 1, 0}, 1);
  model.AddTriangle({-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, 2);
  model.AddTriangle({-1, -1, 0}, {1, -1, 0}, {0, std::numeric_limits<float>::infinity(), 0}, 3);
  model.End();
  EXPECT_EQ(model.GetTriangleCount(), 3u);
  std::vector<triangle_contact_t> contacts;
  ASSERT_EQ(CollideModels(model, {}, MakeUprightTriangle(0, 0, 1, 9), {}, contact_mode_e::all_contacts, contacts), 1u);
  EXPECT_EQ(contacts[0].id_a, 2u);
  triangle_ray_hit_t hit;
  ASSERT_TRUE(IntersectRayModel(model, {}, {0, 0, 5}, {0, 0, -1}, 0, 100, ray_hit_mode_e::nearest_hit, hit));
  EXPECT_EQ(hit.id, 2u);
}

TEST(TriangleModel, PlacementsThatAreNotFiniteTouchNothing)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  collision_transform_t nan_row;
  nan_row.rows[1][2] = nan;
  // A NaN in the rows, an infinite translation and a NaN scale, each tried on either model and on
  // the model a ray is cast at.
  const collision_transform_t bad_places[] = {nan_row,
                                              collision_transform_t::FromRotation(identity, {0, infinity, 0}),
                                              collision_transform_t::FromRotation(identity, {0, 0, 0}, nan)};
  const triangle_model_c flat = MakeFlatTriangle(0, 0, 1, 1);
  const triangle_model_c upright = MakeUprightTriangle(0, 0, 1, 2);
  std::vector<triangle_contact_t> contacts;
  // The same pair touches under default placements, so the zeros below are due to the bad
  // placements alone.
  ASSERT_EQ(CollideModels(flat, {}, upright, {}, contact_mode_e::all_contacts, contacts), 1u);
  for (const collision_transform_t& bad : bad_places) {
    EXPECT_EQ(CollideModels(flat, {}, upright, bad, contact_mode_e::all_contacts, contacts), 0u);
    EXPECT_EQ(CollideModels(flat, bad, upright, {}, contact_mode_e::first_contact, contacts), 0u);
    triangle_ray_hit_t hit;
    EXPECT_FALSE(IntersectRayModel(flat, bad, {0, 0, 5}, {0, 0, -1}, 0, 100, ray_hit_mode_e::nearest_hit, hit));
  }
  triangle_ray_hit_t hit;
  EXPECT_FALSE(IntersectRayModel(flat, {}, {nan, 0, 5}, {0, 0, -1}, 0, 100, ray_hit_mode_e::any_hit, hit));
  EXPECT_FALSE(IntersectRayModel(flat, {}, {0, 0, 5}, {0, nan, -1}, 0, 100, ray_hit_mode_e::any_hit, hit));
}

TEST(TriangleModel, RefusesChangesAfterItsEndAndQueriesBefore)
{
  triangle_model_c open;
  open.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1);
  const triangle_model_c flat = MakeFlatTriangle(0, 0, 1, 1);
  std::vector<triangle_contact_t> contacts;
  triangle_ray_hit_t hit;
  EXPECT_THROW(CollideModels(open, {}, flat, {}, contact_mode_e::all_contacts, contacts), std::logic_error);
  EXPECT_THROW(CollideModels(flat, {}, open, {}, contact_mode_e::all_contacts, contacts), std::logic_error);
  EXPECT_THROW(IntersectRayModel(open, {}, {0, 0, 1}, {0, 0, -1}, 0, 10, ray_hit_mode_e::any_hit, hit),
               std::logic_error);
  open.End();
  // A second End is accepted and does nothing harmful.
  open.End();
  EXPECT_THROW(open.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2), std::logic_error);
  // One contact, not two, also shows that the refused triangle was not added: it had the same
  // corners as the first and would have touched as well.
  EXPECT_EQ(CollideModels(open, {}, flat, {}, contact_mode_e::all_contacts, contacts), 1u);
}

} // namespace
