#pragma once

#include "platform/collision/collision_types.h"

// The exact tests between single triangles that the model queries are built
// on. Triangles are closed point sets: sharing one vertex, or an edge
// touching the other triangle, counts. A degenerate triangle (its corners on
// one line or in one point) is the segment or point it covers, so a sliver
// still collides where it lies; a ray never hits one, having nothing to
// strike face on.

// Whether triangles _a and _b share at least one point. When they do and
// _point is given, it receives a shared point: the middle of the common
// stretch where the triangles cross, or a point inside the common region
// where they lie in one plane.
bool TrianglesIntersect(const collision_vector_t (&_a)[3], const collision_vector_t (&_b)[3],
                        collision_vector_t* _point = nullptr);

// Whether the ray _origin + t * _direction, t >= 0, meets triangle _corners
// from either side, edges and corners included. On a hit _t receives t, in
// units of _direction's length. A ray in the triangle's plane never hits.
bool IntersectRayTriangle(collision_vector_t _origin, collision_vector_t _direction,
                          const collision_vector_t (&_corners)[3], float& _t);
