#pragma once

#include <memory>
#include <vector>

#include "scene/primitive_set.h"

namespace velmora_test {

// A triangle set of vertices at these positions (everything else zero) and
// these index triples.
inline std::shared_ptr<triangle_set_c> MakeTriangleSet(const std::vector<vector3_c>& _positions,
                                                       const std::vector<triangle_t>& _triangles)
{
  auto set = std::make_shared<triangle_set_c>();
  for (const vector3_c& position : _positions) {
    vertex_t vertex;
    vertex.position = position;
    set->vertices.push_back(vertex);
  }
  set->triangles = _triangles;
  return set;
}

} // namespace velmora_test
