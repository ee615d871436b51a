#pragma once

// The plain records the triangle-model collision layer speaks in. The
// engine's math types live above the platform library, so callers convert
// their vectors and matrices to these at the boundary.

struct collision_vector_t {
  float x = 0;
  float y = 0;
  float z = 0;
};

// Where a model stands in the world: p' = p.x * rows[0] + p.y * rows[1] +
// p.z * rows[2] + translation. The rows are those of the engine's row-vector
// matrices as stored, so a world matrix hands over its upper 3x3 and its
// translation unchanged. Any affine map is accepted (scaled, sheared or
// flattened ones too); nothing here ever inverts it.
struct collision_transform_t {
  float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  collision_vector_t translation;

  // A rotation (its rows as stored), a translation and a uniform scale:
  // p' = _scale * (p x _rotation) + _translation.
  static collision_transform_t FromRotation(const float (&_rotation)[3][3], collision_vector_t _translation,
                                            float _scale = 1);
};

// The world position of model point _p. Every query places triangles with
// this function, so a caller that repeats a query by hand gets the very same
// coordinates.
collision_vector_t TransformPoint(const collision_transform_t& _transform, collision_vector_t _p);
