#pragma once

#include <cfloat>

#include "scene/camera.h"

namespace scene_test {

// A camera at the origin looking along +z at an 800 × 600 viewport, near
// plane 1, no far plane.
inline camera_c ForwardCamera()
{
  camera_c camera("eye");
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(800, 600, 1.0f, 1.0f, FLT_MAX);
  return camera;
}

} // namespace scene_test
