#pragma once

#include <cstdint>
#include <vector>

#include "foundation/types.h"
#include "platform/collision/collision_types.h"

// The caller's name for a triangle, handed back with every contact and hit.
// Wide enough to carry an address, so a caller may name a triangle by its
// own record.
using triangle_id_t = std::uintptr_t;

// The triangle shape of one kind of object, in its own model coordinates.
// It is filled once, ended (which builds its bounding-box tree) and from
// then on only read, so one model may serve any number of objects and
// queries at once; where it stands is given with each query (collide.h).
class triangle_model_c {
public:
  // Few enough triangles per leaf that a leaf pair is a handful of exact
  // tests, enough that the tree stays shallow.
  static constexpr uint max_leaf_size = 4;

  // A triangle as the model keeps it. `index` is its place in the order
  // the triangles were added.
  struct triangle_t {
    collision_vector_t corners[3];
    triangle_id_t id;
    uint index;
  };

  // A node of the tree: the box around its triangles. A leaf (count > 0)
  // holds triangles [first, first + count) of GetTriangles(); an inner node
  // (count 0) has its first child right after itself and its second at
  // `first`.
  struct node_t {
    collision_vector_t low;
    collision_vector_t high;
    uint first;
    uint count;
  };

  // Adds a triangle. Throws std::logic_error once the model is ended and
  // std::length_error past 2^32 - 1 triangles.
  void AddTriangle(collision_vector_t _a, collision_vector_t _b, collision_vector_t _c, triangle_id_t _id);

  // Builds the tree; the model takes no more triangles. A triangle with a
  // coordinate that is not finite is kept out of the tree: it can never be
  // placed anywhere, so it never touches anything. Ending twice does nothing.
  void End();

  bool IsEnded() const { return ended; }
  uint GetTriangleCount() const { return static_cast<uint>(triangles.size()); }

  // In tree order once ended (the triangles left out of the tree last).
  const std::vector<triangle_t>& GetTriangles() const { return triangles; }
  // Empty when no triangle took part; node 0 is the root.
  const std::vector<node_t>& GetNodes() const { return nodes; }

private:
  uint Build(uint _first, uint _count);

  std::vector<triangle_t> triangles;
  std::vector<node_t> nodes;
  bool ended = false;
};
