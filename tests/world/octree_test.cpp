/*
 * Tests an octree that indexes game objects by position and size. An object's box size picks the
 * level, its position picks the path down to a node on that level, and box queries then collect
 * objects from the nodes they meet. The node layout, level choice and box classification are
 * checked on their own first, then adding, updating, removing and querying. A randomised test
 * compares query results with a plain scan over the objects. The tree holds raw pointers while the
 * tests own the objects, so both orders of destruction are covered too.
 */
#include "world/octree.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "world_fixtures.h"

using world_test::probe_object_c;

namespace {

// A cube with edge 2000 centred on the origin. Cell edges halve per level: 2000, 1000, 500, 250,
// 125 and 62.5 on level 5, the last of a six-level tree.
const bounding_box_c area({-1000.0f, -1000.0f, -1000.0f}, {1000.0f, 1000.0f, 1000.0f});

// The box reaches _half_size to each side, so its edge, which decides the level, is twice that.
// The caller owns the object and the tree sees only a raw pointer.
std::unique_ptr<probe_object_c> MakeObject(const vector3_c& _position, float _half_size)
{
  auto object = std::make_unique<probe_object_c>(nullptr);
  object->SetLocalBox({-_half_size, -_half_size, -_half_size}, {_half_size, _half_size, _half_size});
  object->SetPosition(_position);
  return object;
}

bounding_box_c Cube(const vector3_c& _centre, float _half_size)
{
  const vector3_c half(_half_size, _half_size, _half_size);
  return bounding_box_c(_centre - half, _centre + half);
}

TEST(Octree, NodesAreLaidOutLevelByLevelWithOctantBoxes)
{
  octree_c octree(area, 6);
  // The levels hold 1 + 8 + 64 + 512 + 4096 + 32768 nodes. Level 3 therefore starts at 1 + 8 + 64
  // = 73.
  EXPECT_EQ(octree.GetNodeCount(), 37449u);
  EXPECT_EQ(octree_c::GetFirstIndex(3), 73);
  // These indices lie on levels 0, 1, 3 and 4; level 4 covers 585 to 4680.
  for (int index : {0, 5, 73, 4000}) {
    octree_node_c* node = octree.GetNode(index);
    ASSERT_EQ(node->index, index);
    if (node->level + 1 >= octree.GetLevels())
      continue;
    const vector3_c centre = node->box.GetCentre();
    // Each bit of the octant picks the upper half on one axis: bit 0 for x, bit 1 for y, bit 2 for
    // z. Octant 5 is upper x, lower y, upper z.
    for (int octant = 0; octant < 8; ++octant) {
      const int child_index = octree_c::GetChildIndex(index, node->level, octant);
      octree_node_c* child = octree.GetNode(child_index);
      EXPECT_EQ(child->parent, node);
      EXPECT_EQ(child->level, node->level + 1);
      EXPECT_EQ(octree_c::GetParentIndex(child_index, child->level), index);
      EXPECT_EQ(child->box.min.x, (octant & 1) ? centre.x : node->box.min.x);
      EXPECT_EQ(child->box.max.y, (octant & 2) ? node->box.max.y : centre.y);
      EXPECT_EQ(child->box.min.z, (octant & 4) ? centre.z : node->box.min.z);
    }
  }
  EXPECT_EQ(octree.GetNode(37448)->level, 5);
}

TEST(Octree, LevelComesFromTheSizeRelativeToTheCell)
{
  octree_c octree(area, 6); // root cell 2000
  struct case_t {
    vector3_c size;
    int level;
  };
  // An object goes one level down while the cell edge is above 24 times its size. For 40 that is
  // 960: 2000 and 1000 are above it, 500 is not, so it ends on level 2.
  const case_t cases[] = {
      {{100.0f, 1.0f, 1.0f}, 0},    // 2000 is not above 24 × 100 on x
      {{83.0f, 83.0f, 83.0f}, 1},   // 2000 > 1992, 1000 is not above
      {{40.0f, 1.0f, 1.0f}, 2},
      {{0.0f, 0.0f, 0.0f}, 5},      // never deeper than the last level
      {{1.0f, 1.0f, 1.0f}, 5},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(octree.GetLevelForSize(bounding_box_c(vector3_c(), c.size)), c.level) << c.size.x;

  // A tree of zero levels is allowed: there is no level to choose, and adding an object leaves it
  // unlinked.
  octree_c empty(area, 0);
  EXPECT_EQ(empty.GetLevelForSize(bounding_box_c(vector3_c(), vector3_c(1.0f, 1.0f, 1.0f))), -1);
  auto object = MakeObject({1.0f, 1.0f, 1.0f}, 1.0f);
  empty.AddGameObject(object.get(), nullptr);
  EXPECT_EQ(object->GetOctreeNode(), nullptr);
}

TEST(Octree, LevelsOutOfRangeAreRefused)
{
  for (int levels : {-1, octree_c::max_levels + 1, 40})
    EXPECT_THROW(octree_c(area, levels), std::invalid_argument) << levels;
}

TEST(Octree, ObjectsGoToTheNodeOfTheirSizeOnThePathOfTheirPosition)
{
  octree_c octree(area, 6);
  // Edge 120 needs 24 × 120 = 2880, more than the root's 2000, so this one stays at the root. The
  // small one has edge 2, needs only 48 and reaches level 5 with its 62.5 cells.
  auto big = MakeObject({500.0f, 500.0f, 500.0f}, 60.0f);
  auto small = MakeObject({500.0f, -500.0f, 10.0f}, 1.0f);
  octree.AddGameObject(big.get(), nullptr);
  octree.AddGameObject(small.get(), nullptr);
  ASSERT_NE(big->GetOctreeNode(), nullptr);
  EXPECT_EQ(big->GetOctreeNode(), octree.GetRoot());
  ASSERT_NE(small->GetOctreeNode(), nullptr);
  EXPECT_EQ(small->GetOctreeNode()->level, 5);
  const bounding_box_c& cell = small->GetOctreeNode()->box;
  // 500 is a multiple of 62.5 and so lies on a cell border. Such a position belongs to the lower
  // cell, here 437.5 to 500.
  EXPECT_TRUE(cell.min.x < 500.0f && 500.0f <= cell.max.x);
  // subtree_count includes objects in the nodes below, while object_count covers only those linked
  // to the node itself.
  EXPECT_EQ(octree.GetRoot()->subtree_count, 2u);
  EXPECT_EQ(octree.GetRoot()->object_count, 1u);

  // A second add of a linked object changes nothing.
  octree_node_c* node = small->GetOctreeNode();
  // A box of edge 1000 would belong on the root, so a relink would show as a change of node.
  const bounding_box_c elsewhere = Cube({-900.0f, 0.0f, 0.0f}, 500.0f);
  octree.AddGameObject(small.get(), &elsewhere);
  EXPECT_EQ(small->GetOctreeNode(), node);
  EXPECT_EQ(octree.GetRoot()->subtree_count, 2u);

  octree.RemoveGameObject(small.get());
  // Removing an object that is no longer linked must do nothing; a second decrement would bring
  // the count below to 0.
  octree.RemoveGameObject(small.get());
  EXPECT_EQ(small->GetOctreeNode(), nullptr);
  EXPECT_EQ(node->object_count, 0u);
  EXPECT_EQ(octree.GetRoot()->subtree_count, 1u);
}

TEST(Octree, ObjectsCentredOnOrOutsideTheBoundaryAreNotIndexed)
{
  octree_c octree(area, 6);
  for (const vector3_c& position : {vector3_c(1000.0f, 0.0f, 0.0f), vector3_c(0.0f, -1000.0f, 0.0f),
                                    vector3_c(0.0f, 0.0f, 1500.0f)}) {
    auto object = MakeObject(position, 1.0f);
    octree.AddGameObject(object.get(), nullptr);
    EXPECT_EQ(object->GetOctreeNode(), nullptr);
    std::vector<game_object_c*> found;
    // The query box covers far more than the area, so an empty result means the object is absent
    // from the tree, not merely missed.
    EXPECT_EQ(octree.GetGameObjects(Cube(vector3_c(), 5000.0f), found, nullptr), 0);
  }
}

TEST(Octree, ObjectWithoutABoxIsPlacedAtItsPosition)
{
  octree_c octree(area, 6);
  probe_object_c object(nullptr);
  object.SetPosition({700.0f, 700.0f, 700.0f});
  // With neither a box of its own nor one passed in, the object counts as a point and goes to the
  // deepest level.
  octree.AddGameObject(&object, nullptr);
  ASSERT_NE(object.GetOctreeNode(), nullptr);
  EXPECT_EQ(object.GetOctreeNode()->level, 5);
  std::vector<game_object_c*> found;
  octree.GetGameObjects(Cube(vector3_c(), 100.0f), found, nullptr);
  EXPECT_TRUE(found.empty());
  octree.GetGameObjects(Cube({700.0f, 700.0f, 700.0f}, 1.0f), found, nullptr);
  EXPECT_EQ(found, (std::vector<game_object_c*>{&object}));
}

TEST(Octree, BoxOffTheObjectsPositionIsLinkedAgainOnEveryUpdate)
{
  octree_c octree(area, 6);
  auto object = MakeObject({100.0f, 100.0f, 100.0f}, 1.0f);
  // The box lies across the centre, the position decides the path.
  const bounding_box_c offset_box = Cube({-100.0f, -100.0f, -100.0f}, 1.0f);
  octree.AddGameObject(object.get(), &offset_box);
  octree_node_c* node = object->GetOctreeNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->level, 5);
  // The path followed the position 100, not the box around -100: the cell lies on the positive
  // side of the centre.
  EXPECT_GT(node->box.min.x, 0.0f);
  // Added to the position 100, this local box gives -101 to -99, the same as offset_box.
  object->SetLocalBox({-201.0f, -201.0f, -201.0f}, {-199.0f, -199.0f, -199.0f});
  // The box lies outside the node's cell, so the update links the object again and reports true,
  // though the position leads back to the same node. The counts must still be 1 afterwards.
  EXPECT_TRUE(octree.UpdateGameObject(object.get(), offset_box));
  EXPECT_EQ(object->GetOctreeNode(), node);
  EXPECT_EQ(node->object_count, 1u);
  EXPECT_EQ(octree.GetRoot()->subtree_count, 1u);

  // An object still inside its cell stays.
  auto still = MakeObject({-300.0f, 20.0f, 20.0f}, 1.0f);
  octree.AddGameObject(still.get(), nullptr);
  still->SetPosition({-300.5f, 20.0f, 20.0f});
  // The box now spans -301.5 to -299.5 on x, inside the cell from -312.5 to -250, so nothing is
  // relinked.
  EXPECT_FALSE(octree.UpdateGameObject(still.get(), still->GetWorldBoundingBox()));
}

TEST(Octree, QueryHoldingTheWholeTreeVisitsOnlyTheRoot)
{
  octree_c octree(area, 6);
  std::vector<std::unique_ptr<probe_object_c>> objects;
  for (int i = 0; i < 5; ++i) {
    objects.push_back(MakeObject({-800.0f + 350.0f * i, 100.0f * i, -50.0f * i}, 2.0f + 20.0f * i));
    octree.AddGameObject(objects.back().get(), nullptr);
  }
  std::vector<game_object_c*> found{nullptr}; // appended to, not emptied
  int visited = -1;
  // The return value is the length of the whole list, not the number of new hits: the nullptr
  // already there plus five objects makes 6.
  EXPECT_EQ(octree.GetGameObjects(Cube(vector3_c(), 1100.0f), found, &visited), 6);
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(octree.GetVisited(), 1);

  octree_c empty(area, 6);
  EXPECT_EQ(empty.GetGameObjects(Cube(vector3_c(), 10.0f), found, &visited), 6);
  // An empty tree is not even entered at the root, and the list keeps its 6 entries.
  EXPECT_EQ(visited, 0);
}

TEST(Octree, BoxesTouchingTheQueryOnAFaceAreFound)
{
  octree_c octree(area, 6);
  auto object = MakeObject({100.0f, 100.0f, 100.0f}, 10.0f); // 90 … 110
  octree.AddGameObject(object.get(), nullptr);
  std::vector<game_object_c*> found;
  octree.GetGameObjects(bounding_box_c({110.0f, 95.0f, 95.0f}, {120.0f, 105.0f, 105.0f}), found, nullptr);
  EXPECT_EQ(found.size(), 1u);
  found.clear();
  octree.GetGameObjects(bounding_box_c({110.5f, 95.0f, 95.0f}, {120.0f, 105.0f, 105.0f}), found, nullptr);
  EXPECT_TRUE(found.empty());
}

TEST(Octree, ClassifiesBoxesAxisByAxis)
{
  const bounding_box_c b({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f});
  struct case_t {
    bounding_box_c a;
    // The expected result for a against b: 0 apart, 1 equal, 2 a inside b, 4 a around b, 8 any
    // other overlap or contact. In the row where the axes disagree, x lies inside, y is equal and
    // z reaches around, which gives 8.
    int kind;
  };
  const case_t cases[] = {
      {b, 1},
      {bounding_box_c({1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}), 2},
      {bounding_box_c({-1.0f, -1.0f, -1.0f}, {11.0f, 11.0f, 11.0f}), 4},
      {bounding_box_c({5.0f, 5.0f, 5.0f}, {15.0f, 15.0f, 15.0f}), 8},
      {bounding_box_c({1.0f, 0.0f, -1.0f}, {2.0f, 10.0f, 11.0f}), 8}, // axes disagree
      {bounding_box_c({10.0f, 0.0f, 0.0f}, {12.0f, 10.0f, 10.0f}), 8}, // touching
      {bounding_box_c({11.0f, 1.0f, 1.0f}, {12.0f, 2.0f, 2.0f}), 0},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(octree_c::ClassifyBox(c.a, b), c.kind);
}

std::vector<game_object_c*> BruteForce(const std::vector<std::unique_ptr<probe_object_c>>& _objects,
                                       const bounding_box_c& _box)
{
  std::vector<game_object_c*> found;
  for (const auto& object : _objects) {
    // Unlinked objects are skipped because the tree cannot find them. Any result but 0 counts as a
    // hit, so touching boxes are included as in the tree's own queries.
    if (object->GetOctreeNode() != nullptr && octree_c::ClassifyBox(GetOctreeBox(*object), _box) != 0)
      found.push_back(object.get());
  }
  // Results are ordered by address, since the tree returns hits in its own order; the caller sorts
  // its list the same way.
  std::sort(found.begin(), found.end());
  return found;
}

// The generator is passed by reference so that each call goes on to new queries. A failed ASSERT
// leaves only this helper, not the test that called it.
void ExpectSameAsBruteForce(octree_c& _octree, const std::vector<std::unique_ptr<probe_object_c>>& _objects,
                            std::mt19937& _random)
{
  std::uniform_real_distribution<float> place(-1000.0f, 1000.0f);
  std::uniform_real_distribution<float> extent(1.0f, 600.0f);
  for (int query = 0; query < 200; ++query) {
    const vector3_c corner(place(_random), place(_random), place(_random));
    const bounding_box_c box(corner, corner + vector3_c(extent(_random), extent(_random), extent(_random)));
    std::vector<game_object_c*> found;
    _octree.GetGameObjects(box, found, nullptr);
    std::sort(found.begin(), found.end());
    // Once sorted, equal pointers are neighbours, so this finds an object reported more than once.
    ASSERT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "an object found twice";
    ASSERT_EQ(found, BruteForce(_objects, box)) << "query " << query;
  }
}

TEST(Octree, QueriesMatchBruteForceThroughMovesAndRemovals)
{
  // The fixed seed makes a failure repeatable with the same build.
  std::mt19937 random(20261214);
  std::uniform_real_distribution<float> place(-800.0f, 800.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  octree_c octree(area, 6);
  std::vector<std::unique_ptr<probe_object_c>> objects;
  for (int i = 0; i < 400; ++i) {
    // Mostly small objects, some large enough for the upper levels.
    const float half_size = unit(random) < 0.9f ? 0.5f + 10.0f * unit(random) : 20.0f + 80.0f * unit(random);
    // Small objects have edges of 1 to 21 and land on levels 2 to 5; large ones have edges of 40
    // to 200 and land on levels 0 to 2.
    objects.push_back(MakeObject({place(random), place(random), place(random)}, half_size));
    octree.AddGameObject(objects.back().get(), nullptr);
  }
  EXPECT_EQ(octree.GetRoot()->subtree_count, 400u);
  ExpectSameAsBruteForce(octree, objects, random);

  for (int step = 0; step < 3; ++step) {
    for (auto& object : objects) {
      // Each axis moves by at most half the reach: up to 1, which often stays within a cell, or up
      // to 150, which often leaves it.
      const float reach = unit(random) < 0.5f ? 2.0f : 300.0f;
      vector3_c position = object->GetPosition() +
                           vector3_c(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f) * reach;
      // Objects outside the area are not indexed, so the clamp keeps the check for a node below
      // valid.
      position.x = std::clamp(position.x, -800.0f, 800.0f);
      position.y = std::clamp(position.y, -800.0f, 800.0f);
      position.z = std::clamp(position.z, -800.0f, 800.0f);
      object->SetPosition(position);
      octree.UpdateGameObject(object.get(), object->GetWorldBoundingBox());
      ASSERT_NE(object->GetOctreeNode(), nullptr);
      ASSERT_TRUE(object->GetOctreeNode()->box.min.x <= position.x && position.x <= object->GetOctreeNode()->box.max.x);
    }
    ExpectSameAsBruteForce(octree, objects, random);
  }

  // Takes out indices 0, 3 … 399, which is 134 objects. They stay in the vector, where the scan
  // skips them as unlinked.
  for (size_t i = 0; i < objects.size(); i += 3)
    octree.RemoveGameObject(objects[i].get());
  // Objects deleted while linked leave the tree on their own.
  objects.erase(objects.begin() + 1);
  // Index 1 was not among those removed, so deleting it takes one more linked object off the
  // count: 265 remain.
  EXPECT_EQ(octree.GetRoot()->subtree_count, 400u - 134u - 1u);
  ExpectSameAsBruteForce(octree, objects, random);
}

TEST(Octree, ClearingUnlinksTheObjectsStillIndexed)
{
  auto object = MakeObject({1.0f, 2.0f, 3.0f}, 1.0f);
  {
    octree_c octree(area, 6);
    octree.AddGameObject(object.get(), nullptr);
    ASSERT_NE(object->GetOctreeNode(), nullptr);
    // Building again over a filled tree must unlink its objects first, or they would point to
    // nodes that are gone. Three levels give 1 + 8 + 64 = 73 nodes.
    octree.Build(area, 3);
    EXPECT_EQ(object->GetOctreeNode(), nullptr);
    EXPECT_EQ(octree.GetNodeCount(), 73u);
    octree.AddGameObject(object.get(), nullptr);
    ASSERT_NE(object->GetOctreeNode(), nullptr);
  }
  // The object outlives the tree, whose destruction at the end of the block must also clear the
  // link.
  EXPECT_EQ(object->GetOctreeNode(), nullptr);
}

} // namespace
