#pragma once

#include "foundation/euler.h"
#include "foundation/vector.h"
#include "world/class_id.h"
#include "world/creation_params.h"

// What a caller asks the game-object manager to create, and the entry of a
// generated group. The parameter id comes second here and last in
// creation_params_t; the two are converted field by field.
struct object_desc_t {
  class_id_t class_id = 0;
  class_id_t param_id = 0;
  vector3_c position;
  euler_c orientation; // radians
  // A generated group marks a disabled entry by a negative scale.
  float scale = 1.0f;
};

inline creation_params_t MakeCreationParams(const object_desc_t& _desc, float _scale)
{
  creation_params_t params;
  params.class_id = _desc.class_id;
  params.position = _desc.position;
  params.orientation = _desc.orientation;
  params.scale = _scale;
  params.param_id = _desc.param_id;
  return params;
}

inline creation_params_t MakeCreationParams(const object_desc_t& _desc)
{
  return MakeCreationParams(_desc, _desc.scale);
}
