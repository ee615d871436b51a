#pragma once

#include <vector>

#include "foundation/matrix.h"
#include "foundation/types.h"
#include "scene/geometry_def.h"
#include "scene/ray.h"
#include "scene/uv_projection.h"

struct line_t {
  uint32 first = 0;
  uint32 second = 0;
};

// Edge 0 is (a, b), edge 1 (b, c), edge 2 (c, a).
struct triangle_t {
  uint32 a = 0;
  uint32 b = 0;
  uint32 c = 0;
};

static_assert(sizeof(line_t) == 2 * sizeof(uint32) && sizeof(triangle_t) == 3 * sizeof(uint32),
              "index records are plain runs of vertex indices");

// One batch of geometry: vertices by value and indices that group them into
// primitives of one kind. A set without indices describes its primitives by
// vertex order alone (the renderer draws line and triangle sets so as
// strips). Owners fill and read both arrays in place as contiguous blocks.
class primitive_set_c {
public:
  primitive_set_c() = default;
  primitive_set_c(const primitive_set_c& _other) = default;
  primitive_set_c& operator=(const primitive_set_c& _other) = default;
  virtual ~primitive_set_c() = default;

  // A new set of the same kind with copies of both arrays.
  virtual primitive_set_c* Clone() const = 0;
  // 1 points, 2 lines, 3 triangles.
  virtual int GetIndicesPerPrimitive() const = 0;
  // The first index word (the indices of a primitive are consecutive), or
  // null when there are no indices.
  virtual const uint32* GetIndices() const = 0;
  virtual uint32* GetIndices() = 0;
  // 0 for a kind other than 0 or this set's indices per primitive; else the
  // indexed primitives, or the strip over the vertices when there are no
  // indices (n points, n − 1 lines, n − 2 triangles, never below 0).
  virtual int GetPrimitiveCount(int _kind) const = 0;
  // False for indices without vertices, an index not below the vertex
  // count, or a strip too short for one primitive (one vertex of a line
  // set, one or two of a triangle set). An empty set is valid.
  virtual bool Validate() const = 0;
  // Generates one texture-coordinate set (below 3) from the positions; only
  // triangle sets do.
  virtual void ProjectTextureCoordinates(uint _set, const uv_projection_t& _projection);
  // Every index below the vertex count becomes _map[index] (the table has
  // one entry per vertex); others stay. Nothing without vertices or indices.
  virtual void RemapIndices(const int* _map) = 0;

  // The weld: every vertex is merged into the first vertex identical to it
  // (all seventeen words bitwise, vertex_t::IsIdentical), the survivors keep
  // their order and the indices are renumbered to them. Linear in the
  // vertex count (hashed), with the result of the pairwise comparison. A
  // set without indices is a strip and stays as it is.
  void RemoveDuplicateVertices();

  std::vector<vertex_t> vertices;
};

class point_set_c : public primitive_set_c {
public:
  primitive_set_c* Clone() const override { return new point_set_c(*this); }
  int GetIndicesPerPrimitive() const override { return 1; }
  const uint32* GetIndices() const override { return indices.empty() ? nullptr : indices.data(); }
  uint32* GetIndices() override { return indices.empty() ? nullptr : indices.data(); }
  int GetPrimitiveCount(int _kind) const override;
  bool Validate() const override;
  void RemapIndices(const int* _map) override;

  std::vector<uint32> indices;
};

class line_set_c : public primitive_set_c {
public:
  primitive_set_c* Clone() const override { return new line_set_c(*this); }
  int GetIndicesPerPrimitive() const override { return 2; }
  const uint32* GetIndices() const override { return lines.empty() ? nullptr : &lines.front().first; }
  uint32* GetIndices() override { return lines.empty() ? nullptr : &lines.front().first; }
  int GetPrimitiveCount(int _kind) const override;
  bool Validate() const override;
  void RemapIndices(const int* _map) override;

  std::vector<line_t> lines;
};

class triangle_set_c : public primitive_set_c {
public:
  primitive_set_c* Clone() const override { return new triangle_set_c(*this); }
  int GetIndicesPerPrimitive() const override { return 3; }
  const uint32* GetIndices() const override { return triangles.empty() ? nullptr : &triangles.front().a; }
  uint32* GetIndices() override { return triangles.empty() ? nullptr : &triangles.front().a; }
  int GetPrimitiveCount(int _kind) const override;
  bool Validate() const override;
  // Each triangle whose indices all name vertices, in order, gets the
  // polygon projection; a vertex shared by several triangles keeps the
  // coordinates of the last one (the seam correction works per triangle).
  // Nothing for a set number of 3 or more or for mode none.
  void ProjectTextureCoordinates(uint _set, const uv_projection_t& _projection) override;
  void RemapIndices(const int* _map) override;

  // The nearest hit of the ray among the triangles (geom_object_collision.cpp):
  // the ray parameter, the unit normal of the corners as tested, facing
  // against the ray, and the triangle's vertices. One-sided triangles are hit
  // only from the side (B − A) × (C − A) faces. False without vertices or
  // triangles; a triangle with an index outside the vertices is passed over.
  bool FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                               const ray_t& _ray, bool _two_sided) const;
  // Skinned: each corner is blended from its palette entries by its weights
  // (_weight_count stored, at most 3; the last takes 1 minus their sum); an
  // index not below _palette_size takes entry 0. The ray is in the palette's
  // space.
  bool FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                               const ray_t& _ray, bool _two_sided, const matrix34_c** _palette,
                               unsigned _palette_size, unsigned _weight_count) const;
  // Morphed towards the target's triangle of the same index by the factor
  // (clamped to 0 … 1). A target with other vertex or triangle counts
  // throws std::invalid_argument.
  bool FindNearestIntersection(float& _distance, vector3_c& _normal, const vertex_t* (&_corners)[3],
                               const ray_t& _ray, bool _two_sided, const triangle_set_c& _target,
                               float _factor) const;

  std::vector<triangle_t> triangles;
};
