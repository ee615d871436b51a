#pragma once

#include <cfloat>

#include "foundation/vector.h"

class null_object_c;
struct vertex_t;

// A ray. The direction need not be of unit length: distances reported for a
// ray are ray parameters, the hit point being origin + direction × distance.
struct ray_t {
  vector3_c origin;
  vector3_c direction;
};

// The nearest hit of a ray test.
struct intersection_t {
  // Ray parameter of the hit; FLT_MAX means no hit.
  float distance = FLT_MAX;
  // Unit surface normal in world space facing against the ray; (0, 0, 0)
  // for a hit on a bounding box.
  vector3_c normal;
  null_object_c* object = nullptr;
  // The triangle hit, in its primitive set's vertex array; not set by a
  // bounding-box hit.
  const vertex_t* corners[3] = {};
};

// One contact between two objects and the triangle of each.
class collision_c {
public:
  null_object_c* object_a = nullptr;
  null_object_c* object_b = nullptr;
  const vertex_t* triangle_a[3] = {};
  const vertex_t* triangle_b[3] = {};
};

// A shape a ray can be tested against. A miss is always FLT_MAX, never an
// error.
class rt_primitive_c {
public:
  virtual ~rt_primitive_c() = default;
  // A copy the caller owns. Every kind overrides it; the base throws
  // std::logic_error.
  virtual rt_primitive_c* Clone() const;
  // The ray parameter of the hit, or FLT_MAX.
  virtual float Intersect(const ray_t& _ray) const = 0;

protected:
  rt_primitive_c() = default;
  rt_primitive_c(const rt_primitive_c&) = default;
  rt_primitive_c& operator=(const rt_primitive_c&) = default;
};

// The points p with normal · p = offset. Hit only in front of the origin.
class rt_plane_c : public rt_primitive_c {
public:
  // The plane a·x + b·y + c·z + d = 0, normalised by the fast reciprocal
  // square root of a² + b² + c².
  rt_plane_c(float _a, float _b, float _c, float _d);
  rt_plane_c(const vector3_c& _normal, float _d);
  // Axis 1, 2, 3 for +x, +y, +z, −1, −2, −3 for −x, −y, −z, with offset −d;
  // any other axis gives the normal (0, 0, 0).
  rt_plane_c(int _axis, float _d);
  // The same normals through the point; any other axis gives all zeros.
  rt_plane_c(int _axis, const vector3_c& _point);
  // Through three points, facing along (p1 − p0) × (p2 − p0).
  rt_plane_c(const vector3_c& _p0, const vector3_c& _p1, const vector3_c& _p2);
  rt_plane_c(const rt_plane_c& _other) = default;
  rt_plane_c& operator=(const rt_plane_c& _other) = default;

  rt_primitive_c* Clone() const override;
  float Intersect(const ray_t& _ray) const override;

  vector3_c normal;
  float offset = 0.0f;
};

// A triangle hit from both sides.
class rt_triangle_c : public rt_primitive_c {
public:
  rt_triangle_c(const vector3_c& _a, const vector3_c& _b, const vector3_c& _c) : corners{_a, _b, _c} {}

  rt_primitive_c* Clone() const override;
  float Intersect(const ray_t& _ray) const override;

  vector3_c corners[3];
};

// A triangle hit only from the side that (B − A) × (C − A) faces.
class rt_one_sided_triangle_c : public rt_primitive_c {
public:
  rt_one_sided_triangle_c(const vector3_c& _a, const vector3_c& _b, const vector3_c& _c)
      : corners{_a, _b, _c} {}

  rt_primitive_c* Clone() const override;
  float Intersect(const ray_t& _ray) const override;

  vector3_c corners[3];
};

// An axis-aligned rectangle in the plane where the axis coordinate (1 x,
// 2 y, 3 z) equals the first corner's; the other two coordinates run from
// the first corner to the second.
class rt_aa_rectangle_c : public rt_primitive_c {
public:
  rt_aa_rectangle_c(int _axis, const vector3_c& _first, const vector3_c& _second)
      : axis(_axis), first(_first), second(_second) {}

  rt_primitive_c* Clone() const override;
  float Intersect(const ray_t& _ray) const override;

  int axis;
  vector3_c first;
  vector3_c second;
};

// The tests behind the kinds, for callers that hold bare corners (triangle
// sets, bounding boxes). Edges and corners count as inside; a hit at
// distance 0 counts; a ray parallel to the triangle's plane misses.
float IntersectTriangle(const ray_t& _ray, const vector3_c& _a, const vector3_c& _b, const vector3_c& _c);
float IntersectOneSidedTriangle(const ray_t& _ray, const vector3_c& _a, const vector3_c& _b,
                                const vector3_c& _c);
// Any axis other than 1, 2, 3 misses.
float IntersectAARectangle(const ray_t& _ray, int _axis, const vector3_c& _first, const vector3_c& _second);
// The unit normal of the triangle as a ray hit it: (B − A) × (C − A),
// turned to face against the ray.
vector3_c GetFacingNormal(const ray_t& _ray, const vector3_c& _a, const vector3_c& _b, const vector3_c& _c);
