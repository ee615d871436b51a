/*
 * Builds scene documents in memory, saves them to bytes and checks what comes back when those
 * bytes are loaded through a reader that serves files from memory. The fixture supplies the model
 * files that documents name and collects message boxes, while FullDocument produces the saved
 * bytes that the round-trip, aggregate and object-list tests start from. Other tests assemble
 * small records by hand, or save a badly placed water, to reach the loader's refusals. Ownership
 * runs through the aggregate tests: a visual starts out with its document object and passes to the
 * aggregate, which must then be the one to delete it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <memory>
#include <string>

#include "chunk_records.h"
#include "document_fixtures.h"
#include "foundation/file_error.h"
#include "platform/message_box.h"
#include "scene/aggregate.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/water.h"
#include "scenefiles/control_point_object.h"
#include "scenefiles/scene_document.h"
#include "scenefiles/vob_object.h"
#include "scenefiles/walk_path.h"
#include "support/memory_access.h"

using velmora_test::Geometry;
using velmora_test::hut_path;
using velmora_test::HutDocument;
using velmora_test::lamp_path;
using velmora_test::LoadWith;
using velmora_test::Record;
using velmora_test::SaveWith;
using velmora_test::scene_path;
using velmora_test::U32;

namespace {

// Goes through the factory, as the parameter is held by its base type. The cast to
// parameter_string_c is unchecked and relies on the factory answering parameter_type_string with
// that class.
std::unique_ptr<parameter_c> StringParameter(const char* _name, const char* _value)
{
  std::unique_ptr<parameter_c> parameter = CreateParameter(parameter_type_string);
  parameter->name = _name;
  static_cast<parameter_string_c&>(*parameter).value = _value;
  return parameter;
}

// Reads the files the documents name from memory and keeps the message
// boxes.
class SceneDocumentTest : public ::testing::Test {
protected:
  // SetMessageBoxSink returns the sink it replaces, which is kept for the destructor.
  // previous_sink is declared after boxes, so boxes is already constructed when its address is
  // handed over here.
  SceneDocumentTest() : previous_sink(SetMessageBoxSink(&boxes))
  {
    // Documents store models by path, so both files must be in the reader before a document that
    // names them is built or loaded.
    reader.AddFile(hut_path, HutDocument());
    reader.AddFile(lamp_path, velmora_test::NodeFile("lamp"));
  }
  // The destructor body runs before the members are destroyed, so the global sink stops pointing
  // at boxes while boxes still exists.
  ~SceneDocumentTest() override { SetMessageBoxSink(previous_sink); }

  // A document with every kind of content, made by loading it the first
  // time so that its instances have visuals.
  std::string FullDocument()
  {
    scene_document_c document;
    document.name = "bay";
    document.templates.push_back(std::make_unique<object_document_c>());
    // The template has to be loaded first, since the instances below clone its visual.
    document.templates[0]->Load(hut_path, nullptr);
    for (int i = 0; i < 2; ++i) {
      auto instance = std::make_unique<scene_instance_t>();
      instance->template_index = 0;
      // A clone lets the two instances differ in name and position without touching the template.
      // The instance is marked as the clone's owner, because nothing else holds it.
      instance->visual = document.templates[0]->GetVisual()->Clone();
      instance->owns_visual = true;
      instance->visual->name = ("hut" + std::to_string(i)).c_str();
      // Instance 0 stands at x = 0 and instance 1 at x = 10. The tests check the second, whose
      // position cannot be mistaken for a default of zero.
      instance->visual->position = vector3_c(10.0f * i, 0.0f, 0.0f);
      instance->visual->scale = vector3_c(2.0f, 2.0f, 2.0f);
      instance->parameters.push_back(StringParameter("path", i == 0 ? "Route" : "other"));
      document.instances.push_back(std::move(instance));
    }
    auto forest = std::make_unique<forest_object_c>();
    forest->name = "pines";
    forest->extent = 300.0f;
    document.forests.push_back(std::move(forest));
    auto water = std::make_unique<water_object_c>();
    water->name = "sea";
    water->grid = 8;
    document.waters.push_back(std::move(water));
    auto map = std::make_unique<gridtown_map_object_c>();
    map->name = "town";
    map->area_width = 2;
    map->area_height = 1;
    // One entry for each cell of the 2 by 1 area, so the vector's size agrees with width times
    // height.
    map->area = {4, 5};
    document.gridtown_maps.push_back(std::move(map));
    // Type n is stored at index n - 1. The tests rely on this when they pick objects by index: 1
    // is the emitter, 3 the flare, 5 the VOB and 6 the control point.
    for (int type = 1; type <= 7; ++type) {
      std::unique_ptr<parameter_object_c> object = CreateParameterObject(type);
      object->name = ("object" + std::to_string(type)).c_str();
      object->CreateEnvelopes();
      // Of the seven types, the VOB alone is given a model file here, and it has to be one the
      // fixture serves.
      if (type == parameter_object_vob)
        static_cast<vob_object_c&>(*object).file = lamp_path;
      document.parameter_objects.push_back(std::move(object));
    }
    // Replaces the name "object1" from the loop, so that the first instance's "path" parameter
    // names an existing object and the lookup test has something to find.
    document.parameter_objects[0]->name = "Route";
    return SaveWith([&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); });
  }

  // The reader's destructor may raise, which a test fixture's may not.
  std::unique_ptr<velmora_test::memory_reader_c> reader_holder = std::make_unique<velmora_test::memory_reader_c>();
  // Bound to what reader_holder points at, so the holder has to stay declared before this
  // reference.
  velmora_test::memory_reader_c& reader = *reader_holder;
  capturing_message_box_sink_c boxes;
  message_box_sink_c* previous_sink;
};

// Round trip of FullDocument's bytes: counts, order, names and placements must survive, and
// objects saved without a visual must have one after loading where their kind calls for it.
TEST_F(SceneDocumentTest, SavedDocumentLoadsBackWithEveryKind)
{
  reader.AddFile(scene_path, FullDocument());
  scene_document_c document;
  document.Load(scene_path, nullptr);
  EXPECT_EQ(document.name, "bay");
  ASSERT_EQ(document.templates.size(), 1u);
  EXPECT_EQ(document.templates[0]->path, hut_path);
  ASSERT_EQ(document.instances.size(), 2u);
  // Two independent copies of the template's visual, each placed and named.
  null_object_c* first = document.instances[0]->visual;
  // The clones were saved as placements of one template, so loading has to make a new copy for
  // each. Shared pointers would make moving one hut move the other, which the inequality checks
  // below rule out.
  null_object_c* second = document.instances[1]->visual;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first, document.templates[0]->GetVisual());
  EXPECT_EQ(first->name, "hut0");
  EXPECT_EQ(second->name, "hut1");
  EXPECT_EQ(second->position, vector3_c(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(second->scale, vector3_c(2.0f, 2.0f, 2.0f));
  ASSERT_EQ(document.instances[1]->parameters.size(), 1u);
  EXPECT_EQ(document.instances[1]->parameters[0]->name, "path");

  ASSERT_EQ(document.forests.size(), 1u);
  // FullDocument sets just the forest's name and extent. The visual examined here comes from the
  // load, which must carry both values over to it.
  ASSERT_NE(document.forests[0]->visual, nullptr);
  EXPECT_EQ(document.forests[0]->visual->name, "pines");
  EXPECT_EQ(document.forests[0]->visual->GetExtent(), 300.0f);
  ASSERT_EQ(document.waters.size(), 1u);
  ASSERT_NE(document.waters[0]->visual, nullptr);
  ASSERT_EQ(document.gridtown_maps.size(), 1u);
  EXPECT_EQ(document.gridtown_maps[0]->area, (std::vector<int32>{4, 5}));

  ASSERT_EQ(document.parameter_objects.size(), 7u);
  // The file's order is kept, so index type - 1 still leads to the object of that type.
  for (int type = 1; type <= 7; ++type)
    EXPECT_EQ(document.parameter_objects[static_cast<size_t>(type - 1)]->GetType(), type);
  // The object was saved as "Route", so the lookup must ignore case. A name that is not there
  // gives null rather than an error.
  EXPECT_EQ(document.FindParameterObject("ROUTE"), document.parameter_objects[0].get());
  EXPECT_EQ(document.FindParameterObject("absent"), nullptr);
  // The VOB brought its model, the effect objects their visuals.
  EXPECT_EQ(document.parameter_objects[5]->visual->name, "lamp");
  EXPECT_NE(dynamic_cast<emitter_c*>(document.parameter_objects[1]->visual), nullptr);
  EXPECT_NE(dynamic_cast<flare_c*>(document.parameter_objects[3]->visual), nullptr);
  // A message box during the load would have been collected by the fixture's sink, so an empty
  // list shows that nothing was reported to the user.
  EXPECT_TRUE(boxes.boxes.empty());
}

// Checks the number of visuals in the aggregate against a count worked out by hand, with one
// visual placed there beforehand and the adding done twice.
TEST_F(SceneDocumentTest, AggregateTakesTheVisualsOnce)
{
  reader.AddFile(scene_path, FullDocument());
  scene_document_c document;
  document.Load(scene_path, nullptr);
  aggregate_c world("world", nullptr);
  // A parameter object whose visual the aggregate holds already.
  control_point_object_c& point = static_cast<control_point_object_c&>(*document.parameter_objects[6]);
  // Building the visual with an aggregate given puts it into that aggregate at once, which is why
  // one object is held before AddToAggregate runs.
  point.BuildVisual(&world, nullptr);
  const size_t held = world.GetObjects().size();
  ASSERT_EQ(held, 1u);

  document.AddToAggregate(world);
  // The repeated call must add nothing: the total stays at 1 + 2 + 1 + 1 + 5 = 10, where adding
  // blindly would list visuals twice.
  document.AddToAggregate(world);
  // Two instances, a forest, a water, five effect and VOB visuals, the
  // control point already there; the walk path has none.
  EXPECT_EQ(world.GetObjects().size(), held + 2 + 1 + 1 + 5);
  // The mask leaves other flags out of the comparison. An instance must be both visible and ray
  // testable, while the type 3 parameter object below is visible but not hit by rays.
  EXPECT_EQ(document.instances[0]->visual->GetFlags() & (object_visible | object_ray_testable),
            object_visible | object_ray_testable);
  EXPECT_EQ(document.parameter_objects[2]->visual->GetFlags() & (object_visible | object_ray_testable),
            uint{object_visible});

  // Given the aggregate, Clear must take the document's visuals out of it as well as empty the
  // document, or the aggregate would keep objects whose document has let them go.
  document.Clear(&world);
  EXPECT_TRUE(world.GetObjects().empty());
  EXPECT_TRUE(document.parameter_objects.empty());
}

// Covers the hand-over when the aggregate already lists a visual that the document still owns.
// Both would delete it if the document kept its claim.
TEST_F(SceneDocumentTest, AVisualTheAggregateHeldAlreadyIsTheAggregatesAlone)
{
  reader.AddFile(scene_path, FullDocument());
  // Held by pointer outside the inner block, so that the document is destroyed first and the
  // aggregate's own deletion comes at a chosen point, the reset at the end.
  auto world = std::make_unique<aggregate_c>("world", nullptr);
  {
    scene_document_c document;
    document.Load(scene_path, nullptr);
    parameter_object_c& vob = *document.parameter_objects[5];
    ASSERT_TRUE(vob.owns_visual);
    // Added directly, behind the document's back, so owns_visual is still true when AddToAggregate
    // meets the visual.
    world->AddObject(vob.visual);
    document.AddToAggregate(*world);
    // Finding the visual already listed must still end the document's ownership, and must not list
    // the visual a second time.
    EXPECT_FALSE(vob.owns_visual);
    EXPECT_EQ(std::count(world->GetObjects().begin(), world->GetObjects().end(), vob.visual), 1);
  }
  // The document is gone and the aggregate still deletes the visual once.
  world.reset();
}

TEST_F(SceneDocumentTest, InstanceWithoutNameKeepsTheTemplatesName)
{
  // One template and one instance that carries its template index, 0, and nothing else. With no
  // name record the clone keeps the name "hut" from the template, and with no "parO" record the
  // parameter objects stay empty.
  const std::string bytes =
      Record("scne", Record("tpls", Record("nOft", U32(1)) + Record("fnam", std::string(hut_path) + '\0')) +
                         Record("objs", Record("objN", U32(1)) + Record("objt", Record("tplN", U32(0)))));
  reader.AddFile(scene_path, bytes);
  scene_document_c document;
  document.Load(scene_path, nullptr);
  ASSERT_EQ(document.instances.size(), 1u);
  EXPECT_EQ(document.instances[0]->visual->name, "hut");
  EXPECT_TRUE(document.parameter_objects.empty());
}

TEST_F(SceneDocumentTest, DamagedDocumentsFailWithTheirErrors)
{
  // A valid template list shared by the first two cases, so that the instance is the part that
  // fails there.
  const std::string one_template = Record("tpls", Record("nOft", U32(1)) + Record("fnam", std::string(hut_path) + '\0'));
  struct case_t {
    const char* what;
    std::string bytes;
    int cause;  // -1: a runtime error
    const char* text;
  };
  // With one template, index 0 is the sole valid one, so index 1 fails. The literals are given a
  // length of 15, 14 characters of path plus the terminating zero, as a plain conversion would
  // stop before the zero. A null text means that the error's path is compared instead of its
  // message.
  const case_t cases[] = {
      {"template index past the end",
       Record("scne", one_template + Record("objs", Record("objN", U32(1)) + Record("objt", Record("tplN", U32(1))))),
       file_error_c::cause_invalid_data, nullptr},
      {"instance without template index",
       Record("scne", one_template + Record("objs", Record("objN", U32(1)) + Record("objt", ""))),
       file_error_c::cause_invalid_data, nullptr},
      {"template file missing",
       Record("scne", Record("tpls", Record("nOft", U32(1)) + Record("fnam", std::string("models\\gone.op\0", 15)))),
       file_error_c::cause_unspecified, "File not found"},
      {"template without visual",
       Record("scne", Record("tpls", Record("nOft", U32(1)) + Record("fnam", std::string("models\\bare.op\0", 15)))),
       -1, "File \"models\\bare.op\" not loaded."},
  };
  // This file exists and can be read, but its empty record yields no visual. That separates "not
  // loaded" from the missing file of the case before.
  reader.AddFile("models\\bare.op", Record("objP", ""));
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    reader.AddFile(scene_path, c.bytes);
    scene_document_c document;
    try {
      document.Load(scene_path, nullptr);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), c.cause);
      if (c.text != nullptr)
        EXPECT_STREQ(error.what(), c.text);
      else
        EXPECT_EQ(error.path, scene_path);
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(c.cause, -1);
      EXPECT_STREQ(error.what(), c.text);
    }
  }
}

// Water that cannot stand where the file puts it is the file's fault: the
// error names the file and says what is wrong, at load rather than at the
// first placement in the level.
TEST_F(SceneDocumentTest, AWaterPlacedWhereNoWaterCanBeFailsAsTheFile)
{
  // The fault is a part of the message, searched for within the whole text.
  struct case_t {
    const char* what;
    bool fixed;
    vector3_c position;
    vector3_c scale;
    const char* fault;
  };
  const case_t cases[] = {
      {"open sea away from the origin", false, {500.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f},
       "the open sea \"sea\" lies at x = 500, z = 0"},
      {"scaled lake", true, {40.0f, 0.0f, 0.0f}, {1.0f, 3.0f, 1.0f}, "water \"sea\" is scaled"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    scene_document_c written;
    auto water = std::make_unique<water_object_c>();
    water->name = "sea";
    water->fixed = c.fixed;
    // The visual is made by hand because the position and scale to be saved are taken from it.
    water->visual = new water_c("sea", nullptr);
    water->owns_visual = true;
    water->ApplyToVisual();
    // Set after ApplyToVisual, so that nothing it writes to the visual can replace the placement
    // under test.
    water->visual->position = c.position;
    water->visual->scale = c.scale;
    written.waters.push_back(std::move(water));
    // Saving stands outside the try block: a bad placement can be written, and the refusal has to
    // come from loading.
    reader.AddFile(scene_path, SaveWith([&](CChunkSaver& _saver) { written.Serialize(_saver, nullptr); }));

    scene_document_c document;
    try {
      document.Load(scene_path, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
      EXPECT_EQ(error.path, scene_path);
      EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos) << error.what();
    }
  }
  // The same water at the origin loads.
  scene_document_c written;
  // No visual is given here, so the water is saved without a placement of its own and must load
  // with a visual built for it.
  auto water = std::make_unique<water_object_c>();
  water->name = "sea";
  written.waters.push_back(std::move(water));
  reader.AddFile(scene_path, SaveWith([&](CChunkSaver& _saver) { written.Serialize(_saver, nullptr); }));
  scene_document_c document;
  EXPECT_NO_THROW(document.Load(scene_path, nullptr));
  ASSERT_EQ(document.waters.size(), 1u);
  EXPECT_NE(document.waters[0]->visual, nullptr);
}

// The two loaders report a missing file differently: the document gives an unspecified cause with
// a text and the path, the object list gives cause_does_not_exist. Callers that tell the causes
// apart depend on this.
TEST_F(SceneDocumentTest, MissingFileIsNotFound)
{
  scene_document_c document;
  try {
    document.Load("levels\\none.scn", nullptr);
    FAIL() << "no error";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_unspecified);
    EXPECT_STREQ(error.what(), "Not found");
    EXPECT_EQ(error.path, "levels\\none.scn");
  }
  scene_object_list_c list;
  try {
    list.Load("levels\\none.scn");
    FAIL() << "no error";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
  }
}

TEST_F(SceneDocumentTest, UnknownParameterObjectIsPassedOver)
{
  // Two objects are announced, the first of type 9, outside the types 1 to 7 that FullDocument
  // creates. The reader must step over that record and go on to the second, leaving one object
  // rather than failing.
  const std::string bytes = Record(
      "scne", Record("parO", Record("objN", U32(2)) + Record("obj", Record("type", U32(9)) + Record("name", "x\0")) +
                                 Record("obj", Record("type", U32(7)) + Record("name", std::string("gate\0", 5)))));
  scene_document_c document;
  // Serialize works in both directions. Handed a loading saver it reads the bytes directly,
  // without a file or a path.
  LoadWith(bytes, [&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); });
  ASSERT_EQ(document.parameter_objects.size(), 1u);
  EXPECT_EQ(document.parameter_objects[0]->name, "gate");
}

// The object list is the light way to read a scene: names, positions, parameters and template
// paths, without loading a model.
TEST_F(SceneDocumentTest, ObjectListReadsRecordsWithoutScaleOrModels)
{
  reader.AddFile(scene_path, FullDocument());
  // FullDocument itself loaded the hut model through this reader. Those calls have to be dropped,
  // or the last loop would blame the list for them.
  reader.calls.clear();
  scene_object_list_c list;
  list.Load(scene_path);
  EXPECT_EQ(list.templates, (std::vector<string_c>{string_c(hut_path)}));
  ASSERT_EQ(list.objects.size(), 2u);
  EXPECT_EQ(list.objects[1].name, "hut1");
  EXPECT_EQ(list.objects[1].position, vector3_c(10.0f, 0.0f, 0.0f));
  // An index into list.templates, which here holds the hut's path alone.
  EXPECT_EQ(list.objects[1].template_index, 0);
  ASSERT_EQ(list.objects[0].parameters.size(), 1u);
  EXPECT_EQ(static_cast<parameter_string_c&>(*list.objects[0].parameters[0]).value, "Route");
  // Only the scene file itself was read.
  for (const std::string& call : reader.calls)
    EXPECT_NE(call.find(scene_path), std::string::npos) << call;
}

} // namespace
