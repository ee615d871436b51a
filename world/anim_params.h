#pragma once

#include "foundation/command.h"
#include "foundation/string.h"

// An animation effect of a game object (an explosion, a hit, collision
// sparks): the scene or model file shown, how long it lasts and how hard it
// shakes the camera.
class anim_params_c {
public:
  // The file is the command's first word (missing: the command reader's
  // error), then the named values "time", "camera_shock_duration" (floats)
  // and "high_priority" (non-zero = true), each absent one keeping its value.
  void Read(const command_c& _command);

  string_c file;                       // empty: no effect
  float time = 2.0f;                   // lifetime unless the object is an animated scene
  float camera_shock_duration = -1.0f; // negative: no shake
  bool high_priority = true;           // also played far from the camera
};
