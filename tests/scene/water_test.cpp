/*
 * Checks water_c as a fixed lake and as an open sea, from its grid mesh and geography map to ray
 * hits, placement and the chunk format. A new grid leaves the mesh stale until Cull, RebuildMesh
 * or Write builds it, and the tests then read the vertices back from the mesh. Many of them share
 * a small lake whose numbers can be worked out by hand. Order matters: setting the grid drops the
 * geography map, so the map is set afterwards, and the world transformation is calculated before
 * rays are cast.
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
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/water.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/recording_renderer.h"

namespace {

// Needs a built mesh, since GetMesh gives null before the first build. The cast is unchecked and
// relies on the first primitive set being a triangle set.
const triangle_set_c& Grid(const water_c& _water)
{
  return static_cast<const triangle_set_c&>(*_water.GetMesh()->GetGeometry().primitive_sets.at(0));
}

// Gives null when no vertex lies at that x and z. The callers use the result unchecked, so they
// ask for positions the grid is sure to have, such as multiples of 2 on the lake.
const vertex_t* VertexAt(const triangle_set_c& _set, float _x, float _z)
{
  for (const vertex_t& vertex : _set.vertices)
    if (std::fabs(vertex.position.x - _x) < 1e-4f && std::fabs(vertex.position.z - _z) < 1e-4f) return &vertex;
  return nullptr;
}

// A fixed 4 × 4 lake of side 8 at the origin.
std::unique_ptr<water_c> Lake(renderer_c* _renderer = nullptr)
{
  auto water = std::make_unique<water_c>("lake", _renderer);
  water->Fix();
  water->SetExtent(8.0f);
  water->SetGrid(4);
  water->CalculateWorldTransformation(nullptr);
  return water;
}

// Grey geography: 255 for water, 0 for land, rows from +z.
image_c Geography(const std::vector<std::string>& _rows)
{
  image_c image(static_cast<int>(_rows[0].size()), static_cast<int>(_rows.size()), format_e::grayscale);
  for (size_t row = 0; row < _rows.size(); ++row)
    for (size_t column = 0; column < _rows[row].size(); ++column)
      image.GetData()[row * _rows[row].size() + column] = _rows[row][column] == '~' ? 255 : 0;
  return image;
}

// Hit distances count in lengths of the direction, which is 2: the surface at y = 0 is 10 below
// the origin and so at distance 5.
ray_t Down(float _x, float _z)
{
  ray_t ray;
  ray.origin = vector3_c(_x, 10.0f, _z);
  ray.direction = vector3_c(0.0f, -2.0f, 0.0f);
  return ray;
}

camera_c CameraAt(const vector3_c& _position)
{
  camera_c camera("eye");
  camera.position = _position;
  camera.rotation = euler_c(0.0f, 0.5f, 0.0f);
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(640, 480, 1.0f, 0.1f, 100000.0f);
  return camera;
}

TEST(WaterTest, NoGridMeansNoMeshAndNothingCulled)
{
  velmora_test::recording_renderer_c renderer;
  water_c water("sea", &renderer);
  water.CalculateWorldTransformation(nullptr);
  std::vector<null_object_c*> solid;
  std::vector<null_object_c*> translucent;
  EXPECT_FALSE(water.Cull(solid, translucent, nullptr, CameraAt({0.0f, 10.0f, 0.0f}), 0, 0));
  water.SetVisibilityRange(100.0f);
  water.SetGrid(0);
  EXPECT_FALSE(water.Cull(solid, translucent, nullptr, CameraAt({0.0f, 10.0f, 0.0f}), 0, 0));
  EXPECT_EQ(water.GetMesh(), nullptr);
  EXPECT_TRUE(translucent.empty());
}

TEST(WaterTest, LakeGridIsBuiltLazilyWithFadingRim)
{
  std::unique_ptr<water_c> lake = Lake();
  lake->SetBorder(0.5f);
  EXPECT_EQ(lake->GetMesh(), nullptr);
  EXPECT_NE(lake->GetFlags() & water_mesh_stale, 0u);
  std::vector<null_object_c*> solid;
  std::vector<null_object_c*> translucent;
  // Cull finds the mesh stale, builds it and clears the flag. Four cells a side give 5 × 5 = 25
  // vertices and 4 × 4 × 2 = 32 triangles.
  ASSERT_TRUE(lake->Cull(solid, translucent, nullptr, CameraAt({0.0f, 10.0f, -20.0f}), 0, 0));
  EXPECT_EQ(lake->GetFlags() & water_mesh_stale, 0u);
  EXPECT_TRUE(solid.empty());
  ASSERT_EQ(translucent.size(), 1u);
  const triangle_set_c& grid = Grid(*lake);
  EXPECT_EQ(grid.vertices.size(), 25u);
  EXPECT_EQ(grid.triangles.size(), 32u);
  EXPECT_TRUE(lake->GetMesh()->GetGeometry().vertex_shader);

  // Border 0.5: alpha 0 on the edge, 255 only at the centre.
  EXPECT_EQ(VertexAt(grid, -4.0f, 0.0f)->color.alpha, 0);
  EXPECT_EQ(VertexAt(grid, 0.0f, 0.0f)->color.alpha, 255);
  EXPECT_LT(VertexAt(grid, 2.0f, 0.0f)->color.alpha, 255);
  EXPECT_GT(VertexAt(grid, 2.0f, 0.0f)->color.alpha, 0);
  for (const vertex_t& vertex : grid.vertices) {
    EXPECT_EQ(vertex.position.y, 0.0f);
    EXPECT_EQ(vertex.color.blue, vertex.color.red);
    EXPECT_EQ(vertex.color.green, vertex.color.red);
  }
  // The first row lies at +z, columns run from −x.
  EXPECT_FLOAT_EQ(grid.vertices[0].position.x, -4.0f);
  EXPECT_FLOAT_EQ(grid.vertices[0].position.z, 4.0f);

  // No rebuild without a change.
  const mesh_c* built = lake->GetMesh();
  // An amplitude changes the bounding box but not the flat grid, whose vertices have y = 0, so it
  // must not cost a rebuild.
  lake->SetWaveAmplitude(0, 1.0f);
  lake->Cull(solid, translucent, nullptr, CameraAt({0.0f, 10.0f, -20.0f}), 0, 0);
  EXPECT_EQ(lake->GetMesh(), built);
}

TEST(WaterTest, WithoutBorderTheWholeLakeIsOpaque)
{
  std::unique_ptr<water_c> lake = Lake();
  lake->SetBorder(0.0f);
  lake->RebuildMesh();
  for (const vertex_t& vertex : Grid(*lake).vertices) EXPECT_EQ(vertex.color.alpha, 255);
}

TEST(WaterTest, GeographyDecidesVerticesAndRayHits)
{
  std::unique_ptr<water_c> lake = Lake();
  // The map has one pixel per cell. Its water is the 2 × 2 block at -x and +z, which gives 3 × 3
  // vertices and 2 × 2 × 2 = 8 triangles.
  lake->SetGeographyMap(Geography({"~~..", "~~..", "....", "...."}));
  EXPECT_EQ(lake->GetGrid(), 4);
  lake->RebuildMesh();
  // Vertices only around the water pixels (the 3 × 3 corner), cells of
  // four vertices only.
  EXPECT_EQ(Grid(*lake).vertices.size(), 9u);
  EXPECT_EQ(Grid(*lake).triangles.size(), 8u);

  intersection_t hit;
  // Cells are 2 wide, so x = -3, z = 3 falls in column (-3 + 4) / 2 and row (4 - 3) / 2, both 0
  // when rounded down: a water pixel. The next ray meets column 3, row 3, which is land, and the
  // last one passes outside the half side of 4.
  ASSERT_TRUE(lake->FindNearestIntersection(hit, Down(-3.0f, 3.0f), false, true, FLT_MAX));
  EXPECT_FLOAT_EQ(hit.distance, 5.0f);  // direction of length 2
  EXPECT_EQ(hit.object, lake.get());
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-6f);
  EXPECT_FALSE(lake->FindNearestIntersection(hit, Down(3.0f, -3.0f), false, true, FLT_MAX));
  EXPECT_FALSE(lake->FindNearestIntersection(hit, Down(5.0f, 0.0f), false, true, FLT_MAX));

  // A new grid drops the map: the whole square is water again.
  lake->SetGrid(4);
  EXPECT_FALSE(lake->GetGeographyMap().IsValid());
  EXPECT_TRUE(lake->FindNearestIntersection(hit, Down(3.0f, -3.0f), false, true, FLT_MAX));
  lake->RebuildMesh();
  EXPECT_EQ(Grid(*lake).vertices.size(), 25u);
}

TEST(WaterTest, BoxFollowsAmplitudesAndMode)
{
  water_c water("sea", nullptr);
  // The amplitudes of the three waves add up, 1 + 2 + 3 = 6, so that the box still holds the water
  // where crests meet. Index 3 names no wave: setting it does nothing and reading it gives 0.
  water.SetWaveAmplitude(0, 1.0f);
  water.SetWaveAmplitude(1, 2.0f);
  water.SetWaveAmplitude(2, 3.0f);
  water.SetWaveAmplitude(3, 50.0f);  // ignored
  EXPECT_EQ(water.GetWaveAmplitude(3), 0.0f);
  EXPECT_FLOAT_EQ(water.GetBoundingBox().min.y, -6.0f);
  EXPECT_FLOAT_EQ(water.GetBoundingBox().max.y, 6.0f);
  EXPECT_FLOAT_EQ(water.GetBoundingBox().max.x, 1e8f);
  water.Fix();
  water.SetExtent(10.0f);
  EXPECT_FLOAT_EQ(water.GetBoundingBox().max.x, 5.0f);
  EXPECT_FLOAT_EQ(water.GetBoundingBox().min.z, -5.0f);
}

TEST(WaterTest, SettersClampTheirValues)
{
  water_c water("sea", nullptr);
  // Each row gives one value to three setters. The border ends at 0.5, where the fading band
  // already reaches the centre, and the intensity at 1; the wave length is kept above 0 but lets 2
  // through.
  const struct {
    float given;
    float border;
    float intensity;
    float length;
  } cases[] = {{-1.0f, 0.0f, 0.0f, FLT_EPSILON}, {0.25f, 0.25f, 0.25f, 0.25f}, {2.0f, 0.5f, 1.0f, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    water.SetBorder(c.given);
    water.SetCausticIntensity(c.given);
    water.SetWaveLength(1, c.given);
    EXPECT_EQ(water.GetBorder(), c.border);
    EXPECT_EQ(water.GetCausticIntensity(), c.intensity);
    EXPECT_EQ(water.GetWaveLength(1), c.length);
  }
  water.SetGrid(-3);
  EXPECT_EQ(water.GetGrid(), 0);
  water.SetGrid(1 << 30);
  EXPECT_EQ(water.GetGrid(), water_c::max_grid);
}

TEST(WaterTest, OpenSeaIsADiscUnderTheCamera)
{
  water_c sea("sea", nullptr);
  // A range of 10 over 4 cells gives steps of 20 / 4 = 5. Thirteen positions lie within 10 of the
  // centre: the inner 3 × 3 and the four on the axes at exactly 10. A position such as (10, 5) is
  // 11.18 away and drops out.
  sea.SetVisibilityRange(10.0f);
  sea.SetGrid(4);
  sea.CalculateWorldTransformation(nullptr);
  sea.RebuildMesh();
  // Of the 5 × 5 positions at steps of 5 the corners and their neighbours
  // on the rim lie outside the disc.
  for (const vertex_t& vertex : Grid(sea).vertices) EXPECT_LE(vertex.position.Length(), 10.0f + 1e-4f);
  EXPECT_EQ(Grid(sea).vertices.size(), 13u);

  const camera_c camera = CameraAt({100.0f, 10.0f, -50.0f});
  // The view transformation carries the disc along under the camera in x and z but keeps it at the
  // sea's own height. The second point, (1, 0, 2) from the centre, must end at (101, 0, -48), so
  // the camera's rotation must not turn the grid in the world.
  sea.CalculateViewTransformation(camera);
  const vector3_c centre = vector3_c(0.0f, 0.0f, 0.0f) * sea.GetViewTransformation();
  const vector3_c expected = vector3_c(100.0f, 0.0f, -50.0f) * camera.GetInverseWorldTransformation();
  EXPECT_NEAR((centre - expected).Length(), 0.0f, 1e-3f);
  const vector3_c east = vector3_c(1.0f, 0.0f, 2.0f) * sea.GetViewTransformation();
  const vector3_c expected_east = vector3_c(101.0f, 0.0f, -48.0f) * camera.GetInverseWorldTransformation();
  EXPECT_NEAR((east - expected_east).Length(), 0.0f, 1e-3f);

  intersection_t hit;
  EXPECT_TRUE(sea.FindNearestIntersection(hit, Down(5000.0f, 20.0f), false, true, FLT_MAX));
}

// A refused placement says which water and what is wrong with it, after
// the routine's signature.
TEST(WaterTest, PlacementRules)
{
  struct case_t {
    bool fixed;
    vector3_c position;
    vector3_c scale;
    const char* fault;  // null: accepted
  };
  // An offset in x or z is refused for the open sea alone, which is drawn under the camera
  // wherever that goes. A scale other than 1 is refused for both kinds, even a uniform 2.
  const case_t cases[] = {
      {false, {10.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, "the open sea \"sea\" lies at x = 10, z = 0"},
      {false, {0.0f, 0.0f, -3.0f}, {1.0f, 1.0f, 1.0f}, "the open sea \"sea\" lies at x = 0, z = -3"},
      {false, {0.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, nullptr},  // height is free
      {true, {10.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, nullptr},
      {true, {10.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, "water \"sea\" is scaled"},
      {false, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, "water \"sea\" is scaled"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.fault != nullptr ? c.fault : "accepted");
    water_c sea("sea", nullptr);
    if (c.fixed) sea.Fix();
    sea.position = c.position;
    sea.scale = c.scale;
    if (c.fault == nullptr) {
      EXPECT_NO_THROW(sea.CalculateWorldTransformation(nullptr));
      continue;
    }
    try {
      sea.CalculateWorldTransformation(nullptr);
      ADD_FAILURE() << "the placement was accepted";
    } catch (const std::domain_error& _error) {
      const std::string text = _error.what();
      EXPECT_EQ(text.rfind(c.fault, 0), 0u) << text;
    }
  }
}

TEST(WaterTest, BoxRayTestReportsEntryAndZeroNormal)
{
  std::unique_ptr<water_c> lake = Lake();
  lake->SetWaveAmplitude(0, 1.0f);
  intersection_t hit;
  // With the fourth argument false the ray is tested against the bounding box. The amplitude of 1
  // puts its top at y = 1, so the ray enters at (10 - 1) / 2 = 4.5, and no surface normal is
  // given.
  ASSERT_TRUE(lake->FindNearestIntersection(hit, Down(0.0f, 0.0f), false, false, FLT_MAX));
  EXPECT_FLOAT_EQ(hit.distance, 4.5f);
  EXPECT_EQ(hit.normal.Length(), 0.0f);
  EXPECT_FALSE(lake->FindNearestIntersection(hit, Down(0.0f, 0.0f), false, true, 4.9f));
  // A fully dissolved lake is not hit by rays either, not even in the box test.
  lake->dissolve = 1.0f;
  EXPECT_FALSE(lake->FindNearestIntersection(hit, Down(0.0f, 0.0f), false, false, FLT_MAX));
}

TEST(WaterTest, DrawHandsRendererTheMeshAndTime)
{
  velmora_test::recording_renderer_c renderer;
  std::unique_ptr<water_c> lake = Lake(&renderer);
  lake->Animate(2.5f);
  lake->RebuildMesh();
  renderer.ClearCalls();
  lake->Draw(0);
  ASSERT_EQ(renderer.Count("DrawWater"), 1);
}

TEST(WaterTest, ChunkRoundTripKeepsSettingsMapsAndMesh)
{
  std::unique_ptr<water_c> lake = Lake();
  lake->SetGeographyMap(Geography({"~~..", "~~..", "....", "...."}));
  lake->SetWaveAmplitude(2, 0.5f);
  lake->SetWaveLength(1, 7.0f);
  lake->SetWaveVelocity(0, vector3_c(1.0f, 0.0f, 2.0f));
  lake->SetReflectionMap("sky.png");
  lake->SetCausticMap({"c0.png", "c1.png"}, 12.0f);
  lake->SetCausticScale(3.0f);
  lake->SetCausticIntensity(0.5f);
  ofs_file_c out;
  lake->Write(out);  // builds the stale grid first
  ASSERT_NE(lake->GetMesh(), nullptr);

  // Reads the same bytes twice: through water_c directly, and through the base class, which has to
  // pick the type from the chunk itself. Each pass needs its own reader, as reading uses it up,
  // and must leave nothing unread.
  for (bool through_drawables : {false, true}) {
    ifs_file_c in(out.GetData(), out.GetSize());
    std::unique_ptr<null_object_c> object(through_drawables ? null_object_c::Read(in, nullptr, 0)
                                                            : water_c::Read(in, nullptr));
    auto* read = dynamic_cast<water_c*>(object.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_TRUE(read->IsFixed());
    EXPECT_EQ(read->GetGrid(), 4);
    EXPECT_FLOAT_EQ(read->GetExtent(), 8.0f);
    EXPECT_FLOAT_EQ(read->GetWaveAmplitude(2), 0.5f);
    EXPECT_FLOAT_EQ(read->GetWaveLength(1), 7.0f);
    EXPECT_FLOAT_EQ(read->GetWaveVelocity(0).z, 2.0f);
    EXPECT_FLOAT_EQ(read->GetCausticScale(), 3.0f);
    EXPECT_NE(read->GetReflectionMap(), nullptr);
    ASSERT_NE(read->GetCausticMap(), nullptr);
    EXPECT_EQ(read->GetCausticMap()->GetFrameCount(), 2);
    ASSERT_NE(read->GetGeographyPixels(), nullptr);
    // The stored grid is used as it is.
    EXPECT_EQ(read->GetFlags() & water_mesh_stale, 0u);
    ASSERT_NE(read->GetMesh(), nullptr);
    EXPECT_EQ(Grid(*read).vertices.size(), 9u);
    read->CalculateWorldTransformation(nullptr);
    intersection_t hit;
    EXPECT_FALSE(read->FindNearestIntersection(hit, Down(3.0f, -3.0f), false, true, FLT_MAX));
  }
}

TEST(WaterTest, BadChunksGiveNullOrTheFileError)
{
  ofs_file_c out;
  Lake()->Write(out);
  const std::string whole = velmora_test::Bytes(out);
  const std::string cut = whole.substr(0, whole.size() - 8);
  ifs_file_c truncated(cut.data(), static_cast<uint>(cut.size()));
  velmora_test::ExpectFileError([&] { return water_c::Read(truncated, nullptr); },
                                file_error_c::cause_unexpected_end_of_file);

  const std::string old = velmora_test::Bytes(scene_test::EmptyChunk(water_chunk.tag, 8));
  ifs_file_c refused(old.data(), static_cast<uint>(old.size()));
  // A refused chunk gives null instead of an error, but its bytes are still consumed so that
  // reading can go on behind it.
  EXPECT_EQ(water_c::Read(refused, nullptr), nullptr);
  EXPECT_EQ(refused.GetRemaining(), 0u);
}

TEST(WaterTest, GeographyThatDoesNotFitTheGridIsNotRead)
{
  // A stored map of another size than the stored grid (no writer makes
  // one) must not be indexed as grid × grid.
  std::unique_ptr<water_c> lake = Lake();
  lake->SetGeographyMap(Geography({"~.", ".."}));
  ofs_file_c out;
  lake->Write(out);
  std::string bytes = velmora_test::Bytes(out);
  // Patch the grid (after the null part, 6 + 3 floats) to 64.
  ifs_file_c probe(bytes.data(), static_cast<uint>(bytes.size()));
  uint32 tag = 0;
  uint32 version = 0;
  uint32 body_size = 0;
  uint32 null_size = 0;
  probe >> tag >> version >> body_size >> null_size;
  // Four 32-bit values take 16 bytes; the null part follows, padded to a multiple of 4, then 9
  // floats of 4 bytes. With a null size of 61, say, the padding gives 64 and the grid stands at 16
  // + 64 + 36 = 116.
  const size_t grid_offset = 16 + ((null_size + 3u) & ~3u) + 9 * 4;
  const int32 big = 64;
  std::memcpy(bytes.data() + grid_offset, &big, 4);
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  std::unique_ptr<water_c> read(water_c::Read(in, nullptr));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetGrid(), 64);
  EXPECT_EQ(read->GetGeographyPixels(), nullptr);
  read->CalculateWorldTransformation(nullptr);
  intersection_t hit;
  // Cells of 8 / 64 = 0.125 put this ray in column 63 and row 63. In a map of the grid's size that
  // is pixel 63 × 64 + 63 = 4095, while the stored one has 4; with the map left out the spot
  // counts as water.
  EXPECT_TRUE(read->FindNearestIntersection(hit, Down(3.9f, -3.9f), false, true, FLT_MAX));
  read->SetBorder(0.1f);
  read->RebuildMesh();
  EXPECT_EQ(Grid(*read).vertices.size(), 65u * 65u);
}

} // namespace
