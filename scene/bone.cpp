/*
 * Keeps the matrices that carry vertices from a skeleton's rest pose to its animated pose, and
 * blends such matrices per vertex. CalculateRestMatrix has to run first, parents before children,
 * since the skin and view skin products both start with the inverse rest matrix. The skin and view
 * steps also read the entity's world transformation, which must be current by then.
 * CalculateViewMatrix leaves a flag that CalculateViewSkinMatrix obeys.
 */
#include "scene/bone.h"

#include <algorithm>
#include <memory>

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/geometry_def.h"

bone_c::bone_c(const char* _name) : entity_c(_name) {}

bone_c::bone_c(const bone_c& _other)
    : entity_c(_other), rest_position(_other.rest_position), rest_rotation(_other.rest_rotation),
      rest_length(_other.rest_length), weight_map_name(_other.weight_map_name), rest_matrix(_other.rest_matrix),
      inverse_rest_matrix(_other.inverse_rest_matrix), skin_matrix(_other.skin_matrix),
      view_matrix(_other.view_matrix), view_skin_matrix(_other.view_skin_matrix),
      view_matrix_changed(_other.view_matrix_changed)
{
}

matrix34_c bone_c::Identity()
{
  matrix34_c identity;
  identity.SetIdentity();
  return identity;
}

void bone_c::CalculateRestMatrix()
{
  // A frozen bone under a moving parent is still computed, because its rest matrix contains the
  // parent's.
  if (IsFrozen() && (parent == nullptr || parent->IsFrozen())) return;
  matrix34_c step;
  rest_matrix.SetRotation(rest_rotation);
  if (GetEntityFlags() & entity_pivot_rotation) rest_matrix *= step.SetRotation(GetPivotRotation());
  rest_matrix *= step.SetTranslation(rest_position);
  // The parent's matrix is read as it stands. Without rotations, a bone at z 2 under a root at z 3
  // gets a rest translation of z 5 and an inverse of z -5.
  if (const auto* parent_bone = dynamic_cast<const bone_c*>(parent)) rest_matrix *= parent_bone->rest_matrix;
  inverse_rest_matrix.SetInverse(rest_matrix);
}

void bone_c::CalculateSkinMatrix()
{
  if (IsFrozen()) return;
  // Unrotated, rest z 5 and world z 6 give a skin matrix that moves vertices by z 1.
  skin_matrix.SetProduct(inverse_rest_matrix, GetWorldTransformation());
}

void bone_c::CalculateViewMatrix(const camera_c& _camera)
{
  view_matrix_changed = !(IsFrozen() && _camera.IsFrozen());
  if (view_matrix_changed) view_matrix.SetProduct(GetWorldTransformation(), _camera.GetInverseWorldTransformation());
}

void bone_c::CalculateViewSkinMatrix()
{
  if (view_matrix_changed) view_skin_matrix.SetProduct(inverse_rest_matrix, view_matrix);
}

void bone_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteEntityPart(body);
  body << rest_position.x << rest_position.y << rest_position.z;
  body << rest_rotation.heading << rest_rotation.pitch << rest_rotation.bank;
  body << rest_length << weight_map_name;
  WriteChunk(_file, bone_chunk, body);
}

void bone_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  Write(file);
}

bone_c* bone_c::Read(ifs_file_c& _file)
{
  ifs_file_c body;
  if (OpenChunk(_file, bone_chunk, body) != chunk_open_e::opened) return nullptr;
  auto bone = std::make_unique<bone_c>(unnamed_object_name);
  bone->ReadEntityPart(body);
  body >> bone->rest_position.x >> bone->rest_position.y >> bone->rest_position.z;
  body >> bone->rest_rotation.heading >> bone->rest_rotation.pitch >> bone->rest_rotation.bank;
  body >> bone->rest_length >> bone->weight_map_name;
  return bone.release();
}

bone_c* bone_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}

vector3_c GetBlendedPosition(const vertex_t& _vertex, uint _blend_weight_count, const matrix34_c* const* _palette,
                             uint _palette_size)
{
  if (_palette_size == 0) return _vertex.position;
  const uint stored = std::min(_blend_weight_count, render_op_t::max_blend_weights);
  vector3_c sum(0.0f, 0.0f, 0.0f);
  float rest = 1.0f;
  // One pass more than there are stored weights: the last takes what is left of 1, so stored 0.5
  // and 0.3 give a third weight of 0.2. With none stored, the first index gets the full weight.
  for (uint i = 0; i <= stored; ++i) {
    const float weight = i < stored ? _vertex.blend_weights[i] : rest;
    rest -= weight;
    const uint index = _vertex.blend_indices[i] < _palette_size ? _vertex.blend_indices[i] : 0;
    sum += (_vertex.position * *_palette[index]) * weight;
  }
  return sum;
}
