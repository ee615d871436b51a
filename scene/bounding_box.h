#pragma once

#include <cfloat>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "scene/ray.h"

// An axis-aligned box {min, max}. It is valid when min ≤ max on all three
// axes, so the empty box (FLT_MAX, −FLT_MAX) and a box with a NaN are not;
// a point box is.
class bounding_box_c {
public:
  // The empty box.
  bounding_box_c() = default;
  // The corners as given, unchecked.
  bounding_box_c(const vector3_c& _min, const vector3_c& _max) : min(_min), max(_max) {}

  void Set(const vector3_c& _min, const vector3_c& _max);
  bool IsValid() const;

  // Bit 0 of the index picks max.x, bit 1 max.y, bit 2 max.z; a clear bit
  // the min value. Higher bits are ignored.
  vector3_c GetCorner(int _index) const;
  vector3_c GetCentre() const;
  // Half the length of the diagonal.
  float GetRadius() const;

  // The axis-aligned box of the eight transformed corners; an invalid box
  // stays as it is.
  void Transform(const matrix34_c& _transformation);
  // The smallest box holding both; an invalid box takes no part, and two
  // invalid ones give the empty box.
  void SetUnion(const bounding_box_c& _a, const bounding_box_c& _b);
  // Per axis the larger min and the smaller max; the empty box when either
  // is invalid.
  void SetIntersection(const bounding_box_c& _a, const bounding_box_c& _b);

  // The ray parameter of the nearest of the six faces the ray meets,
  // FLT_MAX when none.
  float IntersectRay(const ray_t& _ray) const;
  // A point inside or on the box is its own answer; otherwise the nearest
  // point of the six faces.
  vector3_c GetNearestPoint(const vector3_c& _point) const;

  vector3_c min{FLT_MAX, FLT_MAX, FLT_MAX};
  vector3_c max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// Clip flags of a box corner set against the camera frustum, in the clip
// space of the camera projection: visible points have −w < x ≤ w,
// −w < y ≤ w and 0 < z ≤ w. A bit of a plane is set when every point lies
// on its inner side.
enum clip_flags_e : uint8 {
  clip_near = 0x01,    // z > 0
  clip_left = 0x02,    // −w < x
  clip_right = 0x04,   // x ≤ w
  clip_top = 0x08,     // y ≤ w
  clip_bottom = 0x10,  // −w < y
  clip_far = 0x20,     // z ≤ w
  clip_planes = 0x3F,
  clip_tested = 0x40,  // tested and not wholly outside
  clip_inside = 0x7F,  // wholly inside: members need no test
};

// The corners of a box as homogeneous points, with which every class culls
// against the frustum.
struct clip_box_t {
  // The eight corners with w = 1 in GetCorner order; a flat box (min.z equal
  // to max.z) keeps only the first four.
  explicit clip_box_t(const bounding_box_c& _box);

  // Multiplies every point by the matrix.
  void Transform(const matrix44_c& _transformation);
  // Per component the smallest and the largest x, y, z and w of the points.
  vector4_c GetMin() const;
  vector4_c GetMax() const;
  // For points already in clip space. Parent flags clip_inside come back
  // unchanged; a plane whose bit the parent has set counts as passed by all
  // points. 0 when some plane is passed by no point, else clip_tested and
  // the bit of every plane passed by all points.
  uint8 GetClipFlags(uint8 _parent_flags) const;

  vector4_c points[8];
  int count = 0;
};

// A homogeneous point as a position: copied when w is exactly 1, else
// divided by w.
vector3_c MakePosition(const vector4_c& _point);

// x, y, z as three floats.
ifs_file_c& operator>>(ifs_file_c& _file, vector3_c& _vector);
ofs_file_c& operator<<(ofs_file_c& _file, const vector3_c& _vector);
// min x, y, z then max x, y, z.
ifs_file_c& operator>>(ifs_file_c& _file, bounding_box_c& _box);
ofs_file_c& operator<<(ofs_file_c& _file, const bounding_box_c& _box);
