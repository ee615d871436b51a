#include "scene/aggregate.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"
#include "scene_fixtures.h"

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"

namespace {

using scene_test::fake_drawable_c;
using scene_test::ReaderOf;
using velmora_test::Bytes;
using velmora_test::U32;

size_t CountOf(const std::string& _bytes, const std::string& _part)
{
  size_t count = 0;
  for (size_t at = _bytes.find(_part); at != std::string::npos; at = _bytes.find(_part, at + 1)) ++count;
  return count;
}

// One camera, two lights and one object whose parent is the second light.
struct family_t {
  family_t()
  {
    camera = group.CreateCamera("eye");
    first = group.CreateLight("key");
    second = group.CreateLight("fill");
    object = group.AddObject(new null_object_c("box"));
    group.SetParent(object, second);
  }

  aggregate_c group{"family", nullptr};
  camera_c* camera;
  light_c* first;
  light_c* second;
  null_object_c* object;
};

TEST(AggregateTest, ItemIdsNameDirectChildrenOnly)
{
  family_t family;
  const aggregate_c& group = family.group;
  struct case_t {
    const entity_c* entity;
    int id;
  };
  null_object_c outsider("outsider");
  const case_t cases[] = {
      {family.object, 0x10000000}, {family.first, 0x20000000}, {family.second, 0x20000001},
      {family.camera, 0x30000000}, {&outsider, -1},            {nullptr, -1},
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(group.GetItemId(c.entity), c.id);
    if (c.entity != &outsider) {
      EXPECT_EQ(group.GetItem(c.id), c.entity);
    }
  }
  for (int id : {0x10000001, 0x20000002, 0x30000001, 0x40000000, 0x00000000, -1, 0x7FFFFFFF})
    EXPECT_EQ(group.GetItem(id), nullptr) << std::hex << id;
}

TEST(AggregateTest, ChunkRecordsLinksByItemIdsAndReadsThemBack)
{
  family_t family;
  family.group.SetTarget(family.camera, family.object, true, false);
  ofs_file_c file;
  family.group.Write(file);
  const std::string bytes = Bytes(file);
  EXPECT_EQ(bytes.substr(0, 8), U32(ChunkTag("AGGR")) + U32(5));
  EXPECT_EQ(CountOf(bytes, "prnt"), 1u);
  EXPECT_EQ(CountOf(bytes, "prnt" + U32(8) + U32(0x10000000) + U32(0x20000001)), 1u);
  EXPECT_EQ(CountOf(bytes, "trgt" + U32(8) + U32(0x30000000) + U32(0x10000000)), 1u);

  ifs_file_c input = ReaderOf(file);
  std::unique_ptr<null_object_c> read(null_object_c::Read(input, nullptr, 0));
  auto* group = dynamic_cast<aggregate_c*>(read.get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(std::string(group->name.GetData()), "family");
  ASSERT_EQ(group->GetCameras().size(), 1u);
  ASSERT_EQ(group->GetLights().size(), 2u);
  ASSERT_EQ(group->GetObjects().size(), 1u);
  EXPECT_EQ(std::string(group->GetLights()[1]->name.GetData()), "fill");
  EXPECT_EQ(group->GetObjects()[0]->parent, group->GetLights()[1]);
  EXPECT_EQ(group->GetCameras()[0]->target, group->GetObjects()[0]);
  // Reading a target aims both heading and pitch.
  EXPECT_NE(group->GetCameras()[0]->GetEntityFlags() & entity_pitch_at_target, 0u);
  EXPECT_EQ(group->GetFlags() & 0xFFF, family.group.GetFlags() & 0xFFF);
}

TEST(AggregateTest, UpdateOrderPutsParentsAndTargetsFirst)
{
  aggregate_c group("group", nullptr);
  null_object_c* a = group.AddObject(new null_object_c("A"));
  null_object_c* b = group.AddObject(new null_object_c("B"));
  null_object_c* c = group.AddObject(new null_object_c("C"));
  group.SetParent(c, a);
  group.SetTarget(a, b, true, true);
  const std::vector<entity_c*> expected = {b, a, c};
  EXPECT_EQ(group.GetEvaluationOrder(), expected);
  EXPECT_EQ(group.GetFlags() & aggregate_order_flags, 0u);
}

TEST(AggregateTest, UpdateOrderDropsLinksItCannotKeep)
{
  aggregate_c group("group", nullptr);
  aggregate_c other("other", nullptr);
  null_object_c* self = group.AddObject(new null_object_c("self"));
  null_object_c* stranger = group.AddObject(new null_object_c("stranger"));
  null_object_c* a = group.AddObject(new null_object_c("A"));
  null_object_c* b = group.AddObject(new null_object_c("B"));
  null_object_c* elsewhere = other.AddObject(new null_object_c("elsewhere"));
  group.SetParent(self, self);
  group.SetTarget(stranger, elsewhere, true, true);
  // A cycle of a parent and a target: one link goes, the order comes to rest.
  group.SetParent(a, b);
  group.SetTarget(b, a, true, true);
  group.UpdateOrder();
  EXPECT_EQ(self->parent, nullptr);
  EXPECT_EQ(stranger->target, nullptr);
  EXPECT_TRUE((a->parent == nullptr) != (b->target == nullptr));
  const std::vector<entity_c*>& order = group.GetEvaluationOrder();
  ASSERT_EQ(order.size(), 4u);
  const auto at = [&](const entity_c* _e) { return std::find(order.begin(), order.end(), _e) - order.begin(); };
  if (a->parent != nullptr) {
    EXPECT_LT(at(b), at(a));
  }
  if (b->target != nullptr) {
    EXPECT_LT(at(a), at(b));
  }
}

namespace {

// The order that passes of moving a parent or target standing after its
// entity to the entity's place come to, pass after pass until one moves
// nothing: how the group ordered its members when links were few.
std::vector<entity_c*> OrderByMovingPasses(std::vector<entity_c*> _order)
{
  auto move_in_front = [&_order](size_t _i, entity_c* _link) {
    if (_link == nullptr) return false;
    const auto at = std::find(_order.begin() + std::ptrdiff_t(_i) + 1, _order.end(), _link);
    if (at == _order.end()) return false;
    _order.erase(at);
    _order.insert(_order.begin() + std::ptrdiff_t(_i), _link);
    return true;
  };
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 0; i < _order.size(); ++i) {
      entity_c* entity = _order[i];
      if (move_in_front(i, entity->parent)) moved = true;
      if (move_in_front(i, entity->target)) moved = true;
    }
  }
  return _order;
}

} // namespace

// Groups of every shape of links (chains, trees, shared targets, an entity
// both parent and target of another), the members added in random order:
// the order is the one the moving passes came to.
TEST(AggregateTest, TheOrderIsTheOneMovingPassesComeTo)
{
  std::mt19937 random(75);
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    aggregate_c group("group", nullptr);
    const size_t count = 1 + random() % 12;
    std::vector<entity_c*> members;
    for (size_t k = 0; k < count; ++k) {
      if (random() % 4 == 0) members.push_back(group.CreateLight("light"));
      else if (random() % 8 == 0) members.push_back(group.CreateCamera("camera"));
      else members.push_back(group.AddObject(new null_object_c("object")));
    }
    // Links only to members of a higher rank keep the links acyclic, so
    // that none is cleared before the order is sorted.
    std::vector<size_t> rank(count);
    for (size_t k = 0; k < count; ++k) rank[k] = k;
    std::shuffle(rank.begin(), rank.end(), random);
    for (size_t k = 0; k < count; ++k) {
      std::vector<entity_c*> higher;
      for (size_t other = 0; other < count; ++other)
        if (rank[other] > rank[k]) higher.push_back(members[other]);
      if (higher.empty()) continue;
      if (random() % 5 < 3) group.SetParent(members[k], higher[random() % higher.size()]);
      if (random() % 5 < 2) group.SetTarget(members[k], higher[random() % higher.size()], true, true);
    }
    // Objects, then lights, then cameras, as the group lists them.
    std::vector<entity_c*> listed;
    for (null_object_c* object : group.GetObjects()) listed.push_back(object);
    for (light_c* light : group.GetLights()) listed.push_back(light);
    for (camera_c* camera : group.GetCameras()) listed.push_back(camera);
    EXPECT_EQ(group.GetEvaluationOrder(), OrderByMovingPasses(listed));
  }
}

// Each member the parent of the one added before it: the passes moved one
// member a place per pass, thousands of passes over thousands of members.
// Sorting looks at each member and its two links once, listing the members
// and noting their links a few times more.
TEST(AggregateTest, ALongParentChainIsOrderedInOneWalk)
{
  constexpr size_t count = 8000;
  aggregate_c group("group", nullptr);
  std::vector<null_object_c*> members;
  for (size_t k = 0; k < count; ++k) members.push_back(group.AddObject(new null_object_c("link")));
  for (size_t k = 0; k + 1 < count; ++k) group.SetParent(members[k], members[k + 1]);
  const size_t before = group.GetMemberVisits();
  const size_t sort_before = group.GetOrderVisits();
  const std::vector<entity_c*>& order = group.GetEvaluationOrder();
  EXPECT_EQ(group.GetOrderVisits() - sort_before, 3 * count);
  EXPECT_LE(group.GetMemberVisits() - before, 8 * count);
  ASSERT_EQ(order.size(), count);
  for (size_t k = 0; k < count; ++k) EXPECT_EQ(order[k], members[count - 1 - k]) << k;
}

TEST(AggregateTest, AddedChildStartsItsClockAtTheGroupsTime)
{
  aggregate_c group("group", nullptr);
  EXPECT_EQ(group.GetFlags(), 0x17u);
  EXPECT_FLOAT_EQ(group.Animate(12.0f), 12.0f);
  null_object_c* object = group.AddObject(new null_object_c("late"));
  EXPECT_FLOAT_EQ(object->time_offset, 12.0f);
  EXPECT_EQ(group.GetFlags() & 0x7000u, 0x7000u);
  EXPECT_FLOAT_EQ(object->Animate(12.0f), 0.0f);
  light_c* light = group.CreateLight("light");
  EXPECT_FLOAT_EQ(light->time_offset, 12.0f);
}

TEST(AggregateTest, RemovingAMemberClearsLinksToItAndHandsItOver)
{
  aggregate_c group("group", nullptr);
  null_object_c* object = group.AddObject(new null_object_c("aim"));
  light_c* light = group.CreateLight("spot");
  group.SetTarget(light, object, true, true);
  group.SetParent(object, light);
  std::unique_ptr<null_object_c> removed(group.RemoveObject(object));
  EXPECT_EQ(removed.get(), object);
  EXPECT_EQ(light->target, nullptr);
  EXPECT_EQ(object->parent, nullptr);
  EXPECT_TRUE(group.GetObjects().empty());
  EXPECT_EQ(group.GetEvaluationOrder(), std::vector<entity_c*>{light});
}

// However the link came to be, removing the linked member clears it, and
// the members that stay keep their order and their ids close up.
TEST(AggregateTest, RemovalClearsLinksHoweverTheyWereMade)
{
  struct case_t {
    const char* how;
    // Makes a group of members "a", "b", "c", "d" in which "c" links to "b";
    // returns it.
    std::function<std::unique_ptr<aggregate_c>()> make;
    bool target;
  };
  const auto plain = [] {
    auto group = std::make_unique<aggregate_c>("group", nullptr);
    for (const char* name : {"a", "b", "c", "d"}) group->AddObject(new null_object_c(name));
    return group;
  };
  const auto objects = [](const aggregate_c& _group) { return _group.GetObjects(); };
  const case_t cases[] = {
      {"SetParent",
       [&] {
         auto group = plain();
         group->SetParent(objects(*group)[2], objects(*group)[1]);
         return group;
       },
       false},
      {"SetTarget",
       [&] {
         auto group = plain();
         group->SetTarget(objects(*group)[2], objects(*group)[1], true, true);
         return group;
       },
       true},
      {"linked before it was added",
       [] {
         auto group = std::make_unique<aggregate_c>("group", nullptr);
         group->AddObject(new null_object_c("a"));
         null_object_c* b = group->AddObject(new null_object_c("b"));
         auto* c = new null_object_c("c");
         c->parent = b;
         group->AddObject(c);
         group->AddObject(new null_object_c("d"));
         return group;
       },
       false},
      {"read from a file",
       [&] {
         auto written = plain();
         written->SetTarget(objects(*written)[2], objects(*written)[1], true, true);
         ofs_file_c file;
         written->Write(file);
         ifs_file_c input = ReaderOf(file);
         return std::unique_ptr<aggregate_c>(aggregate_c::Read(input, nullptr));
       },
       true},
      {"copied",
       [&] {
         auto source = plain();
         source->SetParent(objects(*source)[2], objects(*source)[1]);
         return std::make_unique<aggregate_c>(*source);
       },
       false},
      {"linked directly and sorted since",
       [&] {
         auto group = plain();
         objects(*group)[2]->target = objects(*group)[1];
         group->SetParent(objects(*group)[3], objects(*group)[0]);
         group->UpdateOrder();
         return group;
       },
       true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.how);
    std::unique_ptr<aggregate_c> group = c.make();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetObjects().size(), 4u);
    null_object_c* b = group->GetObjects()[1];
    null_object_c* linker = group->GetObjects()[2];
    ASSERT_EQ(c.target ? linker->target : linker->parent, b);
    group->DeleteObject(b);
    EXPECT_EQ(linker->parent, nullptr);
    EXPECT_EQ(linker->target, nullptr);
    std::vector<std::string> names;
    for (const null_object_c* object : group->GetObjects()) names.emplace_back(object->name.GetData());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(group->GetItemId(linker), aggregate_object_id + 1);
    EXPECT_EQ(group->GetItem(aggregate_object_id + 2), group->GetObjects()[2]);
    EXPECT_EQ(group->GetEvaluationOrder().size(), 3u);
  }
}

// Tearing down a level removes every member of its scene in the order they
// came: a removal must not search or shift the others, nor visit every
// member for links to the one leaving. Emptying the group then visits about
// as many slots and links as filling it did; work in proportion to the
// group per removal visits thousands of times as many.
TEST(AggregateTest, AHugeGroupEmptiesAsFastAsItFills)
{
  constexpr size_t count = 100000;
  aggregate_c group("world", nullptr);
  std::vector<null_object_c*> members;
  members.reserve(count);
  for (size_t k = 0; k < count; ++k) members.push_back(group.AddObject(new null_object_c("plane")));
  const size_t filled = group.GetMemberVisits();
  light_c* light = group.CreateLight("sun");
  group.SetTarget(light, members[count / 2], true, true);
  // Every thousandth member rides on the one before it.
  for (size_t k = 1000; k < count; k += 1000) group.SetParent(members[k], members[k - 1]);
  group.UpdateOrder();

  const size_t emptying = group.GetMemberVisits();
  for (size_t k = 0; k < count; ++k) {
    group.DeleteObject(members[k]);
    if (k == count / 2) {
      EXPECT_EQ(light->target, nullptr);
    }
    if (k % 1000 == 999 && k + 1 < count) {
      EXPECT_EQ(members[k + 1]->parent, nullptr) << k;
    }
  }
  const size_t emptied = group.GetMemberVisits() - emptying;
  EXPECT_LT(emptied, 4 * filled);
  EXPECT_TRUE(group.GetObjects().empty());
  EXPECT_EQ(group.GetEvaluationOrder(), std::vector<entity_c*>{light});
}

// The orders in which a group's members leave, as positions in the order
// they came.
struct removal_order_t {
  const char* name;
  std::vector<size_t> (*positions)(size_t _count);
};

const removal_order_t removal_orders[] = {
    {"from the front",
     [](size_t _count) {
       std::vector<size_t> positions(_count);
       for (size_t k = 0; k < _count; ++k) positions[k] = k;
       return positions;
     }},
    {"from the back",
     [](size_t _count) {
       std::vector<size_t> positions(_count);
       for (size_t k = 0; k < _count; ++k) positions[k] = _count - 1 - k;
       return positions;
     }},
    {"from the middle outwards",
     [](size_t _count) {
       std::vector<size_t> positions;
       const size_t middle = _count / 2;
       for (size_t k = 0; positions.size() < _count; ++k) {
         if (middle + k < _count) positions.push_back(middle + k);
         if (k > 0 && k <= middle) positions.push_back(middle - k);
       }
       return positions;
     }},
    {"at random",
     [](size_t _count) {
       std::vector<size_t> positions(_count);
       for (size_t k = 0; k < _count; ++k) positions[k] = k;
       std::mt19937 random(7);
       std::shuffle(positions.begin(), positions.end(), random);
       return positions;
     }},
};

// Whatever the order of leaving, and whether the list is read between
// removals or only after them, the members that stay keep the order they
// came in, their item ids follow their places, and a newcomer joins at the
// end.
TEST(AggregateTest, MembersThatStayKeepTheirOrderAndIds)
{
  constexpr size_t count = 12;
  constexpr size_t leaving = 8;
  for (const removal_order_t& order : removal_orders) {
    for (const bool read_between : {true, false}) {
      SCOPED_TRACE(std::string(order.name) + (read_between ? ", read between" : ", read after"));
      aggregate_c group("group", nullptr);
      std::vector<null_object_c*> staying;
      for (size_t k = 0; k < count; ++k)
        staying.push_back(group.AddObject(new null_object_c(std::to_string(k).c_str())));
      light_c* light = group.CreateLight("light");
      const auto check = [&] {
        ASSERT_EQ(group.GetObjects(), staying);
        for (size_t k = 0; k < staying.size(); ++k) {
          EXPECT_EQ(group.GetItemId(staying[k]), aggregate_object_id + static_cast<int>(k));
          EXPECT_EQ(group.GetItem(aggregate_object_id + static_cast<int>(k)), staying[k]);
        }
        EXPECT_EQ(group.GetItem(aggregate_object_id + static_cast<int>(staying.size())), nullptr);
        EXPECT_EQ(group.GetItemId(light), aggregate_light_id);
      };
      const std::vector<null_object_c*> members = staying;
      const std::vector<size_t> positions = order.positions(count);
      for (size_t k = 0; k < leaving; ++k) {
        null_object_c* member = members[positions[k]];
        group.DeleteObject(member);
        staying.erase(std::find(staying.begin(), staying.end(), member));
        if (read_between) check();
      }
      check();
      staying.push_back(group.AddObject(new null_object_c("late")));
      check();
      EXPECT_EQ(group.GetEvaluationOrder().size(), staying.size() + 1);
    }
  }
}

// Emptying a group costs work in proportion to its members in every order,
// and so do the loops that empty it by reading the list again after each
// removal and taking a member from it (a document's group is emptied from
// its last member). Eight times the members cost a little over eight times
// the visits (finding a place takes the log of their count); work in
// proportion to the group per removal costs sixty-four times as many.
TEST(AggregateTest, EmptyingAGroupGrowsInProportionToItsMembers)
{
  struct way_t {
    std::string name;
    std::function<void(aggregate_c&, const std::vector<null_object_c*>&)> empty;
  };
  std::vector<way_t> ways;
  for (const removal_order_t& order : removal_orders)
    ways.push_back({order.name, [&order](aggregate_c& _group, const std::vector<null_object_c*>& _members) {
                      for (size_t position : order.positions(_members.size())) _group.DeleteObject(_members[position]);
                    }});
  // Loops that read the list again after each removal and take the member
  // at a place in it.
  const auto by_place = [&ways](const char* _name, size_t (*_place)(size_t _count, std::mt19937& _random)) {
    ways.push_back({_name, [_place](aggregate_c& _group, const std::vector<null_object_c*>&) {
                      std::mt19937 random(3);
                      while (!_group.GetObjects().empty())
                        _group.DeleteObject(_group.GetObjects()[_place(_group.GetObjects().size(), random)]);
                    }});
  };
  by_place("the last member until none is left", [](size_t _count, std::mt19937&) { return _count - 1; });
  by_place("the first member until none is left", [](size_t, std::mt19937&) { return size_t{0}; });
  by_place("the middle member until none is left", [](size_t _count, std::mt19937&) { return _count / 2; });
  by_place("a member at random until none is left",
           [](size_t _count, std::mt19937& _random) { return static_cast<size_t>(_random() % _count); });
  ways.push_back({"the front member until none is left", [](aggregate_c& _group, const std::vector<null_object_c*>&) {
                    while (!_group.GetObjects().empty()) _group.DeleteObject(_group.GetObjects().front());
                  }});
  const auto emptying_visits = [](const way_t& _way, size_t _count) {
    aggregate_c group("world", nullptr);
    std::vector<null_object_c*> members;
    for (size_t k = 0; k < _count; ++k) members.push_back(group.AddObject(new null_object_c("plane")));
    for (size_t k = 100; k < _count; k += 100) group.SetParent(members[k], members[k - 1]);
    group.UpdateOrder();
    const size_t start = group.GetMemberVisits();
    _way.empty(group, members);
    const size_t visits = group.GetMemberVisits() - start;
    EXPECT_TRUE(group.GetObjects().empty());
    return visits;
  };
  constexpr size_t small = 5000;
  for (const way_t& way : ways) {
    SCOPED_TRACE(way.name);
    const size_t few = emptying_visits(way, small);
    const size_t many = emptying_visits(way, 8 * small);
    EXPECT_GE(few, small);
    EXPECT_LT(many, 16 * few);
  }
}

TEST(AggregateTest, DeletingAStrangerLeavesItToItsOwner)
{
  aggregate_c group("group", nullptr);
  aggregate_c other("other", nullptr);
  null_object_c* foreign = other.AddObject(new null_object_c("foreign"));
  group.DeleteObject(foreign);
  ASSERT_EQ(other.GetObjects().size(), 1u);
  EXPECT_EQ(std::string(other.GetObjects()[0]->name.GetData()), "foreign");
}

TEST(AggregateTest, CopyRelinksInsideTheGroupAndDropsLinksLeavingIt)
{
  null_object_c outside("outside");
  aggregate_c group("group", nullptr);
  null_object_c* anchor = group.AddObject(new null_object_c("anchor"));
  null_object_c* follower = group.AddObject(new null_object_c("follower"));
  null_object_c* loose = group.AddObject(new null_object_c("loose"));
  group.SetParent(follower, anchor);
  loose->parent = &outside;
  aggregate_c copy(group);
  ASSERT_EQ(copy.GetObjects().size(), 3u);
  EXPECT_NE(copy.GetObjects()[0], anchor);
  EXPECT_EQ(copy.GetObjects()[1]->parent, copy.GetObjects()[0]);
  EXPECT_EQ(copy.GetObjects()[2]->parent, nullptr);
  std::unique_ptr<null_object_c> clone(group.Clone());
  EXPECT_NE(dynamic_cast<aggregate_c*>(clone.get()), nullptr);
}

TEST(AggregateTest, CullAnswersForItsChildren)
{
  camera_c camera("eye");
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(640, 480, 1.0f, 0.1f, 1000.0f);
  std::vector<std::string> log;
  aggregate_c group("group", nullptr);
  auto* child = new fake_drawable_c("child", &log, fake_drawable_c::hidden);
  child->box = bounding_box_c({-1.0f, -1.0f, 5.0f}, {1.0f, 1.0f, 6.0f});
  group.AddObject(child);
  std::vector<null_object_c*> solid;
  std::vector<null_object_c*> translucent;
  EXPECT_FALSE(group.Cull(solid, translucent, nullptr, camera, 0, 0));
  EXPECT_EQ(group.GetClipFlags(), 0u);

  child->kind = fake_drawable_c::both;
  EXPECT_TRUE(group.Cull(solid, translucent, nullptr, camera, 0, 0));
  EXPECT_NE(group.GetClipFlags(), 0u);
  EXPECT_EQ(solid, std::vector<null_object_c*>{child});
  EXPECT_EQ(translucent, std::vector<null_object_c*>{child});

  group.SetFlag(object_visible, false);
  EXPECT_FALSE(group.Cull(solid, translucent, nullptr, camera, 0, 0));
  EXPECT_EQ(group.GetClipFlags(), 0u);
}

TEST(AggregateTest, BoxIsTheUnionOfChildBoxesInGroupSpace)
{
  aggregate_c group("group", nullptr);
  auto* near_child = new fake_drawable_c("near", nullptr);
  near_child->box = bounding_box_c({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  auto* far_child = new fake_drawable_c("far", nullptr);
  far_child->box = bounding_box_c({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  far_child->position = {10.0f, 0.0f, 0.0f};
  group.AddObject(near_child);
  group.AddObject(far_child);
  group.AddObject(new null_object_c("no box"));
  const bounding_box_c& box = group.GetBoundingBox();
  EXPECT_EQ(box.min, vector3_c(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(box.max, vector3_c(11.0f, 1.0f, 1.0f));
}

TEST(AggregateTest, RayFindsTheNearestChildThroughTheGroupsPlacement)
{
  geometry_def_c definition("wall");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(3);
  set->vertices[0].position = {-1.0f, -1.0f, 0.0f};
  set->vertices[1].position = {0.0f, 1.0f, 0.0f};
  set->vertices[2].position = {1.0f, -1.0f, 0.0f};
  set->triangles = {{0, 1, 2}};
  definition.primitive_sets.push_back(set);

  aggregate_c group("group", nullptr);
  group.position = {0.0f, 0.0f, 10.0f};
  auto* wall = new geom_object_c("wall", nullptr);
  wall->CreateMesh("mesh", definition);
  group.AddObject(wall);
  auto* behind = static_cast<geom_object_c*>(wall->Clone());
  behind->position = {0.0f, 0.0f, 3.0f};
  group.AddObject(behind);
  group.CalculateWorldTransformation(nullptr);

  ray_t ray;
  ray.direction = {0.0f, 0.0f, 1.0f};
  intersection_t hit;
  ASSERT_TRUE(group.FindNearestIntersection(hit, ray, false, true, FLT_MAX));
  EXPECT_EQ(hit.object, wall);
  EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
  EXPECT_FALSE(group.FindNearestIntersection(hit, ray, false, true, 5.0f));

  // The children stay placed under the group for the direct search.
  intersection_t nearest;
  EXPECT_EQ(group.FindNearestObject(nearest, ray, false, true, FLT_MAX), wall);
  EXPECT_NEAR(nearest.distance, 10.0f, 1e-4f);
  ray.origin = {5.0f, 5.0f, 0.0f};
  EXPECT_EQ(group.FindNearestObject(nearest, ray, false, true, FLT_MAX), nullptr);
  EXPECT_EQ(nearest.distance, FLT_MAX);
}

// A chain of groups, each holding the next.
ofs_file_c NestedGroups(int _levels)
{
  auto outer = std::make_unique<aggregate_c>("level", nullptr);
  aggregate_c* inner = outer.get();
  for (int level = 1; level < _levels; ++level)
    inner = static_cast<aggregate_c*>(inner->AddObject(new aggregate_c("level", nullptr)));
  ofs_file_c file;
  outer->Write(file);
  return file;
}

TEST(AggregateTest, NestingIsBoundedWhenReading)
{
  const ofs_file_c deepest_allowed = NestedGroups(aggregate_c::max_nesting);
  ifs_file_c input = ReaderOf(deepest_allowed);
  std::unique_ptr<aggregate_c> read(aggregate_c::Read(input, nullptr));
  EXPECT_NE(read, nullptr);

  const ofs_file_c too_deep = NestedGroups(aggregate_c::max_nesting + 1);
  velmora_test::ExpectFileError(
      [&] {
        ifs_file_c deep = ReaderOf(too_deep);
        return aggregate_c::Read(deep, nullptr);
      },
      file_error_c::cause_invalid_data);
  // The count is back at zero after the failure.
  ifs_file_c again = ReaderOf(deepest_allowed);
  read.reset(aggregate_c::Read(again, nullptr));
  EXPECT_NE(read, nullptr);
}

TEST(AggregateTest, DamagedOrForeignChunksAreRefusedCleanly)
{
  family_t family;
  ofs_file_c file;
  family.group.Write(file);
  const std::string bytes = Bytes(file);
  // Cut inside a child: the body's length no longer fits.
  const std::string cut = bytes.substr(0, bytes.size() - 6);
  velmora_test::ExpectFileError(
      [&] {
        ifs_file_c input(cut.data(), static_cast<uint>(cut.size()));
        return aggregate_c::Read(input, nullptr);
      },
      file_error_c::cause_unexpected_end_of_file);

  const ofs_file_c old = scene_test::EmptyChunk(ChunkTag("AGGR"), 4);
  ifs_file_c input = ReaderOf(old);
  EXPECT_EQ(aggregate_c::Read(input, nullptr), nullptr);
  EXPECT_EQ(input.GetPosition(), old.GetSize());

  const ofs_file_c other = scene_test::EmptyChunk(ChunkTag("NULL"), 4);
  ifs_file_c plain = ReaderOf(other);
  EXPECT_EQ(aggregate_c::Read(plain, nullptr), nullptr);
  EXPECT_EQ(plain.GetPosition(), 0u);
}

TEST(AggregateTest, LinkRecordsNamingNoChildOrUnknownAreSkipped)
{
  aggregate_c group("group", nullptr);
  group.AddObject(new null_object_c("first"));
  group.AddObject(new null_object_c("second"));
  ofs_file_c written;
  group.Write(written);
  // The body of the chunk, with records appended: a child id out of range,
  // a parent id out of range, an unknown sub-chunk and one good link.
  const std::string bytes = Bytes(written);
  ofs_file_c body;
  body.Write(bytes.data() + 12, static_cast<uint>(bytes.size() - 12));
  struct record_t {
    const char* tag;
    int child;
    int link;
  };
  for (const record_t& r : {record_t{"prnt", 0x10000005, 0x10000000}, record_t{"prnt", 0x10000000, 0x20000009},
                            record_t{"zzzz", 0x10000001, 0x10000000}, record_t{"prnt", 0x10000001, 0x10000000}}) {
    ofs_file_c record;
    record << r.child << r.link;
    uint32 tag;
    std::memcpy(&tag, r.tag, 4);
    WriteSubChunk(body, tag, record);
  }
  ofs_file_c file;
  WriteChunk(file, aggregate_chunk, body);
  ifs_file_c input = ReaderOf(file);
  std::unique_ptr<aggregate_c> read(aggregate_c::Read(input, nullptr));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetObjects().size(), 2u);
  EXPECT_EQ(read->GetObjects()[0]->parent, nullptr);
  EXPECT_EQ(read->GetObjects()[1]->parent, read->GetObjects()[0]);
  EXPECT_EQ(input.GetRemaining(), 0u);
}

} // namespace
