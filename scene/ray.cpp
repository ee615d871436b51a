/*
 * Tests rays against planes, triangles and axis-aligned rectangles, answering with a ray
 * parameter. The triangle and rectangle classes only hold their geometry and pass it to the free
 * functions further down, so callers with bare corners get the same results as callers with
 * objects. The plane does its own arithmetic: its constructors reduce each input form to a normal
 * and an offset, and Intersect reads nothing else. A miss is the largest float, so a search for
 * the nearest hit can simply keep the smallest result.
 */
#include "scene/ray.h"

#include <stdexcept>

namespace {

float Component(const vector3_c& _v, int _index)
{
  return _index == 0 ? _v.x : _index == 1 ? _v.y : _v.z;
}

// The unit normal of a signed axis 1, 2, 3 or −1, −2, −3; zero for others.
vector3_c AxisNormal(int _axis)
{
  switch (_axis) {
  case 1: return {1.0f, 0.0f, 0.0f};
  case 2: return {0.0f, 1.0f, 0.0f};
  case 3: return {0.0f, 0.0f, 1.0f};
  case -1: return {-1.0f, 0.0f, 0.0f};
  case -2: return {0.0f, -1.0f, 0.0f};
  case -3: return {0.0f, 0.0f, -1.0f};
  default: return {};
  }
}

} // namespace

rt_primitive_c* rt_primitive_c::Clone() const
{
  throw std::logic_error("rt_primitive_c* rt_primitive_c::Clone() const");
}

rt_plane_c::rt_plane_c(float _a, float _b, float _c, float _d)
{
  const float f = FastInvSqrt(_a * _a + _b * _b + _c * _c);
  normal = vector3_c(_a * f, _b * f, _c * f);
  // The sign flips because d stands on the left of the plane equation, while offset is the right
  // side of normal · p = offset. For (0, 0, 2, −6), f is about 0.5, giving normal (0, 0, 1) and
  // offset 3.
  offset = -_d * f;
}

rt_plane_c::rt_plane_c(const vector3_c& _normal, float _d) : rt_plane_c(_normal.x, _normal.y, _normal.z, _d) {}

rt_plane_c::rt_plane_c(int _axis, float _d) : normal(AxisNormal(_axis)), offset(-_d) {}

rt_plane_c::rt_plane_c(int _axis, const vector3_c& _point) : normal(AxisNormal(_axis))
{
  // The offset is normal · point, which for an axis normal is one signed coordinate. Axis −2 with
  // a point at y = 5 reads index 1 and gives −5.
  if (_axis >= 1 && _axis <= 3)
    offset = Component(_point, _axis - 1);
  else if (_axis >= -3 && _axis <= -1)
    offset = -Component(_point, -_axis - 1);
}

rt_plane_c::rt_plane_c(const vector3_c& _p0, const vector3_c& _p1, const vector3_c& _p2)
{
  normal = (_p1 - _p0).Cross(_p2 - _p0);
  normal.Normalize();
  offset = normal.Dot(_p0);
}

rt_primitive_c* rt_plane_c::Clone() const { return new rt_plane_c(*this); }

float rt_plane_c::Intersect(const ray_t& _ray) const
{
  const float s = normal.Dot(_ray.direction);
  // A ray parallel to the plane misses even when it lies in it; this also guards the division.
  if (s == 0.0f) return FLT_MAX;
  const float t = (offset - normal.Dot(_ray.origin)) / s;
  return t >= 0.0f ? t : FLT_MAX;
}

rt_primitive_c* rt_triangle_c::Clone() const { return new rt_triangle_c(*this); }

float rt_triangle_c::Intersect(const ray_t& _ray) const
{
  return IntersectTriangle(_ray, corners[0], corners[1], corners[2]);
}

rt_primitive_c* rt_one_sided_triangle_c::Clone() const { return new rt_one_sided_triangle_c(*this); }

float rt_one_sided_triangle_c::Intersect(const ray_t& _ray) const
{
  return IntersectOneSidedTriangle(_ray, corners[0], corners[1], corners[2]);
}

rt_primitive_c* rt_aa_rectangle_c::Clone() const { return new rt_aa_rectangle_c(*this); }

float rt_aa_rectangle_c::Intersect(const ray_t& _ray) const
{
  return IntersectAARectangle(_ray, axis, first, second);
}

float IntersectOneSidedTriangle(const ray_t& _ray, const vector3_c& _a, const vector3_c& _b,
                                const vector3_c& _c)
{
  const vector3_c e1 = _b - _a;
  const vector3_c e2 = _c - _a;
  const vector3_c p = _ray.direction.Cross(e2);
  const float det = e1.Dot(p);
  // A negative determinant means the ray comes from the back. The negated test rejects NaN as
  // well.
  if (!(det >= FLT_EPSILON)) return FLT_MAX;
  const vector3_c s = _ray.origin - _a;
  const float u = s.Dot(p);
  // u and v are still scaled by det here, so they are compared with det instead of 1, and the
  // division waits until a hit is certain.
  if (u < 0.0f || u > det) return FLT_MAX;
  const vector3_c q = s.Cross(e1);
  const float v = _ray.direction.Dot(q);
  if (v < 0.0f || u + v > det) return FLT_MAX;
  const float t = e2.Dot(q) / det;
  return t >= 0.0f ? t : FLT_MAX;
}

float IntersectTriangle(const ray_t& _ray, const vector3_c& _a, const vector3_c& _b, const vector3_c& _c)
{
  const vector3_c e1 = _b - _a;
  const vector3_c e2 = _c - _a;
  const vector3_c p = _ray.direction.Cross(e2);
  const float det = e1.Dot(p);
  // Either sign passes, which makes the triangle two-sided; dividing by the signed det brings u
  // and v into 0 … 1 for both.
  if (!(det <= -FLT_EPSILON || det >= FLT_EPSILON)) return FLT_MAX;
  const float inv = 1.0f / det;
  const vector3_c s = _ray.origin - _a;
  const float u = s.Dot(p) * inv;
  if (u < 0.0f || u > 1.0f) return FLT_MAX;
  const vector3_c q = s.Cross(e1);
  const float v = _ray.direction.Dot(q) * inv;
  if (v < 0.0f || u + v > 1.0f) return FLT_MAX;
  const float t = e2.Dot(q) * inv;
  return t >= 0.0f ? t : FLT_MAX;
}

vector3_c GetFacingNormal(const ray_t& _ray, const vector3_c& _a, const vector3_c& _b, const vector3_c& _c)
{
  vector3_c normal = (_b - _a).Cross(_c - _a);
  normal.Normalize();
  if (!(normal.Dot(_ray.direction) < 0.0f)) normal = -normal;
  return normal;
}

float IntersectAARectangle(const ray_t& _ray, int _axis, const vector3_c& _first, const vector3_c& _second)
{
  if (_axis < 1 || _axis > 3) return FLT_MAX;
  const int i = _axis - 1;
  // Picks the two other coordinates: 1 and 2 for x, 0 and 2 for y, 0 and 1 for z.
  const int j1 = i == 0 ? 1 : 0;
  const int j2 = i == 2 ? 1 : 2;
  const float d = Component(_ray.direction, i);
  if (d == 0.0f) return FLT_MAX;
  const float t = (Component(_first, i) - Component(_ray.origin, i)) / d;
  if (!(t >= 0.0f)) return FLT_MAX;
  for (int j : {j1, j2}) {
    const float p = Component(_ray.origin, j) + Component(_ray.direction, j) * t;
    // The corners are not sorted: if first exceeds second in either coordinate, every ray misses.
    if (!(Component(_first, j) <= p && p <= Component(_second, j))) return FLT_MAX;
  }
  return t;
}
