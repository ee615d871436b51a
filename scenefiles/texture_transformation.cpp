/*
 * Builds one matrix from a map's offset, angle and scale by multiplying simple steps. The products
 * act from left to right, as on row vectors, so the order of the factors is the order of the
 * steps.
 */
#include "scenefiles/texture_transformation.h"

#include <cfloat>
#include <cmath>

namespace {

bool Near(float _value, float _target)
{
  return std::fabs(_value - _target) <= FLT_EPSILON;
}

matrix33_c Scale(float _u, float _v)
{
  matrix33_c scale;
  return scale.SetScale(vector3_c(_u, _v, 1.0f));
}

matrix33_c Translation(float _u, float _v)
{
  matrix33_c translation;
  return translation.SetTranslation(vector3_c(_u, _v, 1.0f));
}

} // namespace

bool MakeTextureTransformation(const texture_placement_t& _placement, matrix34_c& _transformation)
{
  // On false, _transformation is left untouched. The angle is compared exactly, so even a tiny one
  // builds a matrix.
  if (Near(_placement.u_offset, 0.0f) && Near(_placement.v_offset, 0.0f) && Near(_placement.u_scale, 1.0f) &&
      Near(_placement.v_scale, 1.0f) && _placement.angle == 0.0f)
    return false;
  // v runs downwards in texture coordinates and upwards in the placement:
  // flip into the placement, work about the centre, flip back.
  const matrix33_c flip = Scale(1.0f, -1.0f) * Translation(0.0f, 1.0f);
  matrix33_c uv = flip * Translation(-0.5f, -0.5f) * Translation(-_placement.u_offset, -_placement.v_offset);
  if (_placement.angle != 0.0f) {
    matrix33_c rotation;
    uv *= rotation.SetRotation(2, _placement.angle);
  }
  // With offset 0.25 and scale 2, u = 0.875 becomes 0.375 about the centre, 0.125 after the
  // offset, 0.25 scaled and 0.75 at the end.
  uv *= Scale(_placement.u_scale, _placement.v_scale) * Translation(0.5f, 0.5f) * flip;
  _transformation.SetIdentity();
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) _transformation.m[row][column] = uv.m[row][column];
  return true;
}
