#pragma once

#include <memory>

#include "scene/geometry_def.h"
#include "scene/primitive_set.h"

namespace velmora_test {

// A triangle list with position, normal and three texture sets, as the
// shader-driven drawables carry their data.
inline geometry_def_c ParticleDefinition()
{
  geometry_def_c definition("Particles");
  definition.format = render_op_t(true, 0, 0, true, true, 3);
  definition.vertex_shader = true;
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(3);
  set->triangles = {{0, 1, 2}};
  definition.primitive_sets.push_back(set);
  return definition;
}

} // namespace velmora_test
