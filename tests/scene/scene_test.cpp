/*
 * Checks a scene as a stored and owned thing: its defaults, how setters limit their input, who
 * owns cameras and processes, and what survives copying, writing and reading. The storage tests
 * write a scene to a memory file and read it back through scene_c::Read, with RoundTrip for plain
 * scenes and WithSubChunks for files with something added. Other formats come in through readers
 * in a shared registry, which a test must clear again before its local reader goes away. Files
 * that are no scene give null, while a file cut short raises an error.
 */
#include "scene/scene.h"

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"
#include "scene_fixtures.h"

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/light.h"
#include "scene/map.h"
#include "scene/process.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/recording_renderer.h"

namespace {

using scene_test::ReaderOf;
using velmora_test::Bytes;
using velmora_test::F32;
using velmora_test::U32;

// Also checks that the reader used up every byte. gtest's ASSERT macros cannot stand in a function
// that returns a value, so a failed read is returned as null and callers have to test for it.
std::unique_ptr<scene_c> RoundTrip(const scene_c& _scene)
{
  ofs_file_c file;
  _scene.Write(file);
  ifs_file_c input = ReaderOf(file);
  std::unique_ptr<scene_c> read(scene_c::Read(input, nullptr));
  EXPECT_NE(read, nullptr);
  EXPECT_EQ(input.GetRemaining(), 0u);
  return read;
}

// The chunk of the scene with sub-chunks appended to its body.
ofs_file_c WithSubChunks(const scene_c& _scene, const std::vector<std::pair<uint32, ofs_file_c>>& _extra)
{
  ofs_file_c written;
  _scene.Write(written);
  const std::string bytes = Bytes(written);
  ofs_file_c body;
  // The first 12 bytes are the old chunk header; they are dropped, and WriteChunk puts a new one
  // around the longer body. The added sub-chunks come last, so they are read after the scene's own
  // and can override them.
  body.Write(bytes.data() + 12, static_cast<uint>(bytes.size() - 12));
  for (const auto& [tag, content] : _extra) WriteSubChunk(body, tag, content);
  ofs_file_c file;
  WriteChunk(file, scene_chunk, body);
  return file;
}

// Logs its calls as text. Clones share the log pointer, and Write adds no bytes to a file.
class counting_process_c : public process_c {
public:
  explicit counting_process_c(std::vector<std::string>* _log) : process_c("counter"), log(_log) {}
  process_c* Clone() const override { return new counting_process_c(*this); }
  void Save(const char*) const override {}
  void Write(ofs_file_c&) const override {}
  void Advance(float _time) override { log->push_back("advance " + std::to_string(_time)); }
  void Prepare(scene_c*) override { log->push_back("prepare"); }

  std::vector<std::string>* log;
};

TEST(SceneTest, NewSceneComesBackWithItsDefaults)
{
  scene_c scene("fresh", nullptr);
  const std::unique_ptr<scene_c> read = RoundTrip(scene);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(read->name.GetData()), "fresh");
  // The whole flag word is compared, so a change to any default flag shows here.
  EXPECT_EQ(read->GetFlags(), 0x30017u);
  EXPECT_EQ(read->GetViewportX(), 0.0f);
  EXPECT_EQ(read->GetViewportY(), 0.0f);
  EXPECT_EQ(read->GetViewportWidth(), 1.0f);
  EXPECT_EQ(read->GetViewportHeight(), 1.0f);
  EXPECT_EQ(read->GetNearClip(), 1.0f);
  EXPECT_EQ(read->GetFarClip(), FLT_MAX);
  EXPECT_EQ(read->GetNearDepthWeight(), 0.0f);
  EXPECT_EQ(read->GetFarDepthWeight(), 1.0f);
  EXPECT_EQ(read->GetTimeRangeStart(), 0.0f);
  EXPECT_EQ(read->GetTimeRangeEnd(), FLT_MAX);
  EXPECT_EQ(read->GetBackgroundMap(), nullptr);
  EXPECT_EQ(read->GetForegroundMap(), nullptr);
  EXPECT_EQ(read->GetGlobalIlluminationMap(), nullptr);
  EXPECT_EQ(read->GetGlobalReflectionMap(), nullptr);
  EXPECT_EQ(read->GetCurrentCamera(), nullptr);
}

TEST(SceneTest, SettingsTravelInTheChunk)
{
  scene_c scene("set", nullptr);
  scene.ambient_color = {0.1f, 0.2f, 0.3f};
  scene.ambient_intensity = 0.5f;
  scene.fog.mode = 2;
  scene.fog.color = {0.4f, 0.5f, 0.6f};
  scene.fog.start = 10.0f;
  scene.fog.end = 90.0f;
  scene.fog.density = 0.01f;
  scene.background_color = {0.7f, 0.8f, 0.9f};
  scene.foreground_dissolve = 0.25f;
  scene.glow_intensity = 0.75f;
  scene.SetViewport(0.1f, 0.2f, 0.5f, 0.6f);
  scene.SetAspect(1.5f);
  scene.SetClipPlanes(0.5f, 500.0f);
  scene.SetDepthWeights(0.5f, 0.5f);
  scene.SetTimeRange(3.0f, 1.0f, 8.0f, false);
  scene.SetFlags(scene_fog | scene_glow);

  ofs_file_c file;
  scene.Write(file);
  // The fog block: the mode byte, three zero bytes, then six floats.
  const std::string fog_block = U32(28) + std::string("\x02\0\0\0", 4) + F32(0.4f) + F32(0.5f) + F32(0.6f) +
                                F32(10.0f) + F32(90.0f) + F32(0.01f);
  // The leading 28 is the size of what follows, 4 + 6 × 4 bytes. Searching for the raw bytes fixes
  // the file layout, which a round trip alone would not notice if Write and Read changed together.
  EXPECT_NE(Bytes(file).find(fog_block), std::string::npos);

  const std::unique_ptr<scene_c> read = RoundTrip(scene);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->ambient_color, scene.ambient_color);
  EXPECT_EQ(read->ambient_intensity, 0.5f);
  EXPECT_TRUE(read->fog == scene.fog);
  EXPECT_EQ(read->background_color, scene.background_color);
  EXPECT_EQ(read->foreground_dissolve, 0.25f);
  EXPECT_EQ(read->glow_intensity, 0.75f);
  EXPECT_EQ(read->GetViewportX(), 0.1f);
  EXPECT_EQ(read->GetViewportHeight(), 0.6f);
  EXPECT_EQ(read->GetAspect(), 1.5f);
  EXPECT_EQ(read->GetFarClip(), 500.0f);
  EXPECT_EQ(read->GetNearDepthWeight(), 0.5f);
  EXPECT_EQ(read->GetTimeRangeEnd(), 8.0f);
  EXPECT_EQ(read->time_offset, 3.0f);
  EXPECT_EQ(read->GetFlags(), scene.GetFlags());
  // The looping argument of SetTimeRange is kept as this flag, so passing false has to clear it.
  EXPECT_EQ(read->GetFlags() & scene_looping, 0u);
}

TEST(SceneTest, FogRecordsCompareWithinEpsilon)
{
  fog_t a;
  a.color = {0.5f, 0.5f, 0.5f};
  fog_t b = a;
  // Half of FLT_EPSILON is the spacing of floats between 0.5 and 1, so this gives the next float
  // after 0.5: a real difference, but within the tolerance.
  b.color.y += FLT_EPSILON / 2;
  EXPECT_TRUE(a == b);
  b.start = 1.0f;
  EXPECT_FALSE(a == b);
  b = a;
  b.mode = 1;
  EXPECT_FALSE(a == b);
}

TEST(SceneTest, ViewportClipPlanesAndDepthWeightsAreClamped)
{
  struct case_t {
    float in[4];
    float out[4];
  };
  // The size is limited to 0 to 1 first, then the origin to 0 to 1 − size. In the first row height
  // 2 becomes 1, which leaves y only 0, and width 0.5 pulls x from 0.8 back to 0.5. A negative
  // width becomes 0 and leaves x as it was.
  const case_t cases[] = {
      {{0.8f, 0.1f, 0.5f, 2.0f}, {0.5f, 0.0f, 0.5f, 1.0f}},
      {{-1.0f, -1.0f, 0.5f, 0.25f}, {0.0f, 0.0f, 0.5f, 0.25f}},
      {{0.3f, 0.2f, -1.0f, 0.5f}, {0.3f, 0.2f, 0.0f, 0.5f}},
      {{2.0f, 2.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
  };
  scene_c scene("clamped", nullptr);
  for (const case_t& c : cases) {
    scene.SetViewport(c.in[0], c.in[1], c.in[2], c.in[3]);
    EXPECT_FLOAT_EQ(scene.GetViewportX(), c.out[0]);
    EXPECT_FLOAT_EQ(scene.GetViewportY(), c.out[1]);
    EXPECT_FLOAT_EQ(scene.GetViewportWidth(), c.out[2]);
    EXPECT_FLOAT_EQ(scene.GetViewportHeight(), c.out[3]);
  }
  // The near plane is kept at FLT_EPSILON or more, and the far plane is never nearer than the near
  // one, so −5 ends at FLT_EPSILON too.
  scene.SetClipPlanes(0.0f, -5.0f);
  EXPECT_EQ(scene.GetNearClip(), FLT_EPSILON);
  EXPECT_EQ(scene.GetFarClip(), FLT_EPSILON);
  // Negative weights become 0, but the pair is not scaled to add up to 1.
  scene.SetDepthWeights(-1.0f, 0.25f);
  EXPECT_EQ(scene.GetNearDepthWeight(), 0.0f);
  EXPECT_EQ(scene.GetFarDepthWeight(), 0.25f);
}

TEST(SceneTest, CurrentCameraIsAlwaysADirectChild)
{
  scene_c scene("cameras", nullptr);
  scene_c other("other", nullptr);
  camera_c* first = scene.CreateCamera("first");
  EXPECT_EQ(scene.GetCurrentCamera(), first);
  camera_c* second = scene.CreateCamera("second");
  EXPECT_EQ(scene.GetCurrentCamera(), first);
  // This camera belongs to other, so taking it could leave the scene with a pointer to a camera it
  // does not own. The call is ignored and the earlier choice stays.
  scene.SetCurrentCamera(other.CreateCamera("foreign"));
  EXPECT_EQ(scene.GetCurrentCamera(), first);
  scene.SetCurrentCamera(second);
  EXPECT_EQ(scene.GetCurrentCamera(), second);
  // Removing the current camera leaves none; the first camera is not moved up in its place.
  std::unique_ptr<camera_c> removed(scene.RemoveCamera(second));
  EXPECT_EQ(scene.GetCurrentCamera(), nullptr);
  scene.SetCurrentCamera(first);
  scene.SetCurrentCamera(nullptr);
  EXPECT_EQ(scene.GetCurrentCamera(), nullptr);
}

TEST(SceneTest, CurrentCameraComesBackByItsId)
{
  scene_c scene("cameras", nullptr);
  scene.CreateCamera("first");
  camera_c* second = scene.CreateCamera("second");
  scene.SetCurrentCamera(nullptr);
  // Without a saved current camera, the first one read becomes current.
  std::unique_ptr<scene_c> read = RoundTrip(scene);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetCurrentCamera(), read->GetCameras()[0]);
  scene.SetCurrentCamera(second);
  read = RoundTrip(scene);
  EXPECT_EQ(read->GetCurrentCamera(), read->GetCameras()[1]);

  // An id that names no camera leaves none.
  ofs_file_c id;
  // The scene has already written the id of second. This later sub-chunk replaces it with one that
  // matches nothing, and the reader does not fall back to the first camera.
  id << 0x30000007;
  const ofs_file_c file = WithSubChunks(scene, {{ChunkTag("cmra"), std::move(id)}});
  ifs_file_c input = ReaderOf(file);
  read.reset(scene_c::Read(input, nullptr));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetCurrentCamera(), nullptr);
}

TEST(SceneTest, UnknownSubChunksAreSkipped)
{
  scene_c scene("plain", nullptr);
  scene.glow_intensity = 0.5f;
  // The reader has to pass over these three numbers by the size of the sub-chunk, keep the
  // settings it has read and still end at the end of the file.
  ofs_file_c junk;
  junk << 1 << 2 << 3;
  const ofs_file_c file = WithSubChunks(scene, {{ChunkTag("zz9z"), std::move(junk)}});
  ifs_file_c input = ReaderOf(file);
  std::unique_ptr<scene_c> read(scene_c::Read(input, nullptr));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->glow_intensity, 0.5f);
  EXPECT_EQ(input.GetRemaining(), 0u);
}

TEST(SceneTest, AnyDrawableReaderFindsScenesAndGroupsNestScenes)
{
  scene_c scene("inner", nullptr);
  scene.CreateLight("sun");
  aggregate_c group("outer", nullptr);
  // The group takes over what it is given, so it gets a clone; scene itself is a local variable.
  group.AddObject(scene.Clone());
  ofs_file_c file;
  group.Write(file);
  ifs_file_c input = ReaderOf(file);
  std::unique_ptr<null_object_c> read(null_object_c::Read(input, nullptr, 0));
  auto* outer = dynamic_cast<aggregate_c*>(read.get());
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->GetObjects().size(), 1u);
  auto* inner = dynamic_cast<scene_c*>(outer->GetObjects()[0]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetLights().size(), 1u);
}

TEST(SceneTest, MapsProcessesAndCameraAreCopied)
{
  velmora_test::recording_renderer_c renderer;
  std::vector<std::string> log;
  scene_c scene("source", &renderer);
  scene.CreateCamera("first");
  camera_c* second = scene.CreateCamera("second");
  scene.SetCurrentCamera(second);
  scene.SetBackgroundMap("back.png");
  scene.SetGlobalReflectionMap("sky.png");
  scene.AddProcess(new counting_process_c(&log));
  ASSERT_NE(scene.GetBackgroundMap(), nullptr);
  // The use of a map decides its wrap setting: off for the background, on for global reflection.
  EXPECT_FALSE(scene.GetBackgroundMap()->wrap);
  EXPECT_TRUE(scene.GetGlobalReflectionMap()->wrap);

  std::unique_ptr<null_object_c> clone(scene.Clone());
  auto& copy = dynamic_cast<scene_c&>(*clone);
  // The copy has to choose its own second camera, not the one of the source. Maps and processes
  // are new objects too, so neither scene depends on the other's.
  EXPECT_EQ(copy.GetCurrentCamera(), copy.GetCameras()[1]);
  ASSERT_NE(copy.GetBackgroundMap(), nullptr);
  EXPECT_NE(copy.GetBackgroundMap(), scene.GetBackgroundMap());
  EXPECT_EQ(copy.GetForegroundMap(), nullptr);
  ASSERT_EQ(copy.GetProcesses().size(), 1u);
  EXPECT_NE(copy.GetProcesses()[0], scene.GetProcesses()[0]);

  const std::unique_ptr<scene_c> read = RoundTrip(scene);
  ASSERT_NE(read, nullptr);
  EXPECT_NE(read->GetBackgroundMap(), nullptr);
  EXPECT_NE(read->GetGlobalReflectionMap(), nullptr);
  EXPECT_EQ(read->GetGlobalIlluminationMap(), nullptr);

  scene.SetBackgroundMap("");
  EXPECT_EQ(scene.GetBackgroundMap(), nullptr);
  scene.SetForegroundMap(nullptr);
  EXPECT_EQ(scene.GetForegroundMap(), nullptr);
}

TEST(SceneTest, ProcessesAreUnlinkedOrDeletedOnlyWhenTheirs)
{
  std::vector<std::string> log;
  scene_c scene("processes", nullptr);
  scene_c other("other", nullptr);
  process_c* own = scene.AddProcess(new counting_process_c(&log));
  process_c* foreign = other.AddProcess(new counting_process_c(&log));
  // Deleting a process of another scene does nothing. RemoveProcess, in contrast, only unlinks the
  // scene's own process, and the caller then owns it.
  scene.DeleteProcess(foreign);
  EXPECT_EQ(other.GetProcesses().size(), 1u);
  std::unique_ptr<process_c> removed(scene.RemoveProcess(own));
  EXPECT_TRUE(scene.GetProcesses().empty());
  ifs_file_c nothing;
  EXPECT_EQ(scene.ReadProcess(nothing), nullptr);
}

// Fills the scene with what the file's first bytes announce.
class fake_foreign_reader_c : public foreign_scene_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override
  {
    // The length is checked first so that memcmp stays inside the file. The position is left
    // alone, since Read starts from the same place.
    return _file.GetRemaining() >= 4 && std::memcmp(_file.GetData() + _file.GetPosition(), "FAKE", 4) == 0;
  }
  void Read(ifs_file_c& _file, scene_c& _scene, renderer_c*) const override
  {
    // With 1 as second argument Seek counts from the current position, so this steps over the four
    // bytes that Probe only looked at.
    _file.Seek(4, 1);
    _scene.CreateCamera("from file");
  }
};

TEST(SceneTest, ForeignScenesAreReadByTheirRegisteredReader)
{
  fake_foreign_reader_c reader;
  RegisterForeignSceneReader(foreign_scene_ase, &reader);
  const std::string bytes = "FAKE";
  ifs_file_c input(bytes.data(), static_cast<uint>(bytes.size()));
  std::unique_ptr<scene_c> read(scene_c::Read(input, nullptr));
  // The registry holds a pointer to the local reader. It is cleared before the first ASSERT, which
  // could leave the test early and keep the pointer in place.
  RegisterForeignSceneReader(foreign_scene_ase, nullptr);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetCameras().size(), 1u);
  EXPECT_EQ(read->GetCurrentCamera(), read->GetCameras()[0]);
}

// An empty file, or one read to its end, is no scene of any format: it is
// answered without a probe, and a file with bytes is still probed.
TEST(SceneTest, FilesWithNothingLeftAreNoScenesAndAreNotProbed)
{
  struct counting_reader_c : fake_foreign_reader_c {
    bool Probe(const ifs_file_c& _file) const override
    {
      ++probes;
      return fake_foreign_reader_c::Probe(_file);
    }
    // Mutable because Probe is const and still has to count.
    mutable int probes = 0;
  } reader;
  RegisterForeignSceneReader(foreign_scene_3ds, &reader);
  const std::string bytes = "NONE";
  ifs_file_c empty(bytes.data(), 0), at_end(bytes.data(), 4), other(bytes.data(), 4);
  at_end.Seek(0, 2);
  EXPECT_EQ(scene_c::Read(empty, nullptr), nullptr);
  EXPECT_EQ(scene_c::Read(at_end, nullptr), nullptr);
  EXPECT_EQ(reader.probes, 0);
  EXPECT_EQ(at_end.GetPosition(), 4u);
  // This file has bytes left, so the reader is asked once and declines NONE; Read then finds no
  // scene chunk either.
  EXPECT_EQ(scene_c::Read(other, nullptr), nullptr) << "a chunk of another tag";
  RegisterForeignSceneReader(foreign_scene_3ds, nullptr);
  EXPECT_EQ(reader.probes, 1);
}

TEST(SceneTest, DamagedScenesRaiseFileErrors)
{
  scene_c scene("damaged", nullptr);
  scene.CreateLight("light");
  ofs_file_c file;
  scene.Write(file);
  const std::string bytes = Bytes(file);
  // Half of the bytes end inside the chunk, and that raises an error instead of giving half a
  // scene.
  const std::string cut = bytes.substr(0, bytes.size() / 2);
  velmora_test::ExpectFileError(
      [&] {
        ifs_file_c input(cut.data(), static_cast<uint>(cut.size()));
        return scene_c::Read(input, nullptr);
      },
      file_error_c::cause_unexpected_end_of_file);

  // A chunk with version 7 gives null, but its bytes are used up, so reading can go on behind it;
  // version 8 below is accepted.
  const ofs_file_c old = scene_test::EmptyChunk(ChunkTag("SCNE"), 7);
  ifs_file_c input = ReaderOf(old);
  EXPECT_EQ(scene_c::Read(input, nullptr), nullptr);
  EXPECT_EQ(input.GetRemaining(), 0u);

  // A body that ends after the group part keeps the other defaults.
  const ofs_file_c empty_body = scene_test::EmptyChunk(ChunkTag("SCNE"), 8);
  ifs_file_c short_input = ReaderOf(empty_body);
  std::unique_ptr<scene_c> read(scene_c::Read(short_input, nullptr));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetFarClip(), FLT_MAX);
  EXPECT_EQ(read->ambient_intensity, 1.0f);
}

} // namespace
