#pragma once

#include "foundation/types.h"
#include "foundation/vector.h"

enum uv_projection_mode_e : uint32 {
  uv_projection_none = 0,
  uv_projection_planar = 1,
  uv_projection_cylindrical = 2,
  uv_projection_spherical = 3,
  uv_projection_cubic = 4,
};

// How texture coordinates are generated from vertex positions for surfaces
// that carry none of their own, in the manner of LightWave surfaces: a
// centre, a rotation, the size of one repetition, an axis and wrap amounts.
// The object readers fill one record per texture-coordinate set.
struct uv_projection_t {
  // Jumps of u at least this large between neighbouring corners of a
  // cylindrical or spherical projection are taken for a crossing of the
  // seam. It does not scale with wrap_width (LightWave behaves so).
  static constexpr float seam_threshold = 0.8125f;

  vector3_c center;
  // Heading (about y), pitch (about x) and bank (about z), radians.
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  // Extent of one texture repetition along x, y and z.
  vector3_c size{1.0f, 1.0f, 1.0f};
  uint32 mode = uv_projection_none;
  // 0 x, 1 y, 2 z: the axis of the planar, cylindrical and spherical modes
  // (any other value acts as z).
  uint32 axis = 2;
  // Repetitions around the axis (cylindrical, spherical); also the step by
  // which the seam correction moves u.
  float wrap_width = 1.0f;
  // Repetitions from pole to pole (spherical).
  float wrap_height = 1.0f;

  // The coordinates of one position projected along the axis (0 x, 1 y,
  // 2 z); (0, 0) for mode none or an unknown mode.
  vector2_c ProjectPoint(const vector3_c& _position, uint _axis) const;

  // Writes the coordinates of a polygon's corners, in corner order. Cubic
  // mode projects along the dominant axis of the face normal of the first
  // three corners. Cylindrical and spherical projections move u by
  // wrap_width where neighbouring corners straddle the seam, so a polygon
  // never stretches across the whole texture. Nothing happens for mode none
  // or fewer than three corners.
  void ProjectPolygon(vector2_c* const _coordinates[], const vector3_c* const _positions[], uint _count) const;

  // The two halves of ProjectPolygon, for callers that project each point
  // once and share it among the polygons around it: the axis a polygon
  // with these first three corners projects along, and the seam correction
  // of its projected corners (nothing outside the cylindrical and
  // spherical modes).
  uint GetPolygonAxis(const vector3_c& _first, const vector3_c& _second, const vector3_c& _third) const;
  void CorrectSeams(vector2_c* const _coordinates[], uint _count) const;
};

static_assert(sizeof(uv_projection_t) == 52, "the projection record is 52 bytes");
