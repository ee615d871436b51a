/*
 * Turns positions into texture coordinates by undoing the projection's centre and rotation and
 * mapping the local offset flat, around a cylinder or around a sphere. For a polygon, one axis is
 * chosen first, every corner is projected along it, and the seam correction runs last because it
 * compares finished neighbours. Callers that share projected points among polygons take the same
 * three steps themselves, in that order.
 */
#include "scene/uv_projection.h"

#include <cmath>

namespace {

constexpr float two_pi = 6.283185307179586f;
constexpr float half_pi = 1.5707963267948966f;
constexpr float inverse_two_pi = 0.15915494309189535f;
constexpr float inverse_pi = 0.3183098861837907f;

// The angle of (x, y) turned clockwise, in 0 … 2π.
float Angle(float _y, float _x)
{
  // Negated arguments can arrive as minus zero, for which atan2(0, −0) gives π; this test makes a
  // point on the axis answer 0 whatever the signs.
  if (_y == 0.0f && _x == 0.0f) return 0.0f;
  const float angle = -std::atan2(_y, _x);
  // For (x, y) = (0, 1) atan2 gives π/2, negated −π/2, so the result is 3π/2.
  return angle < 0.0f ? angle + two_pi : angle;
}

// Azimuth about the b axis and elevation towards it.
void Sphere(float _a, float _b, float _c, float& _azimuth, float& _elevation)
{
  if (_a != 0.0f || _c != 0.0f) {
    _azimuth = -std::atan2(_a, _c);
    if (_azimuth < 0.0f) _azimuth += two_pi;
    _elevation = std::atan(_b / std::sqrt(_a * _a + _c * _c));
    return;
  }
  // On the axis the azimuth is undefined and the division above would be by zero, so the azimuth
  // is 0 and the elevation a pole, or 0 at the very centre.
  _azimuth = 0.0f;
  _elevation = _b == 0.0f ? 0.0f : (_b < 0.0f ? -half_pi : half_pi);
}

// The axis of the largest component of the normal; ties go to z over both
// others and to x over y.
uint DominantAxis(const vector3_c& _normal)
{
  const float x = std::fabs(_normal.x);
  const float y = std::fabs(_normal.y);
  const float z = std::fabs(_normal.z);
  // The strict comparisons settle the ties: (1, 1, 0) gives x and (1, 0, 1) gives z. The zero
  // normal of a degenerate polygon gives z too.
  if (x < y) return y > z ? 1 : 2;
  return x > z ? 0 : 2;
}

} // namespace

vector2_c uv_projection_t::ProjectPoint(const vector3_c& _position, uint _axis) const
{
  // The turns are undone one after another, heading, pitch, then bank; rotations do not commute,
  // so another order gives other coordinates.
  vector3_c d = _position - center;
  d.Rotate(1, -rotation[0]);
  d.Rotate(0, -rotation[1]);
  d.Rotate(2, -rotation[2]);

  switch (mode) {
  case uv_projection_planar:
  case uv_projection_cubic:
    // The centre lands on (0.5, 0.5) and v runs against its axis: with size.y = 2, d.y = 1 gives v
    // = 0 and d.y = −1 gives v = 1. The sizes are divisors and must not be zero.
    if (_axis == 0) return {d.z / size.z + 0.5f, 0.5f - d.y / size.y};
    if (_axis == 1) return {d.x / size.x + 0.5f, 0.5f - d.z / size.z};
    return {d.x / size.x + 0.5f, 0.5f - d.y / size.y};

  case uv_projection_cylindrical: {
    float angle, v;
    if (_axis == 0) {
      angle = Angle(d.z, -d.y);
      v = 0.5f - d.x / size.x;
    } else if (_axis == 1) {
      angle = Angle(-d.x, d.z);
      v = 0.5f - d.y / size.y;
    } else {
      angle = Angle(-d.x, -d.y);
      v = 0.5f - d.z / size.z;
    }
    // u falls as the angle grows: with wrap_width 2, a quarter turn gives (1 − 0.25) × 2 = 1.5.
    return {(1.0f - angle * inverse_two_pi) * wrap_width, v};
  }

  case uv_projection_spherical: {
    float azimuth, elevation;
    // The second argument is the component along the projection axis, towards the poles.
    if (_axis == 0)
      Sphere(d.z, d.x, -d.y, azimuth, elevation);
    else if (_axis == 1)
      Sphere(-d.x, d.y, d.z, azimuth, elevation);
    else
      Sphere(-d.x, d.z, -d.y, azimuth, elevation);
    // The pole at elevation π/2 gets v = 0, the opposite one v = wrap_height.
    return {(1.0f - azimuth * inverse_two_pi) * wrap_width, (0.5f - elevation * inverse_pi) * wrap_height};
  }

  default: return {0.0f, 0.0f};
  }
}

void uv_projection_t::ProjectPolygon(vector2_c* const _coordinates[], const vector3_c* const _positions[],
                                     uint _count) const
{
  if (mode == uv_projection_none || _count < 3) return;
  // One axis serves all corners, so a cubic polygon is never split between two projection planes.
  const uint projection_axis = GetPolygonAxis(*_positions[0], *_positions[1], *_positions[2]);
  for (uint i = 0; i < _count; ++i) *_coordinates[i] = ProjectPoint(*_positions[i], projection_axis);
  CorrectSeams(_coordinates, _count);
}

uint uv_projection_t::GetPolygonAxis(const vector3_c& _first, const vector3_c& _second, const vector3_c& _third) const
{
  if (mode != uv_projection_cubic) return axis;
  // Only magnitudes count in DominantAxis, so the winding of the corners does not matter.
  return DominantAxis((_second - _first).Cross(_third - _first));
}

void uv_projection_t::CorrectSeams(vector2_c* const _coordinates[], uint _count) const
{
  if (_count == 0 || (mode != uv_projection_cylindrical && mode != uv_projection_spherical)) return;
  // Each step compares with the neighbour as already corrected, so a run of
  // corners past the seam moves together.
  auto correct = [this](float _previous, float& _u) {
    const float difference = _u - _previous;
    if (std::fabs(difference) < seam_threshold) return;
    _u += difference < 0.0f ? wrap_width : -wrap_width;
  };
  // With wrap_width 1, u values 0.95, 0.05, 0.1 become 0.95, 1.05, 1.1. Results may leave 0 …
  // wrap_width.
  for (uint i = 0; i + 1 < _count; ++i) correct(_coordinates[i]->x, _coordinates[i + 1]->x);
  // Closes the loop from the last corner to the first; only the first corner can still move here.
  correct(_coordinates[_count - 1]->x, _coordinates[0]->x);
}
