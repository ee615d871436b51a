/*
 * Does the arithmetic of axis-aligned boxes and tests their corners against the view volume. A
 * bounding_box_c with min above max on some axis is invalid and counts as no box in Transform,
 * SetUnion and SetIntersection. A clip_box_t is a working copy of the corners with a fourth
 * coordinate: bounding_box_c::Transform rebuilds min and max through one, while GetClipFlags
 * expects corners that clip_box_t::Transform has already taken into clip space.
 */
#include "scene/bounding_box.h"

#include <algorithm>

namespace {

// Indexing from x needs x, y and z to lie one after another in vector3_c.
float& Axis(vector3_c& _vector, int _axis) { return (&_vector.x)[_axis]; }
float Axis(const vector3_c& _vector, int _axis) { return (&_vector.x)[_axis]; }

vector4_c Extend(const vector3_c& _point) { return {_point.x, _point.y, _point.z, 1.0f}; }

// The point clamped into the rectangle of the face of the box on the given
// axis at the given coordinate.
vector3_c ClampIntoFace(const bounding_box_c& _box, const vector3_c& _point, int _axis, float _at)
{
  vector3_c result = _point;
  for (int axis = 0; axis < 3; ++axis)
    Axis(result, axis) =
        axis == _axis ? _at : std::clamp(Axis(_point, axis), Axis(_box.min, axis), Axis(_box.max, axis));
  return result;
}

} // namespace

void bounding_box_c::Set(const vector3_c& _min, const vector3_c& _max)
{
  min = _min;
  max = _max;
}

bool bounding_box_c::IsValid() const
{
  return min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

vector3_c bounding_box_c::GetCorner(int _index) const
{
  // Bits 0, 1 and 2 pick max on x, y and z, so index 5 is max x, min y, max z. Indices 0 to 3 lie
  // at min z, which clip_box_t relies on for flat boxes.
  return {(_index & 1) != 0 ? max.x : min.x, (_index & 2) != 0 ? max.y : min.y,
          (_index & 4) != 0 ? max.z : min.z};
}

vector3_c bounding_box_c::GetCentre() const
{
  return (min + max) * 0.5f;
}

float bounding_box_c::GetRadius() const
{
  return (max - min).Length() * 0.5f;
}

void bounding_box_c::Transform(const matrix34_c& _transformation)
{
  // The corners of an invalid box mix its min and max values, so their box
  // would be a valid one enclosing everything.
  if (!IsValid()) return;
  clip_box_t corners(*this);
  vector3_c points[8];
  for (int i = 0; i < corners.count; ++i) points[i] = GetCorner(i);
  TransformVectors(points, points, static_cast<std::size_t>(corners.count), _transformation);
  for (int i = 0; i < corners.count; ++i) corners.points[i] = Extend(points[i]);
  // The new box encloses the moved corners, so rotation can enlarge it: a 2 by 2 square turned 45
  // degrees about z becomes about 2.83 wide, and turning it back does not shrink it.
  min = MakePosition(corners.GetMin());
  max = MakePosition(corners.GetMax());
}

void bounding_box_c::SetUnion(const bounding_box_c& _a, const bounding_box_c& _b)
{
  const bool a_valid = _a.IsValid();
  const bool b_valid = _b.IsValid();
  if (!a_valid && !b_valid) {
    *this = bounding_box_c();
    return;
  }
  if (!a_valid || !b_valid) {
    *this = a_valid ? _a : _b;
    return;
  }
  // The copies let either argument be this box itself.
  const bounding_box_c a = _a;
  const bounding_box_c b = _b;
  for (int axis = 0; axis < 3; ++axis) {
    Axis(min, axis) = std::min(Axis(a.min, axis), Axis(b.min, axis));
    Axis(max, axis) = std::max(Axis(a.max, axis), Axis(b.max, axis));
  }
}

void bounding_box_c::SetIntersection(const bounding_box_c& _a, const bounding_box_c& _b)
{
  if (!_a.IsValid() || !_b.IsValid()) {
    *this = bounding_box_c();
    return;
  }
  const bounding_box_c a = _a;
  const bounding_box_c b = _b;
  // Boxes that do not overlap come out invalid: x ranges 0 to 2 and 5 to 6 give min 5 and max 2.
  // Boxes that just touch stay valid with zero thickness.
  for (int axis = 0; axis < 3; ++axis) {
    Axis(min, axis) = std::max(Axis(a.min, axis), Axis(b.min, axis));
    Axis(max, axis) = std::min(Axis(a.max, axis), Axis(b.max, axis));
  }
}

float bounding_box_c::IntersectRay(const ray_t& _ray) const
{
  float nearest = FLT_MAX;
  for (int axis = 0; axis < 3; ++axis) {
    // This is min moved to the max side of the axis, so the two calls cover opposite faces.
    vector3_c far_first = min;
    Axis(far_first, axis) = Axis(max, axis);
    nearest = std::min(nearest, IntersectAARectangle(_ray, axis + 1, min, max));
    nearest = std::min(nearest, IntersectAARectangle(_ray, axis + 1, far_first, max));
  }
  return nearest;
}

vector3_c bounding_box_c::GetNearestPoint(const vector3_c& _point) const
{
  bool inside = true;
  for (int axis = 0; axis < 3; ++axis)
    inside = inside && Axis(min, axis) <= Axis(_point, axis) && Axis(_point, axis) <= Axis(max, axis);
  if (inside) return _point;

  vector3_c nearest = _point;
  float nearest_distance = FLT_MAX;
  // Each face offers its closest point, and the first of equals is kept. For a box from 0 to 1 and
  // the point (2, 0.5, 0.5), the face at x 1 wins with squared distance 1.
  for (int axis = 0; axis < 3; ++axis)
    for (float at : {Axis(min, axis), Axis(max, axis)}) {
      const vector3_c candidate = ClampIntoFace(*this, _point, axis, at);
      const float distance = (candidate - _point).LengthSquared();
      if (distance < nearest_distance) {
        nearest_distance = distance;
        nearest = candidate;
      }
    }
  return nearest;
}

clip_box_t::clip_box_t(const bounding_box_c& _box)
{
  // On a box flat on z, corners 4 to 7 repeat 0 to 3, so four are enough; one flat on x or y keeps
  // eight.
  count = _box.min.z == _box.max.z ? 4 : 8;
  for (int i = 0; i < count; ++i) points[i] = Extend(_box.GetCorner(i));
}

void clip_box_t::Transform(const matrix44_c& _transformation)
{
  for (int i = 0; i < count; ++i) points[i] *= _transformation;
}

vector4_c clip_box_t::GetMin() const
{
  vector4_c result{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  for (int i = 0; i < count; ++i) {
    result.x = std::min(result.x, points[i].x);
    result.y = std::min(result.y, points[i].y);
    result.z = std::min(result.z, points[i].z);
    result.w = std::min(result.w, points[i].w);
  }
  return result;
}

vector4_c clip_box_t::GetMax() const
{
  vector4_c result{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (int i = 0; i < count; ++i) {
    result.x = std::max(result.x, points[i].x);
    result.y = std::max(result.y, points[i].y);
    result.z = std::max(result.z, points[i].z);
    result.w = std::max(result.w, points[i].w);
  }
  return result;
}

uint8 clip_box_t::GetClipFlags(uint8 _parent_flags) const
{
  if (_parent_flags == clip_inside) return clip_inside;

  struct plane_t {
    uint8 bit;
    bool (*inside)(const vector4_c&);
  };
  // Comparing with w instead of dividing by it keeps the tests usable for corners whose w is zero
  // or negative.
  static constexpr plane_t planes[] = {
      {clip_near, [](const vector4_c& _p) { return _p.z > 0.0f; }},
      {clip_left, [](const vector4_c& _p) { return -_p.w < _p.x; }},
      {clip_right, [](const vector4_c& _p) { return _p.x <= _p.w; }},
      {clip_top, [](const vector4_c& _p) { return _p.y <= _p.w; }},
      {clip_bottom, [](const vector4_c& _p) { return -_p.w < _p.y; }},
      {clip_far, [](const vector4_c& _p) { return _p.z <= _p.w; }},
  };

  // This bit keeps a visible box that crosses all the planes apart from 0, which means out of
  // view.
  uint8 result = clip_tested;
  for (const plane_t& plane : planes) {
    // A set bit means wholly inside that plane. The parent's box must enclose this one for the
    // result to carry over untested.
    if ((_parent_flags & plane.bit) != 0) {
      result |= plane.bit;
      continue;
    }
    int passed = 0;
    for (int i = 0; i < count; ++i)
      if (plane.inside(points[i])) ++passed;
    // Only corners that all fail the same plane hide the box. If 5 of 8 pass, the bit stays clear,
    // and a box given this result as parent flags tests the plane again.
    if (passed == 0) return 0;
    if (passed == count) result |= plane.bit;
  }
  return result;
}

vector3_c MakePosition(const vector4_c& _point)
{
  // A w of exactly 1 needs no division; (2, 4, 6, 2) becomes (1, 2, 3).
  if (_point.w == 1.0f) return {_point.x, _point.y, _point.z};
  return {_point.x / _point.w, _point.y / _point.w, _point.z / _point.w};
}

ifs_file_c& operator>>(ifs_file_c& _file, vector3_c& _vector)
{
  return _file >> _vector.x >> _vector.y >> _vector.z;
}

ofs_file_c& operator<<(ofs_file_c& _file, const vector3_c& _vector)
{
  return _file << _vector.x << _vector.y << _vector.z;
}

ifs_file_c& operator>>(ifs_file_c& _file, bounding_box_c& _box)
{
  return _file >> _box.min >> _box.max;
}

ofs_file_c& operator<<(ofs_file_c& _file, const bounding_box_c& _box)
{
  return _file << _box.min << _box.max;
}
