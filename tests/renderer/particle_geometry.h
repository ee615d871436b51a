#pragma once

#include <initializer_list>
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

// A trail ribbon as trails record it: rows of two edge points, x = -1 and
// x = 1 at the row's depth, drawn as a strip of their vertices (segment r
// is triangles 2r and 2r + 1).
inline geometry_def_c RibbonDefinition(std::initializer_list<float> _depths)
{
  geometry_def_c definition("Ribbon");
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  definition.dynamic = true;
  definition.vertex_shader = true;
  auto set = std::make_shared<triangle_set_c>();
  for (const float depth : _depths)
    for (const float x : {-1.0f, 1.0f}) {
      vertex_t vertex;
      vertex.position = vector3_c(x, 0.0f, depth);
      set->vertices.push_back(vertex);
    }
  definition.primitive_sets.push_back(set);
  return definition;
}

} // namespace velmora_test
