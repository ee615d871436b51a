/*
 * Checks the cache that loads a model or sound file once, keeps a master and gives callers clones
 * of it. A request finds the entry under any spelling of the name, tests whether the stored class
 * fits and loads the file on a miss; callers own the clones, the cache owns the masters. In-memory
 * files and a fake sound system record what is loaded, created and deleted, and one test uses real
 * files on the disk. The last test goes through the engine services, which can use the cache or
 * pass it by.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/disk_file.h"
#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/trail.h"
#include "support/disk_tree.h"
#include "support/memory_access.h"
#include "support/test_data.h"
#include "world/engine_services.h"
#include "world/resource_cache.h"
#include "world_sound_fixtures.h"

using velmora_test::memory_reader_c;
using world_test::fake_sound_system_c;
using world_test::fake_source_c;
using world_test::NodeFileBytes;
using world_test::ObjectFileBytes;

namespace {

// Counts the recorded calls that begin with "load", the path and a space; rfind from position 0
// can match at the start only. The closing space keeps a path from matching a longer one. The path
// is compared as spelled, so a load under another spelling is not counted.
int CountLoads(const memory_reader_c& _reader, const std::string& _path)
{
  int count = 0;
  for (const std::string& call : _reader.calls)
    count += call.rfind("load " + _path + " ", 0) == 0 ? 1 : 0;
  return count;
}

TEST(ResourceCache, LoadsAFileOnceAndHandsOutDistinctClones)
{
  memory_reader_c reader;
  reader.AddFile("models\\crate.k7s", NodeFileBytes("crate"));
  // The cache is given no reader, yet its loads reach the one above, so the reader must exist
  // before the first request.
  resource_cache_c cache;

  // Receives the cache's own object, which the caller must not delete; the return value is a clone
  // the caller must delete.
  null_object_c* master = nullptr;
  std::unique_ptr<null_object_c> first(cache.GetObject("models\\crate.k7s", nullptr, &master));
  std::unique_ptr<null_object_c> second(cache.GetObject("models\\crate.k7s", nullptr));

  EXPECT_EQ(CountLoads(reader, "models\\crate.k7s"), 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first.get(), master);
  EXPECT_EQ(master, cache.FindResource("models\\crate.k7s"));
  EXPECT_EQ(first->name.GetStdString(), "crate");
  // A clone is the caller's: changing it leaves the master alone.
  first->position = vector3_c(5.0f, 0.0f, 0.0f);
  EXPECT_EQ(master->position, vector3_c());
}

TEST(ResourceCache, AFileThatCannotBeLoadedCachesNothing)
{
  memory_reader_c reader;
  reader.AddFile("models\\junk.k7s", "JUNKJUNKJUNK");
  resource_cache_c cache;

  // The first name is unknown to the reader, the second has bytes that are no valid object file.
  // Neither may leave an entry behind, or a later request would find it.
  EXPECT_THROW(cache.GetObject("models\\absent.k7s", nullptr), file_error_c);
  EXPECT_THROW(cache.GetObject("models\\junk.k7s", nullptr), file_error_c);
  EXPECT_EQ(cache.GetSize(), 0u);
  EXPECT_EQ(cache.FindResource("models\\junk.k7s"), nullptr);
}

// A file has one entry however its name is spelled: a new spelling neither
// loads the file again nor keeps another copy of it.
TEST(ResourceCache, SpellingsOfOneFileShareOneEntry)
{
  const char* const spellings[] = {
      "data\\models\\crate.k7s",          "data\\.\\.\\models\\.\\crate.k7s", "DATA\\MODELS\\CRATE.K7S",
      "data/models//Crate.k7s",           ".\\data\\models\\crate.k7s",       "data\\models\\..\\models\\crate.k7s",
      "data\\sky\\..\\.\\models\\crate.k7s",
  };
  memory_reader_c reader;
  // The file is stored under the first spelling, which is also the first one requested, so the
  // other spellings must be served from the entry it made.
  reader.AddFile(spellings[0], NodeFileBytes("crate"));
  reader.AddFile("data\\models\\crate2.k7s", NodeFileBytes("other"));
  fake_sound_system_c system;
  resource_cache_c cache;
  for (const char* spelling : spellings) {
    delete cache.GetObject(spelling, nullptr);
    EXPECT_EQ(cache.FindResource(spelling), cache.FindResource(spellings[0])) << spelling;
  }
  ASSERT_NE(cache.FindResource(spellings[0]), nullptr);
  EXPECT_EQ(CountLoads(reader, spellings[0]), 1);
  EXPECT_EQ(cache.GetSize(), 1u);

  // The three names differ in case, slashes and dots but must make one sound. The record shows the
  // name first asked for and the 11 passed with it.
  for (const char* spelling : {"data\\sfx\\hit.wav", "DATA\\.\\SFX\\HIT.WAV", "data/sfx/x/../hit.wav"})
    delete cache.GetSound(spelling, &system, 0.5f, 11);
  EXPECT_EQ(system.created, (std::vector<std::string>{"data\\sfx\\hit.wav 11"}));
  EXPECT_EQ(cache.GetSize(), 2u);

  // Another file is another entry.
  delete cache.GetObject("data\\models\\crate2.k7s", nullptr);
  EXPECT_EQ(cache.GetSize(), 3u);
  EXPECT_EQ(cache.FindResource("Data\\Models\\Crate2.k7s")->name.GetStdString(), "other");
  // The cache's own names are taken the same way.
  null_object_c kept("kept");
  // The refused object lives on the stack, so the cache must not take it over before it finds the
  // name taken.
  EXPECT_THROW(cache.AddResource("DATA\\MODELS\\.\\CRATE.K7S", &kept), std::runtime_error);
}

// On the disk, in the game's data tree: every spelling of one file (letter
// case, "." and "..") is one entry, loaded once; two files are two entries,
// twins that differ only in case too, each found by its own spelling
// whichever is asked first.
TEST(ResourceCache, EveryNameOfOneFileOnTheDiskIsOneEntry)
{
  velmora_test::temp_folder_c folder;
  const std::filesystem::path models = folder.Path() / "data" / "models";
  // These two names need a file system that tells case apart; elsewhere the second write would
  // replace the first. The node names inside tell which file was loaded.
  velmora_test::WriteFile(models / "crate.k7s", NodeFileBytes("lower"));
  velmora_test::WriteFile(models / "CRATE.K7S", NodeFileBytes("upper"));
  velmora_test::WriteFile(models / "other.k7s", NodeFileBytes("other"));
  // The working directory belongs to the whole process and is put back at the end. A failed EXPECT
  // goes on to that line, whereas an ASSERT in between would return and skip it.
  const path_c back = GetWorkingDirectory();
  ChangeDirectory(velmora_test::ProgramPath(folder.Path()).c_str());
  {
    confined_file_names_c game;
    for (const bool upper_first : {false, true}) {
      // A fresh cache for each order, so that the first request really is the first: an entry made
      // by one twin must not answer for the other.
      resource_cache_c cache;
      const char* const twins[] = {"data\\models\\crate.k7s", "DATA\\MODELS\\CRATE.K7S"};
      null_object_c* first = nullptr;
      null_object_c* second = nullptr;
      delete cache.GetObject(twins[upper_first ? 1 : 0], nullptr, &first);
      delete cache.GetObject(twins[upper_first ? 0 : 1], nullptr, &second);
      EXPECT_NE(first, second) << "upper first: " << upper_first;
      EXPECT_EQ(first->name.GetStdString(), upper_first ? "upper" : "lower");
      EXPECT_EQ(second->name.GetStdString(), upper_first ? "lower" : "upper");
      EXPECT_EQ(cache.GetSize(), 2u);
    }
    // Made after the loop above so that it counts just the loads of the cache below.
    velmora_test::loads_recorder_c loads;
    resource_cache_c cache;
    null_object_c* stored = nullptr;
    // None of these names matches a file letter for letter, and they are expected to settle on
    // CRATE.K7S. The folder x is not made here; the ".." after it cancels it within the name.
    for (const char* name : {"data\\models\\Crate.k7s", "data\\.\\Models\\..\\models\\crate.K7S",
                             "DATA\\x\\..\\MODELS\\CRATE.k7s"}) {
      null_object_c* entry = nullptr;
      delete cache.GetObject(name, nullptr, &entry);
      EXPECT_EQ(entry->name.GetStdString(), "upper") << name;
      stored = stored != nullptr ? stored : entry;
      EXPECT_EQ(entry, stored) << name;
    }
    EXPECT_EQ(cache.GetSize(), 1u);
    EXPECT_EQ(loads.loaded_paths.size(), 1u);
    delete cache.GetObject("data\\models\\other.k7s", nullptr);
    EXPECT_EQ(cache.GetSize(), 2u);
  }
  ChangeDirectory(back.GetData());
}

// Which requests fit which stored class.
struct fit_case_t {
  const char* stored;  // what the file held
  // By the table below, 0 is served by all four classes, 1 by a geometry object, 2 by an aggregate
  // or a scene and 3 by a scene; 4 and -1 are refused.
  int requested;
  bool fits;
};

class ResourceCacheKinds : public testing::TestWithParam<fit_case_t> {};

TEST_P(ResourceCacheKinds, AStoredEntryServesOnlyFittingRequests)
{
  resource_cache_c cache;
  const std::string stored = GetParam().stored;
  null_object_c* object = nullptr;
  if (stored == "node")
    object = new null_object_c("node");
  else if (stored == "geometry")
    object = new geom_object_c("geometry", nullptr);
  else if (stored == "aggregate")
    object = new aggregate_c("aggregate", nullptr);
  else
    object = new scene_c("scene", nullptr);
  // From here the cache owns the object; the raw pointer stays valid for the checks as long as the
  // cache holds the entry.
  cache.AddResource("item", object);

  if (GetParam().fits) {
    std::unique_ptr<null_object_c> clone(cache.Get(GetParam().requested, "item", nullptr));
    ASSERT_NE(clone, nullptr);
    // typeid on the dereferenced pointers compares the actual classes, so a scene asked for as 0
    // must still be cloned as a scene.
    EXPECT_EQ(typeid(*clone), typeid(*object));
  } else {
    try {
      delete cache.Get(GetParam().requested, "item", nullptr);
      FAIL() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "imcompatible resource");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceCacheKinds,
    testing::Values(fit_case_t{"node", 0, true}, fit_case_t{"node", 1, false}, fit_case_t{"node", 2, false},
                    fit_case_t{"node", 3, false}, fit_case_t{"geometry", 0, true},
                    fit_case_t{"geometry", 1, true}, fit_case_t{"geometry", 2, false},
                    fit_case_t{"aggregate", 0, true}, fit_case_t{"aggregate", 2, true},
                    fit_case_t{"aggregate", 3, false}, fit_case_t{"scene", 0, true},
                    fit_case_t{"scene", 1, false}, fit_case_t{"scene", 2, true}, fit_case_t{"scene", 3, true},
                    fit_case_t{"node", 4, false}, fit_case_t{"node", -1, false}));

TEST(ResourceCache, AGeometryRequestFitsAFileThatHeldAGeometryObjectOnly)
{
  memory_reader_c reader;
  reader.AddFile("models\\wing.k7s", ObjectFileBytes(geom_object_c("wing", nullptr)));
  reader.AddFile("models\\pivot.k7s", NodeFileBytes("pivot"));
  resource_cache_c cache;

  // Loaded through a plain request but stored as the geometry object it is, which lets the next
  // request be served without a second load.
  std::unique_ptr<null_object_c> node(cache.GetObject("models\\wing.k7s", nullptr));
  std::unique_ptr<geom_object_c> wing(cache.GetGeomObject("models\\wing.k7s", nullptr));
  ASSERT_NE(wing, nullptr);
  EXPECT_EQ(wing->name.GetStdString(), "wing");
  EXPECT_EQ(CountLoads(reader, "models\\wing.k7s"), 1);

  delete cache.GetObject("models\\pivot.k7s", nullptr);
  // The file is already cached as a plain node, so the refusal comes from the stored entry and not
  // from a loader.
  EXPECT_THROW(delete cache.GetGeomObject("models\\pivot.k7s", nullptr), std::runtime_error);
  // A file of another class fails the loader of the kind asked for.
  reader.AddFile("models\\lone.k7s", NodeFileBytes("lone"));
  EXPECT_THROW(delete cache.GetAggregate("models\\lone.k7s", nullptr), file_error_c);
  EXPECT_EQ(cache.FindResource("models\\lone.k7s"), nullptr);
}

TEST(ResourceCache, AMissStoresTheKindOfTheLoadedClass)
{
  memory_reader_c reader;
  reader.AddFile("fx\\boom.k7s", ObjectFileBytes(scene_c("boom", nullptr)));
  reader.AddFile("models\\group.k7s", ObjectFileBytes(aggregate_c("group", nullptr)));
  resource_cache_c cache;

  std::unique_ptr<scene_c> scene(cache.GetScene("fx\\boom.k7s", nullptr));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->name.GetStdString(), "boom");
  // A scene serves plain and aggregate requests; it is no geometry object.
  std::unique_ptr<null_object_c> node(cache.GetObject("fx\\boom.k7s", nullptr));
  EXPECT_NE(dynamic_cast<scene_c*>(node.get()), nullptr);
  std::unique_ptr<aggregate_c> group(cache.GetAggregate("fx\\boom.k7s", nullptr));
  EXPECT_NE(dynamic_cast<scene_c*>(group.get()), nullptr);
  EXPECT_THROW(delete cache.GetGeomObject("fx\\boom.k7s", nullptr), std::runtime_error);
  // Four requests, the refused one included, and still one load.
  EXPECT_EQ(CountLoads(reader, "fx\\boom.k7s"), 1);

  // An aggregate loaded as a plain node is stored as an aggregate.
  delete cache.GetObject("models\\group.k7s", nullptr);
  std::unique_ptr<aggregate_c> loaded(cache.GetAggregate("models\\group.k7s", nullptr));
  EXPECT_EQ(loaded->name.GetStdString(), "group");
  EXPECT_THROW(delete cache.GetScene("models\\group.k7s", nullptr), std::runtime_error);
}

TEST(ResourceCache, AddResourceRefusesATakenNameAndLeavesTheObjectToTheCaller)
{
  resource_cache_c cache;
  auto* first = new null_object_c("first");
  EXPECT_EQ(cache.AddResource("shape", first), first);
  // Held by a unique_ptr and passed as a bare pointer: if the refused call deleted or kept the
  // object, it would be deleted twice.
  auto second = std::make_unique<null_object_c>("second");
  try {
    cache.AddResource("shape", second.get());
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "there is resource with this name");
  }
  EXPECT_EQ(cache.FindResource("shape"), first);
  // std::invalid_argument is no std::runtime_error, so a null object can be told apart from a
  // taken name.
  EXPECT_THROW(cache.AddResource("empty", nullptr), std::invalid_argument);
}

TEST(ResourceCache, OneMasterSoundPerFileAndAClonePerUse)
{
  // Declared before the cache so that it is destroyed after it, as the cache still holds a master
  // sound from this system when the test ends.
  fake_sound_system_c system;
  resource_cache_c cache;

  std::unique_ptr<sound_source_c> first(cache.GetSound("sfx\\hit.wav", &system, 0.25f, 11));
  std::unique_ptr<sound_source_c> second(cache.GetSound("sfx\\hit.wav", &system, 0.75f, 11));

  EXPECT_EQ(system.created, (std::vector<std::string>{"sfx\\hit.wav 11"}));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first.get(), cache.FindSound("sfx\\hit.wav"));
  EXPECT_TRUE(static_cast<fake_source_c*>(first.get())->is_clone);
  // The priority belongs to the clone, so two uses of one file can differ in it.
  EXPECT_EQ(static_cast<fake_source_c*>(first.get())->priority, 0.25f);
  EXPECT_EQ(static_cast<fake_source_c*>(second.get())->priority, 0.75f);
  EXPECT_EQ(cache.FindResource("sfx\\hit.wav"), nullptr) << "a sound is no scene object";
}

TEST(ResourceCache, SoundsWithoutASystemOrUnderAModelsNameAreRefused)
{
  fake_sound_system_c system;
  resource_cache_c cache;
  // Without a sound system a request yields null and a preload does nothing; neither throws nor
  // leaves an entry.
  EXPECT_EQ(cache.GetSound("sfx\\hit.wav", nullptr, 0.5f, 11), nullptr);
  cache.PreloadSound("sfx\\hit.wav", nullptr, 3, 11);
  EXPECT_EQ(cache.GetSize(), 0u);

  cache.AddResource("model", new null_object_c("model"));
  // Sounds and models share one set of names, so a name held by one kind is refused to the other,
  // in both directions.
  EXPECT_THROW(cache.GetSound("model", &system, 0.5f, 11), std::runtime_error);
  delete cache.GetSound("sfx\\hit.wav", &system, 0.5f, 11);
  EXPECT_THROW(delete cache.GetObject("sfx\\hit.wav", nullptr), std::runtime_error);

  system.missing.push_back("sfx\\gone.wav");
  EXPECT_THROW(cache.GetSound("sfx\\gone.wav", &system, 0.5f, 11), file_error_c);
  EXPECT_EQ(cache.FindSound("sfx\\gone.wav"), nullptr);
}

TEST(ResourceCache, PreloadingKeepsOnlyTheMaster)
{
  memory_reader_c reader;
  reader.AddFile("crate.k7s", NodeFileBytes("crate"));
  fake_sound_system_c system;
  resource_cache_c cache;

  cache.PreloadObject("crate.k7s", nullptr, 4);
  // A preload makes a clone as a request does and then deletes it, so one source and one deletion
  // must be left on record.
  cache.PreloadSound("engine.wav", &system, 4, 11);

  EXPECT_NE(cache.FindResource("crate.k7s"), nullptr);
  EXPECT_NE(cache.FindSound("engine.wav"), nullptr);
  EXPECT_EQ(system.GetSources().size(), 1u) << "the preload clone is deleted";
  EXPECT_EQ(system.deleted, (std::vector<std::string>{"engine.wav+"}));
}

TEST(ResourceCache, ClearDeletesEveryMaster)
{
  fake_sound_system_c system;
  resource_cache_c cache;
  cache.AddResource("node", new null_object_c("node"));
  delete cache.GetSound("boom.wav", &system, 0.5f, 11);

  cache.Clear();
  EXPECT_EQ(cache.FindResource("node"), nullptr);
  EXPECT_EQ(cache.FindSound("boom.wav"), nullptr);
  EXPECT_EQ(cache.GetSize(), 0u);
  // An empty source list shows that the master was deleted and not merely dropped from the cache.
  EXPECT_TRUE(system.GetSources().empty());
}

// A copied trail must not carry the master's history: each copy starts its
// trail afresh, so its clock runs on from the copy's own next times.
TEST(ResourceCache, TrailsOfACopiedAggregateStartAfresh)
{
  resource_cache_c cache;
  auto* group = new aggregate_c("ship", nullptr);
  trail_c* trail = static_cast<trail_c*>(group->AddObject(new trail_c("smoke", nullptr)));
  trail->Animate(5.0f);
  ASSERT_EQ(trail->GetTime(), 5.0f);
  cache.AddResource("ship", group);

  std::unique_ptr<aggregate_c> copy(cache.GetAggregate("ship", nullptr));
  ASSERT_EQ(copy->GetObjects().size(), 1u);
  trail_c* copied = dynamic_cast<trail_c*>(copy->GetObjects()[0]);
  ASSERT_NE(copied, nullptr);
  copied->Animate(1.0f);
  // The copy takes over the master's time of 5 and adds its own step of 1, giving 6.
  EXPECT_EQ(copied->GetTime(), 6.0f);
  // The master keeps its own.
  EXPECT_EQ(trail->GetTime(), 5.0f);
}

TEST(EngineServices, SoundsAndObjectsGoThroughTheCacheOnlyWhenAsked)
{
  memory_reader_c reader;
  reader.AddFile("crate.k7s", NodeFileBytes("crate"));
  fake_sound_system_c system;
  engine_services_c services(nullptr, &system);

  null_object_c stale("stale");  // what the out-parameter held before
  // Starts at an unrelated object, so a LoadObject that left the pointer alone would be noticed.
  null_object_c* master = &stale;
  null_object_c* loose = services.LoadObject("crate.k7s", false, &master);
  EXPECT_EQ(master, loose);  // uncached, the object is its own master
  EXPECT_EQ(services.GetResourceCache().GetSize(), 0u);
  services.ReleaseObject(loose);

  null_object_c* cached = services.LoadObject("crate.k7s", true, &master);
  EXPECT_EQ(master, services.GetResourceCache().FindResource("crate.k7s"));
  services.ReleaseObject(cached);

  sound_source_c* plain = services.CreateSound("beep.wav", 0.3f, 11, false);
  EXPECT_EQ(static_cast<fake_source_c*>(plain)->priority, 0.3f);
  EXPECT_EQ(services.GetResourceCache().FindSound("beep.wav"), nullptr);
  services.ReleaseSound(plain);

  // With no sound system the result is null even when caching is asked for.
  engine_services_c silent(nullptr, nullptr);
  EXPECT_EQ(silent.CreateSound("beep.wav", 0.3f, 11, true), nullptr);
}

} // namespace
