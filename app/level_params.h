#pragma once

#include "world/collision_manager.h"

class command_c;

// The level's tuning values, read by the actors' aiming and damage and by
// the collision responses. Each level starts from these defaults.
struct level_tuning_t {
  float min_dispersion = 1.0f;
  float max_dispersion = 15.0f;
  float global_force_easy = 0.9f;
  float global_force_normal = 0.7f;
  float global_force_hard = 0.5f;
  // Aiming has no error below the first distance and its full error from
  // the second on.
  float unfailing_distance = 10.0f;
  float failing_distance = 60.0f;
  collision_tuning_t collision;
};

// The values of the same file that configure the level's services.
struct level_service_tuning_t {
  float doppler_factor = 1.0f;
  float rolloff_factor = 0.5f;
  int max_simultaneous_sounds = 15;
  // Seconds between two updates of the sound listener.
  float sound_system_refresh_dt = 0.25f;
  // Scales the camera's speed before the listener gets it.
  float camera_doppler_factor = 0.0f;
};

// "data\common\common_params.txt": one command per value, the value its
// first parameter, clamped to the key's range. Keys compare without regard
// to case; other commands are ignored; a key given twice keeps its last
// value.
struct level_params_t {
  level_tuning_t tuning;
  level_service_tuning_t services;

  // Applies one command; false when its name is no key of the file. A key
  // without a parameter throws command_error_c.
  bool Apply(const command_c& _command);
  // Back to the defaults, then every command of the file. The file shell's
  // and the command reader's errors propagate, a command's naming the file
  // and the line.
  void Read(const char* _path);
};

inline constexpr const char* common_params_file = "data\\common\\common_params.txt";
