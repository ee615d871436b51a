/*
 * Checks that an object document survives a trip through its chunk format and that loading
 * rebuilds the links and the visual. Several tests build a document with Fill, turn it into bytes
 * with Save, sometimes patch those bytes, and load them into a fresh document. Loading goes either
 * through LoadWith, which hands Read a saver directly, or through Load with a path, which finds
 * its bytes in a memory_reader_c created beforehand. Read serves both directions, and the saver
 * decides which. Other tests feed handwritten records to get layouts that Fill does not give.
 */
#include <gtest/gtest.h>

#include <string>

#include "chunk_records.h"
#include "document_fixtures.h"
#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scenefiles/object_document.h"
#include "support/memory_access.h"

using velmora_test::Geometry;
using velmora_test::LoadWith;
using velmora_test::Record;
using velmora_test::SaveWith;
using velmora_test::U32;

namespace {

constexpr const char* house_path = "models\\house.op";

// Two layers, three groups (the first and last with geometry), two models.
void Fill(object_document_c& _document)
{
  // Values follow the index so that swapped or shifted entries show: layer 1 gets number 11, "lw1"
  // and a distance of 200.
  for (int i = 0; i < 2; ++i) {
    auto layer = std::make_unique<object_layer_c>();
    layer->name = "layer" + std::to_string(i);
    layer->file = "house" + std::to_string(i) + ".lwo";
    layer->layer = 10 + i;
    layer->layer_name = ("lw" + std::to_string(i)).c_str();
    layer->lod_distance = 100.0f * (i + 1);
    _document.layers.push_back(std::move(layer));
  }
  const char* names[3] = {"roof", "door", "wall"};
  for (int i = 0; i < 3; ++i) {
    auto group = std::make_unique<object_group_c>();
    group->name = names[i];
    // The door, index 1, is no game object and gets no geometry, so the visual has to skip a group
    // in the middle of the list.
    group->game_object = i != 1;
    group->dynamic = i == 2;
    if (group->game_object)
      group->geometry = Geometry(names[i], vector3_c(float(i), 0.0f, 0.0f));
    // CreateParameter returns the base type, so the cast below must match the type asked for here.
    // The values come out as 5, 6 and 7, which ties a loaded mass to its group.
    std::unique_ptr<parameter_c> mass = CreateParameter(parameter_type_float);
    mass->name = "mass";
    static_cast<parameter_float_c&>(*mass).value = 5.0f + i;
    group->parameters.push_back(std::move(mass));
    _document.groups.push_back(std::move(group));
  }
  // References are raw pointers into the lists the document owns. The roof names layer 1 before
  // layer 0, so a load that sorted the references would fail the comparison.
  _document.groups[0]->layers = {_document.layers[1].get(), _document.layers[0].get()};
  _document.groups[2]->layers = {_document.layers[1].get()};
  auto front = std::make_unique<object_model_t>();
  front->name = "front";
  front->groups = {_document.groups[2].get(), _document.groups[0].get()};
  _document.models.push_back(std::move(front));
  // A model without groups must load back empty and not pick up the groups of the model before it.
  auto empty = std::make_unique<object_model_t>();
  empty->name = "empty";
  _document.models.push_back(std::move(empty));
}

std::string Save(object_document_c& _document)
{
  // Read also writes: with a saver that is saving, the same call that loads a document stores it.
  return SaveWith([&](CChunkSaver& _saver) { _document.Read(_saver, nullptr); });
}

TEST(ObjectDocumentTest, SavedDocumentLoadsBackWithOrdersAndReferences)
{
  object_document_c saved;
  Fill(saved);
  // The reader has to exist before Load runs, because Load is given just a path and gets its bytes
  // from the files added here.
  velmora_test::memory_reader_c reader;
  reader.AddFile(house_path, Save(saved));

  object_document_c loaded;
  null_object_c* visual = loaded.Load(house_path, nullptr);
  EXPECT_EQ(loaded.file_name, "house");
  ASSERT_EQ(loaded.layers.size(), 2u);
  EXPECT_EQ(loaded.layers[1]->name, "layer1");
  EXPECT_EQ(loaded.layers[1]->file, "house1.lwo");
  EXPECT_EQ(loaded.layers[1]->layer, 11);
  EXPECT_EQ(loaded.layers[1]->layer_name, "lw1");
  EXPECT_EQ(loaded.layers[1]->lod_distance, 200.0f);
  ASSERT_EQ(loaded.groups.size(), 3u);
  EXPECT_EQ(loaded.groups[1]->name, "door");
  EXPECT_FALSE(loaded.groups[1]->game_object);
  EXPECT_EQ(loaded.groups[1]->geometry, nullptr);
  // Fill marks just the wall as dynamic, so one dynamic group is enough to set the flag on the
  // document.
  EXPECT_TRUE(loaded.dynamic);
  // Compared with the loaded document's own layers: the stored indices 1 and 0 must become
  // pointers into this list, in that order.
  EXPECT_EQ(loaded.groups[0]->layers,
            (std::vector<object_layer_c*>{loaded.layers[1].get(), loaded.layers[0].get()}));
  ASSERT_EQ(loaded.groups[2]->parameters.size(), 1u);
  EXPECT_EQ(static_cast<parameter_float_c&>(*loaded.groups[2]->parameters[0]).value, 7.0f);
  ASSERT_EQ(loaded.models.size(), 2u);
  EXPECT_EQ(loaded.models[0]->groups,
            (std::vector<object_group_c*>{loaded.groups[2].get(), loaded.groups[0].get()}));
  EXPECT_TRUE(loaded.models[1]->groups.empty());

  // Two game-object groups: an aggregate named after the path holds both in
  // group order, each named after its group.
  ASSERT_TRUE(loaded.combined);
  aggregate_c* aggregate = dynamic_cast<aggregate_c*>(visual);
  ASSERT_NE(aggregate, nullptr);
  EXPECT_EQ(aggregate->name, "models\\house.op_aggregate");
  ASSERT_EQ(aggregate->GetObjects().size(), 2u);
  // Same addresses, not copies: the aggregate refers to the geometry that the groups hold. The
  // wall comes second although it is group 2, since the door adds nothing.
  EXPECT_EQ(aggregate->GetObjects()[0], loaded.groups[0]->geometry.get());
  EXPECT_EQ(aggregate->GetObjects()[1], loaded.groups[2]->geometry.get());
  EXPECT_EQ(aggregate->GetObjects()[1]->name, "wall");
  EXPECT_EQ(aggregate->GetObjects()[1]->position, vector3_c(2.0f, 0.0f, 0.0f));
}

TEST(ObjectDocumentTest, TheFileNameDropsFoldersWhicheverSeparatorTheyUse)
{
  object_document_c saved;
  Fill(saved);
  velmora_test::memory_reader_c reader;
  // Stored once with backslashes and found under three spellings, so the lookup treats both
  // separators alike, while path keeps the spelling passed in.
  reader.AddFile("data\\models\\house.op", Save(saved));
  for (const char* path : {"data\\models\\house.op", "data/models/house.op", "data\\models/house.op"}) {
    SCOPED_TRACE(path);
    object_document_c loaded;
    ASSERT_NE(loaded.Load(path, nullptr), nullptr);
    EXPECT_EQ(loaded.path, path);
    EXPECT_EQ(loaded.file_name, "house");
  }
}

TEST(ObjectDocumentTest, OnlyGameObjectGroupIsTheVisualItself)
{
  object_document_c saved;
  Fill(saved);
  // With the wall switched off as well as the door, the roof is the one game object left, and a
  // lone geometry gets no aggregate around it.
  saved.groups[2]->game_object = false;
  object_document_c loaded;
  LoadWith(Save(saved), [&](CChunkSaver& _saver) { loaded.Read(_saver, nullptr); });
  EXPECT_FALSE(loaded.combined);
  EXPECT_EQ(loaded.GetVisual(), loaded.groups[0]->geometry.get());
}

TEST(ObjectDocumentTest, NonZeroPivotPlacesTheGeometryAtIt)
{
  object_document_c saved;
  auto group = std::make_unique<object_group_c>();
  group->game_object = true;
  // The third argument is the pivot. After the load this geometry stands at (1, 2, 3) and its
  // saved position (5, 0, 0) is gone. The second group passes no pivot and keeps (5, 0, 0).
  group->geometry = Geometry("g", vector3_c(5.0f, 0.0f, 0.0f), vector3_c(1.0f, 2.0f, 3.0f));
  saved.groups.push_back(std::move(group));
  auto still = std::make_unique<object_group_c>();
  still->game_object = true;
  still->geometry = Geometry("h", vector3_c(5.0f, 0.0f, 0.0f));
  saved.groups.push_back(std::move(still));

  object_document_c loaded;
  LoadWith(Save(saved), [&](CChunkSaver& _saver) { loaded.Read(_saver, nullptr); });
  ASSERT_EQ(loaded.groups.size(), 2u);
  ASSERT_NE(loaded.groups[0]->geometry, nullptr);
  EXPECT_EQ(loaded.groups[0]->geometry->position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(loaded.groups[1]->geometry->position, vector3_c(5.0f, 0.0f, 0.0f));
}

TEST(ObjectDocumentTest, MissingFileIsFileNotFoundWithThePath)
{
  velmora_test::memory_reader_c reader;
  object_document_c document;
  try {
    document.Load("models\\absent.op", nullptr);
    // Reached when Load returns without throwing. The checks in the handler run only after a
    // throw, so without this line a silent load would pass.
    FAIL() << "no error";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_unspecified);
    EXPECT_STREQ(error.what(), "File not found");
    EXPECT_EQ(error.path, "models\\absent.op");
  }
}

TEST(ObjectDocumentTest, FileWithoutDocumentChunkHasNoVisual)
{
  velmora_test::memory_reader_c reader;
  // A well-formed record under a tag that is not the document's. Load does not treat this as an
  // error and returns null instead of throwing.
  reader.AddFile(house_path, Record("othr", U32(1)));
  object_document_c document;
  EXPECT_EQ(document.Load(house_path, nullptr), nullptr);
  EXPECT_TRUE(document.groups.empty());
}

// An index the lists do not have is damage: the load fails with the path
// and leaves an empty document.
TEST(ObjectDocumentTest, IndexOutsideTheListsIsInvalidData)
{
  struct case_t {
    const char* what;
    int layer_index;
    int group_index;
  };
  // Valid layer indices are 0 and 1 and valid group indices 0 to 2, so 2 and 3 are the first
  // values past the end. A zero means that this index stays intact, so each case damages one list.
  const case_t cases[] = {
      {"layer index past the end", 2, 0},
      {"negative layer index", -1, 0},
      {"group index past the end", 0, 3},
      {"negative group index", 0, -5},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    object_document_c saved;
    Fill(saved);
    std::string bytes = Save(saved);
    // The first "indx" of the first group's layer list and of the first model.
    const std::string indx("indx", 4);
    // The 8 skips the four-byte tag and the four-byte size in front of the payload.
    const size_t layer_at = bytes.find(indx) + 8;
    // A zero in the case writes 1, the index Fill already put there. The replacement has the same
    // length, so the enclosing chunk sizes stay right. Negative values go in as their bit pattern,
    // -1 as 0xFFFFFFFF.
    bytes.replace(layer_at, 4, U32(static_cast<uint32>(c.layer_index == 0 ? 1 : c.layer_index)));
    // Starting at "modl" passes over the groups' layer lists, which use the same "indx" tag.
    const size_t model_at = bytes.find(indx, bytes.find(std::string("modl", 4))) + 8;
    // 2 is the wall, the first group of the front model, so a zero again changes nothing.
    bytes.replace(model_at, 4, U32(static_cast<uint32>(c.group_index == 0 ? 2 : c.group_index)));
    velmora_test::memory_reader_c reader;
    reader.AddFile(house_path, bytes);
    object_document_c loaded;
    try {
      loaded.Load(house_path, nullptr);
      FAIL() << "no error";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
      EXPECT_EQ(error.path, house_path);
    }
    EXPECT_TRUE(loaded.groups.empty());
    EXPECT_EQ(loaded.GetVisual(), nullptr);
  }
}

// A layer chunk without its own "layr" number must not take the number
// stored in the next layer chunk, which starts right after it.
TEST(ObjectDocumentTest, LayerWithoutItsNumberKeepsTheDefault)
{
  // The layer chunk and the number inside it share the tag "layr". The first layer holds a name
  // alone, so a search for its number that ran past the chunk would meet the second layer's 7.
  const std::string bytes =
      Record("objP", Record("lyrs", Record("nuol", U32(2)) + Record("layr", Record("name", std::string("a\0", 2))) +
                                        Record("layr", Record("layr", U32(7)))));
  object_document_c loaded;
  LoadWith(bytes, [&](CChunkSaver& _saver) { loaded.Read(_saver, nullptr); });
  ASSERT_EQ(loaded.layers.size(), 2u);
  EXPECT_EQ(loaded.layers[0]->name, "a");
  EXPECT_EQ(loaded.layers[0]->layer, 0);
  EXPECT_EQ(loaded.layers[1]->layer, 7);
}

TEST(ObjectDocumentTest, CountBeyondTheChunkIsCutThere)
{
  // The count claims 0x7FFFFFFF layers but one empty record follows, so reading has to end with
  // the chunk and not with the count.
  const std::string bytes = Record("objP", Record("lyrs", Record("nuol", U32(0x7FFFFFFF)) + Record("layr", "")));
  object_document_c loaded;
  LoadWith(bytes, [&](CChunkSaver& _saver) { loaded.Read(_saver, nullptr); });
  // A loose bound: it rules out entries made up to the count without fixing how many the end of
  // the chunk yields.
  EXPECT_LE(loaded.layers.size(), 4u);
}

TEST(ObjectDocumentTest, UnreadableGeometryLeavesTheGroupWithout)
{
  object_document_c saved;
  Fill(saved);
  std::string bytes = Save(saved);
  // Damage the first embedded geometry's own chunk tag.
  const size_t tag = bytes.find("GEOM");
  ASSERT_NE(tag, std::string::npos);
  bytes[tag] = 'X';
  object_document_c loaded;
  LoadWith(bytes, [&](CChunkSaver& _saver) { loaded.Read(_saver, nullptr); });
  ASSERT_EQ(loaded.groups.size(), 3u);
  EXPECT_EQ(loaded.groups[0]->geometry, nullptr);
  // With the roof's geometry gone, the wall's is the single one left and becomes the visual
  // itself.
  EXPECT_EQ(loaded.GetVisual(), loaded.groups[2]->geometry.get());
}

} // namespace
