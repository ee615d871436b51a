// The usage record counts a document, an object document, a parameter object
// or a comment script only once it was read or ran: a file that is missing,
// holds no record of its kind or fails on the way counts nothing, and a
// failing comment script is counted apart from one that ran.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chunk_records.h"
#include "document_fixtures.h"
#include "support/usage_recording.h"
#include "platform/message_box.h"
#include "scene/material.h"
#include "scenefiles/control_point_object.h"
#include "scenefiles/lua_scene.h"
#include "scenefiles/scene_document.h"
#include "scenefiles/vob_object.h"
#include "support/memory_access.h"

using velmora_test::Geometry;
using velmora_test::hut_path;
using velmora_test::HutDocument;
using velmora_test::lamp_path;
using velmora_test::Record;
using velmora_test::SaveWith;
using velmora_test::scene_path;
using velmora_test::U32;

namespace {

// A scene of the hut's template and a lamp placed by a parameter object
// (whose model file is given), and a control point.
std::string SceneWithLamp(const char* _lamp_file)
{
  scene_document_c document;
  document.name = "bay";
  document.templates.push_back(std::make_unique<object_document_c>());
  document.templates[0]->path = hut_path;
  auto vob = std::make_unique<vob_object_c>();
  vob->name = "lamp";
  vob->file = _lamp_file;
  vob->CreateEnvelopes();
  document.parameter_objects.push_back(std::move(vob));
  auto point = std::make_unique<control_point_object_c>();
  point->name = "gate";
  point->CreateEnvelopes();
  document.parameter_objects.push_back(std::move(point));
  return SaveWith([&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); });
}

class SceneFileUsageCounts : public ::testing::Test {
protected:
  velmora_test::usage_recording_c recording;
  SceneFileUsageCounts() : previous_sink(SetMessageBoxSink(&boxes))
  {
    reader.AddFile(hut_path, HutDocument());
    reader.AddFile(lamp_path, velmora_test::NodeFile("lamp"));
    reader.AddFile("models\\bare.op", Record("objP", ""));
  }
  ~SceneFileUsageCounts() override { SetMessageBoxSink(previous_sink); }

  // The reader's destructor may raise, which a test fixture's may not.
  std::unique_ptr<velmora_test::memory_reader_c> reader_holder = std::make_unique<velmora_test::memory_reader_c>();
  velmora_test::memory_reader_c& reader = *reader_holder;
  capturing_message_box_sink_c boxes;
  message_box_sink_c* previous_sink;
};

} // namespace

TEST_F(SceneFileUsageCounts, DocumentsNotReadCountNothing)
{
  struct case_t {
    const char* what;
    std::string bytes;
    bool fails;
    // The template read before the failure counts.
    const char* counted;
  };
  const case_t cases[] = {
      {"no scene record", Record("misc", Record("name", std::string("x\0", 2))), false, ""},
      {"template file missing",
       Record("scne", Record("tpls", Record("nOft", U32(1)) + Record("fnam", std::string("models\\gone.op\0", 15)))),
       true, ""},
      {"template without visual",
       Record("scne", Record("tpls", Record("nOft", U32(1)) + Record("fnam", std::string("models\\bare.op\0", 15)))),
       true, ""},
      {"parameter object's model missing", SceneWithLamp("models\\gone.k7s"), true, "reader op 1\n"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    usage_record_c::Clear();
    reader.AddFile(scene_path, c.bytes);
    scene_document_c document;
    bool failed = false;
    try {
      document.Load(scene_path, nullptr);
    } catch (const std::exception&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(usage_record_c::Describe(), c.counted);
  }
  usage_record_c::Clear();
  object_document_c missing;
  EXPECT_ANY_THROW(missing.Load("models\\gone.op", nullptr));
  EXPECT_EQ(usage_record_c::Describe(), "");
}

TEST_F(SceneFileUsageCounts, ReadDocumentsAreCounted)
{
  reader.AddFile(scene_path, SceneWithLamp(lamp_path));
  scene_document_c document;
  document.Load(scene_path, nullptr);
  ASSERT_EQ(document.parameter_objects.size(), 2u);
  // The lamp's model is one of the engine's own chunk files.
  EXPECT_EQ(usage_record_c::Describe(), "reader k7s 1\n"
                                        "reader op 1\n"
                                        "reader parameter object 2\n"
                                        "reader scene document 1\n");
}

TEST_F(SceneFileUsageCounts, FailingCommentScriptsAreCountedApart)
{
  material_c material("steel", nullptr);
  EXPECT_EQ(RunCommentScript("luminosity(0.5)", &material), "");
  EXPECT_NE(RunCommentScript("luminosity(", &material), "");
  EXPECT_NE(RunCommentScript("undefined_method(1)", &material), "");
  EXPECT_EQ(usage_record_c::Describe(), "reader comment script 1\n"
                                        "reader comment script failed 2\n");
}
