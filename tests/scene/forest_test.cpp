/*
 * Checks forest_c, which scatters trees made of two crossed quads over a square of cells, guided
 * by a density map and one random seed a cell. Woods() builds a small forest, Cull() plays one
 * frame, and Set() and Feet() turn the resulting mesh back into tree positions. A fixed forest is
 * built whole by RebuildMeshes() and can share its geometry with its equals; the others refill
 * their batches a few cells a frame while they are culled. Order matters throughout: settings come
 * first, then the world transformation, then building or culling, before the meshes are looked at.
 */
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"
#include "image/image.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/forest.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/terrain.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/recording_renderer.h"

namespace {

image_c Density(int _side, uint8 _value)
{
  image_c image(_side, _side, format_e::grayscale);
  // One byte a pixel. The cast stands before the multiplication, so the product is formed in
  // size_t and not in int.
  std::memset(image.GetData(), _value, static_cast<size_t>(_side) * _side);
  return image;
}

// A 4 × 4 map over 40 × 40 at density 0.1: 10 candidates per cell of area
// 100, so a full pixel plants 9.
std::unique_ptr<forest_c> Woods(bool _fixed, renderer_c* _renderer = nullptr, uint8 _pixel = 255)
{
  auto forest = std::make_unique<forest_c>("woods", _renderer);
  if (_fixed) forest->SetFlags(forest_fixed);
  forest->SetExtent(40.0f);
  forest->SetTreeDensity(0.1f);
  forest->SetTreeDensityMap(Density(4, _pixel));
  forest->SetTreeWidth(1.0f, 2.0f);
  forest->SetTreeHeight(3.0f, 5.0f);
  forest->SetVisibilityRange(100.0f);
  forest->CalculateWorldTransformation(nullptr);
  return forest;
}

// The first primitive set of a mesh, seen as triangles. The downcast is unchecked, so it holds
// only for meshes built from a triangle_set_c, while at(0) throws for a mesh without sets. The
// reference lasts only as long as something still holds that set, so copy what is needed before a
// rebuild.
const triangle_set_c& Set(const mesh_c& _mesh)
{
  return static_cast<const triangle_set_c&>(*_mesh.GetGeometry().primitive_sets.at(0));
}

// The foot of every tree: the middle of its first quad's bottom edge.
std::vector<vector3_c> Feet(const triangle_set_c& _set)
{
  std::vector<vector3_c> feet;
  // Eight vertices make a tree, and 2 and 3 are the lower corners of its first quad. For a tree of
  // width 2 at (10, 1, 0) they are (9, 1, 0) and (11, 1, 0), whose mean is the foot again. An
  // empty set gives no feet, and an incomplete last tree is passed over.
  for (size_t v = 0; v + 8 <= _set.vertices.size(); v += 8)
    feet.push_back((_set.vertices[v + 2].position + _set.vertices[v + 3].position) * 0.5f);
  return feet;
}

// Heading 0 looks along +z and the angle is in radians, so 3.14159265 turns the camera round.
// Position and rotation are plain members, so the world transformation has to be worked out after
// both are set.
camera_c CameraAt(const vector3_c& _position, float _heading = 0.0f)
{
  camera_c camera("eye");
  camera.position = _position;
  camera.rotation = euler_c(_heading, 0.0f, 0.0f);
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(640, 480, 1.0f, 0.1f, 100000.0f);
  return camera;
}

// Plays one frame and drops the lists of drawables. The tests use the answer and the side effect:
// a forest that is not fixed moves its planting pass forward in this call, so the number of calls
// matters.
bool Cull(forest_c& _forest, const camera_c& _camera)
{
  std::vector<null_object_c*> solid;
  std::vector<null_object_c*> translucent;
  return _forest.Cull(solid, translucent, nullptr, _camera, 0, 0);
}

TEST(ForestTest, DerivedCountsOfALargeMap)
{
  forest_c forest("large", nullptr);
  forest.SetExtent(2000.0f);
  forest.SetTreeDensity(0.01f);
  forest.SetTreeDensityMap(Density(64, 255));
  forest.SetVisibilityRange(500.0f);
  EXPECT_EQ(forest.GetCellsPerSide(), 64);
  // A cell is 2000 / 64 = 31.25 wide. Its area of 976.6 at density 0.01 gives 9.77 candidates, cut
  // to 9.
  EXPECT_EQ(forest.GetTreesPerCell(), 9);
  EXPECT_EQ(forest.GetCellSeeds().size(), 64u * 64u);
  EXPECT_EQ(forest.GetVisibleBudget(), 2945);  // 500² × 3π/8 × 0.01
  forest.CalculateWorldTransformation(nullptr);
  ASSERT_TRUE(Cull(forest, CameraAt({0.0f, 10.0f, 0.0f})));
  // One frame handles 103 of the 4096 cells, so a whole pass takes 40 frames: 39 × 103 = 4017
  // still falls short.
  EXPECT_EQ(forest.GetNextCell(), 103);
}

TEST(ForestTest, FixedForestPlantsOneLessThanTheCandidatesOfAFullCell)
{
  std::unique_ptr<forest_c> forest = Woods(true);
  forest->RebuildMeshes();
  ASSERT_EQ(forest->GetMeshes().size(), 1u);
  const triangle_set_c& set = Set(*forest->GetMeshes()[0]);
  // 16 cells of 9 trees, each tree with two quads, make 1152 vertices and 576 triangles.
  EXPECT_EQ(set.vertices.size(), 16u * 9u * 8u);
  EXPECT_EQ(set.triangles.size(), 16u * 9u * 4u);
  EXPECT_FALSE(forest->GetMeshes()[0]->GetGeometry().dynamic);
  for (const vector3_c& foot : Feet(set)) {
    // The extent of 40 is centred on the forest's origin, so no foot may lie further than 20 out
    // on either axis.
    EXPECT_LE(std::fabs(foot.x), 20.0f);
    EXPECT_LE(std::fabs(foot.z), 20.0f);
    // No terrain was applied, so the feet stand at exactly 0 and need no tolerance.
    EXPECT_EQ(foot.y, 0.0f);
  }
}

// Planting one tree less than the candidates would leave one tree for two candidates, but the
// expected number is none, for fixed and dynamic forests alike.
TEST(ForestTest, TooFewCandidatesGrowNothing)
{
  for (bool fixed : {true, false}) {
    SCOPED_TRACE(fixed);
    velmora_test::recording_renderer_c renderer;
    std::unique_ptr<forest_c> forest = Woods(fixed, &renderer);
    forest->SetTreeDensity(0.025f);  // 2.5 candidates per cell, truncated
    EXPECT_EQ(forest->GetTreesPerCell(), 2);
    // The camera creeps forward by 0.01 a frame, because an unmoved camera causes no regeneration.
    // At one of the 16 cells a frame, 41 frames cover more than two passes.
    for (int frame = 0; frame < 41; ++frame) Cull(*forest, CameraAt({0.0f, 2.0f, -30.0f + frame * 0.01f}));
    for (const mesh_c* mesh : forest->GetMeshes()) {
      size_t trees = 0;
      // Counts vertices away from the origin, since a dynamic batch may hold reserved vertices
      // that are still zero. A planted tree would show up through its upper corners, which are at
      // least 3 above the ground.
      for (const vertex_t& vertex : Set(*mesh).vertices) trees += vertex.position.Length() != 0.0f;
      EXPECT_EQ(trees, 0u);
    }
  }
}

TEST(ForestTest, SameSeedsGrowTheSameTreesAndWidthKeepsPlaces)
{
  std::unique_ptr<forest_c> forest = Woods(true);
  ofs_file_c out;
  // The seeds travel in the chunk. That is what lets the twin grow the same trees without drawing
  // any random numbers of its own.
  forest->Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<forest_c> twin(forest_c::Read(in, nullptr));
  ASSERT_NE(twin, nullptr);
  twin->CalculateWorldTransformation(nullptr);
  forest->RebuildMeshes();
  twin->RebuildMeshes();
  const triangle_set_c& a = Set(*forest->GetMeshes()[0]);
  const triangle_set_c& b = Set(*twin->GetMeshes()[0]);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  for (size_t v = 0; v < a.vertices.size(); ++v) ASSERT_TRUE(a.vertices[v].IsIdentical(b.vertices[v])) << v;

  // Feet and texture columns are copied out before the twin is rebuilt; after that the reference b
  // must not be used.
  const std::vector<vector3_c> feet = Feet(a);
  std::vector<float> species;
  for (size_t v = 0; v < a.vertices.size(); v += 8) species.push_back(a.vertices[v].texture_coordinates[0].x);
  twin->SetTreeWidth(0.5f, 0.75f);
  twin->RebuildMeshes();
  const triangle_set_c& narrow = Set(*twin->GetMeshes()[0]);
  const std::vector<vector3_c> narrow_feet = Feet(narrow);
  ASSERT_EQ(narrow_feet.size(), feet.size());
  for (size_t t = 0; t < feet.size(); ++t) {
    // The foot is recomputed from corners that lie half a width to either side, so another width
    // may leave a rounding difference. The texture column is passed through and has to match
    // exactly.
    EXPECT_NEAR((narrow_feet[t] - feet[t]).Length(), 0.0f, 1e-4f);
    EXPECT_EQ(narrow.vertices[t * 8].texture_coordinates[0].x, species[t]);
  }

  // A new map of another size draws new seeds from the global generator.
  const std::vector<int32> seeds = twin->GetCellSeeds();
  // A map with the same side keeps the seeds although its pixels differ. The 5 × 5 map after it
  // has another number of cells and needs 25 seeds.
  twin->SetTreeDensityMap(Density(4, 128));
  EXPECT_EQ(twin->GetCellSeeds(), seeds);
  twin->SetTreeDensityMap(Density(5, 128));
  EXPECT_EQ(twin->GetCellSeeds().size(), 25u);
}

// A scene loaded again grows the same fixed forests: they share the set of
// the first instead of building and holding another. Other trees get a set
// of their own, and a forest made dynamic builds batches of its own.
TEST(ForestTest, FixedForestsOfTheSameTreesShareOneSet)
{
  std::unique_ptr<forest_c> forest = Woods(true);
  ofs_file_c out;
  forest->Write(out);
  // Each call opens a new reader over the same bytes and so starts at the beginning of the chunk.
  // The lambda holds out by reference, which therefore has to outlive it.
  auto read = [&out] {
    ifs_file_c in(out.GetData(), out.GetSize());
    std::unique_ptr<forest_c> copy(forest_c::Read(in, nullptr));
    copy->CalculateWorldTransformation(nullptr);
    return copy;
  };
  std::unique_ptr<forest_c> twin = read();
  std::unique_ptr<forest_c> third = read();
  // The first forest builds the set and the two others find it. Comparing addresses below is what
  // tells sharing from merely equal vertices.
  forest->RebuildMeshes();
  twin->RebuildMeshes();
  third->RebuildMeshes();
  const triangle_set_c& shared = Set(*forest->GetMeshes().at(0));
  EXPECT_EQ(&Set(*twin->GetMeshes().at(0)), &shared);
  EXPECT_EQ(&Set(*third->GetMeshes().at(0)), &shared);
  // A copy and not a reference, because the end of the test asks whether the shared vertices were
  // altered in place.
  const std::vector<vertex_t> built = shared.vertices;

  twin->SetTreeWidth(0.5f, 0.75f);
  twin->RebuildMeshes();
  // The first and third forest still hold the old set, so its address cannot have been handed out
  // again and a different address does mean a separate set.
  EXPECT_NE(&Set(*twin->GetMeshes().at(0)), &shared);

  // Dynamic batches are rewritten while culling. Had this forest kept writing into the shared set,
  // the third forest's trees would change with it, which the last loop checks.
  forest->SetFlag(forest_fixed, false);
  EXPECT_TRUE(Cull(*forest, CameraAt({0.0f, 2.0f, -30.0f})));
  ASSERT_FALSE(forest->GetMeshes().empty());
  EXPECT_TRUE(forest->GetMeshes()[0]->GetGeometry().dynamic);
  const triangle_set_c& still = Set(*third->GetMeshes().at(0));
  ASSERT_EQ(still.vertices.size(), built.size());
  for (size_t v = 0; v < built.size(); ++v) ASSERT_TRUE(still.vertices[v].IsIdentical(built[v])) << v;
}

TEST(ForestTest, TerrainHeightsPlaceTreesUntilASettingDropsThem)
{
  terrain_c ground("ground", nullptr);
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(4);
  // Level ground at height 5, reaching 50 out on each side. The forest ends at 20, so every tree
  // has ground below it.
  set->vertices[0].position = {-50.0f, 5.0f, -50.0f};
  set->vertices[1].position = {-50.0f, 5.0f, 50.0f};
  set->vertices[2].position = {50.0f, 5.0f, 50.0f};
  set->vertices[3].position = {50.0f, 5.0f, -50.0f};
  set->triangles = {triangle_t{0, 1, 2}, triangle_t{0, 2, 3}};
  geometry_def_c definition("ground");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets.push_back(set);
  ground.AttachMesh(new mesh_c("ground", definition, nullptr));
  ground.CalculateWorldTransformation(nullptr);

  std::unique_ptr<forest_c> forest = Woods(true);
  forest->position = vector3_c(0.0f, 1.0f, 0.0f);  // heights are local to the forest
  // Woods() worked out the world transformation at position zero. Without this second call the
  // forest would still be placed there and the heights would come out as 5 instead of 5 - 1 = 4.
  forest->CalculateWorldTransformation(nullptr);
  forest->ApplyTerrain(&ground);
  // A grid of 4 × 4 cells has 5 × 5 corners. Tree heights are kept for all 10 candidates of a
  // cell, not just for the 9 that get planted.
  EXPECT_EQ(forest->GetCornerHeights().size(), 25u);
  EXPECT_EQ(forest->GetTreeHeights().size(), 16u * 10u);
  for (float height : forest->GetCornerHeights()) EXPECT_NEAR(height, 4.0f, 1e-3f);
  EXPECT_NEAR(forest->GetGroundMinimum(), 4.0f, 1e-3f);
  // Ground at 4 plus the tallest tree allowed, 5, bounds the forest at 9.
  EXPECT_NEAR(forest->GetBoundingBox().max.y, 4.0f + 5.0f, 1e-3f);
  forest->RebuildMeshes();
  for (const vector3_c& foot : Feet(Set(*forest->GetMeshes()[0]))) EXPECT_NEAR(foot.y, 4.0f, 1e-3f);

  // A new width leaves the trees in their places, yet it drops the terrain heights, and the next
  // rebuild puts the feet back at 0. ApplyTerrain() has to follow the settings.
  forest->SetTreeWidth(1.0f, 1.5f);
  EXPECT_TRUE(forest->GetTreeHeights().empty());
  forest->RebuildMeshes();
  for (const vector3_c& foot : Feet(Set(*forest->GetMeshes()[0]))) EXPECT_EQ(foot.y, 0.0f);
}

TEST(ForestTest, AddTreeBuildsTwoCrossedQuads)
{
  std::vector<vertex_t> vertices;
  std::vector<triangle_t> triangles;
  // A tree at (10, 1, 0), unturned, 2 wide and 3 high. The first quad runs along x from 9 to 11
  // and the second along z from 1 to -1; both reach from y = 1 up to 4, with texture v = 0 at the
  // top.
  forest_c::AddTree(vertices, triangles, vector3_c(10.0f, 1.0f, 0.0f), 0.0f, 2.0f, 3.0f,
                    vector3_c(1.0f, 0.5f, 2.0f), 0.25f, 0.5f, 100);
  ASSERT_EQ(vertices.size(), 8u);
  ASSERT_EQ(triangles.size(), 4u);
  const struct {
    int vertex;
    vector3_c position;
    float u;
    float v;
  } cases[] = {{0, {9.0f, 4.0f, 0.0f}, 0.25f, 0.0f},  {1, {11.0f, 4.0f, 0.0f}, 0.5f, 0.0f},
               {3, {11.0f, 1.0f, 0.0f}, 0.5f, 1.0f},  {4, {10.0f, 4.0f, 1.0f}, 0.25f, 0.0f},
               {7, {10.0f, 1.0f, -1.0f}, 0.5f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertex);
    EXPECT_NEAR((vertices[c.vertex].position - c.position).Length(), 0.0f, 1e-5f);
    EXPECT_EQ(vertices[c.vertex].texture_coordinates[0].x, c.u);
    EXPECT_EQ(vertices[c.vertex].texture_coordinates[0].y, c.v);
  }
  EXPECT_EQ(vertices[0].color.red, 255);
  // Colours are scaled by 255, cut and clamped: 0.5 gives 127.5 and is stored as 127, while 2.0
  // stops at 255.
  EXPECT_EQ(vertices[0].color.green, 127);
  EXPECT_EQ(vertices[0].color.blue, 255);
  EXPECT_EQ(vertices[0].color.alpha, 0);
  // Indices start at the 100 passed in and not at the size of the vertex list, which was empty
  // here. The second quad's vertices are thus 104 to 107.
  EXPECT_EQ(triangles[1].a, 101u);
  EXPECT_EQ(triangles[1].b, 103u);
  EXPECT_EQ(triangles[3].c, 106u);
}

TEST(ForestTest, DynamicPassFillsBatchesWithTreesInFrontAndPublishesOnce)
{
  velmora_test::recording_renderer_c renderer;
  std::unique_ptr<forest_c> forest = Woods(false, &renderer);
  forest->SetVisibilityRange(30.0f);  // budget 106 trees, one batch
  const camera_c camera = CameraAt({0.0f, 2.0f, 0.0f});  // looking along +z
  ASSERT_TRUE(Cull(*forest, camera));
  ASSERT_EQ(forest->GetMeshes().size(), 1u);
  EXPECT_TRUE(forest->GetMeshes()[0]->GetGeometry().dynamic);
  // The Cull() above was the first frame and created the batch. Forgetting its calls leaves only
  // what the remaining 15 frames send.
  renderer.ClearCalls();
  // 16 cells at one per frame: the pass completes in the 16th frame.
  for (int frame = 1; frame < 16; ++frame) ASSERT_TRUE(Cull(*forest, camera));
  // The cells are gathered over the whole pass and sent once at its end, when the next cell has
  // wrapped round to 0.
  EXPECT_EQ(renderer.Count("UpdateGeometry"), 1);
  EXPECT_EQ(forest->GetNextCell(), 0);

  const std::vector<vector3_c> feet = Feet(Set(*forest->GetMeshes()[0]));
  EXPECT_FALSE(feet.empty());
  EXPECT_LE(feet.size(), 106u);
  for (const vector3_c& foot : feet) EXPECT_LE((foot - vector3_c(0.0f, 2.0f, 0.0f)).Length(), 30.0f);
  // Cells wholly behind the camera hold no tree.
  for (const vector3_c& foot : feet) EXPECT_GT(foot.z, -10.0f);

  // Standing still: nothing is regenerated.
  renderer.ClearCalls();
  // 20 frames are more than a full pass of 16, so an upload could not merely be pending.
  for (int frame = 0; frame < 20; ++frame) Cull(*forest, camera);
  EXPECT_EQ(renderer.Count("UpdateGeometry"), 0);
}

TEST(ForestTest, DynamicBatchesSplitTheVisibleBudget)
{
  velmora_test::recording_renderer_c renderer;
  std::unique_ptr<forest_c> forest = Woods(false, &renderer);
  forest->SetVisibilityRange(300.0f);  // 300² × 3π/8 × 0.1 = 10602 trees
  EXPECT_EQ(forest->GetVisibleBudget(), 10602);
  // Building without culling reserves room for the whole budget: a full batch of 8000 trees, then
  // the 2602 left over.
  forest->RebuildMeshes();
  ASSERT_EQ(forest->GetMeshes().size(), 2u);
  const struct {
    size_t batch;
    const char* name;
    size_t trees;
  } cases[] = {{0, "woods (0)", 8000}, {1, "woods (1)", 2602}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh_c& mesh = *forest->GetMeshes()[c.batch];
    EXPECT_STREQ(mesh.GetGeometry().name.GetData(), c.name);
    EXPECT_TRUE(mesh.GetGeometry().dynamic);
    EXPECT_EQ(Set(mesh).vertices.size(), c.trees * 8);
    EXPECT_EQ(Set(mesh).triangles.size(), c.trees * 4);
  }
  // A range asking for more than the batches reserved at most.
  forest->SetVisibilityRange(1e6f);
  // Such a range asks for about 1.2e11 trees, or some 15 million batches of 8000. The number of
  // batches stops at max_batches instead.
  forest->RebuildMeshes();
  EXPECT_EQ(forest->GetMeshes().size(), static_cast<size_t>(forest_c::max_batches));
}

TEST(ForestTest, CullRefusesHiddenOrDistantForests)
{
  // The range is 100 and the corners of the square lie 28.3 from its middle, so a camera 500 away
  // is out of reach and one 50 away is well inside.
  std::unique_ptr<forest_c> forest = Woods(true);
  EXPECT_FALSE(Cull(*forest, CameraAt({0.0f, 0.0f, -500.0f})));  // beyond range + radius
  EXPECT_TRUE(Cull(*forest, CameraAt({0.0f, 0.0f, -50.0f})));
  EXPECT_FALSE(Cull(*forest, CameraAt({0.0f, 0.0f, -50.0f}, 3.14159265f)));  // facing away
  // The camera stands where it was accepted before, so the cleared flag alone decides.
  forest->ClearFlags(object_visible);
  EXPECT_FALSE(Cull(*forest, CameraAt({0.0f, 0.0f, -50.0f})));
}

TEST(ForestTest, DrawScaleAndColorMap)
{
  velmora_test::recording_renderer_c renderer;
  std::unique_ptr<forest_c> forest = Woods(true, &renderer);
  forest->SetColorMap("trees.png");
  ASSERT_NE(forest->GetColorMap(), nullptr);
  EXPECT_FALSE(forest->GetColorMap()->wrap);
  // Built ahead of ClearCalls(), so that only what Draw() itself sends is counted.
  forest->RebuildMeshes();
  renderer.ClearCalls();
  forest->Draw(1);
  EXPECT_EQ(renderer.Count("DrawForest"), 1);
  // Even a uniform scale is refused. The assignment goes through, and the error comes when the
  // world transformation is worked out.
  forest->scale = vector3_c(2.0f, 2.0f, 2.0f);
  EXPECT_THROW(forest->CalculateWorldTransformation(nullptr), std::domain_error);
}

TEST(ForestTest, ChunkRoundTripAndCorruptCounts)
{
  std::unique_ptr<forest_c> forest = Woods(true);
  forest->SetColorMap("trees.png");
  forest->SetTreeSpeciesCount(3);
  // The two colours need not be ordered, as each component is sorted by itself: green 0.9 and 0.3
  // become minimum 0.3 and maximum 0.9.
  forest->SetTreeColor(vector3_c(0.2f, 0.9f, 0.1f), vector3_c(0.5f, 0.3f, 0.4f));
  // Without a terrain the heights are filled all the same, 16 × 10 = 160 of them, and are written
  // with the forest.
  forest->ApplyTerrain(nullptr);
  ofs_file_c out;
  forest->Write(out);
  {
    ifs_file_c in(out.GetData(), out.GetSize());
    std::unique_ptr<null_object_c> object(null_object_c::Read(in, nullptr, 0));
    auto* read = dynamic_cast<forest_c*>(object.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(read->GetTreeSpeciesCount(), 3u);
    EXPECT_FLOAT_EQ(read->GetTreeColorMin().y, 0.3f);
    EXPECT_FLOAT_EQ(read->GetTreeColorMax().y, 0.9f);
    EXPECT_EQ(read->GetCellSeeds(), forest->GetCellSeeds());
    EXPECT_EQ(read->GetTreeHeights().size(), 160u);
    EXPECT_EQ(read->GetCellsPerSide(), 4);
    EXPECT_NE(read->GetColorMap(), nullptr);
    EXPECT_NE(read->GetFlags() & forest_meshes_stale, 0u);
  }

  // The seed count sits after the null part and 20 words of settings.
  std::string bytes = velmora_test::Bytes(out);
  // The fourth word is the length of the name, whose bytes are padded to a multiple of 4. A length
  // of 5 takes 8 bytes, which puts the seed count at 16 + 8 + 80 = 104.
  ifs_file_c probe(bytes.data(), static_cast<uint>(bytes.size()));
  uint32 words[4] = {};
  probe >> words[0] >> words[1] >> words[2] >> words[3];
  const size_t count_offset = 16 + ((words[3] + 3u) & ~3u) + 20 * 4;
  // Times 4 bytes a seed this is 0xFFFFFFFC, which still fits 32 bits. The count has to be refused
  // for exceeding the data left, not because a product overflowed.
  const uint32 huge = 0x3FFFFFFF;
  std::memcpy(bytes.data() + count_offset, &huge, 4);
  ifs_file_c corrupt(bytes.data(), static_cast<uint>(bytes.size()));
  velmora_test::ExpectFileError([&] { return forest_c::Read(corrupt, nullptr); },
                                file_error_c::cause_unexpected_end_of_file);

  // A chunk of another version gives null, unlike damaged data, which throws.
  const std::string old = velmora_test::Bytes(scene_test::EmptyChunk(forest_chunk.tag, 5));
  ifs_file_c refused(old.data(), static_cast<uint>(old.size()));
  EXPECT_EQ(forest_c::Read(refused, nullptr), nullptr);
}

TEST(ForestTest, SeedsThatDoNotMatchTheMapGrowNothing)
{
  std::unique_ptr<forest_c> forest = Woods(true);
  ofs_file_c out;
  forest->Write(out);
  std::string bytes = velmora_test::Bytes(out);
  ifs_file_c probe(bytes.data(), static_cast<uint>(bytes.size()));
  uint32 words[4] = {};
  probe >> words[0] >> words[1] >> words[2] >> words[3];
  const size_t count_offset = 16 + ((words[3] + 3u) & ~3u) + 20 * 4;
  const uint32 fewer = 3;  // the rest of the seeds are then read as the next counts
  std::memcpy(bytes.data() + count_offset, &fewer, 4);
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  // Two outcomes are accepted. The seeds come from a random generator, so the words misread as
  // counts differ from run to run and may or may not run past the block.
  std::unique_ptr<forest_c> read;
  try {
    read.reset(forest_c::Read(in, nullptr));
  } catch (const file_error_c&) {
    return;  // the misread counts ran past the block: refused as bad data
  }
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetCellsPerSide(), 0);
  // With zero cells a side, placing and building still have to work and leave every set empty.
  read->CalculateWorldTransformation(nullptr);
  read->RebuildMeshes();
  for (const mesh_c* mesh : read->GetMeshes()) EXPECT_TRUE(Set(*mesh).vertices.empty());
}

} // namespace
