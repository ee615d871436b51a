/*
 * Checks walk_path_c against real scene objects, in two groups with a fixture each. The first
 * lowers the path's keys onto ground meshes and shows what remains when a key finds no ground. The
 * second builds the path's markers and lines into a scene, using a marker model served from memory
 * and a renderer that records its calls. Rebuilding, cloning and failing builds are then judged by
 * the children of the visual and by the recorded calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/file_error.h"
#include "lwo_builder.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/lightwave_readers.h"
#include "scenefiles/walk_path.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

using namespace lwo_bytes;

namespace {

// Replaces the path's keys with the given points, one envelope per axis. Key i gets the time i + 1
// on all three axes, so one index always addresses one point.
void SetPoints(walk_path_c& _path, const std::vector<vector3_c>& _points)
{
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

// A square of ground at the height, 20 units across around the origin.
geom_object_c* MakeGround(const char* _name, float _height)
{
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(4);
  set->vertices[0].position = {-10.0f, _height, -10.0f};
  set->vertices[1].position = {-10.0f, _height, 10.0f};
  set->vertices[2].position = {10.0f, _height, 10.0f};
  set->vertices[3].position = {10.0f, _height, -10.0f};
  // Both triangles use the diagonal from corner 0 to corner 2 and are wound the same way, with the
  // cross product of their edges pointing up.
  set->triangles = {{0, 1, 2}, {0, 2, 3}};
  geometry_def_c definition(_name);
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets.push_back(set);
  auto* ground = new geom_object_c(_name, nullptr);
  ground->CreateMesh(_name, definition);
  return ground;
}

// The low square covers x from -10 to 10 at height 5; the high one, shifted by 20, covers x from
// 10 to 30 at height 8. Positions are set before the world transformations are calculated, which
// would otherwise lack the shift.
class WalkPathGround : public ::testing::Test {
protected:
  void SetUp() override
  {
    ground.AddObject(MakeGround("low", 5.0f));
    ground.AddObject(MakeGround("high", 8.0f))->position = {20.0f, 0.0f, 0.0f};
    ground.CalculateWorldTransformation(nullptr);
    ground.CalculateChildrenWorldTransformation(nullptr);
  }
  aggregate_c ground{"ground", nullptr};
};

// Only the y values change: the keys at x = 0 and x = 2 drop to 5 and the key at x = 20 drops to
// 8, while x and z stay as they were.
TEST_F(WalkPathGround, KeysSnapOntoTheNearestObjectBelow)
{
  walk_path_c path;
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

// Snapping works through the keys in order and raises at the first miss, leaving earlier keys
// snapped and later ones untouched. The test then moves the failing key over the ground to see the
// next one fail.
TEST_F(WalkPathGround, SnappingStopsAtAKeyWithoutGroundWithinRange)
{
  walk_path_c path;
  path.snap_to_ground = true;
  // Key 1 is beside the ground, key 2 above it but out of range.
  SetPoints(path, {{0.0f, 50.0f, 0.0f}, {50.0f, 60.0f, 0.0f}, {0.0f, 2000.0f, 0.0f}});
  // Turns the expected exception into true; no exception, or a runtime_error with another message,
  // gives false.
  const auto snap_fails = [&path, this] {
    try {
      path.SnapToGround(ground);
    } catch (const std::runtime_error& error) {
      return std::string(error.what()) == "Couldn't find intersection for path key.";
    }
    return false;
  };
  EXPECT_TRUE(snap_fails());
  EXPECT_NEAR(path.path[1]->keys[0].value, 5.0f, 1e-4f);
  EXPECT_EQ(path.path[1]->keys[1].value, 60.0f);
  path.path[0]->keys[1].value = 0.0f;  // over the ground now: key 2 fails next
  // Key 0 already lies on the ground from the first run and has to be found there again before key
  // 1 can be reached.
  EXPECT_TRUE(snap_fails());
  EXPECT_NEAR(path.path[1]->keys[1].value, 5.0f, 1e-4f);
  EXPECT_EQ(path.path[1]->keys[2].value, 2000.0f);
}

class WalkPathVisual : public ::testing::Test {
protected:
  // Stated as noexcept because the memory reader's destructor may raise, and the implicit
  // destructor would then be looser than the gtest base class permits.
  ~WalkPathVisual() noexcept override {}

  void SetUp() override
  {
    // The reader for LightWave files must be registered before BuildVisual loads the marker model,
    // which here is a single triangle.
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
    // Without a number the pattern may hold only the conversion for the id; with one, the number
    // comes first and the id second.
    if (_number < 0)
      std::snprintf(text, sizeof text, _pattern.c_str(), path.id);
    else
      std::snprintf(text, sizeof text, _pattern.c_str(), _number, path.id);
    return text;
  }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
  // The scene keeps a pointer to the renderer, so the renderer is declared first and destroyed
  // later.
  aggregate_c scene{"scene", &renderer};
  walk_path_c path;
};

// The visual holds one aggregate per key, in key order, and then one object with all the lines.
// The marker scales of 3 and 1 are the path's default key and step scales.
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
  // The first two keys each start a segment and hold their own marker plus 10 steps; the last key
  // starts none.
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
      const null_object_c& last = *key->GetObjects()[10];
      EXPECT_EQ(last.name, Named("route_key_step_%d_%x", 10).c_str());
      EXPECT_EQ(last.scale, vector3_c(1.0f, 1.0f, 1.0f));
      // The tenth step ends the segment, so it lies on the next key's point.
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
  // Each of the two segments contributes 10 lines.
  EXPECT_EQ(set->lines.size(), 20u);
  const material_c* material = mesh.GetMaterial(0);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->name, Named("route_key_lines_mat_%x").c_str());
  EXPECT_EQ(material->color, vector3_c(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(material->luminosity, 1.0f);
  EXPECT_EQ(material->diffusion, 1.0f);
}

// Applying the parameters rebuilds into the aggregate of the first build, using the scene and
// renderer remembered from then. The child count stays at 4 because old children are replaced, not
// added to.
TEST_F(WalkPathVisual, ApplyingTheSheetRebuildsTheSameVisual)
{
  path.BuildVisual(&scene, &renderer);
  null_object_c* visual = path.visual;
  // Clears the calls of the first build so that the purges compared below belong to the rebuild.
  renderer.ClearCalls();
  path.key_scale = 2.0f;
  path.ApplyParameters();
  ASSERT_EQ(scene.GetObjects().size(), 1u);
  EXPECT_EQ(path.visual, visual);
  const auto& keys = dynamic_cast<aggregate_c*>(visual)->GetObjects();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(dynamic_cast<aggregate_c*>(keys[0])->GetObjects()[0]->scale, vector3_c(2.0f, 2.0f, 2.0f));
  std::vector<std::string> purges;
  for (const auto& call : renderer.calls)
    if (call.operation.rfind("Purge", 0) == 0) purges.push_back(call.operation);
  EXPECT_EQ(purges, (std::vector<std::string>{"PurgeFonts", "PurgeGeometries", "PurgeTextures"}));

  // A clone builds its own visual in the same scene.
  const std::unique_ptr<parameter_object_c> copy = path.Clone();
  EXPECT_EQ(scene.GetObjects().size(), 2u);
  EXPECT_NE(copy->visual, visual);
}

// One point forms no segment, so the visual has one key aggregate with one marker and no lines
// object.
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
  // The build fails for want of the model, yet the children from the earlier build must all
  // remain.
  EXPECT_THROW(path.BuildVisual(&scene, &renderer), file_error_c);
  EXPECT_EQ(dynamic_cast<aggregate_c*>(path.visual)->GetObjects().size(), 4u);

  walk_path_c unseen;
  EXPECT_THROW(unseen.BuildVisual(&scene, &renderer), file_error_c);
  // A path that was never shown must not be left with a half-built visual when its first build
  // fails.
  EXPECT_EQ(unseen.visual, nullptr);
  EXPECT_EQ(scene.GetObjects().size(), 1u);
  // Without an aggregate there is nowhere to show it.
  unseen.BuildVisual(nullptr, &renderer);
  // No exception is raised although the model is still missing, so the null aggregate is dealt
  // with before the model is loaded.
  EXPECT_EQ(unseen.visual, nullptr);
}

} // namespace
