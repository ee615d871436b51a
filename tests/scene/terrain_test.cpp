/*
 * These tests pin down how a tree of ground patches behaves when it is boxed, hit by rays, culled,
 * drawn, cloned, written and read back. Most of them start from one small tree, a 10 × 10 root at
 * height 0 with 5 × 5 children at height 1, so a hit or a box side tells by its height which level
 * answered. Rays fall straight down and cameras look straight down, which turns the expected
 * distances into plain subtractions of heights. The tree's world transformation has to be
 * calculated after it is assembled or moved and before rays or cameras meet it; the helper that
 * builds it does so once, and tests that move the root do it again.
 */
#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/terrain.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/recording_renderer.h"
#include "chunk_fixtures.h"

namespace {

// A flat square from (_x, _z) to (_x + _size, _z + _size) at height _y,
// two triangles facing up.
mesh_c* Ground(float _x, float _z, float _size, float _y, renderer_c* _renderer = nullptr)
{
  // The corners run (x, z), (x, z + size), (x + size, z + size), (x + size, z), an order that
  // makes the cross product of the edges point to +y. Reversing it would turn the normals down and
  // break the checks for normal.y near 1.
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(4);
  set->vertices[0].position = {_x, _y, _z};
  set->vertices[1].position = {_x, _y, _z + _size};
  set->vertices[2].position = {_x + _size, _y, _z + _size};
  set->vertices[3].position = {_x + _size, _y, _z};
  set->triangles = {triangle_t{0, 1, 2}, triangle_t{0, 2, 3}};
  geometry_def_c definition("ground");
  definition.format = render_op_t(true, 0, 0, true, false, 0);
  definition.primitive_sets.push_back(set);
  return new mesh_c("ground", definition, _renderer);
}

// A 10 × 10 root at height 0 and, in the given slots, 5 × 5 children at
// height 1 covering its quarters.
std::unique_ptr<terrain_c> Tree(std::vector<uint32> _slots = {0, 1, 2, 3}, renderer_c* _renderer = nullptr)
{
  auto root = std::make_unique<terrain_c>("root", _renderer);
  root->AttachMesh(Ground(0.0f, 0.0f, 10.0f, 0.0f, _renderer));
  for (uint32 slot : _slots) {
    auto* child = new terrain_c("quarter", _renderer);
    child->AttachMesh(Ground(0.0f, 0.0f, 5.0f, 1.0f, _renderer));
    // The slot's low bit picks the x half and its high bit the z half: slot 1 lands at (5, 0),
    // slot 2 at (0, 5) and slot 3 at (5, 5). The ray tests rely on this to know which child lies
    // under a point.
    child->position = vector3_c(5.0f * static_cast<float>(slot % 2), 0.0f, 5.0f * static_cast<float>(slot / 2));
    root->AttachQuad(slot, child);
  }
  // This comes last so that the positions given to the children above are part of the result.
  root->CalculateWorldTransformation(nullptr);
  return root;
}

// With the default start height of 20 the expected distance is 20 minus the height of the surface:
// 19 for a child, 20 for the root's own ground.
ray_t Down(float _x, float _z, float _height = 20.0f)
{
  ray_t ray;
  ray.origin = vector3_c(_x, _height, _z);
  ray.direction = vector3_c(0.0f, -1.0f, 0.0f);
  return ray;
}

camera_c CameraAt(const vector3_c& _position)
{
  camera_c camera("eye");
  camera.position = _position;
  camera.rotation = euler_c(0.0f, 1.5707964f, 0.0f);  // looking straight down
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(640, 480, 1.0f, 0.1f, 100000.0f);
  return camera;
}

// Returns the solid list and passes on the result of Cull through _accepted when the caller wants
// it. Anything in the translucent list fails the calling test, so each cull here also checks that
// the patches are sorted as solid.
std::vector<null_object_c*> Culled(terrain_c& _terrain, const camera_c& _camera, bool* _accepted = nullptr)
{
  std::vector<null_object_c*> solid;
  std::vector<null_object_c*> translucent;
  const bool accepted = _terrain.Cull(solid, translucent, nullptr, _camera, 0, 0);
  if (_accepted != nullptr) *_accepted = accepted;
  EXPECT_TRUE(translucent.empty());
  return solid;
}

TEST(TerrainTest, BoxCoversMeshAndPlacedChildrenAndFollowsChanges)
{
  std::unique_ptr<terrain_c> root = Tree();
  const bounding_box_c& box = root->GetBoundingBox();
  EXPECT_FLOAT_EQ(box.min.y, 0.0f);
  EXPECT_FLOAT_EQ(box.max.y, 1.0f);
  EXPECT_FLOAT_EQ(box.max.x, 10.0f);
  // Asking for the box has brought it up to date and lowered the flag. Attaching to a slot raises
  // it again, and the next GetBoundingBox call has to rebuild the box.
  EXPECT_EQ(root->GetFlags() & terrain_box_stale, 0u);

  // A child moved out beyond the root's own ground widens the box once the
  // slot changes.
  auto* far = new terrain_c("far", nullptr);
  far->AttachMesh(Ground(0.0f, 0.0f, 5.0f, 3.0f));
  far->position = vector3_c(20.0f, 0.0f, 0.0f);
  // Slot 3 is already filled, so this also covers replacing a child. The new one starts at x 20
  // and is 5 wide, which gives the 25 expected below, with no new world transformation in between.
  root->AttachQuad(3, far);
  EXPECT_NE(root->GetFlags() & terrain_box_stale, 0u);
  EXPECT_FLOAT_EQ(root->GetBoundingBox().max.x, 25.0f);
  EXPECT_FLOAT_EQ(root->GetBoundingBox().max.y, 3.0f);

  root->DetachQuad(3);
  root->DetachMesh();
  // Slots 0 to 2 remain. Slot 1 still reaches x 5 + 5 = 10, while the lowest point rises from 0 to
  // 1 because the root's ground no longer counts.
  EXPECT_FLOAT_EQ(root->GetBoundingBox().max.x, 10.0f);
  EXPECT_FLOAT_EQ(root->GetBoundingBox().min.y, 1.0f);
}

TEST(TerrainTest, PreciseRayHitsChildrenOnlyWhenAllFourExist)
{
  struct case_t {
    std::vector<uint32> slots;
    float height;
    bool child_hit;
  };
  // The ray at (7, 2) passes through slot 1's quarter, which is filled in the first two cases.
  // With slot 3 empty the root's mesh must still answer, at distance 20 and not 19: a partly
  // filled set of children is ignored as a whole.
  const case_t cases[] = {{{0, 1, 2, 3}, 1.0f, true}, {{0, 1, 2}, 0.0f, false}, {{}, 0.0f, false}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.slots.size());
    std::unique_ptr<terrain_c> root = Tree(c.slots);
    intersection_t hit;
    ASSERT_TRUE(root->FindNearestIntersection(hit, Down(7.0f, 2.0f), false, true, FLT_MAX));
    EXPECT_NEAR(hit.distance, 20.0f - c.height, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    EXPECT_EQ(hit.object == root.get(), !c.child_hit);
    if (c.child_hit) {
      EXPECT_EQ(hit.object, root->GetQuad(1));  // x 5..10, z 0..5
    }
    EXPECT_NE(hit.corners[0], nullptr);
  }
}

TEST(TerrainTest, RayTestsRespectRangeBoxModeAndMissingMesh)
{
  std::unique_ptr<terrain_c> root = Tree();
  intersection_t hit;
  // The child's surface is 19 below the origin, just beyond the allowed 18.5. The next ray has
  // unlimited range but passes beside the box, which ends at x 10.
  EXPECT_FALSE(root->FindNearestIntersection(hit, Down(7.0f, 2.0f), false, true, 18.5f));
  EXPECT_FALSE(root->FindNearestIntersection(hit, Down(30.0f, 2.0f), false, true, FLT_MAX));

  // Without precision the hit is the box's top face, with a zero normal.
  ASSERT_TRUE(root->FindNearestIntersection(hit, Down(7.0f, 2.0f), false, false, FLT_MAX));
  // The box's top is at height 1, so the distance equals that of a precise hit on a child. The
  // object differs: the box belongs to the root, so the root is reported.
  EXPECT_NEAR(hit.distance, 19.0f, 1e-4f);
  EXPECT_EQ(hit.object, root.get());
  EXPECT_EQ(hit.normal.Length(), 0.0f);

  // A ray from inside the box starts at distance 0.
  ASSERT_TRUE(root->FindNearestIntersection(hit, Down(7.0f, 2.0f, 0.5f), false, false, FLT_MAX));
  EXPECT_EQ(hit.distance, 0.0f);

  // A patch without a mesh hides its children from rays.
  root->DetachMesh();
  EXPECT_FALSE(root->FindNearestIntersection(hit, Down(7.0f, 2.0f), false, true, FLT_MAX));
  root = Tree();
  // The new tree has its mesh again, so the cleared flag alone must account for the miss.
  root->ClearFlags(object_ray_testable);
  EXPECT_FALSE(root->FindNearestIntersection(hit, Down(7.0f, 2.0f), false, true, FLT_MAX));
}

TEST(TerrainTest, MovedAndTurnedRootGivesWorldHits)
{
  std::unique_ptr<terrain_c> root = Tree({});
  root->position = vector3_c(100.0f, 5.0f, 0.0f);
  root->rotation = euler_c(1.5707964f, 0.0f, 0.0f);  // a quarter turn about y
  // Position and rotation were set after the helper's own calculation, so the world transformation
  // has to be renewed before the ray is cast.
  root->CalculateWorldTransformation(nullptr);
  // The square now spans x 100..110 and z −10..0.
  intersection_t hit;
  // The turn takes a local (x, z) to (100 + z, −x), so this ray meets local (5, 5), and the ground
  // at height 5 is 20 − 5 = 15 away. The second ray, at z 5, would need local x −5, which is off
  // the square.
  ASSERT_TRUE(root->FindNearestIntersection(hit, Down(105.0f, -5.0f), false, true, FLT_MAX));
  EXPECT_NEAR(hit.distance, 15.0f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_FALSE(root->FindNearestIntersection(hit, Down(105.0f, 5.0f), false, true, FLT_MAX));
}

TEST(TerrainTest, CullRefinesNearTheCameraOnlyWithFourChildren)
{
  struct case_t {
    const char* label;
    std::vector<uint32> slots;
    vector3_c eye;
    size_t listed;
    bool root_listed;
  };
  // The box's top is at 1, so the eyes are 499 and 0.5 above it. The ratios of box side to
  // distance are about 0.02 and 20, far to either side of the 1 needed at full accuracy. The third
  // case is as near as the second but lacks a child, so the root stands in for the whole area.
  const case_t cases[] = {
      {"far away", {0, 1, 2, 3}, {5.0f, 500.0f, 5.0f}, 1, true},
      {"just above the box", {0, 1, 2, 3}, {5.0f, 1.5f, 5.0f}, 4, false},
      {"near, three children", {0, 1, 2}, {5.0f, 1.5f, 5.0f}, 1, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<terrain_c> root = Tree(c.slots);
    const camera_c camera = CameraAt(c.eye);
    bool accepted = false;
    const std::vector<null_object_c*> solid = Culled(*root, camera, &accepted);
    EXPECT_TRUE(accepted);
    // This must stop the test on a mismatch, because the next check reads the first element.
    ASSERT_EQ(solid.size(), c.listed);
    EXPECT_EQ(solid[0] == root.get(), c.root_listed);
    // The root keeps non-zero clip flags even when its children are listed in its place.
    EXPECT_NE(root->GetClipFlags(), 0u);
  }
}

TEST(TerrainTest, AccuracyDecidesHowNearRefinementStarts)
{
  // The box's largest side is 10; refinement needs 10 / d > 1 / accuracy.
  std::unique_ptr<terrain_c> root = Tree();
  const camera_c camera = CameraAt({5.0f, 1.0f + 50.0f, 5.0f});  // 50 above the box
  EXPECT_FALSE(root->NeedsRefinement(camera));
  root->SetAccuracy(0.5f);  // 10 / 50 = 0.2 < 2
  EXPECT_FALSE(root->NeedsRefinement(camera));
  // At full accuracy 10 / 50 = 0.2 is still below 1. Nine above the box the ratio is 10 / 9, about
  // 1.11, which just passes.
  root->SetAccuracy(1.0f);
  EXPECT_FALSE(root->NeedsRefinement(camera));
  EXPECT_TRUE(root->NeedsRefinement(CameraAt({5.0f, 1.0f + 9.0f, 5.0f})));
  // Inside the box the distance is 0 and the children are used at any
  // accuracy.
  root->SetAccuracy(FLT_EPSILON);
  EXPECT_TRUE(root->NeedsRefinement(CameraAt({5.0f, 0.5f, 5.0f})));
}

TEST(TerrainTest, PatchWithoutMeshOrVisibilityIsNotCulled)
{
  std::unique_ptr<terrain_c> root = Tree();
  root->DetachMesh();
  // Starting from true means that the false expected below must have come from Cull.
  bool accepted = true;
  EXPECT_TRUE(Culled(*root, CameraAt({5.0f, 0.5f, 5.0f}), &accepted).empty());
  EXPECT_FALSE(accepted);

  root = Tree();
  root->ClearFlags(object_visible);
  EXPECT_TRUE(Culled(*root, CameraAt({5.0f, 100.0f, 5.0f}), &accepted).empty());
  EXPECT_FALSE(accepted);

  // Behind the camera: outside the frustum.
  root = Tree();
  // The camera is below the tree and looks further down. A rejected patch must also end with its
  // clip flags at 0, in contrast to the accepted ones.
  EXPECT_TRUE(Culled(*root, CameraAt({5.0f, -100.0f, 5.0f}), &accepted).empty());
  EXPECT_FALSE(accepted);
  EXPECT_EQ(root->GetClipFlags(), 0u);
}

TEST(TerrainTest, AccuracyIsClampedAndSharedByTheTree)
{
  // Values are held between FLT_EPSILON and 1. The lower end is above zero, so 1 / accuracy in the
  // refinement rule stays finite even when 0 or a negative number is given.
  const struct {
    float given;
    float stored;
  } cases[] = {{5.0f, 1.0f}, {1.0f, 1.0f}, {0.25f, 0.25f}, {0.0f, FLT_EPSILON}, {-3.0f, FLT_EPSILON}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    std::unique_ptr<terrain_c> root = Tree();
    root->SetAccuracy(c.given);
    EXPECT_EQ(root->GetAccuracy(), c.stored);
    for (uint32 slot = 0; slot < 4; ++slot) EXPECT_EQ(root->GetQuad(slot)->GetAccuracy(), c.stored);
  }
}

TEST(TerrainTest, ScaledPatchIsRefused)
{
  terrain_c patch("patch", nullptr);
  patch.scale = vector3_c(2.0f, 2.0f, 2.0f);
  // Catching by hand lets the test compare the message, which must name the patch. If nothing is
  // thrown, FAIL ends the test.
  try {
    patch.CalculateWorldTransformation(nullptr);
    FAIL() << "a scaled patch was accepted";
  } catch (const std::domain_error& _error) {
    EXPECT_STREQ(_error.what(), "terrain \"patch\" is scaled: a terrain takes no scale");
  }
}

TEST(TerrainTest, SlotsAndMapIndicesOutsideRangeAreIgnored)
{
  terrain_c patch("patch", nullptr);
  // The unique_ptr keeps ownership because slot 4 is the first one past the end and the patch must
  // not take the child.
  auto child = std::make_unique<terrain_c>("child", nullptr);
  patch.AttachQuad(4, child.get());  // not taken: still ours to delete
  EXPECT_EQ(patch.GetQuad(4), nullptr);
  patch.DetachQuad(7);
  patch.SetColorMap(2, "ground.png");
  EXPECT_EQ(patch.GetColorMap(2), nullptr);
  patch.SetColorMap(1, "ground.png");
  ASSERT_NE(patch.GetColorMap(1), nullptr);
  patch.SetColorMap(1, "");
  EXPECT_EQ(patch.GetColorMap(1), nullptr);
}

TEST(TerrainTest, DrawAsksTheRendererForThePatch)
{
  // Declared before the tree so that it is destroyed after it: the patches and meshes are given a
  // pointer to this renderer.
  velmora_test::recording_renderer_c renderer;
  std::unique_ptr<terrain_c> root = Tree({}, &renderer);
  // Drops whatever was recorded while the tree was built, so the counts below start from zero.
  renderer.ClearCalls();
  root->Draw(1);
  EXPECT_EQ(renderer.Count("DrawTerrain"), 1);
  root->DrawBoundingBox();
  EXPECT_EQ(renderer.Count("DrawBox"), 1);
  root->SetRenderer(nullptr);
  root->Draw(0);
  // The count staying at 1 shows that drawing without a renderer does nothing.
  EXPECT_EQ(renderer.Count("DrawTerrain"), 1);
}

TEST(TerrainTest, ChunkRoundTripKeepsTheTree)
{
  std::unique_ptr<terrain_c> root = Tree({0, 2});
  root->extent = vector3_c(10.0f, 2.0f, 10.0f);
  root->SetAccuracy(0.3f);
  root->SetColorMap(0, "base.png");
  root->GetQuad(2)->SetColorMap(1, "detail.png");
  ofs_file_c out;
  root->Write(out);

  // The same bytes are read through the general object reader and through the terrain's own, and
  // both must give the same tree.
  for (bool through_drawables : {false, true}) {
    ifs_file_c in(out.GetData(), out.GetSize());
    std::unique_ptr<null_object_c> object(through_drawables ? null_object_c::Read(in, nullptr, 0)
                                                            : terrain_c::Read(in, nullptr));
    auto* read = dynamic_cast<terrain_c*>(object.get());
    ASSERT_NE(read, nullptr);
    // Reading must use up the chunk exactly, or whatever follows it in a larger file would be read
    // from the wrong place.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_STREQ(read->name.GetData(), "root");
    EXPECT_FLOAT_EQ(read->extent.y, 2.0f);
    EXPECT_FLOAT_EQ(read->GetAccuracy(), 0.3f);
    ASSERT_NE(read->GetMesh(), nullptr);
    EXPECT_NE(read->GetColorMap(0), nullptr);
    EXPECT_EQ(read->GetColorMap(1), nullptr);
    // Present children fill the slots in reading order.
    ASSERT_NE(read->GetQuad(0), nullptr);
    ASSERT_NE(read->GetQuad(1), nullptr);
    EXPECT_EQ(read->GetQuad(2), nullptr);
    EXPECT_NE(read->GetQuad(1)->GetColorMap(1), nullptr);
    // The child written from slot 2 comes back in slot 1 but keeps its z of 5, so its place on the
    // ground does not depend on the slot number.
    EXPECT_FLOAT_EQ(read->GetQuad(1)->position.z, 5.0f);
    EXPECT_FLOAT_EQ(read->GetBoundingBox().max.y, 1.0f);
  }
}

TEST(TerrainTest, CloneIsDeep)
{
  std::unique_ptr<terrain_c> root = Tree();
  root->SetColorMap(0, "base.png");
  std::unique_ptr<null_object_c> copy(root->Clone());
  auto& clone = dynamic_cast<terrain_c&>(*copy);
  EXPECT_NE(clone.GetMesh(), root->GetMesh());
  EXPECT_NE(clone.GetColorMap(0), root->GetColorMap(0));
  ASSERT_NE(clone.GetQuad(3), nullptr);
  EXPECT_NE(clone.GetQuad(3), root->GetQuad(3));
  // The original goes away before the clone is used, so a mesh or child still shared between them
  // would show up in the ray test.
  root.reset();
  clone.CalculateWorldTransformation(nullptr);
  intersection_t hit;
  EXPECT_TRUE(clone.FindNearestIntersection(hit, Down(7.0f, 7.0f), false, true, FLT_MAX));
}

TEST(TerrainTest, BadChunksGiveNullOrTheFileError)
{
  ofs_file_c out;
  Tree()->Write(out);
  const std::string whole = velmora_test::Bytes(out);
  // The chunk now ends 8 bytes early, so reading runs out of data and must throw.
  const std::string cut = whole.substr(0, whole.size() - 8);
  ifs_file_c truncated(cut.data(), static_cast<uint>(cut.size()));
  velmora_test::ExpectFileError([&] { return terrain_c::Read(truncated, nullptr); },
                                file_error_c::cause_unexpected_end_of_file);

  const std::string old = velmora_test::Bytes(scene_test::EmptyChunk(terrain_chunk.tag, 3));
  ifs_file_c refused(old.data(), static_cast<uint>(old.size()));
  // Unlike the cut file, a refused chunk gives null without an exception. It is still consumed to
  // its end, so a caller can carry on with the next chunk.
  EXPECT_EQ(terrain_c::Read(refused, nullptr), nullptr);
  EXPECT_EQ(refused.GetRemaining(), 0u);

  // Five children (no writer makes them): the fifth has no slot and is
  // dropped, and reading goes on after it.
  struct writer_c : terrain_c {
    // The using line makes the base part's writer callable from here, so that a body can be put
    // together by hand. The fields that follow must keep the order in which Read takes them.
    writer_c() : terrain_c("five", nullptr) {}
    using terrain_c::WriteNullObjectPart;
  };
  ofs_file_c body;
  writer_c().WriteNullObjectPart(body);
  body << bounding_box_c() << vector3_c(1.0f, 2.0f, 3.0f) << 0.5f;
  // The last child has its own name, so the check on the slots would notice if it had pushed out
  // an earlier one.
  for (int k = 0; k < 5; ++k) terrain_c(k == 4 ? "fifth" : "child", nullptr).Write(body);
  ofs_file_c map;
  still_map_c(texture_def_c("late.png", true, false), nullptr).Write(map);
  // The map is placed after the fifth child on purpose: finding it at index 1 proves that reading
  // continued past the dropped one.
  WriteSubChunk(body, ChunkTag("col1"), map);
  ofs_file_c five;
  WriteChunk(five, terrain_chunk, body);
  ifs_file_c five_in(five.GetData(), five.GetSize());
  std::unique_ptr<terrain_c> read(terrain_c::Read(five_in, nullptr));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(five_in.GetRemaining(), 0u);
  for (uint32 slot = 0; slot < 4; ++slot) EXPECT_STREQ(read->GetQuad(slot)->name.GetData(), "child");
  EXPECT_NE(read->GetColorMap(1), nullptr);
}

TEST(TerrainTest, NestingBeyondTheLimitIsInvalidData)
{
  // A chain of patches each holding the next in slot 0.
  auto chain = [](int _levels) {
    // The root owns the chain while last walks down to the newest patch, so the result has _levels
    // patches below the root. Writing has no such limit here: even the chain that is too deep must
    // be written without an error.
    auto root = std::make_unique<terrain_c>("level", nullptr);
    terrain_c* last = root.get();
    for (int level = 0; level < _levels; ++level) {
      auto* next = new terrain_c("level", nullptr);
      last->AttachQuad(0, next);
      last = next;
    }
    ofs_file_c file;
    root->Write(file);
    return file;
  };
  // Both sides of the limit are tried: max_nesting levels below the root are read, and one more
  // must throw.
  ofs_file_c deep_enough = chain(terrain_c::max_nesting);
  ifs_file_c ok(deep_enough.GetData(), deep_enough.GetSize());
  std::unique_ptr<terrain_c> read(terrain_c::Read(ok, nullptr));
  EXPECT_NE(read, nullptr);

  ofs_file_c too_deep = chain(terrain_c::max_nesting + 1);
  ifs_file_c bad(too_deep.GetData(), too_deep.GetSize());
  velmora_test::ExpectFileError([&] { return terrain_c::Read(bad, nullptr); }, file_error_c::cause_invalid_data);
}

} // namespace
