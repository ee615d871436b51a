#pragma once

#include <cstring>
#include <vector>

#include "scene/primitive_set.h"

namespace velmora_test {

// The weld as plainly stated, quadratic: each vertex goes to the first
// vertex bitwise identical to it, survivors keep their order, and the
// indices are renumbered. The reference the hashed weld must agree with.
inline void WeldPairwise(primitive_set_c& _set)
{
  std::vector<vertex_t>& vertices = _set.vertices;
  std::vector<int> map(vertices.size());
  std::vector<vertex_t> kept;
  for (size_t i = 0; i < vertices.size(); ++i) {
    size_t first = i;
    for (size_t j = 0; j < i; ++j)
      if (std::memcmp(&vertices[j], &vertices[i], sizeof(vertex_t)) == 0) {
        first = j;
        break;
      }
    map[i] = first == i ? static_cast<int>(kept.size()) : map[first];
    if (first == i) kept.push_back(vertices[i]);
  }
  _set.RemapIndices(map.data());
  vertices = std::move(kept);
}

} // namespace velmora_test
