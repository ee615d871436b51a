/*
 * Holds a drawable object's meshes, materials and bones as owning raw-pointer lists and prepares
 * them for the renderer. Edits to the lists mostly just raise stale flags, and the derived data is
 * brought up to date later, when Cull or GetBoundingBox asks for it. Animate stores the time, then
 * Cull poses the bones, refreshes the box, picks a mesh by distance and enters the object in the
 * solid or translucent list. Draw hands the object to the renderer. Links between members are
 * plain pointers too, so copying has to redirect them to the new object's own members.
 */
#include "scene/geom_object.h"

#include <algorithm>

#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/renderer.h"

namespace {

// Linear search giving -1 for a missing item. The Add methods refuse null, so searching for null
// gives -1 as well, which At turns back into null; CopyFrom relies on that pair to carry empty
// links over.
template <typename item_t>
int IndexOf(const std::vector<item_t*>& _list, const item_t* _item)
{
  const auto found = std::find(_list.begin(), _list.end(), _item);
  return found == _list.end() ? -1 : static_cast<int>(found - _list.begin());
}

// Any index outside the list, negative ones included, gives null rather than an error.
template <typename item_t>
item_t* At(const std::vector<item_t*>& _list, int _index)
{
  return _index >= 0 && static_cast<size_t>(_index) < _list.size() ? _list[_index] : nullptr;
}

template <typename item_t>
bool Erase(std::vector<item_t*>& _list, const item_t* _item)
{
  const auto found = std::find(_list.begin(), _list.end(), _item);
  if (found == _list.end()) return false;
  _list.erase(found);
  return true;
}

} // namespace

geom_object_c::geom_object_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  SetFlags(geom_object_initial_flags);
}

geom_object_c::geom_object_c(const geom_object_c& _other) : null_object_c(_other), renderer(_other.renderer)
{
  CopyFrom(_other);
}

geom_object_c& geom_object_c::operator=(const geom_object_c& _other)
{
  // Without this check a self-assignment would delete the very members it is about to copy.
  if (this == &_other) return *this;
  DeleteMembers();
  null_object_c::operator=(_other);
  renderer = _other.renderer;
  CopyFrom(_other);
  return *this;
}

geom_object_c::~geom_object_c()
{
  DeleteMembers();
}

// Leaves all lists empty, which CopyFrom needs because it appends to them.
void geom_object_c::DeleteMembers()
{
  bone_order.clear();
  for (bone_c* bone : bones) delete bone;
  bones.clear();
  for (material_c* material : materials) delete material;
  materials.clear();
  collision_model.reset();
  shadow_volume.reset();
  for (mesh_c* mesh : meshes) delete mesh;
  meshes.clear();
  current_mesh = nullptr;
}

// Expects empty lists and an already copied base. Members are duplicated first and their links
// then translated by position: a link to the source's material 2 becomes a link to this object's
// material 2.
void geom_object_c::CopyFrom(const geom_object_c& _other)
{
  mesh_box = _other.mesh_box;
  bounding_box = _other.bounding_box;
  meshes.reserve(_other.meshes.size());
  for (const mesh_c* mesh : _other.meshes) meshes.push_back(new mesh_c(*mesh));
  // Translates the current mesh by index, so the copy selects its own duplicate and not the
  // source's mesh.
  current_mesh = At(meshes, IndexOf(_other.meshes, _other.current_mesh));
  shadow_volume.reset(_other.shadow_volume != nullptr ? new mesh_c(*_other.shadow_volume) : nullptr);
  shadow_depth = _other.shadow_depth;
  collision_model = _other.collision_model;
  materials.reserve(_other.materials.size());
  for (const material_c* material : _other.materials) materials.push_back(new material_c(*material));
  // Runs once both lists are complete, as it needs the new meshes and the new materials. An empty
  // slot, or a material the source does not own, ends up null.
  for (size_t k = 0; k < meshes.size(); ++k) {
    const mesh_c& source = *_other.meshes[k];
    for (uint set = 0; set < source.GetMaterialCount(); ++set)
      meshes[k]->SetMaterial(set, At(materials, IndexOf(_other.materials, source.GetMaterial(set))));
  }
  bones.reserve(_other.bones.size());
  for (const bone_c* bone : _other.bones) bones.push_back(new bone_c(*bone));
  // A second pass, because a bone's parent may stand later in the list than the bone itself. A
  // parent that is not a bone of the source becomes null.
  for (size_t k = 0; k < bones.size(); ++k) {
    const auto* parent = dynamic_cast<const bone_c*>(_other.bones[k]->parent);
    bones[k]->parent = At(bones, IndexOf(_other.bones, parent));
  }
  local_time = _other.local_time;
  SetFlags(geom_object_bones_stale);
  UpdateBoneOrder();
  // UpdateBoundingBox returns at once unless this flag is set.
  SetFlags(geom_object_box_stale);
  UpdateBoundingBox();
}

// --- Meshes.

mesh_c* geom_object_c::AddMesh(mesh_c* _mesh)
{
  if (_mesh == nullptr) return nullptr;
  meshes.push_back(_mesh);
  if (current_mesh == nullptr) current_mesh = _mesh;
  // The materials flag makes the next ValidateMaterials check the new mesh's slots, which may
  // refer to materials this object does not own.
  SetFlags(geom_object_box_stale | geom_object_shadow_volume_stale | geom_object_collision_model_stale |
           geom_object_materials_stale);
  return _mesh;
}

mesh_c* geom_object_c::CreateMesh(const char* _name, const geometry_def_c& _geometry)
{
  return AddMesh(new mesh_c(_name, _geometry, renderer));
}

// Gives ownership back to the caller and returns the pointer even if it was not in the list.
// Removing the current mesh selects no replacement; until one is chosen, Cull refuses the object.
mesh_c* geom_object_c::RemoveMesh(mesh_c* _mesh)
{
  if (_mesh != nullptr && _mesh == current_mesh) current_mesh = nullptr;
  Erase(meshes, _mesh);
  SetFlags(geom_object_box_stale | geom_object_shadow_volume_stale | geom_object_collision_model_stale);
  return _mesh;
}

void geom_object_c::DeleteMesh(mesh_c* _mesh)
{
  delete RemoveMesh(_mesh);
}

int geom_object_c::GetMeshIndex(const mesh_c* _mesh) const
{
  return IndexOf(meshes, _mesh);
}

mesh_c* geom_object_c::GetMesh(int _index) const
{
  return At(meshes, _index);
}

void geom_object_c::SetCurrentMesh(mesh_c* _mesh)
{
  if (_mesh == current_mesh) return;
  if (_mesh != nullptr && GetMeshIndex(_mesh) < 0) return;
  current_mesh = _mesh;
}

// The mesh with the largest positive morph value, leaving out the current one. With values 0.2 and
// 0.7 the second is chosen; on a tie the earlier mesh stays.
mesh_c* geom_object_c::GetMorphTarget() const
{
  if (current_mesh == nullptr || meshes.size() < 2) return nullptr;
  mesh_c* target = nullptr;
  for (mesh_c* mesh : meshes) {
    if (mesh == current_mesh || !(mesh->morph_value > 0.0f)) continue;
    if (target == nullptr || mesh->morph_value > target->morph_value) target = mesh;
  }
  return target;
}

// Picks the smallest lod_distance that still reaches the given distance. With meshes at 10, 50 and
// 200, a distance of 30 selects 50, while 250 selects none and so hides the object in Cull. Meshes
// without a positive lod_distance take no part, and if no mesh has one, the current mesh is kept.
void geom_object_c::SelectLevelOfDetail(float _distance)
{
  bool any = false;
  mesh_c* found = nullptr;
  for (mesh_c* mesh : meshes) {
    if (!(mesh->lod_distance > 0.0f)) continue;
    any = true;
    if (mesh->lod_distance >= _distance && (found == nullptr || mesh->lod_distance < found->lod_distance))
      found = mesh;
  }
  if (any) current_mesh = found;
}

// --- Materials.

material_c* geom_object_c::AddMaterial(material_c* _material)
{
  if (_material != nullptr) materials.push_back(_material);
  return _material;
}

material_c* geom_object_c::CreateMaterial(const char* _name)
{
  return AddMaterial(new material_c(_name, renderer));
}

// Empties the slots of all meshes that use the material, so DeleteMaterial can free it without
// leaving pointers to it there.
material_c* geom_object_c::RemoveMaterial(material_c* _material)
{
  if (_material == nullptr) return nullptr;
  Erase(materials, _material);
  for (mesh_c* mesh : meshes)
    for (uint set = 0; set < mesh->GetMaterialCount(); ++set)
      if (mesh->GetMaterial(set) == _material) mesh->SetMaterial(set, nullptr);
  return _material;
}

void geom_object_c::DeleteMaterial(material_c* _material)
{
  delete RemoveMaterial(_material);
}

int geom_object_c::GetMaterialIndex(const material_c* _material) const
{
  return IndexOf(materials, _material);
}

material_c* geom_object_c::GetMaterial(int _index) const
{
  return At(materials, _index);
}

// Does not test ownership here; the flag leaves that to ValidateMaterials, which empties the slot
// if the material is not in this object's list.
void geom_object_c::SetMeshMaterial(mesh_c* _mesh, uint _index, material_c* _material)
{
  if (_mesh == nullptr || _mesh->GetMaterial(_index) == _material) return;
  _mesh->SetMaterial(_index, _material);
  SetFlags(geom_object_materials_stale);
}

void geom_object_c::ValidateMaterials()
{
  if (!HasFlag(geom_object_materials_stale)) return;
  for (mesh_c* mesh : meshes)
    for (uint set = 0; set < mesh->GetMaterialCount(); ++set) {
      material_c* material = mesh->GetMaterial(set);
      if (material != nullptr && GetMaterialIndex(material) < 0) mesh->SetMaterial(set, nullptr);
    }
  ClearFlags(geom_object_materials_stale);
}

// --- Bones.

bone_c* geom_object_c::AddBone(bone_c* _bone)
{
  if (_bone == nullptr) return nullptr;
  bones.push_back(_bone);
  SetFlags(geom_object_bones_stale);
  return _bone;
}

bone_c* geom_object_c::CreateBone(const char* _name)
{
  return AddBone(new bone_c(_name));
}

// Cuts the bone's own links and those of its children before handing it to the caller. The
// children become parentless; they are not moved up to the removed bone's parent.
bone_c* geom_object_c::RemoveBone(bone_c* _bone)
{
  if (_bone == nullptr) return nullptr;
  _bone->parent = nullptr;
  _bone->target = nullptr;
  Erase(bones, _bone);
  DetachBoneChildren(_bone);
  SetFlags(geom_object_bones_stale);
  return _bone;
}

void geom_object_c::DeleteBone(bone_c* _bone)
{
  delete RemoveBone(_bone);
}

int geom_object_c::GetBoneIndex(const bone_c* _bone) const
{
  return IndexOf(bones, _bone);
}

bone_c* geom_object_c::GetBone(int _index) const
{
  return At(bones, _index);
}

void geom_object_c::SetBoneParent(bone_c* _bone, const entity_c* _parent)
{
  if (_bone == nullptr || _bone->parent == _parent) return;
  // The link is not owned and only read through; the entity type keeps it
  // non-const.
  _bone->parent = const_cast<entity_c*>(_parent);
  SetFlags(geom_object_bone_parents_stale);
}

void geom_object_c::DetachBoneChildren(const entity_c* _parent)
{
  for (bone_c* bone : bones)
    if (bone->parent == _parent) bone->parent = nullptr;
  SetFlags(geom_object_bone_parents_stale);
}

// --- Bounding boxes.

void geom_object_c::Widen(bounding_box_c& _box, const vector3_c& _point)
{
  _box.min.x = std::min(_box.min.x, _point.x);
  _box.min.y = std::min(_box.min.y, _point.y);
  _box.min.z = std::min(_box.min.z, _point.z);
  _box.max.x = std::max(_box.max.x, _point.x);
  _box.max.y = std::max(_box.max.y, _point.y);
  _box.max.z = std::max(_box.max.z, _point.z);
}

// Covers the vertices of all meshes, not just the current one, so changing the level of detail
// does not make the box stale.
void geom_object_c::UpdateBoundingBox()
{
  if (!HasFlag(geom_object_box_stale)) return;
  mesh_box = bounding_box_c();
  for (const mesh_c* mesh : meshes)
    for (const primitive_set_ptr_c& set : mesh->GetGeometry().primitive_sets)
      for (const vertex_t& vertex : set->vertices) Widen(mesh_box, vertex.position);
  bounding_box = mesh_box;
  ClearFlags(geom_object_box_stale);
}

const bounding_box_c& geom_object_c::GetBoundingBox() const
{
  // A const query that still updates cached state through Self. The mesh box has to be refreshed
  // before the skinned box, since UpdateBoundingBox overwrites bounding_box.
  geom_object_c& self = Self();
  self.AnimateBones();
  self.CalculateBoneTransformations();
  self.UpdateBoundingBox();
  self.UpdateSkinnedBox();
  return bounding_box;
}

// --- Frame passes.

void geom_object_c::Reset()
{
  null_object_c::Reset();
  for (mesh_c* mesh : meshes) mesh->Reset();
  for (material_c* material : materials) material->Reset();
  for (bone_c* bone : bones) bone->Reset();
}

// Keeps only the time; meshes and materials are animated with it in Cull, so a refused object
// skips that work.
float geom_object_c::Animate(float _time)
{
  local_time = null_object_c::Animate(_time);
  return local_time;
}

null_object_c* geom_object_c::Clone() const
{
  return new geom_object_c(*this);
}

void geom_object_c::SetRenderer(renderer_c* _renderer)
{
  for (mesh_c* mesh : meshes) mesh->SetRenderer(_renderer);
  if (shadow_volume != nullptr) shadow_volume->SetRenderer(_renderer);
  for (material_c* material : materials) material->SetRenderer(_renderer);
  renderer = _renderer;
}

bool geom_object_c::Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent,
                         scene_c*, const camera_c& _camera, uint _clip_flags, int)
{
  // Cleared first, so a refused object is left with no clip flags; the real value is stored only
  // on success.
  SetClipFlags(0);
  // The negated comparison also refuses a dissolve that is not a number.
  if (!HasFlag(object_visible) || !(dissolve < 1.0f) || meshes.empty()) return false;
  CalculateViewTransformation(_camera);
  if (!(GetTotalDissolve() < 1.0f)) return false;

  AnimateBones();
  CalculateBoneTransformations();
  UpdateBoundingBox();
  UpdateSkinnedBox();
  const uint clip_flags = _camera.ClipBox(bounding_box, GetViewTransformation(), static_cast<uint8>(_clip_flags));
  if (clip_flags == 0) return false;

  // In view space the camera is the origin, so the length of the transformed box centre is its
  // distance from the camera.
  SelectLevelOfDetail((bounding_box.GetCentre() * GetViewTransformation()).Length());
  if (current_mesh == nullptr) return false;

  CalculateBoneViewTransformations(_camera);
  // Must come before the materials are read below, so that slots with materials not owned here are
  // already empty.
  ValidateMaterials();
  for (mesh_c* mesh : meshes) mesh->Animate(local_time);
  for (material_c* material : materials) material->Animate(local_time);

  // A partly dissolved object goes to the translucent list alone, whatever its materials are.
  if (GetTotalDissolve() > 0.0f) {
    _translucent.push_back(this);
  } else {
    bool solid = false;
    bool translucent = false;
    for (uint set = 0; set < current_mesh->GetMaterialCount(); ++set) {
      const material_c* material = current_mesh->GetMaterial(set);
      if (material == nullptr) continue;
      (material->IsOpaque() ? solid : translucent) = true;
    }
    if (!solid && !translucent) return false;
    // A mesh with both kinds of material enters both lists. One whose slots are all empty was
    // refused above.
    if (solid) _solid.push_back(this);
    if (translucent) _translucent.push_back(this);
  }
  SetClipFlags(clip_flags);
  return true;
}

// Makes no frustum test, since an object out of view can still cast a shadow into it.
bool geom_object_c::CollectShadowCasters(std::vector<null_object_c*>& _casters, const camera_c& _camera)
{
  if (!HasFlag(object_shadow_casting) || meshes.empty()) return false;
  BuildShadowVolume();
  if (shadow_volume == nullptr) return false;
  // Needed here as well, because Cull may return before it calculates the view transformation.
  CalculateViewTransformation(_camera);
  _casters.push_back(this);
  return true;
}

bool geom_object_c::CollectColliders(std::vector<null_object_c*>& _colliders, uint _collision_mask)
{
  // One shared bit is enough: masks 6 and 2 match, 4 and 2 do not. A zero mask on either side
  // excludes the object.
  if ((_collision_mask & collision_mask) == 0) return false;
  _colliders.push_back(this);
  return true;
}

void geom_object_c::Draw(int _pass)
{
  if (renderer != nullptr) renderer->DrawGeomObject(*this, local_time, _pass);
}

void geom_object_c::DrawShadowVolume()
{
  if (renderer != nullptr) renderer->DrawShadowVolume(*this, vector3_c(0.0f, 0.0f, 0.0f), 1.0f);
}

void geom_object_c::DrawShadowVolumeDebug()
{
  if (renderer != nullptr) renderer->DrawShadowVolume(*this, vector3_c(0.5f, 0.5f, 0.5f), 0.75f);
}

void geom_object_c::DrawBones()
{
  if (renderer == nullptr) return;
  for (const bone_c* bone : bones) renderer->DrawBone(*bone, vector3_c(0.75f, 0.5f, 0.75f), 0.75f);
}

// Draws the box and view transformation as last calculated, without refreshing either.
void geom_object_c::DrawBoundingBox()
{
  if (renderer != nullptr)
    renderer->DrawBox(bounding_box, vector3_c(0.5f, 0.75f, 0.75f), 0.75f, GetViewTransformation());
}
