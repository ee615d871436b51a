/*
 * Checks the group that stores descriptions of objects and brings them to life near the camera.
 * Entries get indexes from 1, BuildTree sorts them into an octree, and Process picks those in view
 * and in reach, takes an object for each from the pool, then initialises and updates it; an object
 * that removes itself goes back to the pool. The first tests look at the tree and the box query
 * alone. The later ones use a fixture that wires camera, pool and services together. Entries must
 * be in place before BuildTree, since Process finds new ones through the tree.
 */
#include "world/gog.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/camera.h"
#include "world/object_pool.h"
#include "world/parameter_registry.h"
#include "world_fixtures.h"

using world_test::fake_level_services_c;
using world_test::probe_object_c;

namespace {

// All entries here share this class, so they differ by parameter id alone.
const class_id_t meteor_class = MakeClassId("tggm");

// Types by their `dist`, each registered once for the whole run.
class_id_t TypeWithDistance(const char* _name, float _dist)
{
  const class_id_t type = MakeClassId(_name);
  param_set_c& set = param_registry_c::GetInstance().GetParamSet(meteor_class, type);
  // The registry is a singleton that outlives each test, and several tests ask for the same type.
  // The set is empty the first time only, so `dist` is not added twice.
  if (set.IsEmpty())
    set.AddFloat(param_id_dist, _dist);
  return type;
}

// The scale is positive by default, which matters because a negative scale marks an entry as
// disabled.
object_desc_t Entry(const vector3_c& _position, class_id_t _type, float _scale = 1.0f)
{
  object_desc_t desc;
  desc.class_id = meteor_class;
  desc.param_id = _type;
  desc.position = _position;
  desc.scale = _scale;
  return desc;
}

void CollectLeaves(const gog_node_t& _node, std::vector<const gog_node_t*>& _leaves)
{
  // A leaf is a node without any child; inner nodes may have gaps among their eight children. The
  // collected pointers refer to nodes of the group's own tree and are of use only while that tree
  // stands.
  bool has_children = false;
  for (const auto& child : _node.children) {
    if (child != nullptr) {
      has_children = true;
      CollectLeaves(*child, _leaves);
    }
  }
  if (!has_children)
    _leaves.push_back(&_node);
}

TEST(GeneratedGroupTree, EntriesAtOnePlaceStayInOneLeaf)
{
  gog_c group;
  // Seventeen is one more than a leaf normally holds, so the tree would like to split here. All
  // points equal the mean, though, so a split would put them all into one octant again and again;
  // the build has to notice and keep one large leaf.
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(group.AddGameObject(Entry({5.0f, 5.0f, 5.0f}, 0)), i + 1);
  group.BuildTree();
  const gog_node_t* root = group.GetTree();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->count, 17);
  EXPECT_EQ(root->indexes.size(), 17u);
  for (const auto& child : root->children)
    EXPECT_EQ(child, nullptr);
  // Exact comparison works: 17 * 5 = 85 and 85 / 17 = 5 carry no rounding in float.
  EXPECT_EQ(root->mean, vector3_c(5.0f, 5.0f, 5.0f));
}

TEST(GeneratedGroupTree, LeavesHoldEveryEntryOnceAroundTheMeans)
{
  // A fixed seed keeps the points the same from run to run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-500.0f, 500.0f);
  gog_c group;
  EXPECT_EQ(group.GetTree(), nullptr);
  group.BuildTree(); // no entries: no tree
  EXPECT_EQ(group.GetTree(), nullptr);
  for (int i = 0; i < 300; ++i)
    group.AddGameObject(Entry({place(random), place(random), place(random)}, 0));
  group.BuildTree();
  ASSERT_NE(group.GetTree(), nullptr);
  // The count of an inner node covers everything below it, while its own index list stays empty:
  // indexes are kept in the leaves.
  EXPECT_EQ(group.GetTree()->count, 300);
  EXPECT_TRUE(group.GetTree()->indexes.empty());

  std::vector<const gog_node_t*> leaves;
  CollectLeaves(*group.GetTree(), leaves);
  // A multiset keeps duplicates, so an entry filed in two leaves shows up as a count of 2. The
  // size of 300 together with one hit for each index from 1 to 300 also rules out stray indexes.
  std::multiset<int> seen;
  for (const gog_node_t* leaf : leaves) {
    EXPECT_LE(leaf->indexes.size(), 16u);
    EXPECT_EQ(static_cast<int>(leaf->indexes.size()), leaf->count);
    seen.insert(leaf->indexes.begin(), leaf->indexes.end());
  }
  ASSERT_EQ(seen.size(), 300u);
  for (int index = 1; index <= 300; ++index)
    EXPECT_EQ(seen.count(index), 1u);

  // The root's children split at its mean: strictly above sets the bit.
  const gog_node_t& root = *group.GetTree();
  for (int octant = 0; octant < 8; ++octant) {
    // Octants that received no entry have no node.
    if (root.children[octant] == nullptr)
      continue;
    std::vector<const gog_node_t*> below;
    CollectLeaves(*root.children[octant], below);
    for (const gog_node_t* leaf : below) {
      for (int index : leaf->indexes) {
        const vector3_c& p = group.GetEntry(index).position;
        // Bit 1 stands for x, 2 for y and 4 for z. Octant 5, for example, holds entries above the
        // mean in x and z but not in y. An entry exactly on the mean belongs to the lower side.
        EXPECT_EQ(p.x > root.mean.x, (octant & 1) != 0);
        EXPECT_EQ(p.y > root.mean.y, (octant & 2) != 0);
        EXPECT_EQ(p.z > root.mean.z, (octant & 4) != 0);
      }
    }
  }
}

TEST(GeneratedGroupTree, BoxQueryFindsEntriesStrictlyInside)
{
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-500.0f, 500.0f);
  std::uniform_int_distribution<int> grid(-5, 5);
  gog_c group;
  std::vector<int> found;
  // A query before any entry or tree exists must answer 0 even for a huge box.
  EXPECT_EQ(group.GetGameObjects({-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}, found), 0);
  for (int i = 0; i < 200; ++i) {
    // Points on a grid, so that query faces meet some of them exactly.
    group.AddGameObject(Entry(vector3_c(grid(random), grid(random), grid(random)) * 100.0f, 0));
  }
  group.BuildTree();
  for (int query = 0; query < 100; ++query) {
    const vector3_c corner = vector3_c(grid(random), grid(random), grid(random)) * 100.0f;
    // The size on each axis is 1 to 11 grid steps, 100 to 1100 units, so the box is never empty or
    // inverted. A box one step wide has no grid point strictly inside, which tests the faces well.
    const vector3_c far_corner = corner + vector3_c(grid(random) + 6, grid(random) + 6, grid(random) + 6) * 100.0f;
    // Leftover content from an earlier query: the call must clear the list, or the -1 would fail
    // the comparison below.
    found = {-1};
    const int count = group.GetGameObjects(corner, far_corner, found);
    std::vector<int> expected;
    // The expected result comes from a plain walk over all entries, independent of the tree. It is
    // in index order while the tree returns its own order, so the found list is sorted before the
    // two are compared.
    for (int index = 1; index <= group.GetEntryCount(); ++index) {
      const vector3_c& p = group.GetEntry(index).position;
      if (p.x > corner.x && p.x < far_corner.x && p.y > corner.y && p.y < far_corner.y && p.z > corner.z &&
          p.z < far_corner.z)
        expected.push_back(index);
    }
    EXPECT_EQ(count, static_cast<int>(found.size()));
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected) << "query " << query;
  }
}

// A group whose camera sits at the origin looking along +z with a
// 90-degree view both ways, so that clip-space w is the depth and x = w on
// the right edge.
class GeneratedGroup : public ::testing::Test {
protected:
  void SetUp() override
  {
    services.width = 100;
    services.height = 100;
    services.aspect = 1.0f;
    camera.zoom = 1.0f;
    // The world transformation has to be computed before the group uses the camera, and again
    // after each change to its rotation.
    camera.CalculateWorldTransformation(nullptr);
    camera.CalculateProjection(100, 100, 1.0f, 1.0f, 1000.0f);
    group.SetCamera(&camera);
    // A limit for the whole group, which applies on top of the `dist` of each type.
    group.SetGenerationDistance(200.0f);
    group.SetPool(&pool);
  }

  void Reserve(class_id_t _type, int _count)
  {
    for (int i = 0; i < _count; ++i) {
      auto* object = new probe_object_c(&log);
      // The number runs on over all calls, so the labels r0, r1 and so on give the order of
      // creation across types. The objects go into the pool without an Init, so the first "init"
      // in the log comes from the group.
      object->label = std::string("r").append(std::to_string(reserved++));
      pool.Put(object, meteor_class, _type);
    }
  }

  // One entry straight ahead within reach of the type, and the tree over it.
  void StartWithOneEntryAhead(class_id_t _type, int _reserved)
  {
    Reserve(_type, _reserved);
    group.AddGameObject(Entry({0.0f, 0.0f, 50.0f}, _type));
    group.BuildTree();
  }

  // Looks up without spawning, unlike GetGameObject. The static cast holds because the pool is
  // filled with probes alone, and null stays null.
  probe_object_c* Live(int _index) { return static_cast<probe_object_c*>(group.FindLiveObject(_index)); }

  // The log outlives the objects, which write into it when deleted.
  std::vector<std::string> log;
  int reserved = 0;
  fake_level_services_c services;
  camera_c camera{"game_camera"};
  object_pool_c pool;
  // Declared last and so destroyed first, while the pool and the camera it points to still exist.
  gog_c group;
};

TEST_F(GeneratedGroup, SpawnsEntriesInViewWithinTheirTypesDistance)
{
  const class_id_t far_type = TypeWithDistance("d100", 100.0f);
  const class_id_t near_type = TypeWithDistance("d040", 40.0f);
  struct case_t {
    vector3_c position;
    class_id_t type;
    bool spawned;
  };
  // With the 90-degree view, an entry at depth 50 is visible up to 50 units to each side. The two
  // edge cases show which bound is open: x = -w is out and x = w is in.
  const case_t cases[] = {
      {{0.0f, 0.0f, 50.0f}, far_type, true},
      {{0.0f, 0.0f, 50.0f}, near_type, false},  // beyond its own dist
      {{0.0f, 0.0f, -50.0f}, far_type, false},  // behind the camera
      {{-50.0f, 0.0f, 50.0f}, far_type, false}, // on the left edge
      {{50.0f, 0.0f, 50.0f}, far_type, true},   // on the right edge
      {{0.0f, 60.0f, 50.0f}, far_type, false},  // above the view
      {{0.0f, 0.0f, 0.5f}, far_type, false},    // before the near plane
  };
  for (const case_t& c : cases)
    group.AddGameObject(Entry(c.position, c.type, 3.0f));
  // Ten objects for each type are more than the seven entries need, so an entry that stays without
  // an object was turned down by the view or the distance and not by an empty pool.
  Reserve(far_type, 10);
  Reserve(near_type, 10);
  group.BuildTree();
  group.Process(1.0f);

  for (int index = 1; index <= group.GetEntryCount(); ++index) {
    const case_t& c = cases[index - 1];
    probe_object_c* object = Live(index);
    EXPECT_EQ(object != nullptr, c.spawned) << index;
    if (object == nullptr)
      continue;
    EXPECT_EQ(object->GetGeneratedIndex(), index);
    EXPECT_EQ(object->last_params.position, c.position);
    EXPECT_EQ(object->last_params.scale, 3.0f);
    EXPECT_EQ(object->last_time, 1.0f); // updated in the same frame
  }
  // Two of the far entries came to life, so 10 - 2 = 8 remain.
  EXPECT_EQ(pool.GetCount(meteor_class, far_type), 8);
}

TEST_F(GeneratedGroup, NothingWithoutCameraPoolOrPooledObjectsAndNoError)
{
  const class_id_t type = TypeWithDistance("d100", 100.0f);
  group.AddGameObject(Entry({0.0f, 0.0f, 50.0f}, type));
  group.BuildTree();
  group.Process(1.0f); // nothing pooled
  EXPECT_EQ(group.GetLiveCount(), 0);

  Reserve(type, 1);
  // From here each step takes away one thing that spawning needs and puts it back before the next,
  // so each zero has a single cause.
  group.SetCamera(nullptr);
  group.Process(2.0f);
  EXPECT_EQ(group.GetLiveCount(), 0);
  group.SetCamera(&camera);
  group.SetGenerationEnabled(false);
  group.Process(3.0f);
  EXPECT_EQ(group.GetLiveCount(), 0);
  group.SetGenerationEnabled(true);
  group.SetPool(nullptr);
  group.Process(4.0f);
  EXPECT_EQ(group.GetLiveCount(), 0);
  // Asking by index spawns on demand, but it still needs a pool to take from.
  EXPECT_EQ(group.GetGameObject(1), nullptr);
  group.SetPool(&pool);
  // The same group with everything in place spawns its entry, which shows that the refusals above
  // left no lasting mark.
  group.Process(5.0f);
  EXPECT_EQ(group.GetLiveCount(), 1);
}

TEST_F(GeneratedGroup, EntriesAddedAfterTheTreeWaitForTheNextBuild)
{
  const class_id_t type = TypeWithDistance("d100", 100.0f);
  StartWithOneEntryAhead(type, 2);
  // In view, in reach and with an object left in the pool, so its absence from the tree is all
  // that can hold it back.
  group.AddGameObject(Entry({10.0f, 0.0f, 50.0f}, type));
  group.Process(1.0f);
  EXPECT_EQ(Live(2), nullptr);
  group.BuildTree();
  group.Process(2.0f);
  EXPECT_NE(Live(2), nullptr);
}

TEST_F(GeneratedGroup, DisabledEntriesAreSpawnedOnlyWhenAskedForByIndex)
{
  const class_id_t type = TypeWithDistance("d100", 100.0f);
  Reserve(type, 2);
  group.AddGameObject(Entry({0.0f, 0.0f, 50.0f}, type, 2.5f));
  group.BuildTree();
  // Disabling turns the sign of the scale, 2.5 to -2.5, and keeps its size. Indexes 0 and 2 lie
  // outside the single entry and are ignored.
  group.DisableGameObject(1);
  group.DisableGameObject(0);
  group.DisableGameObject(2);
  EXPECT_EQ(group.GetEntry(1).scale, -2.5f);
  group.DisableGameObject(1); // stays negative
  EXPECT_EQ(group.GetEntry(1).scale, -2.5f);
  group.Process(1.0f);
  EXPECT_EQ(group.GetLiveCount(), 0);

  // A request by index overrides the disabled mark, and the object is given the positive scale.
  // Asking again returns the same object although another one is waiting in the pool.
  basic_game_object_c* object = group.GetGameObject(1);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<probe_object_c*>(object)->last_params.scale, 2.5f);
  EXPECT_EQ(group.GetGameObject(1), object);
  EXPECT_EQ(object->GetGeneratedIndex(), 1);
  EXPECT_EQ(group.GetGameObject(0), nullptr);
  EXPECT_EQ(group.GetGameObject(2), nullptr);
}

TEST_F(GeneratedGroup, ObjectThatRemovesItselfReturnsToThePoolAndComesBackNextFrame)
{
  const class_id_t type = TypeWithDistance("d100", 100.0f);
  Reserve(type, 1);
  group.AddGameObject(Entry({0.0f, 0.0f, 50.0f}, type));
  group.AddGameObject(Entry({5.0f, 0.0f, 60.0f}, type));
  group.BuildTree();
  group.Process(1.0f);
  probe_object_c* object = Live(1);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Live(2), nullptr); // only one object reserved

  // The object removes itself in the middle of its own update, while the group is still walking
  // over its live objects.
  object->on_update = [](probe_object_c& _self) { _self.Remove(); };
  log.clear();
  group.Process(2.0f);
  // No "init" follows in this frame even though both entries are in view and the object is free
  // again; it is pooled first and handed out in the next frame.
  EXPECT_EQ(log, (std::vector<std::string>{"r0 update", "r0 deactivate"}));
  EXPECT_EQ(group.GetLiveCount(), 0);
  EXPECT_EQ(pool.GetCount(meteor_class, type), 1);

  // Takes the hook off before the object is reused, so that the next update does not remove it
  // again.
  object->on_update = nullptr;
  log.clear();
  group.Process(3.0f);
  // Entry 1 is a candidate again and takes the object back.
  EXPECT_EQ(log, (std::vector<std::string>{"r0 init", "r0 update"}));
  EXPECT_EQ(Live(1), object);
}

TEST_F(GeneratedGroup, MissingDistanceAndFailedInitPropagate)
{
  const class_id_t unknown = MakeClassId("nodi");
  Reserve(unknown, 1);
  group.AddGameObject(Entry({0.0f, 0.0f, 50.0f}, unknown));
  group.BuildTree();
  // A type without a `dist` is an error that reaches the caller, not a distance of zero.
  EXPECT_THROW(group.Process(1.0f), std::runtime_error);

  // A second group is used because the entry without a distance would stay in the first one and
  // could throw again.
  gog_c other;
  other.SetCamera(&camera);
  other.SetGenerationDistance(200.0f);
  other.SetPool(&pool);
  const class_id_t type = TypeWithDistance("d100", 100.0f);
  Reserve(type, 1);
  basic_game_object_c* object = nullptr;
  // Takes the only pooled object of this type out to mark it, then puts it back, so the next spawn
  // is certain to meet the failing Init.
  pool.Take(meteor_class, type, false, object);
  static_cast<probe_object_c*>(object)->fail_next_init = true;
  pool.Put(object, meteor_class, type);
  other.AddGameObject(Entry({0.0f, 0.0f, 50.0f}, type));
  other.BuildTree();
  log.clear();
  EXPECT_THROW(other.Process(1.0f), std::runtime_error);
  // An object whose Init fails is deleted: it becomes neither live nor pooled.
  EXPECT_EQ(log, (std::vector<std::string>{"r1 init", "r1 delete"}));
  EXPECT_EQ(other.GetLiveCount(), 0);
}

TEST_F(GeneratedGroup, ClearKindsDropLiveObjectsOrEntries)
{
  const class_id_t type = TypeWithDistance("d100", 100.0f);
  // Two are reserved because the first is deleted by a clear below, and the later spawn needs
  // another.
  StartWithOneEntryAhead(type, 2);
  group.Process(1.0f);
  ASSERT_EQ(group.GetLiveCount(), 1);

  log.clear();
  // Kind 2 drops the entries and the tree but leaves live objects alone, kind 1 drops the live
  // objects, and kind 0 drops both.
  group.Clear(2);
  EXPECT_EQ(group.GetEntryCount(), 0);
  EXPECT_EQ(group.GetTree(), nullptr);
  EXPECT_EQ(group.GetLiveCount(), 1);
  EXPECT_TRUE(log.empty());
  group.Clear(1);
  EXPECT_EQ(group.GetLiveCount(), 0);
  // Live objects are deleted directly, without a deactivate and without going back to the pool.
  EXPECT_EQ(log, (std::vector<std::string>{"r0 delete"}));

  group.AddGameObject(Entry({0.0f, 0.0f, 50.0f}, type));
  group.BuildTree();
  group.Process(2.0f);
  group.Clear(0);
  EXPECT_EQ(group.GetLiveCount(), 0);
  EXPECT_EQ(group.GetEntryCount(), 0);
  EXPECT_EQ(group.GetCamera(), &camera); // kept for the next level
  EXPECT_EQ(group.GetGenerationDistance(), 200.0f);
}

TEST_F(GeneratedGroup, ViewFollowsTheCameraTurnAndGenerationDistance)
{
  // The reach of 900 is well beyond both entries, which leaves the group's distance and the view
  // to decide.
  const class_id_t type = TypeWithDistance("d900", 900.0f);
  Reserve(type, 2);
  group.AddGameObject(Entry({300.0f, 0.0f, 0.0f}, type)); // along +x
  group.AddGameObject(Entry({0.0f, 0.0f, 300.0f}, type)); // along +z
  group.BuildTree();
  camera.rotation = euler_c(static_cast<float>(M_PI / 2), 0.0f, 0.0f); // look along +x
  camera.CalculateWorldTransformation(nullptr);
  group.Process(1.0f);
  EXPECT_EQ(group.GetLiveCount(), 0); // 300 lies beyond the distance 200
  group.SetGenerationDistance(400.0f);
  group.Process(2.0f);
  // Both entries are now within 400, but the second lies at a right angle to the view.
  EXPECT_NE(Live(1), nullptr);
  EXPECT_EQ(Live(2), nullptr);
}

} // namespace
