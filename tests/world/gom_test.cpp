/*
 * Checks the manager that makes, numbers, updates, finds and pools the objects of a level. A
 * request either becomes an entry of the generated group, with a negative id, or yields an object
 * with a positive id, taken from the pool if a match is there and made by the factory if not.
 * Process walks the objects in id order, updates them and pools the removed ones for later
 * requests. An octree must exist before anything is added. The classes registered here log into
 * one shared list, so the tests compare whole sequences of calls. The last test covers the pool
 * alone.
 */
#include "world/gom.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "world/footprint.h"
#include "world/object_pool.h"
#include "world_fixtures.h"

using world_test::probe_object_c;

namespace {

// Every object made by the test classes logs into this list and is labelled
// in the order of creation.
std::vector<std::string> lifecycle;
// Reset for each test, so labels begin at "#1". A creation that fails uses up a number as well.
int created = 0;
// Makes the Init of newly created probes throw. Objects reused from the pool do not pass through
// CreateProbe, so tests set the flag on such an object itself.
bool fail_creation = false;

basic_game_object_c* CreateProbe(const creation_params_t& _params)
{
  auto* object = new probe_object_c(&lifecycle);
  object->label = "#" + std::to_string(++created);
  // The object is held by a raw pointer, so a throwing Init must free it here before the error
  // goes on to the manager.
  try {
    object->fail_next_init = fail_creation;
    object->Init(_params);
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}

// A weapon: a basic object that is no game_object_c.
class weapon_probe_c : public basic_game_object_c {};

basic_game_object_c* CreateWeapon(const creation_params_t& _params)
{
  auto* weapon = new weapon_probe_c;
  weapon->Init(_params);
  return weapon;
}

// A probe that makes a part through the manager as it is made, as a big
// plane makes its parts and a plane its weapons.
gom_c* parts_manager = nullptr;
const class_id_t part_class = MakeClassId("tgmp");

basic_game_object_c* CreateAssembly(const creation_params_t& _params)
{
  // The part has the same class id as the planes and so is made by CreateProbe. The request runs
  // while the manager is still busy with the request for the assembly, so AddGameObject has to
  // cope with being entered again.
  object_desc_t desc;
  desc.class_id = part_class;
  desc.param_id = _params.param_id;
  parts_manager->AddGameObject(desc, 0);
  return CreateProbe(_params);
}

const class_id_t plane_class = MakeClassId("tgmp");
const class_id_t cloud_class = MakeClassId("tgmc");
const class_id_t on_request_class = MakeClassId("tgmr");
const class_id_t weapon_class = MakeClassId("tgmw");
const class_id_t assembly_class = MakeClassId("tgma");
const class_id_t type_a = MakeClassId("typa");
const class_id_t type_b = MakeClassId("typb");

class GameObjectManager : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The factory is a singleton, so registering once for the suite is enough. The last field
    // decides whether requests become entries of the generated group: never, always, or when the
    // mode asks for it.
    object_factory_c& factory = object_factory_c::GetInstance();
    factory.RegisterClass(plane_class, {0, CreateProbe, generation_never});
    factory.RegisterClass(cloud_class, {0, CreateProbe, generation_always});
    factory.RegisterClass(on_request_class, {0, CreateProbe, generation_on_request});
    factory.RegisterClass(weapon_class, {0, CreateWeapon, generation_never});
    factory.RegisterClass(assembly_class, {0, CreateAssembly, generation_never});
  }

  void SetUp() override
  {
    // The list, the counter and the flag are globals and would otherwise carry over from the test
    // before.
    lifecycle.clear();
    created = 0;
    fail_creation = false;
    gom.CreateOctree({-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}, 3);
  }

  int Add(class_id_t _class, class_id_t _type, int _mode = 0)
  {
    // The position and the scale of 2 differ from one field to the next, so tests can recognise
    // them when they arrive in the object's parameters.
    object_desc_t desc;
    desc.class_id = _class;
    desc.param_id = _type;
    desc.position = vector3_c(1.0f, 2.0f, 3.0f);
    desc.scale = 2.0f;
    return gom.AddGameObject(desc, _mode);
  }

  // Gives null both for an id without an object and for an object that is no probe, such as a
  // weapon.
  probe_object_c* Probe(int _id) { return dynamic_cast<probe_object_c*>(gom.GetGameObject(_id)); }

  gom_c gom;
};

TEST_F(GameObjectManager, IdsCountOnAcrossLevelsAndObjectsGetTheirParameters)
{
  const int first = Add(plane_class, type_a);
  const int second = Add(plane_class, type_b);
  EXPECT_EQ(second, first + 1);
  probe_object_c* object = Probe(first);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetClassId(), plane_class);
  EXPECT_EQ(object->GetParamId(), type_a);
  EXPECT_EQ(object->last_params.position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(object->last_params.scale, 2.0f);
  EXPECT_EQ(gom.GetGameObject(0), nullptr);
  EXPECT_EQ(gom.GetGameObject(second + 1), nullptr);

  // This takes the octree away as well, so a new one has to be created before the next Add.
  gom.RemoveAllGameObjects();
  EXPECT_EQ(gom.GetOctree(), nullptr);
  EXPECT_EQ(gom.GetGameObject(first), nullptr);
  gom.CreateOctree({-10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, 10.0f}, 2);
  // The numbering does not start again with the new level, so an id kept from the old level cannot
  // come to mean another object.
  EXPECT_EQ(Add(plane_class, type_a), second + 1);
}

TEST_F(GameObjectManager, FirstObjectOfANewManagerGetsIdOne)
{
  gom_c fresh;
  fresh.CreateOctree({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, 1);
  object_desc_t desc;
  desc.class_id = plane_class;
  EXPECT_EQ(fresh.AddGameObject(desc, 0), 1);
}

TEST_F(GameObjectManager, RefusesRequestsWithoutOctreeOrClass)
{
  gom_c fresh;
  object_desc_t desc;
  desc.class_id = plane_class;
  // Caught by hand to compare the message, which EXPECT_THROW would not do. FAIL leaves the test
  // by returning, so the handler cannot swallow it.
  try {
    fresh.AddGameObject(desc, 0);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "gom_c::AddGameObject() octree == 0");
  }
  try {
    Add(MakeClassId("zzzz"), type_a);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot add object of class with ID: zzzz");
  }
  EXPECT_EQ(gom.GetLiveCount(), 0);
  // Two refused requests have used up no id.
  EXPECT_EQ(gom.GetNextId(), 1);
}

TEST_F(GameObjectManager, GeneratedClassesBecomeEntriesWithNegativeIds)
{
  struct case_t {
    class_id_t class_id;
    int mode;
    bool generated;
  };
  // A class generated always becomes an entry in modes 0 and 1 but a real object in mode 2. A
  // class generated on request needs mode 1, and a class that is never generated ignores it.
  const case_t cases[] = {
      {cloud_class, 0, true},       {cloud_class, 1, true},         {cloud_class, 2, false},
      {on_request_class, 0, false}, {on_request_class, 1, true},    {plane_class, 1, false},
  };
  int entries = 0;
  for (const case_t& c : cases) {
    const int id = Add(c.class_id, type_a, c.mode);
    if (c.generated) {
      // Counts first and then negates, so the entries are expected to get -1, -2 and -3 whatever
      // objects are made between them.
      EXPECT_EQ(id, -++entries);
    } else {
      EXPECT_GT(id, 0);
    }
  }
  EXPECT_EQ(gom.GetGeneratedGroup().GetEntryCount(), 3);
  EXPECT_EQ(gom.GetLiveCount(), 3);
}

TEST_F(GameObjectManager, ProcessUpdatesInIdOrderIncludingObjectsAddedOnTheWay)
{
  const int first = Add(plane_class, type_a);
  const int second = Add(plane_class, type_a);
  const int third = Add(plane_class, type_a);
  int fired = 0;
  Probe(first)->on_update = [&](probe_object_c&) {
    // Adds to the manager's collection in the middle of its own walk. The new object gets the
    // highest id, so the walk still reaches it in the same call. The guard keeps it to one shot.
    if (fired == 0)
      fired = Add(plane_class, type_b); // a shot
  };
  // The second removes the third before the walk reaches it.
  Probe(second)->on_update = [&](probe_object_c&) { gom.GetGameObject(third)->Remove(); };
  lifecycle.clear();
  gom.Process(7.5f);
  // The third logs its deactivate, caused by the second, but no update; the shot, made during the
  // first object's update, comes last.
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"#1 update", "#4 init", "#2 update", "#3 deactivate", "#4 update"}));
  EXPECT_EQ(Probe(fired)->last_time, 7.5f);
  EXPECT_EQ(gom.GetGameObject(third), nullptr);
  // The third was removed ahead of the walk's position and so is pooled in this same Process.
  EXPECT_EQ(gom.GetPool().GetCount(plane_class, type_a), 1);
}

TEST_F(GameObjectManager, RemovedObjectsAreReusedInTheOrderOfTheirIds)
{
  const int first = Add(plane_class, type_a);
  const int second = Add(plane_class, type_a);
  const int third = Add(plane_class, type_a);
  // One object removes itself during its update and the other was removed beforehand. Both are
  // pooled in the same walk, in id order, so "#1" goes in before "#3" although their removals were
  // of different kinds.
  Probe(third)->on_update = [](probe_object_c& _self) { _self.Remove(); };
  gom.GetGameObject(first)->Remove();
  gom.Process(1.0f);
  EXPECT_EQ(gom.GetLiveCount(), 1);
  ASSERT_NE(gom.GetGameObject(second), nullptr);
  EXPECT_EQ(gom.GetPool().GetCount(plane_class, type_a), 2);

  lifecycle.clear();
  const int again = Add(plane_class, type_a);
  const int once_more = Add(plane_class, type_a);
  // The pool held two objects, so the third request falls through to the factory and gets "#4".
  const int fresh = Add(plane_class, type_a);
  EXPECT_EQ(Probe(again)->label, "#1");
  EXPECT_EQ(Probe(once_more)->label, "#3");
  EXPECT_EQ(Probe(fresh)->label, "#4");
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"#1 init", "#3 init", "#4 init"}));
  EXPECT_FALSE(Probe(again)->IsRemoved());
  EXPECT_GT(again, third); // an id is never used twice

  // A pooled object serves only its own parameter id.
  Probe(again)->Remove();
  // Puts "#1" back under type_a. The request for type_b must pass it by and make "#5".
  gom.Process(2.0f);
  EXPECT_EQ(Probe(Add(plane_class, type_b))->label, "#5");
}

// A removed object stays with the manager, removed, until the next Process
// pools it: whoever removed it (a destruction hook run while the object's
// own collision response is on the stack) may still be using it, and a
// request in between must not hand it out again re-initialised.
TEST_F(GameObjectManager, ARemovedObjectWaitsForTheNextProcessToBePooled)
{
  const int id = Add(plane_class, type_a);
  probe_object_c* removed = Probe(id);
  removed->Remove();
  // Still found by its id after Remove; only Process takes the id away.
  EXPECT_EQ(gom.GetGameObject(id), removed);
  EXPECT_EQ(gom.GetPool().GetCount(plane_class), 0);
  lifecycle.clear();
  const int next = Add(plane_class, type_a);
  EXPECT_NE(Probe(next), removed);
  // A count of 1 shows that the request in between did not initialise the removed object again.
  EXPECT_EQ(removed->init_count, 1);
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"#2 init"}));

  gom.Process(1.0f);
  EXPECT_EQ(gom.GetGameObject(id), nullptr);
  EXPECT_EQ(gom.GetPool().GetCount(plane_class, type_a), 1);
  EXPECT_EQ(Probe(Add(plane_class, type_a)), removed);
}

// While a footprint is set, what the factory makes is charged as it is
// made, weighed by its model; the pool's objects were charged when made.
// A charge past the bound throws: the object takes no id and waits in the
// pool, and the manager goes on.
TEST_F(GameObjectManager, WhatTheFactoryMakesIsChargedToTheFootprint)
{
  // A bound of 2^30 bytes, far above what these requests need, so nothing is refused in this first
  // part.
  footprint_c footprint(size_t(1) << 30);
  gom.SetFootprint(&footprint);
  const int first = Add(plane_class, type_a);
  const size_t object_bytes = footprint.GetTotal();
  EXPECT_EQ(object_bytes, EstimateGameObjectBytes(*gom.GetGameObject(first)));
  EXPECT_GT(object_bytes, 0u);

  // What each request charges, between the least and the most.
  struct case_t {
    const char* what;
    std::function<void()> make;
    size_t least;
    size_t most;
  };
  // The order matters: the request served by the pool relies on the reserve of three before it,
  // and it costs nothing because those were charged when made. An entry costs at least its
  // description but less than one object.
  const case_t cases[] = {
      {"a new object", [&] { Add(plane_class, type_b); }, object_bytes, object_bytes},
      {"a reserve of three", [&] { gom.ReserveObjects(plane_class, type_a, 3); }, 3 * object_bytes, 3 * object_bytes},
      {"an object from the pool", [&] { Add(plane_class, type_a); }, 0, 0},
      {"an entry of the generated group", [&] { Add(cloud_class, type_a); }, sizeof(object_desc_t), object_bytes - 1},
  };
  for (const case_t& entry : cases) {
    const size_t before = footprint.GetTotal();
    entry.make();
    EXPECT_GE(footprint.GetTotal() - before, entry.least) << entry.what;
    EXPECT_LE(footprint.GetTotal() - before, entry.most) << entry.what;
  }

  // Room for what is charged already plus one and a half objects, so the first new object fits and
  // the second goes past the bound.
  footprint_c tight(footprint.GetTotal() + object_bytes + object_bytes / 2);
  gom.SetFootprint(&tight);
  tight.Charge(footprint.GetTotal());
  const int live = gom.GetLiveCount();
  const int next_id = gom.GetNextId();
  Add(plane_class, type_b);
  EXPECT_THROW(Add(plane_class, type_b), footprint_error_c);
  EXPECT_EQ(gom.GetLiveCount(), live + 1);
  EXPECT_EQ(gom.GetNextId(), next_id + 1);
  // The refused object was made all the same. It is kept in the pool, where a later request can
  // use it.
  EXPECT_EQ(gom.GetPool().GetCount(plane_class, type_b), 1);
  EXPECT_THROW(gom.ReserveObjects(plane_class, type_a, 5), footprint_error_c);

  // An object whose making makes a part: the part is counted whatever the
  // bound, and the whole is refused only as a whole, its part kept live.
  parts_manager = &gom;
  // A type the pool holds none of, for the parts as well.
  const class_id_t fresh_type = MakeClassId("typd");
  // Room for two and a half objects. The first assembly charges its part and itself and fits with
  // 2. The second brings its part to 3, counted although past the bound, and is then refused
  // itself, so the total stays at 3.
  footprint_c assembly_room(2 * object_bytes + object_bytes / 2);
  gom.SetFootprint(&assembly_room);
  Add(assembly_class, fresh_type);
  EXPECT_EQ(assembly_room.GetTotal(), 2 * object_bytes);
  const int before = gom.GetLiveCount();
  EXPECT_THROW(Add(assembly_class, fresh_type), footprint_error_c);
  // The one extra live object is the part of the refused assembly.
  EXPECT_EQ(gom.GetLiveCount(), before + 1);
  EXPECT_EQ(gom.GetPool().GetCount(assembly_class, fresh_type), 1);
  EXPECT_EQ(assembly_room.GetTotal(), 3 * object_bytes);

  // Without a footprint nothing is charged.
  gom.SetFootprint(nullptr);
  const size_t total = assembly_room.GetTotal();
  // A type not used before, so the factory really has to make an object; one from the pool would
  // cost nothing in any case.
  Add(plane_class, MakeClassId("typc"));
  EXPECT_EQ(assembly_room.GetTotal(), total);
}

TEST_F(GameObjectManager, FailedCreationOrReuseTakesNoIdAndLosesNoObject)
{
  fail_creation = true;
  EXPECT_THROW(Add(plane_class, type_a), std::runtime_error);
  fail_creation = false;
  const int id = Add(plane_class, type_a);
  // The failed request before this one left id 1 free.
  EXPECT_EQ(id, 1);
  gom.GetGameObject(id)->Remove();
  gom.Process(0.0f);
  basic_game_object_c* pooled = nullptr;
  // Taking the object out gives access to its flag. It goes back under the same ids, so the next
  // request is certain to meet it.
  gom.GetPool().Take(plane_class, type_a, false, pooled);
  ASSERT_NE(pooled, nullptr);
  static_cast<probe_object_c*>(pooled)->fail_next_init = true;
  gom.GetPool().Put(pooled, plane_class, type_a);
  lifecycle.clear();
  EXPECT_THROW(Add(plane_class, type_a), std::runtime_error);
  // Out of the pool and deleted, no id used.
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"#2 init", "#2 delete"}));
  EXPECT_EQ(gom.GetPool().GetCount(plane_class), 0);
  EXPECT_EQ(gom.GetNextId(), 2);
}

TEST_F(GameObjectManager, ReserveObjectsPreloadsOnTheLastAndPoolsThemAll)
{
  gom.ReserveObjects(plane_class, type_a, 3);
  // Each object is made and deactivated in turn. The last one also preloads, once, with the full
  // count of 3 and before it is deactivated.
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"#1 init", "#1 deactivate", "#2 init", "#2 deactivate", "#3 init",
                                                 "#3 preload 3", "#3 deactivate"}));
  EXPECT_EQ(gom.GetPool().GetCount(plane_class, type_a), 3);
  EXPECT_EQ(gom.GetLiveCount(), 0);
  const int id = Add(plane_class, type_a);
  EXPECT_EQ(Probe(id)->label, "#1");
  // One Init when reserved and one when handed out.
  EXPECT_EQ(Probe(id)->init_count, 2);

  lifecycle.clear();
  // A count of zero or below makes nothing and is no error.
  for (int count : {0, -2})
    gom.ReserveObjects(plane_class, type_a, count);
  EXPECT_TRUE(lifecycle.empty());
}

TEST_F(GameObjectManager, ReservedObjectsAreMadeWithNegativeScale)
{
  gom.ReserveObjects(plane_class, type_b, 1);
  basic_game_object_c* object = nullptr;
  // Take hands the object over to the caller, which is why the test deletes it at the end.
  gom.GetPool().Take(plane_class, type_b, false, object);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<probe_object_c*>(object)->last_params.scale, -1.0f);
  EXPECT_TRUE(object->IsRemoved());
  delete object;
}

TEST_F(GameObjectManager, FindsObjectsByNameAndClass)
{
  const int first = Add(plane_class, type_a);
  const int weapon = Add(weapon_class, type_a);
  const int second = Add(plane_class, type_b);
  const int third = Add(plane_class, type_a);
  Probe(second)->SetName("Leader");
  // Two names that differ in case alone both match "leader"; the object with the lower id is
  // returned.
  Probe(third)->SetName("LEADER");
  EXPECT_EQ(gom.FindGameObject("leader"), gom.GetGameObject(second));
  EXPECT_EQ(gom.FindGameObject("wingman"), nullptr);

  // The 99 shows that ids are added after what the list already holds, while the returned count
  // covers the new ones alone. The weapon's id lies between the planes' and must be left out.
  std::vector<int> ids{99};
  EXPECT_EQ(gom.GetGameObjectIds(plane_class, ids), 3);
  EXPECT_EQ(ids, (std::vector<int>{99, first, second, third}));

  std::vector<game_object_c*> objects;
  EXPECT_EQ(gom.GetGameObjectsOfClass(weapon_class, objects), 1);
  // An object that is no game_object_c still takes a place in the list, as null, so a caller has
  // to check each pointer before using it.
  EXPECT_EQ(objects, (std::vector<game_object_c*>{nullptr}));
  EXPECT_NE(gom.GetGameObject(weapon), nullptr);
  objects.clear();
  EXPECT_EQ(gom.GetGameObjectsOfClass(plane_class, objects), 3);
  EXPECT_EQ(objects[1], Probe(second));
}

TEST_F(GameObjectManager, LevelEndDeletesLiveGeneratedAndPooledObjects)
{
  Add(plane_class, type_a);
  gom.ReserveObjects(plane_class, type_b, 2);
  gom.ReserveObjects(cloud_class, type_a, 1);
  Add(cloud_class, type_a);
  // The cloud class becomes entry -1, and looking it up moves the reserved cloud object from the
  // pool into the group, with no camera needed.
  ASSERT_NE(gom.GetGameObject(-1), nullptr); // spawned on demand
  lifecycle.clear();
  gom.RemoveAllGameObjects();
  std::vector<std::string> deleted;
  for (const std::string& line : lifecycle)
    if (line.ends_with("delete"))
      deleted.push_back(line);
  // One live plane, two planes in the pool and one cloud spawned by the group make four. Other
  // lines in the log, such as deactivations, are left out of the count.
  EXPECT_EQ(deleted.size(), 4u);
  EXPECT_EQ(gom.GetGeneratedGroup().GetEntryCount(), 0);
  EXPECT_EQ(gom.GetGameObject(-1), nullptr);
  EXPECT_EQ(gom.GetPool().GetCount(plane_class), 0);
}

TEST(ObjectPool, TakesInPutOrderAndFallsBackToTheSmallestParameterId)
{
  std::vector<std::string> log;
  object_pool_c pool;
  auto make = [&](const char* _label) {
    auto* object = new probe_object_c(&log);
    object->label = _label;
    return object;
  };
  const class_id_t cls = MakeClassId("pool");
  // The larger parameter id goes in first, so the fallback to the smallest id cannot be mistaken
  // for the order of putting in.
  pool.Put(make("b1"), cls, MakeClassId("bbbb"));
  pool.Put(make("a1"), cls, MakeClassId("aaaa"));
  pool.Put(make("b2"), cls, MakeClassId("bbbb"));
  pool.Put(make("a2"), cls, MakeClassId("aaaa"));

  basic_game_object_c* object = nullptr;
  // Without permission to fall back, a missing parameter id gives 0 and a null object. A missing
  // class gives the same even with permission.
  EXPECT_EQ(pool.Take(cls, MakeClassId("cccc"), false, object), 0u);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(pool.Take(MakeClassId("none"), MakeClassId("aaaa"), true, object), 0u);
  EXPECT_EQ(object, nullptr);

  std::vector<std::string> taken;
  const struct {
    const char* param;
    // With any set, an exact match still comes first: the third request gets b2 although a2 has
    // the smaller id. The second and fourth have no match and take a1 and a2.
    bool any;
  } requests[] = {{"bbbb", false}, {"cccc", true}, {"bbbb", true}, {"cccc", true}};
  for (const auto& request : requests) {
    // Returns the parameter id the object was stored under, which may differ from the one asked
    // for.
    const class_id_t param = pool.Take(cls, MakeClassId(request.param), request.any, object);
    ASSERT_NE(object, nullptr);
    auto* probe = static_cast<probe_object_c*>(object);
    // Room for the four characters of an id and the terminating zero.
    char text[5];
    taken.push_back(probe->label + ":" + std::string(ClassIdToText(param, text)));
    delete object;
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"b1:bbbb", "a1:aaaa", "b2:bbbb", "a2:aaaa"}));
  EXPECT_EQ(pool.Take(cls, MakeClassId("aaaa"), true, object), 0u);

  pool.Put(make("left"), cls, MakeClassId("aaaa"));
  log.clear();
  // The pool owns what it holds and deletes it here, without a deactivate.
  pool.Clear();
  EXPECT_EQ(log, (std::vector<std::string>{"left delete"}));
  EXPECT_EQ(pool.GetCount(cls), 0);
}

} // namespace
