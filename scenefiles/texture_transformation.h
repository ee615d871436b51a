#pragma once

#include "foundation/matrix.h"

// The placement of a map on its texture coordinates as 3ds Max states it:
// offsets, a rotation about the texture plane's normal and a scale, applied
// about the centre of the texture with v running upwards.
struct texture_placement_t {
  float u_offset = 0.0f;
  float v_offset = 0.0f;
  float angle = 0.0f;  // radians
  float u_scale = 1.0f;
  float v_scale = 1.0f;
};

// The 2D homogeneous matrix of the placement (in the linear rows of the
// result, as map_c takes it), or false when the placement leaves the
// coordinates as they are: offsets (0, 0) and scale (1, 1) within
// 1.1920929e-7, and no angle at all.
bool MakeTextureTransformation(const texture_placement_t& _placement, matrix34_c& _transformation);
