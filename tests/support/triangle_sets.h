#pragma once

#include <functional>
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

// Ground as the game's terrain patches lay it out: _cells × _cells squares
// of side _cell from (_x0, _z0), each two triangles facing up, the vertex
// heights from _height(x, z).
inline std::shared_ptr<triangle_set_c> MakeGroundGrid(int _cells, float _x0, float _z0, float _cell,
                                                      const std::function<float(float, float)>& _height)
{
  std::vector<vector3_c> positions;
  for (int j = 0; j <= _cells; ++j)
    for (int i = 0; i <= _cells; ++i) {
      const float x = _x0 + _cell * float(i), z = _z0 + _cell * float(j);
      positions.emplace_back(x, _height(x, z), z);
    }
  std::vector<triangle_t> triangles;
  const int row = _cells + 1;
  for (int j = 0; j < _cells; ++j)
    for (int i = 0; i < _cells; ++i) {
      const uint32 a = uint32(j * row + i), b = a + 1, c = a + uint32(row), d = c + 1;
      triangles.push_back({a, c, d});
      triangles.push_back({a, d, b});
    }
  return MakeTriangleSet(positions, triangles);
}

} // namespace velmora_test
