#pragma once

#include "foundation/euler.h"
#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scene/entity.h"

class camera_c;
struct vertex_t;

// One bone of a geometry object's skeleton: an entity whose animated world
// transformation, measured against its rest pose, moves the vertices of one
// weight map. Its parent is another bone of the same object or none; the
// object computes the matrices parents first (geom_object_c's skeleton
// operations).
//
// Vertices move by the skin matrix: inverse rest matrix × world
// transformation (row vectors, A × B applies A first), so a bone standing
// in its rest pose leaves them where they are.
class bone_c : public entity_c {
public:
  // Every matrix the identity, the rest pose zero.
  explicit bone_c(const char* _name);
  // The entity part copied (parent and target become null), then every
  // member including the matrices.
  bone_c(const bone_c& _other);
  bone_c& operator=(const bone_c& _other) = default;
  ~bone_c() override = default;

  // rest := rotation of rest_rotation [× pivot rotation when it has one]
  // × translation by rest_position [× the parent bone's rest matrix], and
  // its inverse. Kept when the bone is frozen and has no parent or a frozen
  // one. A parent that is not a bone contributes nothing.
  void CalculateRestMatrix();
  // skin := inverse rest × world, unless the bone is frozen.
  void CalculateSkinMatrix();
  // view := world × the camera's inverse world, unless bone and camera are
  // both frozen.
  void CalculateViewMatrix(const camera_c& _camera);
  // view skin := inverse rest × view, when the last CalculateViewMatrix
  // computed a new view matrix.
  void CalculateViewSkinMatrix();

  const matrix34_c& GetRestMatrix() const { return rest_matrix; }
  const matrix34_c& GetInverseRestMatrix() const { return inverse_rest_matrix; }
  const matrix34_c& GetSkinMatrix() const { return skin_matrix; }
  const matrix34_c& GetViewMatrix() const { return view_matrix; }
  const matrix34_c& GetViewSkinMatrix() const { return view_skin_matrix; }

  // Chunk "BONE": the entity part, the rest pose (position, rotation,
  // length) and the weight-map name. Matrices and the parent are not
  // stored (the object records parents).
  void Write(ofs_file_c& _file) const;
  void Save(const char* _path) const;
  // A "BONE" chunk of its version gives a bone named "(Unnamed)" until its
  // own name is read; another version null with the chunk consumed; other
  // data null with nothing consumed.
  static bone_c* Read(ifs_file_c& _file);
  // Read over a whole file; null raises file_error_c cause 11.
  static bone_c* Load(const char* _path);

  // Relative to the parent bone, or to the object.
  vector3_c rest_position;
  euler_c rest_rotation;
  // Shown and stored; the deformation does not use it.
  float rest_length = 0.0f;
  // Matched against the meshes' weight-map names ignoring letter case.
  string_c weight_map_name;

private:
  static matrix34_c Identity();

  matrix34_c rest_matrix = Identity();
  matrix34_c inverse_rest_matrix = Identity();
  matrix34_c skin_matrix = Identity();
  matrix34_c view_matrix = Identity();
  matrix34_c view_skin_matrix = Identity();
  bool view_matrix_changed = false;
};

// Where a palette carries a vertex with _blend_weight_count (0 … 3) stored
// weights: the sum over i = 0 … w of weight i × (position × palette[index
// i]), the last weight being 1 minus the stored ones. With no stored weight
// the vertex follows the entry of its first blend index. An index at or
// beyond the palette's size selects entry 0.
vector3_c GetBlendedPosition(const vertex_t& _vertex, uint _blend_weight_count, const matrix34_c* const* _palette,
                             uint _palette_size);
