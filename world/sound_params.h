#pragma once

#include "foundation/command.h"
#include "foundation/string.h"

// How a sound of a game object plays: loudness, reach, pitch, Doppler
// strength and priority, read from the named values of one command of the
// object's parameter text.
class sound_params_c {
public:
  sound_params_c() = default;
  sound_params_c(const sound_params_c& _other) = default;
  sound_params_c& operator=(const sound_params_c& _other) = default;
  virtual ~sound_params_c() = default;

  // "volume", "nominal_dist", "cut_dist", "doppler_coef", "priority",
  // "pitch" (floats) and "symmetrical_cut" (non-zero = true); each value
  // absent from the command keeps its current value.
  virtual void Read(const command_c& _command);

  float volume = 0.0f;         // added to the source's volume
  float nominal_dist = 100.0f;
  float cut_dist = 200.0f;     // plays only within this distance of the camera
  float doppler_coef = 1.0f;   // factor on every velocity handed to the source
  float priority = 0.5f;
  float pitch = 1.0f;
  bool symmetrical_cut = true; // an emitter also stops beyond cut_dist
};

// A sound block that names its wave file; an empty file is silence.
class sound_params_with_file_c : public sound_params_c {
public:
  sound_params_with_file_c() = default;
  sound_params_with_file_c(const sound_params_with_file_c& _other) = default;
  sound_params_with_file_c& operator=(const sound_params_with_file_c& _other) = default;
  ~sound_params_with_file_c() override = default;

  // The file is the command's first word (missing: the command reader's
  // error), then the named values.
  void Read(const command_c& _command) override;

  string_c file;
};
