/*
 * Holds a triangle tree to the answers of a plain search through the sets it was built from. Patch
 * makes sets with ties, gaps and broken triangles; BruteForce and Tree put the same ray to both
 * searches, and ExpectSame compares the results exactly, down to the addresses of the corner
 * vertices. Both searches must therefore run on the same set objects, not on equal copies. The
 * last two tests reach the tree through terrain_c, which has to follow its mesh and build trees
 * for the patches its rays test.
 */
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/terrain.h"
#include "scene/triangle_tree.h"
#include "support/triangle_sets.h"

namespace {

// A patch is 8 by 10 = 80 units on a side. The ray table relies on this for its corner, edge and
// just-outside cases.
constexpr int cells = 8;
constexpr float cell_size = 10.0f;

// Waves of at most 6 on a slope of 0.1 along x. Over a patch from 0 to 80 the result stays between
// -6 and 14, below the flat sheets that Patch puts at 20.
float Height(float _x, float _z)
{
  return 6.0f * std::sin(0.07f * _x) * std::cos(0.05f * _z) + 0.1f * _x;
}

// A patch of hilly ground from (_x0, _z0), facing up as the game's terrain
// does. With _flat every height is _y, so rays down a grid line meet several
// triangles at once.
std::shared_ptr<triangle_set_c> Ground(float _x0, float _z0, bool _flat = false, float _y = 0.0f)
{
  return velmora_test::MakeGroundGrid(cells, _x0, _z0, cell_size,
                                      [&](float _x, float _z) { return _flat ? _y : Height(_x, _z); });
}

// The sets of a patch: hilly ground, a flat sheet over part of it that
// shares its height at one place with another flat sheet (so equal
// distances in different sets decide by set order), a line set and a set
// with a bad index and a triangle that is not finite, which are never hit.
std::vector<primitive_set_ptr_c> Patch()
{
  std::vector<primitive_set_ptr_c> sets;
  sets.push_back(Ground(0.0f, 0.0f));
  auto lines = std::make_shared<line_set_c>();
  lines->vertices.resize(2);
  lines->lines = {line_t{0, 1}};
  sets.push_back(lines);
  // The two sheets lie at the same height and start ten units apart, so a ray down where they
  // overlap meets both at one distance. The one added first has to win.
  sets.push_back(Ground(20.0f, 20.0f, true, 20.0f));
  sets.push_back(Ground(30.0f, 30.0f, true, 20.0f));
  auto broken = std::make_shared<triangle_set_c>();
  broken->vertices.resize(3);
  broken->vertices[0].position = {0.0f, 50.0f, 0.0f};
  broken->vertices[1].position = {0.0f, 50.0f, 80.0f};
  broken->vertices[2].position = {80.0f, 50.0f, 80.0f};
  // Index 7 lies past the end of the vertices. A search that followed it would read outside the
  // array.
  broken->triangles = {triangle_t{0, 1, 7}};
  broken->vertices.push_back(vertex_t{});
  broken->vertices.back().position = {NAN, 40.0f, 0.0f};
  // Its first corner has no valid x. The other two lie at height 50, above the sheets, so a tree
  // that kept this triangle could report it ahead of the ground.
  broken->triangles.push_back(triangle_t{3, 1, 2});
  sets.push_back(broken);
  // A null entry is allowed in the list, and both searches have to pass over it.
  sets.push_back(nullptr);
  return sets;
}

// One search result in a form both searches can fill. The distance starts at FLT_MAX so that the
// first hit found is nearer. The corners point into the vertex arrays of the sets, so they are
// valid only while those arrays stay alive and in place.
struct answer_t {
  bool hit = false;
  float distance = FLT_MAX;
  vector3_c normal;
  const vertex_t* corners[3] = {};
};

// Every triangle set asked in turn, the strictly nearest kept: what the
// tree must answer.
answer_t BruteForce(const std::vector<primitive_set_ptr_c>& _sets, const ray_t& _ray, bool _two_sided, float _limit)
{
  answer_t answer;
  for (const primitive_set_ptr_c& set : _sets) {
    // Besides leaving out the line set, this check is what makes the cast to a triangle set below
    // valid.
    if (set == nullptr || set->GetIndicesPerPrimitive() != 3) continue;
    float distance;
    vector3_c normal;
    const vertex_t* corners[3];
    // Strictly nearer is required, so on equal distances the earlier set stays. Written as a
    // negated less-than, the test also turns away a distance that is not a number.
    if (!static_cast<const triangle_set_c&>(*set).FindNearestIntersection(distance, normal, corners, _ray, _two_sided) ||
        !(distance < answer.distance))
      continue;
    answer.distance = distance;
    answer.normal = normal;
    for (int i = 0; i < 3; ++i) answer.corners[i] = corners[i];
  }
  // The limit is applied after the search and is exclusive: a hit exactly at _limit counts as a
  // miss.
  answer.hit = answer.distance < _limit;
  return answer;
}

// Unlike BruteForce, this passes the limit into the search itself, so the tree may use it while
// looking.
answer_t Tree(const triangle_tree_c& _tree, const ray_t& _ray, bool _two_sided, float _limit)
{
  answer_t answer;
  answer.hit = _tree.FindNearestIntersection(answer.distance, answer.normal, answer.corners, _ray, _two_sided, _limit);
  return answer;
}

// The floats are compared without tolerance, so the tree must reach its numbers by the same
// arithmetic as the plain search. Comparing corner addresses tells apart triangles that tie in
// distance. After a miss the other fields are not looked at, as they may differ.
void ExpectSame(const answer_t& _expected, const answer_t& _actual, const std::string& _what)
{
  SCOPED_TRACE(_what);
  ASSERT_EQ(_expected.hit, _actual.hit);
  if (!_expected.hit) return;
  EXPECT_EQ(_expected.distance, _actual.distance);
  EXPECT_EQ(_expected.normal.x, _actual.normal.x);
  EXPECT_EQ(_expected.normal.y, _actual.normal.y);
  EXPECT_EQ(_expected.normal.z, _actual.normal.z);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(_expected.corners[i], _actual.corners[i]);
}

// One row of the ray table. The expected hit is written by hand because agreement alone would also
// pass if both searches missed everything.
struct ray_case_t {
  const char* name;
  vector3_c origin;
  vector3_c direction;
  float limit;
  bool expect_hit_one_sided;
};

// Stands before the table because objects in one file are initialised in order, and the table
// copies its value.
const vector3_c down{0.0f, -1.0f, 0.0f};

// Downward rays on vertices, diagonals and grid lines meet several triangles at one distance and
// test the tie rule. Rays from below miss when one-sided, since the ground faces up. With a limit
// of 50 a ray from 100 ends well above the ground, which is at most 14 high. The ray starting on
// the ground uses the smooth height, which there lies slightly above the flat triangle, so it
// still hits.
const ray_case_t ray_cases[] = {
    {"down inside a cell", {13.0f, 100.0f, 17.0f}, down, FLT_MAX, true},
    {"down on a shared vertex", {10.0f, 100.0f, 10.0f}, down, FLT_MAX, true},
    {"down on a cell's diagonal", {14.0f, 100.0f, 14.0f}, down, FLT_MAX, true},
    {"down on a grid line", {40.0f, 100.0f, 5.0f}, down, FLT_MAX, true},
    {"down on the patch's corner", {0.0f, 100.0f, 0.0f}, down, FLT_MAX, true},
    {"down on the patch's far corner", {80.0f, 100.0f, 80.0f}, down, FLT_MAX, true},
    {"down on the patch's edge", {80.0f, 100.0f, 35.0f}, down, FLT_MAX, true},
    {"down just outside the patch", {80.001f, 100.0f, 15.0f}, down, FLT_MAX, false},
    {"down where two sheets meet", {30.0f, 100.0f, 30.0f}, down, FLT_MAX, true},
    {"down through both sheets", {35.0f, 100.0f, 35.0f}, down, FLT_MAX, true},
    {"down, stopped short", {13.0f, 100.0f, 17.0f}, down, 50.0f, false},
    {"down, longer direction", {13.0f, 100.0f, 17.0f}, {0.0f, -4.0f, 0.0f}, FLT_MAX, true},
    {"slanted across the hills", {-20.0f, 30.0f, 5.0f}, {1.0f, -0.3f, 0.4f}, FLT_MAX, true},
    {"grazing along the slope", {-5.0f, Height(-5.0f, 40.0f) + 0.5f, 40.0f}, {1.0f, 0.01f, 0.0f}, FLT_MAX, true},
    {"grazing the flat sheet", {15.0f, 20.001f, 25.0f}, {1.0f, -0.0001f, 0.3f}, FLT_MAX, true},
    {"level over everything", {-10.0f, 200.0f, 40.0f}, {1.0f, 0.0f, 0.0f}, FLT_MAX, false},
    {"up from above", {13.0f, 100.0f, 17.0f}, {0.0f, 1.0f, 0.0f}, FLT_MAX, false},
    {"up from below the ground", {13.0f, -100.0f, 17.0f}, {0.0f, 1.0f, 0.0f}, FLT_MAX, false},
    {"from below, slanted", {-10.0f, -30.0f, 20.0f}, {0.5f, 0.5f, 0.2f}, FLT_MAX, false},
    {"starting on the ground", {13.0f, Height(13.0f, 17.0f), 17.0f}, down, FLT_MAX, true},
    {"pointing away", {-50.0f, 10.0f, -50.0f}, {-1.0f, -0.1f, -1.0f}, FLT_MAX, false},
    {"no direction", {13.0f, 100.0f, 17.0f}, {0.0f, 0.0f, 0.0f}, FLT_MAX, false},
    {"not a number", {NAN, 100.0f, 17.0f}, down, FLT_MAX, false},
};

TEST(TriangleTreeTest, TableOfRaysGivesTheBruteForceHit)
{
  const std::vector<primitive_set_ptr_c> sets = Patch();
  const triangle_tree_c tree(sets);
  for (const ray_case_t& c : ray_cases)
    for (bool two_sided : {false, true}) {
      const ray_t ray{c.origin, c.direction};
      const answer_t expected = BruteForce(sets, ray, two_sided, c.limit);
      const std::string what = std::string(c.name) + (two_sided ? ", two-sided" : ", one-sided");
      // The table states hits for one-sided rays. For two-sided ones the plain search alone sets
      // the expectation.
      if (!two_sided) {
        EXPECT_EQ(c.expect_hit_one_sided, expected.hit) << what;
      }
      ExpectSame(expected, Tree(tree, ray, two_sided, c.limit), what);
    }
}

TEST(TriangleTreeTest, EqualDistancesGoToTheEarlierSetAndTriangle)
{
  const std::vector<primitive_set_ptr_c> sets = Patch();
  const triangle_tree_c tree(sets);
  // The sheets' shared corner: both flat sheets meet the ray at once.
  answer_t answer = Tree(tree, ray_t{{30.0f, 100.0f, 30.0f}, down}, false, FLT_MAX);
  ASSERT_TRUE(answer.hit);
  const auto& first_sheet = static_cast<const triangle_set_c&>(*sets[2]);
  // The corner must lie inside the vertex array of set 2, the first sheet. Set 3 has a corner at
  // the same point, so position could not tell them apart.
  EXPECT_GE(answer.corners[0], first_sheet.vertices.data());
  EXPECT_LT(answer.corners[0], first_sheet.vertices.data() + first_sheet.vertices.size());
  // A vertex six triangles share: the first of them in order.
  answer = Tree(tree, ray_t{{10.0f, 100.0f, 10.0f}, down}, true, FLT_MAX);
  ASSERT_TRUE(answer.hit);
  const auto& ground = static_cast<const triangle_set_c&>(*sets[0]);
  // The corner's offset from the start of the array is its vertex index, comparable with the
  // indices in the triangles.
  const uint32 first = uint32(answer.corners[0] - ground.vertices.data());
  // Walks the triangles in order to the first whose own distance equals the answer, and expects
  // the answer to start at that triangle's corner a. The later triangles around the vertex tie
  // with it and must lose, hence the break.
  for (size_t k = 0; k < ground.triangles.size(); ++k) {
    const triangle_t& triangle = ground.triangles[k];
    const ray_t ray{{10.0f, 100.0f, 10.0f}, down};
    if (IntersectTriangle(ray, ground.vertices[triangle.a].position, ground.vertices[triangle.b].position,
                          ground.vertices[triangle.c].position) == answer.distance) {
      EXPECT_EQ(triangle.a, first);
      break;
    }
  }
}

TEST(TriangleTreeTest, RandomRaysGiveTheBruteForceHit)
{
  const std::vector<primitive_set_ptr_c> sets = Patch();
  const triangle_tree_c tree(sets);
  // The fixed seed repeats the same rays on each run, so a reported ray number can be found again.
  std::mt19937 random(12345);
  // Places reach 20 units past the patch on each side, so some rays start beside it.
  std::uniform_real_distribution<float> place(-20.0f, 100.0f), height(-20.0f, 60.0f), turn(-1.0f, 1.0f);
  std::uniform_int_distribution<int> snap(0, 3);
  for (int i = 0; i < 3000; ++i) {
    vector3_c origin(place(random), height(random), place(random));
    // Some rays start over grid lines, where neighbours tie.
    if (snap(random) == 0) origin.x = std::round(origin.x / cell_size) * cell_size;
    // Taking 0.5 from y gives a range of -1.5 to 0.5, so about three rays in four point down
    // towards the ground.
    vector3_c direction(turn(random), turn(random) - 0.5f, turn(random));
    // About one ray in four gets a short reach, which tests the limit inside the tree.
    const float limit = snap(random) == 0 ? 40.0f : FLT_MAX;
    for (bool two_sided : {false, true}) {
      const ray_t ray{origin, direction};
      ExpectSame(BruteForce(sets, ray, two_sided, limit), Tree(tree, ray, two_sided, limit),
                 "random ray " + std::to_string(i));
      // A failed ASSERT in ExpectSame leaves that function alone. Without this check the loop
      // would go on and could report thousands of further rays.
      if (HasFatalFailure()) return;
    }
  }
}

TEST(TriangleTreeTest, DescribesOnlyTheSetsItWasBuiltFrom)
{
  std::vector<primitive_set_ptr_c> sets = Patch();
  const triangle_tree_c tree(sets);
  EXPECT_TRUE(tree.Describes(sets));
  // A second Patch has equal content but other set objects. The tree tells them apart, since its
  // answers point into the sets it was built from.
  EXPECT_TRUE(tree.Describes(Patch()) == false);
  auto& ground = static_cast<triangle_set_c&>(*sets[0]);
  // The set object stays the same and just its triangles grow, so comparing the set pointers would
  // not be enough. The extra triangle is taken off again before the vertices are tried.
  ground.triangles.push_back({0, 1, 2});
  EXPECT_FALSE(tree.Describes(sets));
  ground.triangles.pop_back();
  ground.vertices.push_back(vertex_t{});
  EXPECT_FALSE(tree.Describes(sets));
  ground.vertices.pop_back();
  sets.pop_back();
  EXPECT_FALSE(tree.Describes(sets));
}

TEST(TriangleTreeTest, EmptyTreeMissesEverything)
{
  const triangle_tree_c none;
  // Its list is not empty but offers no triangle, which must behave like a tree built from
  // nothing.
  const triangle_tree_c only_lines(std::vector<primitive_set_ptr_c>{std::make_shared<line_set_c>(), nullptr});
  for (const triangle_tree_c* tree : {&none, &only_lines}) {
    float distance = 0.0f;
    vector3_c normal;
    const vertex_t* corners[3] = {};
    EXPECT_FALSE(tree->FindNearestIntersection(distance, normal, corners, ray_t{{0.0f, 10.0f, 0.0f}, down}, true));
  }
}

// Wraps one set in a mesh without a renderer. The mesh comes from new, and each caller hands it
// straight to AttachMesh and keeps no pointer.
mesh_c* Mesh(std::shared_ptr<triangle_set_c> _set)
{
  geometry_def_c definition("ground");
  definition.format = render_op_t(true, 0, 0, true, false, 0);
  definition.primitive_sets.push_back(_set);
  return new mesh_c("ground", definition, nullptr);
}

TEST(TriangleTreeTest, TerrainPatchHitsItsGroundAndFollowsANewMesh)
{
  terrain_c patch("ground", nullptr);
  patch.AttachMesh(Mesh(Ground(0.0f, 0.0f)));
  patch.position = vector3_c(100.0f, 0.0f, 0.0f);
  // The rays below are given in world space, so the shift by 100 has to be in the world
  // transformation before they are cast.
  patch.CalculateWorldTransformation(nullptr);
  // Copies the list but shares the sets, so the plain search sees the very vertices the patch uses
  // and the corner addresses can be compared.
  const std::vector<primitive_set_ptr_c> sets = patch.GetMesh()->GetGeometry().primitive_sets;
  for (const ray_case_t& c : ray_cases) {
    // Unit directions only: the patch turns the ray into its own space with
    // a unit direction.
    if (!std::isfinite(c.origin.x) || c.limit != FLT_MAX || c.direction.LengthSquared() != 1.0f) continue;
    SCOPED_TRACE(c.name);
    // The hit column of the table counts the sheets of Patch, which this terrain lacks, so the
    // expectation is worked out afresh from its own ground.
    const answer_t expected = BruteForce(sets, ray_t{c.origin, c.direction}, false, FLT_MAX);
    intersection_t hit;
    const ray_t world{c.origin + vector3_c(100.0f, 0.0f, 0.0f), c.direction};
    ASSERT_EQ(expected.hit, patch.FindNearestIntersection(hit, world, false, true, FLT_MAX));
    if (!expected.hit) continue;
    // A tolerance is needed here because the ray passes through the patch's transformation, which
    // may round. The corners must still match exactly.
    EXPECT_NEAR(expected.distance, hit.distance, 1e-3f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(expected.corners[i], hit.corners[i]);
  }
  // A new mesh replaces what the rays find.
  patch.AttachMesh(Mesh(Ground(0.0f, 0.0f, true, -30.0f)));
  intersection_t hit;
  ASSERT_TRUE(patch.FindNearestIntersection(hit, ray_t{{113.0f, 100.0f, 17.0f}, down}, false, true, FLT_MAX));
  // From height 100 down to the new flat ground at -30. The old hills would have given less than
  // 110.
  EXPECT_FLOAT_EQ(130.0f, hit.distance);
}

// Loading prepares the trees the rays will use: those of the patches whose
// own triangles are tested, and again after a mesh changed.
TEST(TriangleTreeTest, TerrainPreparesTheTreesItsRaysUse)
{
  struct case_t {
    const char* name;
    std::vector<uint32> slots;
    bool root_tested;
  };
  // With all four quarters present the children's triangles are tested and the root's are not.
  // With two or none the root is tested itself, and children that exist get no tree.
  const case_t cases[] = {{"four children", {0, 1, 2, 3}, false}, {"two children", {0, 3}, true}, {"none", {}, true}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    terrain_c root("root", nullptr);
    root.AttachMesh(Mesh(Ground(0.0f, 0.0f)));
    std::vector<terrain_c*> children;
    for (uint32 slot : c.slots) {
      auto* child = new terrain_c("quarter", nullptr);
      child->AttachMesh(Mesh(Ground(0.0f, 0.0f, true, 1.0f)));
      root.AttachQuad(slot, child);
      // Plain pointers kept for the checks below, after the children have been attached to the
      // root.
      children.push_back(child);
    }
    root.CalculateWorldTransformation(nullptr);
    // Computing the transformation builds no tree; that is left to PrepareRayTests.
    EXPECT_FALSE(root.HasRayTree());
    root.PrepareRayTests();
    EXPECT_EQ(c.root_tested, root.HasRayTree());
    // Not-equal on two booleans: a child has a tree exactly when the root has none.
    for (terrain_c* child : children) EXPECT_NE(c.root_tested, child->HasRayTree());
  }
  terrain_c patch("ground", nullptr);
  patch.AttachMesh(Mesh(Ground(0.0f, 0.0f)));
  patch.PrepareRayTests();
  EXPECT_TRUE(patch.HasRayTree());
  // Attaching a mesh drops the tree at once, since it describes the old triangles. A new one comes
  // with the next PrepareRayTests.
  patch.AttachMesh(Mesh(Ground(0.0f, 0.0f, true, -30.0f)));
  EXPECT_FALSE(patch.HasRayTree());
  patch.PrepareRayTests();
  EXPECT_TRUE(patch.HasRayTree());
}

} // namespace
