#pragma once

#include "foundation/euler.h"
#include "foundation/vector.h"
#include "world/class_id.h"

// What a game object is created or re-initialised from. The class id is the
// one asked for: several ids may share one class, and the object keeps the id
// it was made with.
struct creation_params_t {
  class_id_t class_id = 0;
  vector3_c position;
  euler_c orientation; // radians
  // Some classes stay out of the octree, the collision system and the event
  // chain when it is 0 or less.
  float scale = 1.0f;
  // The object type's parameter set in the parameter registry.
  class_id_t param_id = 0;
};
