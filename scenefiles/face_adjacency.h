#pragma once

#include <span>
#include <vector>

#include "foundation/types.h"

// The triangles at each vertex of a mesh, in triangle order, each triangle
// once even when it names the vertex twice: what smoothing groups sum over,
// found without comparing every corner with every triangle.
class face_adjacency_c {
public:
  // _faces: triangles with `vertex[3]`, every index below _vertex_count.
  template <typename face_t>
  face_adjacency_c(const std::vector<face_t>& _faces, size_t _vertex_count)
      : start(_vertex_count + 1, 0), end(_vertex_count, 0)
  {
    for (const face_t& face : _faces)
      for (int corner = 0; corner < 3; ++corner) ++start[face.vertex[corner] + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    faces.resize(start.back());
    for (size_t v = 0; v < _vertex_count; ++v) end[v] = start[v];
    for (size_t f = 0; f < _faces.size(); ++f)
      for (int corner = 0; corner < 3; ++corner) {
        const uint32 vertex = _faces[f].vertex[corner];
        if (end[vertex] > start[vertex] && faces[end[vertex] - 1] == f) continue;
        faces[end[vertex]++] = uint32(f);
      }
  }

  std::span<const uint32> GetFaces(uint32 _vertex) const
  {
    return std::span<const uint32>(faces.data() + start[_vertex], end[_vertex] - start[_vertex]);
  }

private:
  std::vector<uint32> start;
  std::vector<uint32> end;
  std::vector<uint32> faces;
};
