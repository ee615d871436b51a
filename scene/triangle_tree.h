#pragma once

#include <cfloat>
#include <vector>

#include "foundation/types.h"
#include "foundation/vector.h"
#include "scene/geometry_def.h"
#include "scene/ray.h"

// A tree of boxes over the indexed triangles of a list of primitive sets,
// so that a ray meets the few triangles near its path instead of every one.
// Its answer is the one of asking each triangle set in turn
// (triangle_set_c::FindNearestIntersection) and keeping the strictly
// nearest: the same triangle, distance, normal and corners, equal distances
// going to the earlier set and, within a set, to the earlier triangle.
//
// The tree shares the sets and keeps their positions as they were when it
// was built: whoever moves a vertex builds it again. A set whose triangle or
// vertex count changed since is noticed (Describes).
class triangle_tree_c {
public:
  // Few enough triangles per leaf that a leaf is a handful of exact tests,
  // enough that the tree stays shallow.
  static constexpr uint max_leaf_size = 4;

  triangle_tree_c() = default;
  // Over the triangle sets among _sets (other kinds take no part, nor a
  // triangle with an index outside its set's vertices or a corner that is
  // not finite: none of them is ever hit).
  explicit triangle_tree_c(const std::vector<primitive_set_ptr_c>& _sets);

  // The same sets, in the same order, with the triangle and vertex counts
  // the tree was built from.
  bool Describes(const std::vector<primitive_set_ptr_c>& _sets) const;

  // The nearest hit nearer than _limit along the ray: its ray parameter,
  // the unit normal facing against the ray and the triangle's vertices.
  // One-sided triangles are hit only from the side (B − A) × (C − A)
  // faces.
  bool FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                               const ray_t& _ray, bool _two_sided, float _limit = FLT_MAX) const;

private:
  struct entry_t {
    uint32 set;
    uint32 triangle;
    // Place in the order the sets and their triangles are asked in.
    uint32 order;
  };
  // A leaf (count > 0) holds entries [first, first + count); an inner node
  // has its first child right after itself and its second at `first`.
  struct node_t {
    vector3_c low;
    vector3_c high;
    uint32 first;
    uint32 count;
  };
  struct source_t {
    primitive_set_ptr_c set;
    size_t triangle_count;
    size_t vertex_count;
  };

  // An entry with its box while the tree is built.
  struct item_t {
    entry_t entry;
    vector3_c centre;
    vector3_c low;
    vector3_c high;
  };

  // The node over _items[_first, _first + _count), which it reorders; its
  // index.
  uint32 Build(std::vector<item_t>& _items, uint32 _first, uint32 _count);
  void GetCorners(const entry_t& _entry, vector3_c (&_p)[3]) const;

  std::vector<source_t> sources;
  std::vector<entry_t> entries;
  std::vector<node_t> nodes;
  // Boxes are widened by this much, so that the rounding of the exact test
  // never lets a triangle hit from outside its box.
  float margin = 0.0f;
};
