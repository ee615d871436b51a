/*
 * Composes placements and applies them to points, with each point coordinate weighting one matrix
 * row.
 */
#include "platform/collision/collision_types.h"

collision_transform_t collision_transform_t::FromRotation(const float (&_rotation)[3][3],
                                                          collision_vector_t _translation, float _scale)
{
  collision_transform_t transform;
  for (int i = 0; i < 3; ++i) {
    // The scale goes into the rows only, so the translation stays in world units: with no
    // rotation, scale 2 and translation (5, 0, 0), point (1, 0, 0) lands at (7, 0, 0).
    for (int j = 0; j < 3; ++j)
      transform.rows[i][j] = _rotation[i][j] * _scale;
  }
  transform.translation = _translation;
  return transform;
}

collision_vector_t TransformPoint(const collision_transform_t& _transform, collision_vector_t _p)
{
  const auto& r = _transform.rows;
  return {_p.x * r[0][0] + _p.y * r[1][0] + _p.z * r[2][0] + _transform.translation.x,
          _p.x * r[0][1] + _p.y * r[1][1] + _p.z * r[2][1] + _transform.translation.y,
          _p.x * r[0][2] + _p.y * r[1][2] + _p.z * r[2][2] + _transform.translation.z};
}
