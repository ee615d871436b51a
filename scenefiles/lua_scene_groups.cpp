// Methods of groups, scenes and geometry objects: the nodes that own other
// scene objects. Every removal hands the object to the Lua state and every
// addition takes one back from it, so an object never has two owners and
// nothing a script still holds is destroyed while it runs.

#include <algorithm>
#include <cfloat>
#include <type_traits>

#include "scene/aggregate.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scenefiles/lua_scene_support.h"

namespace lua_scene {
namespace {

// Bones of the group's geometry objects (at any depth) lose a parent that
// leaves the group.
void DetachBoneLinks(const aggregate_c& _group, const entity_c* _leaving)
{
  // Visits the whole tree below the group, since a bone deep inside can still point at the leaving
  // entity. With one geometry object in the group and another in an inner group, both are told to
  // drop it. A link left behind would dangle once the detached entity is destroyed.
  for (null_object_c* object : _group.GetObjects()) {
    if (auto* geometry = dynamic_cast<geom_object_c*>(object)) geometry->DetachBoneChildren(_leaving);
    if (const auto* inner = dynamic_cast<const aggregate_c*>(object)) DetachBoneLinks(*inner, _leaving);
  }
}

// --- Aggregate.

aggregate_c* Group(lua_State* _state) { return Check<aggregate_c>(_state, 1, kind_aggregate); }

// A child list of the group: the class, its list and its operations.
template <class child_t, uint kind, child_t* (aggregate_c::*add)(child_t*), child_t* (aggregate_c::*remove)(child_t*)>
struct children_t {
  // Takes a detached child into the group. The checks run from the cheapest assumption to the
  // transfer: the right classes, no nesting loop, then ownership. The list changes only after all
  // of them pass.
  static int Add(lua_State* _state)
  {
    aggregate_c* group = Group(_state);
    child_t* child = Check<child_t>(_state, 2, kind);
    // Cameras and lights skip this at compile time. A group can itself be a null object, so
    // without the check it could be put inside itself and walks such as DetachBoneLinks would not
    // end.
    if constexpr (std::is_base_of_v<null_object_c, child_t>) CheckNotInside(group, child);
    // Must come before the add: for a child that still has an owner this raises, and the group's
    // list stays as it was.
    Claim(_state, dynamic_cast<const void*>(child), "the child");
    (group->*add)(child);
    return 0;
  }

  // Takes a child out and gives it to the Lua state. A child the group does not hold is ignored
  // without an error, so a script may repeat the call.
  static int Remove(lua_State* _state)
  {
    aggregate_c* group = Group(_state);
    child_t* child = Check<child_t>(_state, 2, kind);
    if (group->GetItemId(child) == aggregate_no_item) return 0;
    // Asked while the child is still in the group, so a refusal changes nothing.
    CheckDetachable(_state, dynamic_cast<const void*>(child));
    (group->*remove)(child);
    // Runs after the removal, when a leaving geometry object is no longer among the objects
    // walked; the links cleared are those of the objects that stay.
    DetachBoneLinks(*group, child);
    // Last step: from here on the child belongs to the Lua state, and a later add can claim it.
    Detach(_state, child);
    return 0;
  }
};

using cameras_t = children_t<camera_c, kind_camera, &aggregate_c::AddCamera, &aggregate_c::RemoveCamera>;
using lights_t = children_t<light_c, kind_light, &aggregate_c::AddLight, &aggregate_c::RemoveLight>;
using objects_t = children_t<null_object_c, kind_null_object, &aggregate_c::AddObject, &aggregate_c::RemoveObject>;

// The counts cover the group's own lists, the same ones Camera, Light and Object index. A count of
// 3 means positions 0 to 2.
int Cameras(lua_State* _state) { return Push(_state, static_cast<float>(Group(_state)->GetCameras().size())); }
int Lights(lua_State* _state) { return Push(_state, static_cast<float>(Group(_state)->GetLights().size())); }
int Objects(lua_State* _state) { return Push(_state, static_cast<float>(Group(_state)->GetObjects().size())); }

// The three differ in the list and in the function that builds the table; PushItem finds the entry
// by the position or name in argument 2.
int Camera(lua_State* _state) { return PushItem(_state, 2, Group(_state)->GetCameras(), PushCamera); }
int Light(lua_State* _state) { return PushItem(_state, 2, Group(_state)->GetLights(), PushLight); }
int Object(lua_State* _state) { return PushItem(_state, 2, Group(_state)->GetObjects(), PushSceneObject); }

// Links join direct children of the group only; the group drops any other
// link when it next orders its children, and a link to an object outside
// it could outlive that object.
entity_c* CheckChild(lua_State* _state, const aggregate_c& _group, int _index)
{
  // The class is checked first, then membership. A stranger raises an error here, whereas the
  // remove methods ignore one.
  entity_c* entity = CheckEntity(_state, _index, kind_entity);
  if (_group.GetItemId(entity) == aggregate_no_item) throw script_error_c("the entity is not a child of the group");
  return entity;
}

// Argument 2 is the child and argument 3 its new parent. Without argument 3 the method only reads;
// nil there clears the link. Returns the parent in force afterwards.
int EntityParent(lua_State* _state)
{
  aggregate_c* group = Group(_state);
  entity_c* child = CheckChild(_state, *group, 2);
  if (Has(_state, 3)) {
    // Both ends are checked before SetParent runs, so a wrong parent leaves the old link in place.
    const entity_c* parent = lua_isnil(_state, 3) ? nullptr : CheckChild(_state, *group, 3);
    group->SetParent(child, parent);
  }
  return PushAnyEntity(_state, child->parent);
}

// Works like EntityParent for the target link, with two optional switches after the target.
int EntityTarget(lua_State* _state)
{
  aggregate_c* group = Group(_state);
  entity_c* entity = CheckChild(_state, *group, 2);
  if (Has(_state, 3)) {
    const entity_c* target = lua_isnil(_state, 3) ? nullptr : CheckChild(_state, *group, 3);
    // The switches count only as a pair. entity_target(a, b) passes true and true;
    // entity_target(a, b, true, false) passes true and false; with argument 4 alone both stay
    // true.
    const bool both = Has(_state, 5);
    group->SetTarget(entity, target, both ? ToBool(_state, 4) : true, both ? ToBool(_state, 5) : true);
  }
  return PushAnyEntity(_state, entity->target);
}

// --- Scene.

scene_c* Scene(lua_State* _state) { return Check<scene_c>(_state, 1, kind_scene); }

// The intensity can be changed only together with the switch: glow(true, 0.5) sets both,
// glow(false) leaves the stored intensity for later. Both values are returned.
int Glow(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 2)) {
    scene->SetFlag(scene_glow, ToBool(_state, 2));
    if (Has(_state, 3)) scene->glow_intensity = ToFloat(_state, 3);
  }
  Push(_state, (scene->GetFlags() & scene_glow) != 0);
  return 1 + Push(_state, scene->glow_intensity);
}

// Needs all four numbers; with fewer nothing happens. It returns nothing in either case, so the
// viewport cannot be read through it.
int Viewport(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 5))
    scene->SetViewport(ToFloat(_state, 2), ToFloat(_state, 3), ToFloat(_state, 4), ToFloat(_state, 5));
  return 0;
}

// A ratio of 0 or below is raised to FLT_EPSILON before it reaches the scene, which keeps a zero
// out of anything that divides by it.
int Aspect(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 2)) scene->SetAspect(std::max(ToFloat(_state, 2), FLT_EPSILON));
  return Push(_state, scene->GetAspect());
}

// Near comes before far in the arguments and in the results. One number alone changes nothing,
// since the setter takes the two together.
int ClipPlanes(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 3)) scene->SetClipPlanes(ToFloat(_state, 2), ToFloat(_state, 3));
  Push(_state, scene->GetNearClip());
  return 1 + Push(_state, scene->GetFarClip());
}

// The same pattern as ClipPlanes: near and far weights are set as a pair and returned as a pair.
int DepthWeights(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 3)) scene->SetDepthWeights(ToFloat(_state, 2), ToFloat(_state, 3));
  Push(_state, scene->GetNearDepthWeight());
  return 1 + Push(_state, scene->GetFarDepthWeight());
}

// SetTimeRange also takes the time offset and the looping state. The present values of both are
// passed back in, so time_range(0, 10) changes the start and end and leaves those two alone.
int TimeRange(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 3))
    scene->SetTimeRange(scene->time_offset, ToFloat(_state, 2), ToFloat(_state, 3),
                        (scene->GetFlags() & scene_looping) != 0);
  Push(_state, scene->GetTimeRangeStart());
  return 1 + Push(_state, scene->GetTimeRangeEnd());
}

// Returns the camera in force after the call, or nothing when the scene has none, as PushCamera
// pushes nothing for null.
int CurrentCamera(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 2)) scene->SetCurrentCamera(CheckOptional<camera_c>(_state, 2, kind_camera));
  return PushCamera(_state, scene->GetCurrentCamera());
}

// Acts at once on the call and takes no arguments besides the scene.
int ClearBackground(lua_State* _state)
{
  Scene(_state)->Clear();
  return 0;
}

// Prepares the scene on every call and moves its time only when a step is given: process(0.04)
// advances by 0.04 and then prepares, process() prepares at the present time. Advance comes first
// so that the preparation sees the new time.
int Process(lua_State* _state)
{
  scene_c* scene = Scene(_state);
  if (Has(_state, 2)) scene->Advance(ToFloat(_state, 2), true);
  scene->Prepare();
  return 0;
}

// Only draws; advancing and preparing are left to Process, which a script calls before it when the
// scene has changed.
int Render(lua_State* _state)
{
  Scene(_state)->Render();
  return 0;
}

// --- Geometry object.

geom_object_c* Geometry(lua_State* _state) { return Check<geom_object_c>(_state, 1, kind_geom_object); }

// Puts a detached mesh into the object and clears the entries whose materials the object does not
// have. If the mesh names A and B and the object has only A, the entry for A stays and the one for
// B becomes null. Materials meant to survive must therefore be added before the mesh.
int AddMesh(lua_State* _state)
{
  geom_object_c* geometry = Geometry(_state);
  mesh_c* mesh = CheckMesh(_state, 2);
  Claim(_state, dynamic_cast<const void*>(mesh), "the mesh");
  // Entries naming materials of its former object must not outlive them.
  for (uint set = 0; set < mesh->GetMaterialCount(); ++set)
    if (geometry->GetMaterialIndex(mesh->GetMaterial(set)) < 0) mesh->SetMaterial(set, nullptr);
  // Comes after the entries are cleared, so the object never holds a mesh that names a foreign
  // material.
  geometry->AddMesh(mesh);
  return 0;
}

// A mesh of another object is ignored. For its own mesh the order is ask, remove, record: a
// refusal comes before any change, and the Lua state becomes the owner only once the object has
// let go.
int RemoveMesh(lua_State* _state)
{
  geom_object_c* geometry = Geometry(_state);
  mesh_c* mesh = CheckMesh(_state, 2);
  if (geometry->GetMeshIndex(mesh) < 0) return 0;
  CheckDetachable(_state, dynamic_cast<const void*>(mesh));
  geometry->RemoveMesh(mesh);
  Detach(_state, mesh);
  return 0;
}

// Makes the material one of the object's own, which mesh_material demands before it lets a mesh
// use it.
int AddMaterial(lua_State* _state)
{
  geom_object_c* geometry = Geometry(_state);
  material_c* material = CheckMaterial(_state, 2);
  Claim(_state, dynamic_cast<const void*>(material), "the material");
  geometry->AddMaterial(material);
  return 0;
}

// Follows the steps of RemoveMesh for a material; one that is not in this object returns without a
// change.
int RemoveMaterial(lua_State* _state)
{
  geom_object_c* geometry = Geometry(_state);
  material_c* material = CheckMaterial(_state, 2);
  if (geometry->GetMaterialIndex(material) < 0) return 0;
  CheckDetachable(_state, dynamic_cast<const void*>(material));
  geometry->RemoveMaterial(material);
  Detach(_state, material);
  return 0;
}

// Adds the bone without touching its parent link here. bone_parent accepts only bones already in
// the object, so bones are added first and linked afterwards.
int AddBone(lua_State* _state)
{
  geom_object_c* geometry = Geometry(_state);
  bone_c* bone = Check<bone_c>(_state, 2, kind_bone);
  Claim(_state, dynamic_cast<const void*>(bone), "the bone");
  geometry->AddBone(bone);
  return 0;
}

// Membership comes first: without that test a bone owned by another object would be recorded as
// belonging to the Lua state, and so have two owners.
int RemoveBone(lua_State* _state)
{
  geom_object_c* geometry = Geometry(_state);
  bone_c* bone = Check<bone_c>(_state, 2, kind_bone);
  if (geometry->GetBoneIndex(bone) < 0) return 0;
  CheckDetachable(_state, dynamic_cast<const void*>(bone));
  geometry->RemoveBone(bone);
  Detach(_state, bone);
  return 0;
}

// These counts give the positions valid in Mesh, Material and Bone.
int Meshes(lua_State* _state) { return Push(_state, static_cast<float>(Geometry(_state)->GetMeshCount())); }
int Materials(lua_State* _state) { return Push(_state, static_cast<float>(Geometry(_state)->GetMaterialCount())); }
int Bones(lua_State* _state) { return Push(_state, static_cast<float>(Geometry(_state)->GetBoneCount())); }

// The members of a list the object shows only one at a time.
template <class item_t, int (geom_object_c::*count)() const, item_t* (geom_object_c::*get)(int) const>
std::vector<item_t*> ListOf(const geom_object_c& _geometry)
{
  // Copies the pointers only, since PushItem searches a list; the objects stay where they are. The
  // list is built anew for each call, so it shows the members at that moment.
  std::vector<item_t*> list;
  for (int i = 0; i < (_geometry.*count)(); ++i) list.push_back((_geometry.*get)(i));
  return list;
}

// Argument 2 is a position or a name, looked up among this object's meshes.
int Mesh(lua_State* _state)
{
  const auto list = ListOf<mesh_c, &geom_object_c::GetMeshCount, &geom_object_c::GetMesh>(*Geometry(_state));
  return PushItem(_state, 2, list, PushMesh);
}

// Looks among the object's materials, whether or not a mesh uses them; the material used by one
// mesh entry comes from mesh_material.
int Material(lua_State* _state)
{
  const auto list =
      ListOf<material_c, &geom_object_c::GetMaterialCount, &geom_object_c::GetMaterial>(*Geometry(_state));
  return PushItem(_state, 2, list, PushMaterial);
}

// Uses PushBone, because PushEntity pushes nothing for a bone.
int Bone(lua_State* _state)
{
  const auto list = ListOf<bone_c, &geom_object_c::GetBoneCount, &geom_object_c::GetBone>(*Geometry(_state));
  return PushItem(_state, 2, list, PushBone);
}

// Nil clears the current mesh. A mesh of another object is ignored, not refused with an error as
// in mesh_material, and the returned mesh is then the one that was current before.
int CurrentMesh(lua_State* _state)
{
  geom_object_c* geometry = Geometry(_state);
  if (Has(_state, 2)) {
    mesh_c* mesh = lua_isnil(_state, 2) ? nullptr : CheckMesh(_state, 2);
    if (mesh == nullptr || geometry->GetMeshIndex(mesh) >= 0) geometry->SetCurrentMesh(mesh);
  }
  return PushMesh(_state, geometry->GetCurrentMesh());
}

// The mesh and the material must be the object's own: its meshes only
// name its materials.
int MeshMaterialOf(lua_State* _state)
{
  // Argument 2 is the mesh, 3 the zero-based entry, 4 an optional material. Nil as argument 4
  // empties the entry, and the method then returns nothing.
  geom_object_c* geometry = Geometry(_state);
  mesh_c* mesh = CheckMesh(_state, 2);
  if (geometry->GetMeshIndex(mesh) < 0) throw script_error_c("the mesh is not a mesh of the object");
  const int index = ToInt(_state, 3);
  // Keeps a negative position out of the casts to uint below.
  if (index < 0) return 0;
  if (Has(_state, 4)) {
    material_c* material = lua_isnil(_state, 4) ? nullptr : CheckMaterial(_state, 4);
    if (material != nullptr && geometry->GetMaterialIndex(material) < 0)
      throw script_error_c("the material is not a material of the object");
    geometry->SetMeshMaterial(mesh, static_cast<uint>(index), material);
  }
  // Read from the mesh after any change, so one line serves both the reading and the setting form.
  return PushMaterial(_state, mesh->GetMaterial(static_cast<uint>(index)));
}

// A bone's parent is another bone of the same object, or none.
int BoneParent(lua_State* _state)
{
  // Both bones are checked before the link is set, so an error leaves the old parent. Nil as
  // argument 3 clears the link; without it the method only reads.
  geom_object_c* geometry = Geometry(_state);
  bone_c* bone = Check<bone_c>(_state, 2, kind_bone);
  if (geometry->GetBoneIndex(bone) < 0) throw script_error_c("the bone is not a bone of the object");
  if (Has(_state, 3)) {
    bone_c* parent = lua_isnil(_state, 3) ? nullptr : Check<bone_c>(_state, 3, kind_bone);
    if (parent != nullptr && geometry->GetBoneIndex(parent) < 0)
      throw script_error_c("the parent is not a bone of the object");
    geometry->SetBoneParent(bone, parent);
  }
  // Pushed as an entity, not with PushBone, since the link is an entity_c pointer and
  // DetachBoneLinks shows it may lead to a child of the group.
  return PushAnyEntity(_state, bone->parent);
}

} // namespace

// The add and remove entries come from the three children_t types, so a change to the ownership
// steps there reaches cameras, lights and objects alike.
const method_t aggregate_methods[] = {
    {"add_camera", Protected<cameras_t::Add>},
    {"remove_camera", Protected<cameras_t::Remove>},
    {"add_light", Protected<lights_t::Add>},
    {"remove_light", Protected<lights_t::Remove>},
    {"add_object", Protected<objects_t::Add>},
    {"remove_object", Protected<objects_t::Remove>},
    {"cameras", Protected<Cameras>},
    {"lights", Protected<Lights>},
    {"objects", Protected<Objects>},
    {"camera", Protected<Camera>},
    {"light", Protected<Light>},
    {"object", Protected<Object>},
    {"entity_parent", Protected<EntityParent>},
    {"entity_target", Protected<EntityTarget>},
    {nullptr, nullptr},
};

// looping is the same flag TimeRange reads and passes back. The map entries are actions that take
// a path and return nothing.
const method_t scene_methods[] = {
    {"ambient_color", Protected<FieldProperty<scene_c, kind_scene, &scene_c::ambient_color>>},
    {"ambient_intensity", Protected<FieldProperty<scene_c, kind_scene, &scene_c::ambient_intensity>>},
    {"global_illumination_map", Protected<PathAction<scene_c, kind_scene, &scene_c::SetGlobalIlluminationMap>>},
    {"global_reflection_map", Protected<PathAction<scene_c, kind_scene, &scene_c::SetGlobalReflectionMap>>},
    {"background_color", Protected<FieldProperty<scene_c, kind_scene, &scene_c::background_color>>},
    {"background_map", Protected<PathAction<scene_c, kind_scene, &scene_c::SetBackgroundMap>>},
    {"foreground_map", Protected<PathAction<scene_c, kind_scene, &scene_c::SetForegroundMap>>},
    {"foreground_dissolve", Protected<FieldProperty<scene_c, kind_scene, &scene_c::foreground_dissolve>>},
    {"glow", Protected<Glow>},
    {"viewport", Protected<Viewport>},
    {"aspect", Protected<Aspect>},
    {"clip_planes", Protected<ClipPlanes>},
    {"depth_weights", Protected<DepthWeights>},
    {"wireframe", Protected<FlagProperty<scene_c, kind_scene, scene_wireframe>>},
    {"looping", Protected<FlagProperty<scene_c, kind_scene, scene_looping>>},
    {"time_range", Protected<TimeRange>},
    {"current_camera", Protected<CurrentCamera>},
    {"clear_background", Protected<ClearBackground>},
    {"process", Protected<Process>},
    {"render", Protected<Render>},
    {nullptr, nullptr},
};

// Meshes, materials and bones each have an add, a remove, a count and an item method. shadow_depth
// is a field bound with a lower limit of 0.
const method_t geom_object_methods[] = {
    {"add_mesh", Protected<AddMesh>},
    {"remove_mesh", Protected<RemoveMesh>},
    {"meshes", Protected<Meshes>},
    {"materials", Protected<Materials>},
    {"bones", Protected<Bones>},
    {"mesh", Protected<Mesh>},
    {"material", Protected<Material>},
    {"bone", Protected<Bone>},
    {"current_mesh", Protected<CurrentMesh>},
    {"add_material", Protected<AddMaterial>},
    {"remove_material", Protected<RemoveMaterial>},
    {"mesh_material", Protected<MeshMaterialOf>},
    {"add_bone", Protected<AddBone>},
    {"remove_bone", Protected<RemoveBone>},
    {"bone_parent", Protected<BoneParent>},
    {"shadow_depth", Protected<AtLeastProperty<geom_object_c, kind_geom_object, &geom_object_c::shadow_depth, 0>>},
    {nullptr, nullptr},
};

} // namespace lua_scene
