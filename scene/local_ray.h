#pragma once

#include "scene/bounding_box.h"
#include "scene/ray.h"

class entity_c;

// A world ray carried into a node's own space, where boxes and triangles
// are tested without moving a single vertex.
struct local_ray_t {
  // The origin and the unit direction in the node's space.
  ray_t ray;
  // The caller's distance limit as a length in the node's space; FLT_MAX
  // without limit.
  float limit = FLT_MAX;
  // Where the ray enters the box along the local ray; 0 from inside.
  float box_distance = FLT_MAX;
};

// Whether the ray can reach the node's box (in the node's space) within the
// limit: first the sphere around the box in world space, then the box
// itself. Fills _local on the way.
bool ReachBox(local_ray_t& _local, const ray_t& _ray, float _max_distance, const bounding_box_c& _box,
              const entity_c& _node);
