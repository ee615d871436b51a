/*
 * Checks how a ground model is cut into tiles and how a model file is loaded by its ending. The
 * ground tests build a mesh in memory, pass it to SplitIntoTiles and count the triangles of every
 * tile that comes back, so both lost triangles and border copies show in the sums. The loading
 * test first writes its files into a temporary folder, then loads each one and looks at the type,
 * name and triangle count of the result, or at the error thrown.
 */
#include "app/planet.h"

#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scenefiles/document_fixtures.h"
#include "scenefiles/object_document.h"
#include "support/test_data.h"
#include "support/triangle_sets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

// A flat square of side 2 × _half in x and z, as _cells × _cells quads of
// two triangles each.
std::unique_ptr<geom_object_c> MakeGround(float _half, int _cells)
{
  // The grid has _cells + 1 vertices a side, shared between neighbouring quads. MakeGround(500,
  // 10) gives a step of 100, 11 × 11 = 121 vertices and 10 × 10 × 2 = 200 triangles. _cells must
  // not be 0, as the step divides by it.
  std::vector<vector3_c> positions;
  std::vector<triangle_t> triangles;
  const float step = 2.0f * _half / float(_cells);
  for (int row = 0; row <= _cells; ++row)
    for (int column = 0; column <= _cells; ++column)
      positions.emplace_back(-_half + step * float(column), 0.0f, -_half + step * float(row));
  // Vertices are stored row by row, so with 10 cells row 1, column 2 is vertex 1 × 11 + 2 = 13.
  const auto index = [&](int _row, int _column) { return uint32(_row * (_cells + 1) + _column); };
  for (int row = 0; row < _cells; ++row)
    for (int column = 0; column < _cells; ++column) {
      // Both triangles of a quad share the diagonal from (row, column) to (row + 1, column + 1).
      triangles.push_back({index(row, column), index(row, column + 1), index(row + 1, column + 1)});
      triangles.push_back({index(row, column), index(row + 1, column + 1), index(row + 1, column)});
    }
  geometry_def_c geometry("ground");
  geometry.format = render_op_t(true, 0, 0, false, false, 0);
  geometry.primitive_sets.push_back(velmora_test::MakeTriangleSet(positions, triangles));
  auto ground = std::make_unique<geom_object_c>("planet", nullptr);
  mesh_c* mesh = ground->CreateMesh("ground", geometry);
  material_c* material = ground->CreateMaterial("rock");
  ground->SetMeshMaterial(mesh, 0, material);
  return ground;
}

// Sums over the primitive sets of the tile's current mesh. The tile must have a mesh, and each set
// must be a triangle_set_c, because the cast is unchecked.
size_t CountTriangles(const geom_object_c& _tile)
{
  size_t count = 0;
  for (const auto& set : _tile.GetCurrentMesh()->GetGeometry().primitive_sets)
    count += static_cast<const triangle_set_c&>(*set).triangles.size();
  return count;
}

TEST(planet_test, SplitsAThousandUnitSquareIntoTwentyFiveTiles)
{
  const auto ground = MakeGround(500.0f, 10);
  // The caller owns the returned aggregate. Five tiles a side over 1000 units are 200 units wide
  // each, so the cuts at -300, -100, 100 and 300 fall on grid lines of the 100-unit mesh and many
  // triangles touch a border.
  std::unique_ptr<aggregate_c> tiles(SplitIntoTiles(*ground, 5, 3000.0f, nullptr));
  EXPECT_EQ(tiles->name, "planet");
  ASSERT_EQ(tiles->GetObjects().size(), 25u);
  std::set<std::string> names;
  size_t total = 0;
  for (null_object_c* object : tiles->GetObjects()) {
    auto* tile = dynamic_cast<geom_object_c*>(object);
    ASSERT_NE(tile, nullptr);
    names.insert(tile->name.GetData());
    EXPECT_FLOAT_EQ(tile->GetCurrentMesh()->lod_distance, 3000.0f);
    ASSERT_EQ(tile->GetMaterialCount(), 1);
    EXPECT_EQ(tile->GetMaterial(0)->name, "rock");
    // The material has the same name but is another object: a tile must not share the ground's
    // material.
    EXPECT_NE(tile->GetMaterial(0), ground->GetMaterial(0));
    EXPECT_EQ(tile->GetCurrentMesh()->GetMaterial(0), tile->GetMaterial(0));
    total += CountTriangles(*tile);
    // Each tile keeps its triangles' own three vertices.
    const auto& set = static_cast<const triangle_set_c&>(*tile->GetCurrentMesh()->GetGeometry().primitive_sets[0]);
    EXPECT_EQ(set.vertices.size(), 3 * set.triangles.size());
  }
  // The names carry the two tile indices, which run from 0 to 4.
  EXPECT_TRUE(names.count("Tile 0x0") && names.count("Tile 4x4") && names.count("Tile 3x1"));
  // Triangles on the borders go into every tile they touch.
  EXPECT_GT(total, 200u);
}

TEST(planet_test, BorderTrianglesGoToBothTilesAndEmptyTilesAreLeftOut)
{
  // Two triangles over a 1000-unit square cut into 2 × 2 tiles: one lies
  // left of x = 0 across both rows, the other crosses x = 0 in the far row;
  // the near right tile stays empty.
  geometry_def_c geometry("g");
  // The vertices reach from -500 to 500 in x and z, so the cuts lie at x = 0 and z = 0. The first
  // triangle has x of -400 or less and spans both rows; the second has z of 10 or more and spans
  // both columns.
  geometry.primitive_sets.push_back(velmora_test::MakeTriangleSet(
      {{-500, 0, -500}, {-400, 0, -500}, {-500, 0, 500}, {-100, 0, 10}, {100, 0, 10}, {500, 0, 500}},
      {{0, 1, 2}, {3, 4, 5}}));
  geom_object_c ground("g", nullptr);
  ground.CreateMesh("m", geometry);
  std::unique_ptr<aggregate_c> tiles(SplitIntoTiles(ground, 2, -1.0f, nullptr));
  EXPECT_EQ(tiles->GetObjects().size(), 3u);
  size_t left = 0, right = 0;
  for (null_object_c* object : tiles->GetObjects()) {
    auto* tile = static_cast<geom_object_c*>(object);
    // The distance of -1 passed in comes out as 0 on the tiles' meshes.
    EXPECT_FLOAT_EQ(tile->GetCurrentMesh()->lod_distance, 0.0f);
    const std::string name = tile->name.GetData();
    // A search from the back limited to position 0 is a test for the prefix: the first index is
    // the column, and column 0 is the left one.
    if (name.rfind("Tile 0x", 0) == 0)
      left += CountTriangles(*tile);
    else
      right += CountTriangles(*tile);
  }
  // The first triangle counts in both left tiles and the second in the far left one, 2 + 1 = 3.
  // The far right tile holds the second triangle alone.
  EXPECT_EQ(left, 3u);
  EXPECT_EQ(right, 1u);
}

// An editor object document of one group; a game-object group carries
// the geometry.
void WriteObjectDocument(const std::filesystem::path& _path, std::unique_ptr<geom_object_c> _geometry,
                         bool _game_object)
{
  object_document_c document;
  auto group = std::make_unique<object_group_c>();
  group->name = "ground";
  group->game_object = _game_object;
  // The geometry is set even when the group is no game object, so in that case the flag alone
  // tells the loader that there is no model.
  group->geometry = std::move(_geometry);
  document.groups.push_back(std::move(group));
  // Read also writes when it is given a saver. The stream is a temporary that closes at the end of
  // this statement, so the file is complete before a test loads it.
  std::ofstream(_path, std::ios::binary)
      << velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Read(_saver, nullptr); });
}

TEST(planet_test, ModelFilesGoByTheirEnding)
{
  // ".op" in any case is an editor parameter-object file whose model the
  // caller gets a copy of; anything else is a scene-node file.
  velmora_test::temp_folder_c folder;
  const auto path = [&](const char* _name) { return (folder.Path() / _name).string(); };
  WriteObjectDocument(folder.Path() / "planet.op", MakeGround(500.0f, 2), true);
  WriteObjectDocument(folder.Path() / "planet.OP", MakeGround(500.0f, 2), true);
  // This ending starts with ".op" but goes on, so a loader that only looked for ".op" somewhere in
  // the name would take the file for an editor document.
  null_object_c("node").Save(path("planet.op1").c_str());
  struct case_t {
    const char* file;
    const char* name;
    bool geometry;
  };
  for (const case_t& entry : {case_t{"planet.op", "ground", true}, case_t{"planet.OP", "ground", true},
                              case_t{"planet.op1", "node", false}}) {
    std::unique_ptr<null_object_c> model(LoadModelFile(path(entry.file).c_str(), nullptr));
    ASSERT_NE(model, nullptr) << entry.file;
    EXPECT_EQ(model->name, entry.name) << entry.file;
    auto* geometry = dynamic_cast<geom_object_c*>(model.get());
    EXPECT_EQ(geometry != nullptr, entry.geometry) << entry.file;
    if (geometry != nullptr) {
      ASSERT_NE(geometry->GetCurrentMesh(), nullptr);
      // Two cells a side give 2 × 2 × 2 = 8 triangles.
      EXPECT_EQ(CountTriangles(*geometry), 8u) << entry.file;
    }
  }

  // A document without a model, and missing files.
  WriteObjectDocument(folder.Path() / "bare.op", MakeGround(500.0f, 2), false);
  struct error_t {
    const char* file;
    int cause;
  };
  // A document that has no game-object group is reported with the same cause as a file that is not
  // there.
  for (const error_t& entry : {error_t{"bare.op", file_error_c::cause_does_not_exist},
                               error_t{"missing.op1", file_error_c::cause_does_not_exist}}) {
    try {
      // Deleting the result keeps a model that is returned against expectation from leaking; the
      // failure on the next line is reached only when nothing was thrown.
      delete LoadModelFile(path(entry.file).c_str(), nullptr);
      ADD_FAILURE() << entry.file;
    } catch (const file_error_c& _error) {
      EXPECT_EQ(_error.GetCause(), entry.cause) << entry.file;
      EXPECT_NE(std::string(_error.path.GetData()).find(entry.file), std::string::npos) << entry.file;
    }
  }
}

} // namespace
