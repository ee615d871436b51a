/*
 * Fills a level_params_t from a script of commands. Read resets the struct and hands each command
 * to Apply, which treats the one integer key itself and looks up the others through FindFloat.
 * FindFloat gives back the field's address and its range, and Apply clamps the parameter before
 * storing it. A further float key needs a field and a row in the table.
 */
#include "app/level_params.h"

#include "foundation/script_loader.h"
#include "foundation/text_buffer.h"

#include <algorithm>

namespace {

// Returns a pointer into _params, usable only as long as that struct lives, or null for an unknown
// key. _min and _max are written only when the key is found.
float* FindFloat(level_params_t& _params, const char* _key, float& _min, float& _max)
{
  struct entry_t {
    const char* name;
    float* value;
    float min;
    float max;
  };
  level_tuning_t& t = _params.tuning;
  level_service_tuning_t& s = _params.services;
  // Built anew on each call, since the addresses belong to the _params passed in; a static table
  // would stay tied to the first struct.
  const entry_t entries[] = {
      {"min_dispersion", &t.min_dispersion, 0.0f, 1000.0f},
      {"max_dispersion", &t.max_dispersion, 0.0f, 1000.0f},
      {"global_force_easy", &t.global_force_easy, 0.0f, 1.0f},
      {"global_force_normal", &t.global_force_normal, 0.0f, 1.0f},
      {"global_force_hard", &t.global_force_hard, 0.0f, 1.0f},
      {"unfailing_distance", &t.unfailing_distance, 0.0f, 1000.0f},
      {"failing_distance", &t.failing_distance, 0.0f, 1000.0f},
      {"restitution_coeff", &t.collision.restitution_coeff, 0.0f, 1.0f},
      {"max_angle_delta", &t.collision.max_angle_delta, 0.0f, 10.0f},
      {"destruction_coeff", &t.collision.destruction_coeff, 0.0f, 1000.0f},
      {"max_destruction", &t.collision.max_destruction, 0.0f, 1000.0f},
      {"player_destruction_coeff", &t.collision.player_destruction_coeff, 0.0f, 1000.0f},
      {"player_max_destruction", &t.collision.player_max_destruction, 0.0f, 1000.0f},
      {"doppler_factor", &s.doppler_factor, 0.0f, 1000.0f},
      {"rolloff_factor", &s.rolloff_factor, 0.0f, 1000.0f},
      {"sound_system_refresh_dt", &s.sound_system_refresh_dt, 0.0f, 1.0f},
      {"camera_doppler_factor", &s.camera_doppler_factor, 0.0f, 1000.0f},
  };
  for (const entry_t& entry : entries) {
    if (CompareFoldedText(_key, entry.name) == 0) {
      _min = entry.min;
      _max = entry.max;
      return entry.value;
    }
  }
  return nullptr;
}

} // namespace

bool level_params_t::Apply(const command_c& _command)
{
  const char* key = _command.GetCommand();
  if (key == nullptr)
    return false;
  // An int field cannot go in the table of float pointers. A parameter of 250 is stored as 100,
  // and -3 as 0.
  if (CompareFoldedText(key, "max_simultaneous_sounds") == 0) {
    services.max_simultaneous_sounds = std::clamp(_command.GetInt(1u), 0, 100);
    return true;
  }
  float min = 0.0f, max = 0.0f;
  // The range arrives with the pointer: global_force_easy given as 1.5 is stored as 1.
  float* value = FindFloat(*this, key, min, max);
  if (value == nullptr)
    return false;
  *value = std::clamp(_command.GetFloat(1u), min, max);
  return true;
}

void level_params_t::Read(const char* _path)
{
  *this = level_params_t();
  // The reset above comes before the loader is made, so an error on the way leaves defaults and
  // the commands applied so far, never values from an earlier Read.
  script_loader_c loader(_path);
  // The result of Apply is dropped, so a command with an unknown name is passed over without an
  // error.
  while (loader.GetNextCommand() != nullptr)
    loader.RunCommand([&] { Apply(loader); });
}
