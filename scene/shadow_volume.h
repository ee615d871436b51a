#pragma once

#include <vector>

#include "foundation/types.h"
#include "scene/geometry_def.h"
#include "scene/primitive_set.h"

class mesh_c;

// Two vertex indices. Edges are equal when they hold the same two indices
// in either order.
struct edge_t {
  int32 first = 0;
  int32 second = 0;

  bool operator==(const edge_t& _other) const
  {
    return (first == _other.first && second == _other.second) ||
           (first == _other.second && second == _other.first);
  }
  edge_t Reversed() const { return {second, first}; }
};

// Edge 0 (a, b), edge 1 (b, c), edge 2 (c, a); other numbers give edge 2.
edge_t GetTriangleEdge(const triangle_t& _triangle, int _edge);

// The shadow volume of a set of meshes: a closed shell the renderer's vertex
// shader opens along the light. Every indexed triangle of every triangle
// set stands alone with three vertices carrying its face normal; every edge
// that two triangles run in opposite directions at the same positions (each
// coordinate within FLT_EPSILON) is bridged by two triangles of zero area
// joining the two copies of the edge, whose vertices then part when one
// face is extruded and the other not. Pairs are taken in face order (i < j,
// then the edges of each in edge order). An edge whose ends lie at one
// position is not bridged: it bounds no side, and a collapsed mesh would
// otherwise bridge every edge with every other.
//
// The definition is named "<object>:Shadow Volume", holds positions and
// normals, is drawn through a vertex shader (never shared) and has one
// triangle set, empty when the meshes hold no triangles. Triangles whose
// indices name no vertex of their set are left out.
geometry_def_c MakeShadowVolumeGeometry(const char* _object_name, const std::vector<mesh_c*>& _meshes);
