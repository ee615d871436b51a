#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/folded_name_map.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"

void geom_object_c::UpdateBoneOrder()
{
  if (HasFlag(geom_object_bone_list_stale)) {
    bone_order = bones;
    ClearFlags(geom_object_bone_list_stale);
  }
  if (!HasFlag(geom_object_bone_parents_stale)) return;

  // Each bone is placed after its chain of parents, parents from the root
  // down, the bones otherwise keeping their order: the order that moving
  // each parent in front of its child pass after pass settles on, reached
  // in one walk. A parent that is no other bone of the object is dropped,
  // and so is the link that would close a cycle.
  std::unordered_set<const entity_c*> members(bone_order.begin(), bone_order.end());
  std::unordered_set<const bone_c*> placed;
  std::vector<bone_c*> order;
  order.reserve(bone_order.size());
  std::vector<bone_c*> chain;
  std::unordered_set<const bone_c*> in_chain;
  for (bone_c* bone : bone_order) {
    chain.clear();
    in_chain.clear();
    for (bone_c* link = bone; link != nullptr && placed.count(link) == 0;) {
      chain.push_back(link);
      in_chain.insert(link);
      if (link->parent == link || (link->parent != nullptr && members.count(link->parent) == 0))
        link->parent = nullptr;
      auto* next = static_cast<bone_c*>(link->parent);
      if (next != nullptr && in_chain.count(next) != 0) {
        link->parent = nullptr;
        next = nullptr;
      }
      link = next;
    }
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
      placed.insert(*link);
      order.push_back(*link);
    }
  }
  bone_order = std::move(order);
  ClearFlags(geom_object_bone_parents_stale);
}

const std::vector<bone_c*>& geom_object_c::GetBoneOrder()
{
  UpdateBoneOrder();
  return bone_order;
}

void geom_object_c::AnimateBones()
{
  UpdateBoneOrder();
  for (bone_c* bone : bone_order) bone->Animate(local_time);
}

void geom_object_c::CalculateBoneTransformations()
{
  if (IsFrozen()) return;
  UpdateBoneOrder();
  for (bone_c* bone : bone_order) {
    bone->CalculateRestMatrix();
    bone->CalculateWorldTransformation(this);
    bone->CalculateSkinMatrix();
  }
}

void geom_object_c::CalculateBoneViewTransformations(const camera_c& _camera)
{
  if (IsFrozen() && _camera.IsFrozen()) return;
  UpdateBoneOrder();
  for (bone_c* bone : bone_order) {
    bone->CalculateViewMatrix(_camera);
    bone->CalculateViewSkinMatrix();
  }
}

bool geom_object_c::GetPalette(const matrix34_c** _out, uint _count, bool _view) const
{
  if (current_mesh == nullptr || _count <= 1 || current_mesh->GetWeightMapCount() >= _count) return false;
  const matrix34_c& own = _view ? GetViewTransformation() : GetWorldTransformation();
  _out[0] = &own;
  // The first bone of each weight map's name: looked for bone by bone while
  // maps and bones are few, through the names of the bones where comparing
  // every map with every bone would cost more than naming them.
  constexpr size_t named_from = 64;
  const size_t maps = std::min<size_t>(_count - 1, current_mesh->GetWeightMapCount());
  folded_name_map_c<const bone_c*> named;
  if (maps * bones.size() > named_from)
    for (const bone_c* bone : bones) named.Add(bone->weight_map_name.GetData(), bone);
  auto bone_of = [&](const string_c& _name) -> const bone_c* {
    if (maps * bones.size() > named_from) {
      const bone_c* const* found = named.Find(_name);
      return found != nullptr ? *found : nullptr;
    }
    for (const bone_c* bone : bones)
      if (bone->weight_map_name == _name) return bone;
    return nullptr;
  };
  bool from_bone = false;
  for (uint j = 0; j + 1 < _count; ++j) {
    _out[j + 1] = &own;
    const string_c& name = current_mesh->GetWeightMapName(j);
    if (j >= current_mesh->GetWeightMapCount() || name.GetLength() == 0) continue;
    const bone_c* bone = bone_of(name);
    if (bone == nullptr) continue;
    _out[j + 1] = _view ? &bone->GetViewSkinMatrix() : &bone->GetSkinMatrix();
    from_bone = true;
  }
  return from_bone;
}

bool geom_object_c::GetSkinMatrices(const matrix34_c** _out, uint _count) const
{
  return GetPalette(_out, _count, false);
}

bool geom_object_c::GetViewSkinMatrices(const matrix34_c** _out, uint _count) const
{
  return GetPalette(_out, _count, true);
}

void geom_object_c::UpdateSkinnedBox()
{
  if (bones.empty()) return;
  bounding_box = mesh_box;
  // The corners of an empty box are no points; transformed they would fill
  // the box with infinities.
  if (!mesh_box.IsValid()) return;
  vector3_c corners[8];
  for (int corner = 0; corner < 8; ++corner) corners[corner] = mesh_box.GetCorner(corner);
  for (const bone_c* bone : bones) {
    const matrix34_c carry =
        bone->GetInverseRestMatrix() * bone->GetWorldTransformation() * GetInverseWorldTransformation();
    vector3_c carried[8];
    TransformVectors(carried, corners, 8, carry);
    for (const vector3_c& corner : carried) Widen(bounding_box, corner);
  }
}
