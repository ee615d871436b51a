/*
 * Checks how an object's bones turn a rest pose and a current pose into skin matrices, how those
 * matrices reach a palette for drawing, and how a bone is stored as a chunk. Matrix tests follow
 * one order: the object's world matrix first, then the bone matrices, then the view matrices
 * against a camera whose world matrix is already computed. Vectors multiply from the left, so in a
 * product the left matrix applies first. Palette entry 0 stands for the object itself and entry n
 * + 1 for weight map n, matched to a bone by name.
 */
#include "scene/bone.h"

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/math_expect.h"
#include "foundation/path.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "chunk_fixtures.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// Allowed difference for results that pass through rotations and matrix products. Matrices that
// must be kept unchanged are compared with EXPECT_EQ instead.
constexpr float tolerance = 1e-5f;

matrix34_c Identity()
{
  return matrix34_c().SetIdentity();
}

matrix34_c Translation(float _x, float _y, float _z)
{
  return matrix34_c().SetTranslation(vector3_c(_x, _y, _z));
}

// A triangle mesh with the weight-map names given.
geometry_def_c Triangle(uint32 _weight_maps)
{
  geometry_def_c definition("skin");
  definition.format = render_op_t(true, 1, 2, false, false, 0);
  // Only the number of maps is set here. Tests name them afterwards through SetWeightMapName, and
  // a map they skip keeps an empty name.
  definition.weight_map_count = _weight_maps;
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(3);
  set->vertices[1].position = {1.0f, 0.0f, 0.0f};
  set->vertices[2].position = {0.0f, 1.0f, 0.0f};
  set->triangles = {{0, 1, 2}};
  definition.primitive_sets.push_back(set);
  return definition;
}

TEST(Bone, NewBoneHasIdentityMatricesThatStayInTheRestPose)
{
  geom_object_c object("body", nullptr);
  bone_c* bone = object.CreateBone("arm");
  EXPECT_EQ(bone->GetRestMatrix(), Identity());
  EXPECT_EQ(bone->GetInverseRestMatrix(), Identity());
  EXPECT_EQ(bone->GetSkinMatrix(), Identity());
  EXPECT_EQ(bone->GetViewMatrix(), Identity());
  EXPECT_EQ(bone->GetViewSkinMatrix(), Identity());
  EXPECT_EQ(bone->weight_map_name.GetLength(), 0);

  // The bone matrices build on the object's world matrix, so it is computed first. Object and bone
  // both stand at their defaults, and the skin matrix has to come out as exact identity.
  object.CalculateWorldTransformation(nullptr);
  object.CalculateBoneTransformations();
  EXPECT_EQ(bone->GetSkinMatrix(), Identity());
}

struct rest_pose_case_t {
  const char* label;
  vector3_c rest_position;
  euler_c rest_rotation;
  // Relative to the upper bone, not to the object: in the first case 2 above a parent at y = 1
  // puts the lower bone at y = 3 in the object's space.
  vector3_c child_rest_position;
  euler_c child_rest_rotation;
};

// A skeleton animated exactly into its rest pose leaves the vertices where
// the object puts them: every skin matrix is the object's own matrix.
TEST(Bone, SkeletonInItsRestPoseDoesNotMoveVertices)
{
  const rest_pose_case_t cases[] = {
      {"translated", {0.0f, 1.0f, 0.0f}, {}, {0.0f, 2.0f, 0.0f}, {}},
      {"turned", {0.5f, 1.0f, -2.0f}, {pi / 2, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, pi / 4, 0.3f}},
      {"tilted", {}, {0.2f, -0.7f, 1.1f}, {0.0f, 0.0f, 3.0f}, {-1.0f, 0.0f, 0.0f}},
  };
  // The second placement moves first and turns afterwards, so its translation is (5, -1, 2)
  // already turned. The loop takes just that translation from it; expected values are read from
  // the object's own matrix.
  const matrix34_c placements[] = {Identity(), Translation(5.0f, -1.0f, 2.0f) * matrix34_c().SetRotation(1, 0.8f)};
  for (const rest_pose_case_t& c : cases)
    for (const matrix34_c& placement : placements) {
      SCOPED_TRACE(c.label);
      geom_object_c object("body", nullptr);
      object.position = placement.GetTranslation();
      object.rotation = euler_c(0.0f, placement == Identity() ? 0.0f : 0.8f, 0.0f);
      bone_c* upper = object.CreateBone("upper");
      bone_c* lower = object.CreateBone("lower");
      object.SetBoneParent(lower, upper);
      // Pose and rest pose get the same values for both bones. The inverse rest matrix then
      // cancels what the bones add, and the object's matrix is all that remains in the skin
      // matrix.
      upper->rest_position = upper->position = c.rest_position;
      upper->rest_rotation = upper->rotation = c.rest_rotation;
      lower->rest_position = lower->position = c.child_rest_position;
      lower->rest_rotation = lower->rotation = c.child_rest_rotation;

      object.CalculateWorldTransformation(nullptr);
      object.CalculateBoneTransformations();
      ExpectMatrixNear(upper->GetSkinMatrix(), object.GetWorldTransformation(), tolerance);
      ExpectMatrixNear(lower->GetSkinMatrix(), object.GetWorldTransformation(), tolerance);
      // The rest matrix lives in the object's space and includes the parent's rest pose. With the
      // skeleton at rest it must equal the bone's world matrix with the object's placement taken
      // off again.
      ExpectMatrixNear(lower->GetRestMatrix(), lower->GetWorldTransformation() * object.GetInverseWorldTransformation(),
                       tolerance);
    }
}

// The skin matrix takes a vertex out of the rest pose and then applies the current one. Seen from
// the joint at (0, 1, 0), the point (1, 1, 0) is (1, 0, 0); it is turned there and gets the
// joint's position added back.
TEST(Bone, MovedBoneCarriesItsVertices)
{
  geom_object_c object("body", nullptr);
  bone_c* bone = object.CreateBone("arm");
  bone->rest_position = {0.0f, 1.0f, 0.0f};
  bone->position = {0.0f, 1.0f, 0.0f};
  bone->rotation = euler_c(pi / 2, 0.0f, 0.0f);
  object.CalculateWorldTransformation(nullptr);
  object.CalculateBoneTransformations();

  // A point at the joint stays; one a unit further along x turns with the
  // bone about the joint.
  ExpectNear(vector3_c(0.0f, 1.0f, 0.0f) * bone->GetSkinMatrix(), vector3_c(0.0f, 1.0f, 0.0f), tolerance);
  const vector3_c turned = vector3_c(1.0f, 1.0f, 0.0f) * bone->GetSkinMatrix();
  ExpectNear(turned, vector3_c(1.0f, 0.0f, 0.0f) * matrix34_c().SetRotation(euler_c(pi / 2, 0.0f, 0.0f)) +
                         vector3_c(0.0f, 1.0f, 0.0f),
             tolerance);
}

TEST(Bone, FrozenBoneKeepsItsMatrices)
{
  geom_object_c object("body", nullptr);
  bone_c* bone = object.CreateBone("arm");
  bone->rest_position = {0.0f, 1.0f, 0.0f};
  object.CalculateWorldTransformation(nullptr);
  object.CalculateBoneTransformations();
  const matrix34_c rest = bone->GetRestMatrix();
  const matrix34_c skin = bone->GetSkinMatrix();

  // Both the rest pose and the pose change after freezing, so a recomputed rest or skin matrix
  // would differ from the saved copies.
  bone->SetEntityFlags(entity_frozen, true);
  bone->rest_position = {0.0f, 7.0f, 0.0f};
  bone->position = {3.0f, 0.0f, 0.0f};
  object.CalculateBoneTransformations();
  EXPECT_EQ(bone->GetRestMatrix(), rest);
  EXPECT_EQ(bone->GetSkinMatrix(), skin);

  // A frozen object computes nothing for its bones.
  bone->SetEntityFlags(entity_frozen, false);
  // The bone is free again and its rest position still reads y = 7. If the object passed the work
  // on to its bones, the rest matrix would now change.
  object.SetEntityFlags(entity_frozen, true);
  object.CalculateBoneTransformations();
  EXPECT_EQ(bone->GetRestMatrix(), rest);
}

TEST(Bone, ViewSkinMatrixFollowsTheCamera)
{
  geom_object_c object("body", nullptr);
  bone_c* bone = object.CreateBone("arm");
  // Rest and pose differ on purpose: the skin matrix moves vertices up by 1 while the bone itself
  // stands at y = 2. The view matrix and the view skin matrix therefore cannot be mistaken for one
  // another.
  bone->rest_position = {0.0f, 1.0f, 0.0f};
  bone->position = {0.0f, 2.0f, 0.0f};
  camera_c camera("eye");
  camera.position = {0.0f, 0.0f, -10.0f};
  camera.CalculateWorldTransformation(nullptr);
  object.CalculateWorldTransformation(nullptr);
  object.CalculateBoneTransformations();
  object.CalculateBoneViewTransformations(camera);

  ExpectMatrixNear(bone->GetViewMatrix(), bone->GetWorldTransformation() * camera.GetInverseWorldTransformation(),
                   tolerance);
  ExpectMatrixNear(bone->GetViewSkinMatrix(), bone->GetSkinMatrix() * camera.GetInverseWorldTransformation(),
                   tolerance);

  // Bone and camera both frozen: the view matrices are kept.
  const matrix34_c kept = bone->GetViewSkinMatrix();
  bone->SetEntityFlags(entity_frozen, true);
  camera.SetEntityFlags(entity_frozen, true);
  camera.position = {0.0f, 0.0f, -20.0f};
  // The flag is lifted while the camera's world matrix is computed for z = -20, then set again
  // before the call under test. Without a really changed camera matrix, equal view matrices would
  // prove nothing.
  camera.SetEntityFlags(entity_frozen, false);
  camera.CalculateWorldTransformation(nullptr);
  camera.SetEntityFlags(entity_frozen, true);
  object.CalculateBoneViewTransformations(camera);
  EXPECT_EQ(bone->GetViewSkinMatrix(), kept);
}

// --- Bone order.

TEST(BoneOrder, ParentsComeFirst)
{
  // Bones are added child before parent, so the order of adding is wrong for computing matrices: a
  // child needs its parent's world matrix first.
  geom_object_c object("body", nullptr);
  bone_c* hand = object.CreateBone("hand");
  bone_c* spare = object.CreateBone("spare");
  bone_c* arm = object.CreateBone("arm");
  bone_c* shoulder = object.CreateBone("shoulder");
  object.SetBoneParent(hand, arm);
  object.SetBoneParent(arm, shoulder);
  // No explicit UpdateBoneOrder is needed after SetBoneParent, as GetBoneOrder brings the order up
  // to date. The stale flag checked below is clear afterwards.
  EXPECT_EQ(object.GetBoneOrder(), (std::vector<bone_c*>{shoulder, arm, hand, spare}));
  // The list itself keeps the order of adding.
  EXPECT_EQ(object.GetBone(0), hand);
  EXPECT_EQ(object.GetFlags() & geom_object_bones_stale, 0u);
}

TEST(BoneOrder, ParentOutsideTheSkeletonIsDropped)
{
  geom_object_c object("body", nullptr);
  null_object_c outside("outside");
  bone_c* a = object.CreateBone("a");
  bone_c* b = object.CreateBone("b");
  bone_c* c = object.CreateBone("c");
  // Three parents that are not another bone of this object: the object itself, an entity outside
  // it, and the bone itself. UpdateBoneOrder resets all three to null.
  object.SetBoneParent(a, &object);
  object.SetBoneParent(b, &outside);
  object.SetBoneParent(c, c);
  object.UpdateBoneOrder();
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_EQ(b->parent, nullptr);
  EXPECT_EQ(c->parent, nullptr);

  // Placed under the object instead.
  object.position = {0.0f, 0.0f, 4.0f};
  object.CalculateWorldTransformation(nullptr);
  object.CalculateBoneTransformations();
  ExpectNear(a->GetWorldTransformation().GetTranslation(), vector3_c(0.0f, 0.0f, 4.0f), tolerance);
}

TEST(BoneOrder, CycleOfParentsIsBrokenOnce)
{
  geom_object_c object("body", nullptr);
  bone_c* a = object.CreateBone("a");
  bone_c* b = object.CreateBone("b");
  bone_c* c = object.CreateBone("c");
  object.SetBoneParent(a, b);
  object.SetBoneParent(b, c);
  object.SetBoneParent(c, a);
  // Ordering also changes the bones, as it cuts a link of the cycle. The parents are therefore
  // read after this call, and the test does not fix which bone becomes the root.
  const std::vector<bone_c*>& order = object.GetBoneOrder();
  ASSERT_EQ(order.size(), 3u);
  int roots = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i]->parent == nullptr) {
      ++roots;
      continue;
    }
    // A parent missing from the order would give index 3, which is above any i, and so fail the
    // comparison too.
    const auto parent_at = std::find(order.begin(), order.end(), order[i]->parent);
    EXPECT_LT(parent_at - order.begin(), static_cast<std::ptrdiff_t>(i));
  }
  EXPECT_EQ(roots, 1);
}

TEST(BoneOrder, RemovedBoneLeavesItsChildrenWithoutParent)
{
  geom_object_c object("body", nullptr);
  bone_c* root = object.CreateBone("root");
  bone_c* left = object.CreateBone("left");
  bone_c* right = object.CreateBone("right");
  object.SetBoneParent(left, root);
  object.SetBoneParent(right, root);
  // RemoveBone hands the bone over to the caller, so it is held here for deletion. That also keeps
  // root valid for the comparison that follows.
  std::unique_ptr<bone_c> removed(object.RemoveBone(root));
  EXPECT_EQ(removed.get(), root);
  EXPECT_EQ(left->parent, nullptr);
  EXPECT_EQ(right->parent, nullptr);
  EXPECT_EQ(object.GetBoneOrder(), (std::vector<bone_c*>{left, right}));
}

// --- Palettes.

struct palette_case_t {
  const char* label;
  uint32 weight_maps;
  // Number of entries offered to the call. One goes to the object, so count - 1 weight maps fit:
  // 18 maps need 19 entries, 19 maps need 20.
  uint count;
  bool result;
};

TEST(SkinPalette, MeshMustLeaveRoomForItsWeightMaps)
{
  const palette_case_t cases[] = {
      {"18 maps fill 19 entries", 18, 19, true},
      {"19 maps do not fit in 19", 19, 19, false},
      {"a palette of one entry", 0, 1, false},
  };
  for (const palette_case_t& c : cases) {
    SCOPED_TRACE(c.label);
    geom_object_c object("body", nullptr);
    mesh_c* mesh = object.CreateMesh("skin", Triangle(c.weight_maps));
    bone_c* bone = object.CreateBone("last");
    // With no maps, weight_maps - 1 would wrap around, since the type is unsigned.
    if (c.weight_maps > 0) {
      mesh->SetWeightMapName(c.weight_maps - 1, "Last");
      bone->weight_map_name = "Last";
    }
    // The call is told c.count rather than the array's size, so skin_palette_size must not be
    // below the largest count in the cases, 19.
    const matrix34_c* palette[skin_palette_size] = {};
    EXPECT_EQ(object.GetSkinMatrices(palette, c.count), c.result);
    // The last map has index weight_maps - 1 and so lands in entry weight_maps: map 17 in entry
    // 18. A refused call has no entry to compare.
    if (c.result) { EXPECT_EQ(palette[c.weight_maps], &bone->GetSkinMatrix()); }
  }
}

TEST(SkinPalette, EntriesComeFromTheFirstBoneOfEachWeightMap)
{
  geom_object_c object("body", nullptr);
  // There is no mesh or bone yet, and the call returns false even with a null palette.
  EXPECT_FALSE(object.GetSkinMatrices(nullptr, skin_palette_size));
  mesh_c* mesh = object.CreateMesh("skin", Triangle(4));
  mesh->SetWeightMapName(0, "ARM");
  mesh->SetWeightMapName(1, "leg");
  mesh->SetWeightMapName(3, "tail");
  // Its weight map name stays empty, like the name of map 2. Two empty names must not count as a
  // match, or entry 3 would point to this bone.
  bone_c* no_map = object.CreateBone("no map");
  bone_c* arm = object.CreateBone("arm");
  arm->weight_map_name = "Arm";
  bone_c* second_arm = object.CreateBone("second arm");
  second_arm->weight_map_name = "arm";
  bone_c* tail = object.CreateBone("tail");
  tail->weight_map_name = "Tail";
  (void)no_map;

  const matrix34_c* world[skin_palette_size] = {};
  ASSERT_TRUE(object.GetSkinMatrices(world, skin_palette_size));
  // Palettes hold pointers to matrices owned by the object and its bones, so the test compares
  // addresses. That is why no transformation has to be computed beforehand.
  const matrix34_c* own = &object.GetWorldTransformation();
  EXPECT_EQ(world[0], own);
  EXPECT_EQ(world[1], &arm->GetSkinMatrix());
  EXPECT_EQ(world[2], own);  // no bone moves "leg"
  EXPECT_EQ(world[3], own);  // the name is empty
  EXPECT_EQ(world[4], &tail->GetSkinMatrix());
  for (uint entry = 5; entry < skin_palette_size; ++entry) EXPECT_EQ(world[entry], own);

  const matrix34_c* view[skin_palette_size] = {};
  ASSERT_TRUE(object.GetViewSkinMatrices(view, skin_palette_size));
  EXPECT_EQ(view[0], &object.GetViewTransformation());
  EXPECT_EQ(view[1], &arm->GetViewSkinMatrix());
  EXPECT_EQ(view[2], &object.GetViewTransformation());

  // Without a bone serving any map the palette is filled all the same.
  arm->weight_map_name = "wing";
  tail->weight_map_name = "";
  second_arm->weight_map_name = "";
  EXPECT_FALSE(object.GetSkinMatrices(world, skin_palette_size));
  // This entry pointed to the arm's matrix after the earlier call, so finding the object's matrix
  // shows that it was written again despite the false result.
  EXPECT_EQ(world[1], own);
}

// Among many bones the entries are looked up by the bones' names rather
// than each map against every bone: the same bones answer, the first of
// names equal without regard to case.
TEST(SkinPalette, ManyBonesGiveTheSameEntries)
{
  geom_object_c object("body", nullptr);
  mesh_c* mesh = object.CreateMesh("skin", Triangle(4));
  mesh->SetWeightMapName(0, "ARM");
  mesh->SetWeightMapName(1, "leg");
  mesh->SetWeightMapName(3, "tail");
  // The decoys come first and match no map. The bones that count stand at 300, 301 and 302 in the
  // list, and "Arm" at 300 must still win over "arm" at 301.
  for (int k = 0; k < 300; ++k) object.CreateBone("decoy")->weight_map_name = Format("decoy %d", k);
  bone_c* arm = object.CreateBone("arm");
  arm->weight_map_name = "Arm";
  object.CreateBone("second arm")->weight_map_name = "arm";
  bone_c* tail = object.CreateBone("tail");
  tail->weight_map_name = "Tail";

  const matrix34_c* world[skin_palette_size] = {};
  ASSERT_TRUE(object.GetSkinMatrices(world, skin_palette_size));
  const matrix34_c* own = &object.GetWorldTransformation();
  EXPECT_EQ(world[0], own);
  EXPECT_EQ(world[1], &arm->GetSkinMatrix());
  EXPECT_EQ(world[2], own);
  EXPECT_EQ(world[3], own);
  EXPECT_EQ(world[4], &tail->GetSkinMatrix());
  for (uint entry = 5; entry < skin_palette_size; ++entry) EXPECT_EQ(world[entry], own);
  const matrix34_c* view[skin_palette_size] = {};
  ASSERT_TRUE(object.GetViewSkinMatrices(view, skin_palette_size));
  EXPECT_EQ(view[1], &arm->GetViewSkinMatrix());
}

struct blend_case_t {
  const char* label;
  // Number of weights read from the vertex. The index after them takes what is left to reach 1, so
  // n weights use n + 1 indices.
  uint weights;
  float stored[3];
  uint8 indices[4];
  vector3_c expected;
};

TEST(SkinPalette, BlendedPositionWeighsTheEntries)
{
  // Entry 0 leaves the point, entry 1 moves it by x + 10, entry 2 by y + 10.
  const matrix34_c entries[3] = {Identity(), Translation(10.0f, 0.0f, 0.0f), Translation(0.0f, 10.0f, 0.0f)};
  const matrix34_c* palette[3] = {&entries[0], &entries[1], &entries[2]};
  // In the second case entry 1 gives (11, 1) with weight 0.25 and entry 2 gives (1, 11) with the
  // remaining 0.75: x is 2.75 + 0.75 = 3.5 and y is 0.25 + 8.25 = 8.5. In the last case index 7 is
  // replaced by entry 0, so x is half of 1 plus half of 11, which is 6.
  const blend_case_t cases[] = {
      {"no stored weight follows the first index", 0, {}, {2, 1, 0, 0}, {1.0f, 11.0f, 0.0f}},
      {"one weight and the rest", 1, {0.25f}, {1, 2, 0, 0}, {3.5f, 8.5f, 0.0f}},
      {"two weights summing to one", 2, {0.5f, 0.5f}, {1, 2, 0, 0}, {6.0f, 6.0f, 0.0f}},
      {"an index past the palette takes entry 0", 1, {0.5f}, {7, 1, 0, 0}, {6.0f, 1.0f, 0.0f}},
  };
  for (const blend_case_t& c : cases) {
    SCOPED_TRACE(c.label);
    vertex_t vertex;
    vertex.position = {1.0f, 1.0f, 0.0f};
    // All three weights are copied whatever the case uses; those beyond c.weights are zero here.
    std::copy(std::begin(c.stored), std::end(c.stored), vertex.blend_weights);
    std::copy(std::begin(c.indices), std::end(c.indices), vertex.blend_indices);
    ExpectNear(GetBlendedPosition(vertex, c.weights, palette, 3), c.expected, tolerance);
  }
}

// --- Chunk.

TEST(BoneChunk, RoundTripKeepsRestPoseAndWeightMap)
{
  bone_c bone("elbow");
  bone.rest_position = {1.0f, 2.0f, 3.0f};
  bone.rest_rotation = euler_c(0.1f, 0.2f, 0.3f);
  bone.rest_length = 4.5f;
  bone.weight_map_name = "Forearm";
  bone.position = {0.0f, -1.0f, 0.0f};
  ofs_file_c out;
  bone.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  const std::unique_ptr<bone_c> copy(bone_c::Read(in));
  ASSERT_NE(copy, nullptr);
  // Read must consume exactly what Write produced, or a chunk following in the same stream would
  // be read from the wrong place.
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_STREQ(copy->name.GetData(), "elbow");
  EXPECT_EQ(copy->rest_position, bone.rest_position);
  EXPECT_EQ(copy->rest_rotation.bank, 0.3f);
  EXPECT_EQ(copy->rest_length, 4.5f);
  EXPECT_STREQ(copy->weight_map_name.GetData(), "Forearm");
  EXPECT_EQ(copy->position, bone.position);
  // Reading restores the rest pose but does not compute matrices from it: the rest position is (1,
  // 2, 3), yet the matrix is still identity.
  EXPECT_EQ(copy->GetRestMatrix(), Identity());
}

TEST(BoneChunk, OtherVersionsAndDataAreRefused)
{
  // A bone chunk of a refused version is still consumed to its end, so reading can go on behind
  // it.
  const ofs_file_c old = scene_test::EmptyChunk(ChunkTag("BONE"), 2);
  ifs_file_c old_in(old.GetData(), old.GetSize());
  EXPECT_EQ(bone_c::Read(old_in), nullptr);
  EXPECT_EQ(old_in.GetRemaining(), 0u);

  // With a foreign tag the position stays at the start of the chunk, which leaves it whole for
  // another reader.
  const ofs_file_c other = scene_test::EmptyChunk(ChunkTag("MESH"), 3);
  ifs_file_c other_in(other.GetData(), other.GetSize());
  EXPECT_EQ(bone_c::Read(other_in), nullptr);
  EXPECT_EQ(other_in.GetPosition(), 0u);

  velmora_test::memory_reader_c files;
  // The size is passed explicitly because chunk data is binary and may contain zero bytes, which
  // would end a plain C string early.
  files.AddFile(MakeFullPath("old.bone").GetData(),
                std::string(reinterpret_cast<const char*>(old.GetData()), old.GetSize()));
  // The same data that makes Read return null makes Load report a file error with a cause.
  velmora_test::ExpectFileError([] { return bone_c::Load("old.bone"); }, file_error_c::cause_unknown_format);
}

} // namespace
