#pragma once

#include <vector>

#include "foundation/types.h"
#include "platform/collision/collision_types.h"
#include "platform/collision/triangle_model.h"

// The queries on placed triangle models. Each model is placed by its own
// transform (collision_types.h) for this query only; models are never
// changed, so the same model may stand in several places at once. Results
// are deterministic: the same models, transforms and mode give the same
// contacts in the same order. A placement, ray or placed corner that is not
// finite meets nothing. Querying a model that is not ended throws
// std::logic_error.

enum class contact_mode_e {
  all_contacts,  // every pair of touching triangles
  first_contact, // stop at the first pair found
};

// Two touching triangles, one of each model.
struct triangle_contact_t {
  triangle_id_t id_a; // triangle of the first model
  triangle_id_t id_b; // triangle of the second model
  collision_vector_t point; // a world point both triangles share
};

// Replaces _contacts with the touching triangle pairs of _a placed by
// _place_a and _b placed by _place_b (each pair once), and returns their
// number. Triangles are closed: touching at a corner or an edge counts.
uint CollideModels(const triangle_model_c& _a, const collision_transform_t& _place_a, const triangle_model_c& _b,
                   const collision_transform_t& _place_b, contact_mode_e _mode,
                   std::vector<triangle_contact_t>& _contacts);

enum class ray_hit_mode_e {
  nearest_hit, // the hit nearest to the origin
  any_hit,     // the first hit found, whichever it is
};

struct triangle_ray_hit_t {
  float distance = 0;       // from the ray's origin, in world units
  collision_vector_t point; // world position of the hit
  triangle_id_t id = 0;
  uint index = 0; // the triangle's place in adding order
  collision_vector_t corners[3]; // the triangle in model coordinates, as added
};

// Whether the ray from _origin along _direction (any length but zero; world
// space) meets the placed model, from either side of a triangle, at a
// distance within [_min_distance, _max_distance]. Distances are world
// lengths whatever the length of _direction; +infinity leaves the ray
// unbounded. Of equally near hits the triangle added first wins. _hit is
// filled only on a hit.
bool IntersectRayModel(const triangle_model_c& _model, const collision_transform_t& _place,
                       collision_vector_t _origin, collision_vector_t _direction, float _min_distance,
                       float _max_distance, ray_hit_mode_e _mode, triangle_ray_hit_t& _hit);
