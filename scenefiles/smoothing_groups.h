#pragma once

#include <algorithm>
#include <vector>

#include "foundation/types.h"
#include "foundation/vector.h"

// The sum of the face normals of every triangle of one smoothing group that
// has a vertex at any of its corners (each triangle once, even when it names
// the vertex twice): the corner normal of a smoothed face before it is made
// unit length. All sums are gathered in one sorted pass, so a mesh whose
// triangles all share one vertex costs no more than any other.
class smoothing_sums_c {
public:
  // _faces: triangles with `vertex[3]`, `face_normal` and `smoothing`.
  template <typename face_t>
  explicit smoothing_sums_c(const std::vector<face_t>& _faces)
  {
    entries.reserve(_faces.size() * 3);
    for (const face_t& face : _faces)
      for (int corner = 0; corner < 3; ++corner) {
        const uint32 vertex = face.vertex[corner];
        if ((corner > 0 && face.vertex[0] == vertex) || (corner > 1 && face.vertex[1] == vertex)) continue;
        entries.push_back({vertex, uint32(face.smoothing), face.face_normal});
      }
    // Stable: each sum adds its faces in face order.
    std::stable_sort(entries.begin(), entries.end(), Before);
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (kept > 0 && !Before(entries[kept - 1], entries[i]))
        entries[kept - 1].normal += entries[i].normal;
      else
        entries[kept++] = entries[i];
    }
    entries.resize(kept);
  }

  // The sum for the vertex in the group (zero when no face has both).
  vector3_c GetSum(uint32 _vertex, uint32 _smoothing) const
  {
    const entry_t key{_vertex, _smoothing, {}};
    const auto found = std::lower_bound(entries.begin(), entries.end(), key, Before);
    return found != entries.end() && !Before(key, *found) ? found->normal : vector3_c();
  }

private:
  struct entry_t {
    uint32 vertex;
    uint32 smoothing;
    vector3_c normal;
  };
  static bool Before(const entry_t& _a, const entry_t& _b)
  {
    return _a.vertex != _b.vertex ? _a.vertex < _b.vertex : _a.smoothing < _b.smoothing;
  }

  std::vector<entry_t> entries;
};
