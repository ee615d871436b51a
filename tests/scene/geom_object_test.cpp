/*
 * Checks how a geometry object manages its meshes, materials and bones, how it is copied, and how
 * it behaves in the passes of a frame. Small triangle meshes are built in memory, and a recording
 * renderer stands in for the device, so that tests can count acquired and released geometries and
 * compare draw calls. The culling tests share one path: place the object, calculate its world
 * transformation, then cull it against an eye at the origin and see which lists it entered.
 * Animation reaches meshes and materials during that cull, so the local time has to be set
 * beforehand. Tests that need a shadow volume first collect shadow casters, which builds it.
 */
#include "scene/geom_object.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/collision/triangle_model.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/envelope.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

// A unit triangle at the origin in the xy plane, one set per material slot.
geometry_def_c Triangles(int _sets = 1, float _z = 0.0f)
{
  geometry_def_c definition("tri");
  definition.format = render_op_t(true, 0, 0, true, false, 0);
  // The sets coincide in space; they exist only to give the mesh that many material slots.
  for (int s = 0; s < _sets; ++s) {
    auto set = std::make_shared<triangle_set_c>();
    set->vertices.resize(3);
    set->vertices[0].position = {0.0f, 0.0f, _z};
    set->vertices[1].position = {1.0f, 0.0f, _z};
    set->vertices[2].position = {0.0f, 1.0f, _z};
    set->triangles = {{0, 1, 2}};
    definition.primitive_sets.push_back(set);
  }
  return definition;
}

// The object owns the mesh and the returned pointer is only borrowed. The defaults of 0 keep the
// mesh out of both level-of-detail selection and morphing.
mesh_c* AddMesh(geom_object_c& _object, const char* _name, float _lod = 0.0f, float _morph = 0.0f)
{
  mesh_c* mesh = _object.CreateMesh(_name, Triangles());
  mesh->lod_distance = _lod;
  mesh->morph_value = _morph;
  return mesh;
}

// An eye at the origin looking along +z.
camera_c Camera()
{
  camera_c camera("eye");
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(640, 480, 1.0f, 0.1f, 1000.0f);
  return camera;
}

// What a cull returned, and whether the object entered the solid and the translucent list. Both
// lists can be true at once.
struct cull_result_t {
  bool accepted;
  bool solid;
  bool translucent;
};

cull_result_t Cull(geom_object_c& _object, const camera_c& _camera)
{
  // Recalculated on each call, so a position the test has just set takes effect without a separate
  // step.
  _object.CalculateWorldTransformation(nullptr);
  std::vector<null_object_c*> solid, translucent;
  const bool accepted = _object.Cull(solid, translucent, nullptr, _camera, 0, 0);
  // The lists start empty and hold one object's entries, so more than one entry would mean the
  // object was added once per set or material.
  EXPECT_LE(solid.size(), 1u);
  EXPECT_LE(translucent.size(), 1u);
  return {accepted, !solid.empty(), !translucent.empty()};
}

TEST(GeomObject, NewObjectIsVisibleAndEmpty)
{
  recording_renderer_c renderer;
  geom_object_c object("ship", &renderer);
  EXPECT_STREQ(object.name.GetData(), "ship");
  // Compares the whole flag word, so a change to any default flag shows up here.
  EXPECT_EQ(object.GetFlags(), 0x17u);
  EXPECT_EQ(object.GetCurrentMesh(), nullptr);
  EXPECT_FALSE(object.GetBoundingBox().IsValid());
  EXPECT_EQ(object.shadow_depth, FLT_MAX);
  // With no mesh there is nothing to draw, so even a visible object is refused.
  EXPECT_FALSE(Cull(object, Camera()).accepted);
}

TEST(GeomObject, FirstMeshBecomesCurrent)
{
  geom_object_c object("ship", nullptr);
  geom_object_c other("other", nullptr);
  mesh_c* first = AddMesh(object, "first");
  mesh_c* second = AddMesh(object, "second");
  mesh_c* foreign = AddMesh(other, "foreign");
  EXPECT_EQ(object.GetCurrentMesh(), first);
  EXPECT_EQ(object.GetMeshIndex(second), 1);
  // An index outside the list gives null rather than an error; the morph target test below relies
  // on this for −1.
  EXPECT_EQ(object.GetMesh(2), nullptr);
  EXPECT_EQ(object.GetMesh(-1), nullptr);

  // A mesh of another object is ignored and the current one stays.
  object.SetCurrentMesh(foreign);
  EXPECT_EQ(object.GetCurrentMesh(), first);
  object.SetCurrentMesh(second);
  EXPECT_EQ(object.GetCurrentMesh(), second);

  // Removing a mesh passes its ownership to the caller, hence the unique_ptr. No other mesh moves
  // up: the object is left without a current mesh although one remains in the list.
  std::unique_ptr<mesh_c> removed(object.RemoveMesh(second));
  EXPECT_EQ(object.GetCurrentMesh(), nullptr);
  EXPECT_EQ(object.GetMeshCount(), 1);
  // A mesh that is not in the list is handed back untouched.
  EXPECT_EQ(object.RemoveMesh(foreign), foreign);
  // The other object still owns this mesh, which is why the pointer handed back above must not be
  // wrapped in a unique_ptr.
  EXPECT_EQ(other.GetMeshCount(), 1);
}

TEST(GeomObject, LevelOfDetailPicksTheNearestDistanceNotBelow)
{
  geom_object_c object("ship", nullptr);
  mesh_c* near = AddMesh(object, "near", 10.0f);
  mesh_c* far = AddMesh(object, "far", 50.0f);
  // A distance of 0 means no level of detail, so this mesh is never picked in the cases below, not
  // even when the others are too near.
  AddMesh(object, "plain", 0.0f);
  // Has the same distance as "far" but comes later in the list, so "far" must win the tie.
  mesh_c* twin = AddMesh(object, "twin", 50.0f);
  (void)twin;
  // The smallest mesh distance that is at least the requested one wins: 30 is past 10, so the mesh
  // for 50 is taken, and 10 itself still picks "near". Past all of them, at 80, there is no
  // current mesh. The final 0 shows that selection recovers from that state.
  const struct {
    float distance;
    mesh_c* expected;
  } cases[] = {{5.0f, near}, {10.0f, near}, {30.0f, far}, {50.0f, far}, {80.0f, nullptr}, {0.0f, near}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    object.SelectLevelOfDetail(c.distance);
    EXPECT_EQ(object.GetCurrentMesh(), c.expected);
  }

  // Without level-of-detail meshes the current mesh stays.
  geom_object_c plain("plain", nullptr);
  AddMesh(plain, "a");
  mesh_c* b = AddMesh(plain, "b");
  plain.SetCurrentMesh(b);
  plain.SelectLevelOfDetail(1000.0f);
  EXPECT_EQ(plain.GetCurrentMesh(), b);
}

TEST(GeomObject, MorphTargetIsTheStrongestOtherMesh)
{
  const struct {
    const char* label;
    float b, c;
    int expected;  // mesh index, -1 for none
  } cases[] = {
      {"largest wins", 0.3f, 0.7f, 2}, {"first on a tie", 0.5f, 0.5f, 1}, {"none above 0", 0.0f, -1.0f, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    geom_object_c object("ship", nullptr);
    AddMesh(object, "a", 0.0f, 0.9f);  // current: never its own target
    EXPECT_EQ(object.GetMorphTarget(), nullptr);
    AddMesh(object, "b", 0.0f, c.b);
    AddMesh(object, "c", 0.0f, c.c);
    // For the row that expects no target, GetMesh(-1) supplies the null to compare with.
    EXPECT_EQ(object.GetMorphTarget(), object.GetMesh(c.expected));
  }
}

TEST(GeomObject, RemovedMaterialIsClearedFromEveryMesh)
{
  geom_object_c object("ship", nullptr);
  mesh_c* a = AddMesh(object, "a");
  mesh_c* b = AddMesh(object, "b");
  material_c* paint = object.CreateMaterial("paint");
  object.SetMeshMaterial(a, 0, paint);
  object.SetMeshMaterial(b, 0, paint);
  // The caller takes ownership of the removed material, so a mesh still pointing at it would
  // dangle once it is deleted here.
  std::unique_ptr<material_c> removed(object.RemoveMaterial(paint));
  EXPECT_EQ(removed.get(), paint);
  EXPECT_EQ(object.GetMaterialCount(), 0);
  EXPECT_EQ(a->GetMaterial(0), nullptr);
  EXPECT_EQ(b->GetMaterial(0), nullptr);
}

TEST(GeomObject, ValidationDropsReferencesToForeignMaterials)
{
  geom_object_c object("ship", nullptr);
  mesh_c* mesh = object.CreateMesh("m", Triangles(2));
  material_c* own = object.CreateMaterial("own");
  material_c foreign("foreign", nullptr);
  // Validating once clears the stale flag, so the check after the assignments proves that they
  // raised it again.
  object.ValidateMaterials();
  EXPECT_EQ(object.GetFlags() & geom_object_materials_stale, 0u);

  object.SetMeshMaterial(mesh, 0, own);
  object.SetMeshMaterial(mesh, 1, &foreign);
  EXPECT_NE(object.GetFlags() & geom_object_materials_stale, 0u);
  // Only the slot naming a material outside the object's own list is emptied; the other keeps its
  // material.
  object.ValidateMaterials();
  EXPECT_EQ(mesh->GetMaterial(0), own);
  EXPECT_EQ(mesh->GetMaterial(1), nullptr);
}

// --- Copies.

TEST(GeomObjectCopy, MembersAreDeepCopiedAndLinksRepointed)
{
  recording_renderer_c renderer;
  auto source = std::make_unique<geom_object_c>("ship", &renderer);
  AddMesh(*source, "hull");
  // Two meshes, with the second made current, let the copy prove that it finds its counterparts by
  // position instead of falling back to the first.
  mesh_c* wing = source->CreateMesh("wing", Triangles(2));
  source->SetCurrentMesh(wing);
  material_c* paint = source->CreateMaterial("paint");
  material_c* glass = source->CreateMaterial("glass");
  // Belongs to no object, so the copy has no counterpart for it and must leave that slot null.
  material_c stray("stray", nullptr);
  source->SetMeshMaterial(wing, 0, glass);
  source->SetMeshMaterial(wing, 1, &stray);
  source->SetMeshMaterial(source->GetMesh(0), 0, paint);
  bone_c* root = source->CreateBone("root");
  bone_c* tip = source->CreateBone("tip");
  null_object_c outside("outside");
  bone_c* loose = source->CreateBone("loose");
  source->SetBoneParent(tip, root);
  // This parent is not one of the object's bones. The copy drops such a link, whereas the link
  // from tip to root is redirected to the copied root.
  source->SetBoneParent(loose, &outside);
  source->shadow_depth = 12.0f;
  source->SetFlags(object_shadow_casting);
  std::vector<null_object_c*> casters;
  // Builds the shadow volume, which the copy is later expected to have as its own.
  ASSERT_TRUE(source->CollectShadowCasters(casters, Camera()));

  std::unique_ptr<geom_object_c> copy(static_cast<geom_object_c*>(source->Clone()));
  ASSERT_EQ(copy->GetMeshCount(), 2);
  EXPECT_NE(copy->GetMesh(1), wing);
  EXPECT_EQ(copy->GetCurrentMesh(), copy->GetMesh(1));
  // Meshes share their primitive sets; materials are copies of their own.
  EXPECT_EQ(copy->GetMesh(1)->GetGeometry().primitive_sets[0], wing->GetGeometry().primitive_sets[0]);
  ASSERT_EQ(copy->GetMaterialCount(), 2);
  EXPECT_NE(copy->GetMaterial(1), glass);
  EXPECT_STREQ(copy->GetMaterial(1)->name.GetData(), "glass");
  // Glass is the second material created, so the copied wing must point to the copy's material 1
  // and not to the source's.
  EXPECT_EQ(copy->GetMesh(1)->GetMaterial(0), copy->GetMaterial(1));
  EXPECT_EQ(copy->GetMesh(1)->GetMaterial(1), nullptr);
  EXPECT_EQ(copy->GetMesh(0)->GetMaterial(0), copy->GetMaterial(0));
  ASSERT_EQ(copy->GetBoneCount(), 3);
  EXPECT_EQ(copy->GetBone(1)->parent, copy->GetBone(0));
  EXPECT_EQ(copy->GetBone(2)->parent, nullptr);
  ASSERT_NE(copy->GetShadowVolume(), nullptr);
  EXPECT_NE(copy->GetShadowVolume(), source->GetShadowVolume());
  EXPECT_EQ(copy->shadow_depth, 12.0f);
  EXPECT_TRUE(copy->GetBoundingBox().IsValid());

  // The copy outlives its source, and every device geometry is released.
  source.reset();
  // With the source gone, writing to a material and drawing would expose any pointer that still
  // led into it.
  copy->GetMaterial(0)->color = {1.0f, 0.0f, 0.0f};
  copy->Draw(0);
  copy.reset();
  // Both objects are destroyed by now, so each geometry, shared or not, must have been released as
  // often as it was acquired.
  for (const auto& geometry : renderer.geometries) EXPECT_EQ(geometry->releases, geometry->acquisitions);
}

TEST(GeomObjectCopy, CollisionModelIsSharedAndOutlivesEitherOwner)
{
  // An empty model: only its ownership is under test.
  triangle_model_c model;
  // The model and the counter are declared before the objects, so they are still alive whenever
  // the deleter runs.
  int deletions = 0;
  auto object = std::make_unique<geom_object_c>("ship", nullptr);
  // The deleter only counts, because the model lives on the stack and must not be deleted.
  object->SetCollisionModel(std::shared_ptr<triangle_model_c>(&model, [&deletions](triangle_model_c*) { ++deletions; }));
  std::unique_ptr<null_object_c> copy(object->Clone());
  auto& shared = static_cast<geom_object_c&>(*copy);
  EXPECT_EQ(shared.GetCollisionModel(), object->GetCollisionModel());
  object.reset();
  // The copy still holds a share, so destroying the first owner must not delete the model; only
  // the last release does.
  EXPECT_EQ(deletions, 0);
  EXPECT_NE(shared.GetCollisionModel(), nullptr);
  copy.reset();
  EXPECT_EQ(deletions, 1);
}

TEST(GeomObjectCopy, AssignmentReplacesEveryMember)
{
  recording_renderer_c renderer;
  geom_object_c target("target", &renderer);
  AddMesh(target, "old");
  target.CreateMaterial("old");
  // The source has no bones, so a bone count of 0 after the assignment proves that old members are
  // removed and not merely overwritten.
  target.CreateBone("old");
  geom_object_c source("source", &renderer);
  mesh_c* mesh = AddMesh(source, "new");
  source.SetMeshMaterial(mesh, 0, source.CreateMaterial("new"));

  target = source;
  EXPECT_STREQ(target.name.GetData(), "source");
  ASSERT_EQ(target.GetMeshCount(), 1);
  EXPECT_STREQ(target.GetMesh(0)->name.GetData(), "new");
  // The mesh must refer to the target's own copy of the material, not to the source's.
  EXPECT_EQ(target.GetMesh(0)->GetMaterial(0), target.GetMaterial(0));
  EXPECT_EQ(target.GetBoneCount(), 0);
  // The old mesh's device geometry went with it.
  EXPECT_EQ(renderer.geometries[0]->releases, 1);
}

// --- Frame passes.

TEST(GeomObjectCull, MaterialsSortTheObjectIntoLists)
{
  const camera_c camera = Camera();
  // A set without a material adds nothing to either list, so an object with none is refused. A
  // partial dissolve overrides this: the object goes to the translucent list alone, with or
  // without a material. A full dissolve of 1 refuses it.
  const struct {
    const char* label;
    bool first_set;   // has a material
    float first_transparency;
    bool second_set;
    float second_transparency;
    float dissolve;
    cull_result_t expected;
  } cases[] = {
      {"opaque", true, 0.0f, false, 0.0f, 0.0f, {true, true, false}},
      {"transparent", true, 0.5f, false, 0.0f, 0.0f, {true, false, true}},
      {"both", true, 0.0f, true, 0.5f, 0.0f, {true, true, true}},
      {"no material at all", false, 0.0f, false, 0.0f, 0.0f, {false, false, false}},
      {"dissolving", true, 0.0f, false, 0.0f, 0.5f, {true, false, true}},
      {"dissolving without material", false, 0.0f, false, 0.0f, 0.5f, {true, false, true}},
      {"dissolved", true, 0.0f, false, 0.0f, 1.0f, {false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    geom_object_c object("ship", nullptr);
    object.position = {0.0f, 0.0f, 10.0f};
    object.dissolve = c.dissolve;
    mesh_c* mesh = object.CreateMesh("m", Triangles(2));
    if (c.first_set) object.SetMeshMaterial(mesh, 0, object.CreateMaterial("a"));
    if (c.second_set) object.SetMeshMaterial(mesh, 1, object.CreateMaterial("b"));
    if (c.first_set) object.GetMaterial(0)->transparency = c.first_transparency;
    // Material 1 exists only if the first was created as well, so a row that sets second_set must
    // set first_set too.
    if (c.second_set) object.GetMaterial(1)->transparency = c.second_transparency;
    const cull_result_t result = Cull(object, camera);
    EXPECT_EQ(result.accepted, c.expected.accepted);
    EXPECT_EQ(result.solid, c.expected.solid);
    EXPECT_EQ(result.translucent, c.expected.translucent);
    // The clip flags are non-zero exactly when the object was accepted, so they can be read as the
    // result of the last cull.
    EXPECT_EQ(object.GetClipFlags() != 0, c.expected.accepted);
  }
}

TEST(GeomObjectCull, OutOfSightOrHiddenObjectsAreRefused)
{
  const camera_c camera = Camera();
  // The eye is at the origin, so the z position is also the distance used for level of detail: 100
  // is past the mesh's 50 and leaves nothing to draw, while 40 is within it.
  const struct {
    const char* label;
    vector3_c position;
    bool visible;
    float lod;
    bool accepted;
  } cases[] = {
      {"in front", {0.0f, 0.0f, 10.0f}, true, 0.0f, true},
      {"behind the eye", {0.0f, 0.0f, -10.0f}, true, 0.0f, false},
      {"not visible", {0.0f, 0.0f, 10.0f}, false, 0.0f, false},
      {"beyond its level of detail", {0.0f, 0.0f, 100.0f}, true, 50.0f, false},
      {"within its level of detail", {0.0f, 0.0f, 40.0f}, true, 50.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    geom_object_c object("ship", nullptr);
    object.position = c.position;
    object.SetFlag(object_visible, c.visible);
    mesh_c* mesh = AddMesh(object, "m", c.lod);
    // Without a material every row would be refused for that reason, and the rows expecting a
    // refusal would prove nothing.
    object.SetMeshMaterial(mesh, 0, object.CreateMaterial("paint"));
    EXPECT_EQ(Cull(object, camera).accepted, c.accepted);
  }
}

// A ramp from 0 at time 0 to 10 at time 10.
envelope_c* Ramp()
{
  auto* envelope = new envelope_c("ramp");
  // The first key keeps its default values as the start of the ramp. With the linear shape on the
  // second key, the value at time t is t itself, so the tests can read the local time from the
  // animated field.
  envelope->keys.resize(2);
  envelope->keys[1].time = 10.0f;
  envelope->keys[1].value = 10.0f;
  envelope->keys[1].shape = envelope_shape_linear;
  return envelope;
}

TEST(GeomObjectCull, CullingAnimatesMeshesAndMaterialsAtTheLocalTime)
{
  geom_object_c object("ship", nullptr);
  object.position = {0.0f, 0.0f, 10.0f};
  object.time_offset = 1.0f;
  mesh_c* mesh = AddMesh(object, "m");
  // The controller is tied to the field itself, so evaluating the ramp writes straight into
  // morph_value.
  mesh->AddController(Ramp(), mesh->morph_value);
  mesh->time_offset = 0.5f;
  material_c* paint = object.CreateMaterial("paint");
  paint->AddController(Ramp(), paint->transparency);
  object.SetMeshMaterial(mesh, 0, paint);
  // The object's offset is subtracted from the given time: 3 − 1 = 2.
  EXPECT_EQ(object.Animate(3.0f), 2.0f);
  EXPECT_EQ(object.GetLocalTime(), 2.0f);

  // The material turned translucent by its animation sorts the object.
  const cull_result_t result = Cull(object, Camera());
  EXPECT_TRUE(result.accepted);
  EXPECT_FLOAT_EQ(mesh->morph_value, 1.5f);
  EXPECT_FLOAT_EQ(paint->transparency, 2.0f);
  EXPECT_FALSE(result.solid);
  EXPECT_TRUE(result.translucent);

  // Resetting the object also takes the animated fields of its mesh and material back to the start
  // of their ramps.
  object.Reset();
  EXPECT_EQ(mesh->morph_value, 0.0f);
  EXPECT_EQ(paint->transparency, 0.0f);
}

TEST(GeomObjectDraw, DrawingGoesToTheRenderer)
{
  recording_renderer_c renderer;
  geom_object_c object("ship", &renderer);
  AddMesh(object, "m");
  object.CreateBone("a");
  object.CreateBone("b");
  // The local time of 2.5 must appear among the arguments of the recorded draw call.
  object.Animate(2.5f);
  // Drops whatever was recorded during the setup, so the count below covers the drawing calls
  // alone.
  renderer.ClearCalls();

  object.Draw(1);
  object.DrawShadowVolume();
  object.DrawShadowVolumeDebug();
  object.DrawBones();
  object.DrawBoundingBox();
  // Five calls give six records, because DrawBones issues one for each of the two bones.
  ASSERT_EQ(renderer.calls.size(), 6u);
  // The debug form of the shadow volume uses the same renderer operation and differs only in its
  // arguments. A null object means that the pointer is not compared.
  const struct {
    const char* operation;
    const char* arguments;
    const void* object;
  } expected[] = {
      {"DrawGeomObject", "2.5 1", &object},
      {"DrawShadowVolume", "0 0 0 1", &object},
      {"DrawShadowVolume", "0.5 0.5 0.5 0.75", &object},
      {"DrawBone", "0.75 0.5 0.75 0.75", object.GetBone(0)},
      {"DrawBone", "0.75 0.5 0.75 0.75", object.GetBone(1)},
      {"DrawBox", "0.5 0.75 0.75 0.75", nullptr},
  };
  for (size_t i = 0; i < renderer.calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(renderer.calls[i].operation, expected[i].operation);
    EXPECT_EQ(renderer.calls[i].arguments, expected[i].arguments);
    if (expected[i].object != nullptr) { EXPECT_EQ(renderer.calls[i].object, expected[i].object); }
  }

  // Without a renderer nothing is drawn and nothing fails.
  object.SetRenderer(nullptr);
  renderer.ClearCalls();
  object.Draw(0);
  object.DrawShadowVolume();
  object.DrawBones();
  object.DrawBoundingBox();
  EXPECT_TRUE(renderer.calls.empty());
}

TEST(GeomObjectDraw, SetRendererMovesMeshesShadowVolumeAndMaterials)
{
  recording_renderer_c first, second;
  geom_object_c object("ship", &first);
  AddMesh(object, "m");
  material_c* paint = object.CreateMaterial("paint");
  object.SetFlags(object_shadow_casting);
  std::vector<null_object_c*> casters;
  ASSERT_TRUE(object.CollectShadowCasters(casters, Camera()));
  // One geometry belongs to the mesh and one to the shadow volume. Without collecting casters
  // first there would be no volume, and its move would go untested.
  ASSERT_EQ(first.geometries.size(), 2u);

  object.SetRenderer(&second);
  EXPECT_EQ(object.GetRenderer(), &second);
  EXPECT_EQ(paint->GetRenderer(), &second);
  // Both geometries are created anew on the second renderer, and each one on the first is released
  // exactly once.
  EXPECT_EQ(second.geometries.size(), 2u);
  for (const auto& geometry : first.geometries) EXPECT_EQ(geometry->releases, 1);
}

TEST(GeomObjectPasses, ShadowCastersAndColliders)
{
  const camera_c camera = Camera();
  geom_object_c object("ship", nullptr);
  std::vector<null_object_c*> list;
  object.SetFlags(object_shadow_casting);
  // The flag alone is not enough: an object without meshes casts no shadow.
  EXPECT_FALSE(object.CollectShadowCasters(list, camera));  // no meshes
  AddMesh(object, "m");
  object.ClearFlags(object_shadow_casting);
  EXPECT_FALSE(object.CollectShadowCasters(list, camera));
  object.SetFlags(object_shadow_casting);
  EXPECT_TRUE(object.CollectShadowCasters(list, camera));
  // The list was shared with the two refused calls, so a single entry also shows that they added
  // nothing.
  EXPECT_EQ(list, std::vector<null_object_c*>{&object});

  list.clear();
  // One common bit is enough: 0x6 and 0x1 share none, while 0x6 and 0x3 share 0x2.
  object.collision_mask = 0x6;
  EXPECT_FALSE(object.CollectColliders(list, 0x1));
  EXPECT_TRUE(object.CollectColliders(list, 0x3));
  EXPECT_EQ(list, std::vector<null_object_c*>{&object});
}

TEST(GeomObjectBox, BoxCoversEveryMeshAndFollowsTheSkeleton)
{
  geom_object_c object("ship", nullptr);
  AddMesh(object, "m");
  // This mesh is not the current one, yet it must count: it stretches the box from z = 0 to z = 5.
  object.CreateMesh("far", Triangles(1, 5.0f));
  object.CalculateWorldTransformation(nullptr);
  const bounding_box_c& box = object.GetBoundingBox();
  EXPECT_EQ(box.min, vector3_c(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(box.max, vector3_c(1.0f, 1.0f, 5.0f));

  // A bone carried 3 units up widens the box by that much; the mesh box
  // stays.
  bone_c* bone = object.CreateBone("lift");
  bone->position = {0.0f, 3.0f, 0.0f};
  // Read without calculating the world transformation again, so the box has to notice the moved
  // bone by itself. It covers both the unmoved and the carried mesh: min.y stays 0 and max.y
  // becomes 1 + 3 = 4.
  const bounding_box_c& skinned = object.GetBoundingBox();
  EXPECT_EQ(skinned.min, vector3_c(0.0f, 0.0f, 0.0f));
  EXPECT_NEAR(skinned.max.y, 4.0f, 1e-5f);
  EXPECT_EQ(object.GetMeshBox().max, vector3_c(1.0f, 1.0f, 5.0f));

  // Removing the meshes empties the box, bones or not.
  object.DeleteMesh(object.GetMesh(1));
  object.DeleteMesh(object.GetMesh(0));
  EXPECT_FALSE(object.GetBoundingBox().IsValid());
}

} // namespace
