/*
 * Tests walk_path_c, a path whose points are spread over three envelopes, one per axis, where key
 * i of each envelope together makes point i. The first tests cover saving and loading, key times,
 * the property sheet, cloning and damaged files. Others snap keys to the ground, first through a
 * probe function and then against real meshes. The last group builds the visible markers and lines
 * into a scene. Key times matter throughout: in memory they count 1, 2, 3, while a saved path
 * stores them as shares of its length from 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "chunk_records.h"
#include "foundation/file_error.h"
#include "lwo_builder.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/lightwave_readers.h"
#include "scenefiles/walk_path.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

using velmora_test::LoadObject;
using velmora_test::SaveObject;

namespace {

// A walk path through the points, key i at time i + 1 as the editor keeps them.
void SetPoints(walk_path_c& _path, const std::vector<vector3_c>& _points)
{
  // Each axis gets the same number of keys with the same times, which keeps the rule that one
  // index addresses one point in all three envelopes.
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<envelope_key_t>& keys = _path.path[axis]->keys;
    keys.clear();
    for (size_t i = 0; i < _points.size(); ++i) {
      envelope_key_t key;
      key.time = static_cast<float>(i + 1);
      key.value = axis == 0 ? _points[i].x : axis == 1 ? _points[i].y : _points[i].z;
      key.shape = envelope_shape_linear;
      keys.push_back(key);
    }
  }
}


// Collects the key times of one envelope so that a test can compare them as a whole.
std::vector<float> Times(const envelope_c& _envelope)
{
  std::vector<float> times;
  for (const envelope_key_t& key : _envelope.keys)
    times.push_back(key.time);
  return times;
}

} // namespace

TEST(WalkPathTest, DefaultsAndEnvelopeNames)
{
  walk_path_c path;
  EXPECT_EQ(path.key_scale, 3.0f);
  EXPECT_EQ(path.step_scale, 1.0f);
  EXPECT_FALSE(path.snap_to_ground);
  EXPECT_EQ(path.path[0]->name, "path0");
  EXPECT_EQ(path.path[2]->name, "path2");
  // The three axis envelopes are held apart from the general envelope list, which starts empty.
  EXPECT_TRUE(path.envelopes.empty());
  walk_path_c other;
  EXPECT_NE(path.id, other.id);
}

// One key spans no distance, so there is no length to divide its time by. The time of 7 must come
// through saving and loading unchanged instead of being normalised.
TEST(WalkPathTest, SingleKeySavesWithoutLength)
{
  walk_path_c path;
  SetPoints(path, {{1.0f, 2.0f, 3.0f}});
  path.path[0]->keys[0].time = 7.0f;
  path.path[1]->keys[0].time = 7.0f;
  path.path[2]->keys[0].time = 7.0f;
  walk_path_c loaded;
  LoadObject(loaded, SaveObject(path));
  EXPECT_EQ(path.path_length, 0.0f);
  EXPECT_EQ(loaded.path[0]->keys.at(0).time, 7.0f);
}

TEST(WalkPathTest, StraightPathIsNormalisedInTheFileAndRenumberedInMemory)
{
  walk_path_c path;
  path.name = "Patrol";
  SetPoints(path, {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}});
  const std::string bytes = SaveObject(path);
  // Saving also measures the path, so path_length is set on the saved object itself. The
  // comparison allows an error of 0.2 on the 20 units.
  EXPECT_NEAR(path.path_length, 20.0f, 0.2f);
  for (const auto& envelope : path.path) {
    // The times in memory are whole numbers again once saving is done, although the file received
    // the normalised ones.
    EXPECT_EQ(Times(*envelope), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(envelope->post_behaviour, envelope_behaviour_linear);
  }
  walk_path_c loaded;
  LoadObject(loaded, bytes);
  EXPECT_EQ(loaded.name, "Patrol");
  EXPECT_NEAR(loaded.path_length, 20.0f, 0.2f);
  for (const auto& envelope : loaded.path) {
    const std::vector<float> times = Times(*envelope);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], 0.0f);
    // The middle key lies 10 units along a path of 20, so its time in the file is 10 / 20 = 0.5.
    EXPECT_NEAR(times[1], 0.5f, 0.01f);
    EXPECT_EQ(times[2], 1.0f);
    EXPECT_EQ(envelope->post_behaviour, envelope_behaviour_linear);
  }
  EXPECT_EQ(loaded.GetPoint(1), vector3_c(10.0f, 0.0f, 0.0f));
}

// The scales and the snap flag are set away from their defaults of 3, 1 and false, so a field that
// was not stored would come back as its default and fail.
TEST(WalkPathTest, FieldsRoundTrip)
{
  walk_path_c path;
  path.key_scale = 5.0f;
  path.step_scale = 0.5f;
  path.snap_to_ground = true;
  path.interpolation = envelope_shape_stepped;
  path.position = vector3_c(1.0f, 2.0f, 3.0f);
  walk_path_c loaded;
  LoadObject(loaded, SaveObject(path));
  EXPECT_EQ(loaded.key_scale, 5.0f);
  EXPECT_EQ(loaded.step_scale, 0.5f);
  EXPECT_TRUE(loaded.snap_to_ground);
  EXPECT_EQ(loaded.interpolation, envelope_shape_stepped);
  EXPECT_EQ(loaded.position, path.position);
}

TEST(WalkPathTest, PathWithoutLengthKeepsFiniteTimes)
{
  // Equal points give a length of 0 and NaN coordinates give no usable length, so dividing by it
  // would not produce finite times. The keys are spaced evenly instead: for three keys 0, 1/2 and
  // 1.
  for (float value : {0.0f, NAN}) {
    walk_path_c path;
    SetPoints(path, {{value, 1.0f, 1.0f}, {value, 1.0f, 1.0f}, {value, 1.0f, 1.0f}});
    path.MeasurePath();
    EXPECT_EQ(Times(*path.path[1]), (std::vector<float>{0.0f, 0.5f, 1.0f}));
  }
}

// Writes envelopes of 3, 2 and 1 keys and expects loading to cut all of them to the shortest, 1.
// With unequal counts, an index valid on one axis could run past the end of another.
TEST(WalkPathTest, LoadedEnvelopesShareOneKeyCount)
{
  walk_path_c path;
  SetPoints(path, {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
  path.RenumberKeys();
  CChunkSaver saver;
  saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0);
  // The record is assembled by hand as one obj chunk holding an enve chunk per axis, in axis
  // order. Each BeginChunk needs its EndChunk before the bytes are taken.
  saver.BeginChunk("obj");
  for (int axis = 0; axis < 3; ++axis) {
    // Leaves 3 keys on axis 0, 2 on axis 1 and 1 on axis 2.
    path.path[axis]->keys.resize(static_cast<size_t>(3 - axis));
    saver.BeginChunk("enve");
    ExchangeEnvelopeBlock(saver, *path.path[axis]);
    saver.EndChunk();
  }
  saver.EndChunk();
  walk_path_c loaded;
  LoadObject(loaded, velmora_test::SavedBytes(saver));
  for (const auto& envelope : loaded.path)
    EXPECT_EQ(envelope->keys.size(), 1u);
  EXPECT_EQ(loaded.GetKeyCount(), 1u);
}

TEST(WalkPathTest, PropertySheetSetsInterpolationOfEveryKey)
{
  walk_path_c path;
  SetPoints(path, {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}});
  parameter_list_t sheet;
  // The list already holds one entry, and the size of 4 checked below shows that describing
  // replaces the contents rather than appending to them.
  sheet.push_back(CreateParameter(parameter_type_float));  // described lists start empty
  // With false the path describes its fields into the sheet; with true, further down, it takes the
  // values back from the sheet. The order of the entries matters, since this test finds them by
  // index.
  path.ExchangeParameters(sheet, false);
  ASSERT_EQ(sheet.size(), 4u);
  EXPECT_EQ(sheet[0]->name, "Vis Key Scale");
  EXPECT_EQ(sheet[1]->name, "Vis Key Step Scale");
  EXPECT_EQ(sheet[2]->name, "Snap keys to ground");
  EXPECT_EQ(sheet[3]->name, "Key interpolation");
  auto* scale = dynamic_cast<parameter_float_c*>(sheet[0].get());
  ASSERT_NE(scale, nullptr);
  // The scale has no lower bound in the sheet, so zero and negative values can be entered.
  EXPECT_EQ(scale->min, -FLT_MAX);
  auto* interpolation = dynamic_cast<parameter_enum_c*>(sheet[3].get());
  ASSERT_NE(interpolation, nullptr);
  ASSERT_EQ(interpolation->value_names.size(), 5u);
  EXPECT_EQ(interpolation->value_names[3], "Linear Spline");

  interpolation->value = 3;
  path.ExchangeParameters(sheet, true);
  EXPECT_EQ(path.interpolation, 3);
  for (const auto& envelope : path.path)
    for (const envelope_key_t& key : envelope->keys)
      EXPECT_EQ(key.shape, envelope_shape_linear);
}

// Snapping sends one probe straight down from each key, with a range of 1000, and writes the
// height of the hit into the y envelope only.
TEST(WalkPathTest, SnapMovesKeysOntoTheGround)
{
  walk_path_c path;
  SetPoints(path, {{0.0f, 50.0f, 0.0f}, {5.0f, 60.0f, 0.0f}});
  int probes = 0;
  const walk_path_c::ground_probe_t ground = [&](const ray_t& _ray, float _range, vector3_c& _hit) {
    ++probes;
    EXPECT_EQ(_ray.direction, vector3_c(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(_range, 1000.0f);
    // The height depends on x, so each key has its own expected result: x = 0 gives 0 and x = 5
    // gives 10. A hit assigned to the wrong key would show.
    _hit = vector3_c(_ray.origin.x, _ray.origin.x * 2.0f, _ray.origin.z);
    return true;
  };
  path.SnapKeysToGround(ground);
  // While the flag is off the probe must not be called at all, and the keys keep their heights.
  EXPECT_EQ(probes, 0);
  EXPECT_EQ(path.path[1]->keys[1].value, 60.0f);

  path.snap_to_ground = true;
  path.SnapKeysToGround(ground);
  EXPECT_EQ(path.path[1]->keys[0].value, 0.0f);
  EXPECT_EQ(path.path[1]->keys[1].value, 10.0f);
  EXPECT_EQ(path.path[0]->keys[1].value, 5.0f);
}

// Keys are snapped in order and the first miss raises. Keys before it keep their new heights,
// while the failing key and those after it stay as they were, so a failure leaves the path partly
// snapped.
TEST(WalkPathTest, SnapStopsAtTheFirstKeyWithoutGround)
{
  walk_path_c path;
  path.snap_to_ground = true;
  SetPoints(path, {{0.0f, 50.0f, 0.0f}, {5.0f, 60.0f, 0.0f}, {9.0f, 70.0f, 0.0f}});
  const walk_path_c::ground_probe_t ground = [](const ray_t& _ray, float, vector3_c& _hit) {
    // The hit is filled in even when the probe reports a miss. Key 1 must still keep its 60, so
    // only the return value decides whether the hit is used.
    _hit = vector3_c(_ray.origin.x, -1.0f, 0.0f);
    return _ray.origin.x < 1.0f;
  };
  try {
    path.SnapKeysToGround(ground);
    ADD_FAILURE() << "no ground under key 1";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Couldn't find intersection for path key.");
  }
  EXPECT_EQ(path.path[1]->keys[0].value, -1.0f);
  EXPECT_EQ(path.path[1]->keys[1].value, 60.0f);
  EXPECT_EQ(path.path[1]->keys[2].value, 70.0f);
}

// Each segment is divided into 10 steps that belong to the key where it starts. Between x = 0 and
// x = 10 they lie at 1, 2 and so on up to 10, so the last step falls on the next key. The final
// key starts no segment and has no steps.
TEST(WalkPathTest, VisualPlanNamesMarkersAndStepsAcrossEachSegment)
{
  walk_path_c path;
  path.name = "W";
  path.key_scale = 2.0f;
  path.step_scale = 0.5f;
  SetPoints(path, {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}});
  // The plan is made once with times 1 and 2 and once after MeasurePath has normalised them, and
  // both must give the same positions. Steps therefore have to follow the actual key times and not
  // assume whole numbers.
  for (bool normalised : {false, true}) {
    if (normalised)
      path.MeasurePath();
    const walk_path_visual_t plan = path.PlanVisual();
    ASSERT_EQ(plan.keys.size(), 2u);
    const walk_path_key_visual_t& first = plan.keys[0];
    // The id in hex makes these names differ between two paths that share a name.
    EXPECT_EQ(first.aggregate_name, Format("W_key_aggregate_0_%x", path.id));
    EXPECT_EQ(first.key.name, Format("W_key_0_%x", path.id));
    EXPECT_EQ(first.key.scale, 2.0f);
    ASSERT_EQ(first.steps.size(), 10u);
    EXPECT_EQ(first.steps[0].name, Format("W_key_step_1_%x", path.id));
    EXPECT_FLOAT_EQ(first.steps[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(first.steps[9].position.x, 10.0f);
    EXPECT_EQ(first.steps[9].scale, 0.5f);
    EXPECT_TRUE(plan.keys[1].steps.empty());
    ASSERT_EQ(plan.lines.size(), 10u);
    EXPECT_EQ(plan.lines[0].first, vector3_c(0.0f, 0.0f, 0.0f));
    // The lines form a chain, each starting where the one before it ended.
    EXPECT_EQ(plan.lines[1].first, plan.lines[0].second);
    EXPECT_EQ(plan.mesh_name, Format("W_key_lines_msh_%x", path.id));
  }
}

// A clone takes over the name, placement, fields, keys and envelope behaviours, but gets an id of
// its own and separate parameter objects, so changing a parameter of one does not touch the other.
TEST(WalkPathTest, CloneCopiesKeysPlacementAndParameters)
{
  walk_path_c path;
  path.name = "Route";
  path.position = vector3_c(1.0f, 1.0f, 1.0f);
  path.key_scale = 9.0f;
  path.interpolation = envelope_shape_bezier;
  SetPoints(path, {{0.0f, 0.0f, 0.0f}, {3.0f, 4.0f, 5.0f}});
  path.path[2]->pre_behaviour = envelope_behaviour_oscillate;
  string_c file("robot.op");
  ExchangeFileParameter(path.parameters, "path", file, false);

  std::unique_ptr<parameter_object_c> copy = path.Clone();
  auto* clone = dynamic_cast<walk_path_c*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->name, "Route");
  EXPECT_EQ(clone->position, path.position);
  EXPECT_EQ(clone->key_scale, 9.0f);
  EXPECT_EQ(clone->GetPoint(1), vector3_c(3.0f, 4.0f, 5.0f));
  EXPECT_EQ(clone->path[2]->pre_behaviour, envelope_behaviour_oscillate);
  // SetPoints made the keys linear while the path's interpolation is bezier, so the bezier shape
  // on the clone comes from applying the interpolation and not from copying the key.
  EXPECT_EQ(clone->path[0]->keys[1].shape, envelope_shape_bezier);  // the sheet was applied
  ASSERT_EQ(clone->parameters.size(), 1u);
  EXPECT_NE(clone->parameters[0].get(), path.parameters[0].get());
  EXPECT_NE(clone->id, path.id);
}

// Loads every truncated length of a valid record and then the full record with each byte changed
// in turn. Whatever survives, loading must return without raising and leave equal key counts on
// the axes.
TEST(WalkPathTest, DamagedFilesLoadWithMatchingKeyCounts)
{
  walk_path_c path;
  path.name = "Damaged";
  SetPoints(path, {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}});
  const std::string bytes = SaveObject(path);
  for (size_t length = 1; length <= bytes.size(); ++length) {
    walk_path_c loaded;
    LoadObject(loaded, bytes.substr(0, length));
    EXPECT_EQ(loaded.path[0]->keys.size(), loaded.path[1]->keys.size());
    EXPECT_EQ(loaded.path[1]->keys.size(), loaded.path[2]->keys.size());
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    // XOR with a constant other than zero guarantees that the byte really changes.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    walk_path_c loaded;
    LoadObject(loaded, damaged);
    EXPECT_EQ(loaded.path[0]->keys.size(), loaded.path[2]->keys.size());
    // Measuring must also get through whatever key values the damage left behind.
    loaded.MeasurePath();
  }
}

namespace {

using namespace lwo_bytes;

// A square of ground at the height, 20 units across around the origin.
geom_object_c* MakeGround(const char* _name, float _height)
{
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(4);
  set->vertices[0].position = {-10.0f, _height, -10.0f};
  set->vertices[1].position = {-10.0f, _height, 10.0f};
  set->vertices[2].position = {10.0f, _height, 10.0f};
  set->vertices[3].position = {10.0f, _height, -10.0f};
  // The two triangles share the diagonal from corner 0 to corner 2. Both are wound so that the
  // cross product of their edges points up: for the first, (0, 0, 20) x (20, 0, 20) = (0, 400, 0).
  set->triangles = {{0, 1, 2}, {0, 2, 3}};
  geometry_def_c definition(_name);
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets.push_back(set);
  auto* ground = new geom_object_c(_name, nullptr);
  ground->CreateMesh(_name, definition);
  return ground;
}

// Sets up two squares side by side: low at height 5 covers x from -10 to 10, and high at height 8
// is moved by 20 and covers x from 10 to 30.
class WalkPathGround : public ::testing::Test {
protected:
  void SetUp() override
  {
    ground.AddObject(MakeGround("low", 5.0f));
    ground.AddObject(MakeGround("high", 8.0f))->position = {20.0f, 0.0f, 0.0f};
    // The world transformations are calculated after the position is set, so that they include the
    // shift of the high square.
    ground.CalculateWorldTransformation(nullptr);
    ground.CalculateChildrenWorldTransformation(nullptr);
  }
  aggregate_c ground{"ground", nullptr};
};

TEST_F(WalkPathGround, KeysSnapOntoTheNearestObjectBelow)
{
  walk_path_c path;
  // Key 0 and key 2 stand over the low square and key 1 over the high one, which gives the heights
  // 5, 8 and 5. Key 2 starts only 2 units above its ground.
  SetPoints(path, {{0.0f, 50.0f, 0.0f}, {20.0f, 60.0f, 3.0f}, {2.0f, 7.0f, 0.0f}});
  path.SnapToGround(ground);
  EXPECT_EQ(path.path[1]->keys[0].value, 50.0f);  // snapping is off

  path.snap_to_ground = true;
  path.SnapToGround(ground);
  EXPECT_NEAR(path.path[1]->keys[0].value, 5.0f, 1e-4f);
  EXPECT_NEAR(path.path[1]->keys[1].value, 8.0f, 1e-4f);
  EXPECT_NEAR(path.path[1]->keys[2].value, 5.0f, 1e-4f);
  EXPECT_EQ(path.path[0]->keys[1].value, 20.0f);
  EXPECT_EQ(path.path[2]->keys[1].value, 3.0f);
}

TEST_F(WalkPathGround, SnappingStopsAtAKeyWithoutGroundWithinRange)
{
  walk_path_c path;
  path.snap_to_ground = true;
  // Key 1 is beside the ground, key 2 above it but out of range.
  SetPoints(path, {{0.0f, 50.0f, 0.0f}, {50.0f, 60.0f, 0.0f}, {0.0f, 2000.0f, 0.0f}});
  // Returns true only for the exception with exactly this message; a normal return or another
  // runtime_error gives false.
  const auto snap_fails = [&path, this] {
    try {
      path.SnapToGround(ground);
    } catch (const std::runtime_error& error) {
      return std::string(error.what()) == "Couldn't find intersection for path key.";
    }
    return false;
  };
  EXPECT_TRUE(snap_fails());
  // Key 0 was reached before the miss and keeps its new height.
  EXPECT_NEAR(path.path[1]->keys[0].value, 5.0f, 1e-4f);
  EXPECT_EQ(path.path[1]->keys[1].value, 60.0f);
  path.path[0]->keys[1].value = 0.0f;  // over the ground now: key 2 fails next
  // The second run starts again at key 0, which now lies exactly on the ground at height 5. It
  // must still find that ground, or the run would never reach key 1.
  EXPECT_TRUE(snap_fails());
  EXPECT_NEAR(path.path[1]->keys[1].value, 5.0f, 1e-4f);
  // Key 2 is 1995 units above the low square, beyond the range of 1000 used for the probes.
  EXPECT_EQ(path.path[1]->keys[2].value, 2000.0f);
}

class WalkPathVisual : public ::testing::Test {
protected:
  // The memory reader's destructor may raise, which would make the implicit destructor looser than
  // the one in the gtest base class and stop the fixture from compiling. Declared noexcept, it
  // ends the program if an exception does escape.
  ~WalkPathVisual() noexcept override {}

  void SetUp() override
  {
    // The marker model is a LightWave object, so its reader has to be registered before a visual
    // is built. The model itself is a single triangle served from memory under the path that
    // walk_path_c asks for.
    RegisterLightWaveReaders();
    files.AddFile(walk_path_c::marker_model, Form("LWO2", Tags({"ball"}) +
                                                             Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                                             Faces({{0, 1, 2}}) + SurfaceTags(0, 1, 0)));
    path.name = "route";
    SetPoints(path, {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 10.0f}});
  }

  // The name with the path's id in hex.
  std::string Named(const std::string& _pattern, int _number = -1) const
  {
    char text[128];
    // A negative number selects the form for patterns with only the id. The pattern must have
    // exactly as many conversions as the values passed, since snprintf can't check a pattern given
    // at run time.
    if (_number < 0)
      std::snprintf(text, sizeof text, _pattern.c_str(), path.id);
    else
      std::snprintf(text, sizeof text, _pattern.c_str(), _number, path.id);
    return text;
  }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
  // Members are destroyed in reverse order, so the path goes first and the scene goes before the
  // renderer it points to.
  aggregate_c scene{"scene", &renderer};
  walk_path_c path;
};

// The scene receives one aggregate named after the path. Its children are one aggregate per key,
// in key order, followed by a single object that holds all the lines.
TEST_F(WalkPathVisual, KeysStepsAndLinesAreBuiltIntoTheScene)
{
  path.BuildVisual(&scene, &renderer);
  ASSERT_EQ(scene.GetObjects().size(), 1u);
  auto* visual = dynamic_cast<aggregate_c*>(scene.GetObjects()[0]);
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(path.visual, visual);
  EXPECT_EQ(visual->name, "route");
  ASSERT_EQ(visual->GetObjects().size(), 4u);  // three keys and the lines

  struct case_t {
    int key;
    size_t markers;
  };
  // A key that starts a segment has its own marker and 10 step markers, 11 in all; the last key
  // has only its own.
  for (const case_t& test : {case_t{0, 11}, case_t{1, 11}, case_t{2, 1}}) {
    SCOPED_TRACE(test.key);
    auto* key = dynamic_cast<aggregate_c*>(visual->GetObjects()[test.key]);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->name, Named("route_key_aggregate_%d_%x", test.key).c_str());
    ASSERT_EQ(key->GetObjects().size(), test.markers);
    const null_object_c& marker = *key->GetObjects()[0];
    EXPECT_EQ(marker.name, Named("route_key_%d_%x", test.key).c_str());
    EXPECT_EQ(marker.position, path.GetPoint(test.key));
    EXPECT_EQ(marker.scale, vector3_c(3.0f, 3.0f, 3.0f));
    EXPECT_NE(dynamic_cast<const geom_object_c*>(&marker), nullptr);
    if (test.markers > 1) {
      // Index 0 is the key's own marker, so step n sits at index n, and step 10 must coincide with
      // the next key.
      const null_object_c& last = *key->GetObjects()[10];
      EXPECT_EQ(last.name, Named("route_key_step_%d_%x", 10).c_str());
      EXPECT_EQ(last.scale, vector3_c(1.0f, 1.0f, 1.0f));
      EXPECT_NEAR((last.position - path.GetPoint(test.key + 1)).Length(), 0.0f, 1e-3f);
    }
  }

  auto* lines = dynamic_cast<geom_object_c*>(visual->GetObjects()[3]);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->name, "route");
  ASSERT_EQ(lines->GetMeshCount(), 1);
  const mesh_c& mesh = *lines->GetMesh(0);
  EXPECT_EQ(mesh.name, Named("route_key_lines_msh_%x").c_str());
  EXPECT_EQ(mesh.GetGeometry().name, Named("route_key_lines_%x").c_str());
  const auto set = std::dynamic_pointer_cast<line_set_c>(mesh.GetGeometry().primitive_sets.at(0));
  ASSERT_NE(set, nullptr);
  // Two segments of 10 steps each give 20 lines.
  EXPECT_EQ(set->lines.size(), 20u);
  const material_c* material = mesh.GetMaterial(0);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->name, Named("route_key_lines_mat_%x").c_str());
  EXPECT_EQ(material->color, vector3_c(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(material->luminosity, 1.0f);
  EXPECT_EQ(material->diffusion, 1.0f);
}

// ApplyParameters takes no scene or renderer, so the path has to remember those given to
// BuildVisual. The rebuild keeps the same aggregate and replaces its children: there are still 4,
// not 8, and pointers to the visual stay valid.
TEST_F(WalkPathVisual, ApplyingTheSheetRebuildsTheSameVisual)
{
  path.BuildVisual(&scene, &renderer);
  null_object_c* visual = path.visual;
  renderer.ClearCalls();
  path.key_scale = 2.0f;
  path.ApplyParameters();
  ASSERT_EQ(scene.GetObjects().size(), 1u);
  EXPECT_EQ(path.visual, visual);
  const auto& keys = dynamic_cast<aggregate_c*>(visual)->GetObjects();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(dynamic_cast<aggregate_c*>(keys[0])->GetObjects()[0]->scale, vector3_c(2.0f, 2.0f, 2.0f));
  std::vector<std::string> purges;
  // Only operations that begin with Purge are compared, and their order counts. The calls of the
  // first build were cleared above, so these come from the rebuild alone.
  for (const auto& call : renderer.calls)
    if (call.operation.rfind("Purge", 0) == 0) purges.push_back(call.operation);
  EXPECT_EQ(purges, (std::vector<std::string>{"PurgeFonts", "PurgeGeometries", "PurgeTextures"}));

  // A clone builds its own visual in the same scene.
  const std::unique_ptr<parameter_object_c> copy = path.Clone();
  EXPECT_EQ(scene.GetObjects().size(), 2u);
  EXPECT_NE(copy->visual, visual);
}

// A single point gives no segment, so there are no step markers and no lines object is added.
TEST_F(WalkPathVisual, OneKeyGetsAMarkerAndNoLines)
{
  SetPoints(path, {{1.0f, 2.0f, 3.0f}});
  path.BuildVisual(&scene, &renderer);
  const auto& children = dynamic_cast<aggregate_c*>(path.visual)->GetObjects();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(dynamic_cast<aggregate_c*>(children[0])->GetObjects().size(), 1u);
}

TEST_F(WalkPathVisual, AMissingMarkerModelLeavesTheVisualAsItWas)
{
  path.BuildVisual(&scene, &renderer);
  files.files.clear();
  // The failed rebuild must not cost the visual its existing children, so all four are still there
  // after the exception.
  EXPECT_THROW(path.BuildVisual(&scene, &renderer), file_error_c);
  EXPECT_EQ(dynamic_cast<aggregate_c*>(path.visual)->GetObjects().size(), 4u);

  walk_path_c unseen;
  EXPECT_THROW(unseen.BuildVisual(&scene, &renderer), file_error_c);
  EXPECT_EQ(unseen.visual, nullptr);
  // The failed first build adds nothing to the scene; the one object is the visual of the other
  // path.
  EXPECT_EQ(scene.GetObjects().size(), 1u);
  // Without an aggregate there is nowhere to show it.
  unseen.BuildVisual(nullptr, &renderer);
  // The model is still missing at this point, so a return without an exception shows that a null
  // aggregate ends the build before the model is needed.
  EXPECT_EQ(unseen.visual, nullptr);
}

} // namespace
