/*
 * Fills sound settings from one command, passing each current value as the fallback, so reading a
 * second command changes only the values it names.
 */
#include "world/sound_params.h"

void sound_params_c::Read(const command_c& _command)
{
  volume = _command.GetFloat("volume", volume);
  nominal_dist = _command.GetFloat("nominal_dist", nominal_dist);
  cut_dist = _command.GetFloat("cut_dist", cut_dist);
  doppler_coef = _command.GetFloat("doppler_coef", doppler_coef);
  priority = _command.GetFloat("priority", priority);
  pitch = _command.GetFloat("pitch", pitch);
  symmetrical_cut = _command.GetInt("symmetrical_cut", symmetrical_cut ? 1 : 0) != 0;
}

void sound_params_with_file_c::Read(const command_c& _command)
{
  // Read first, so an error here leaves the named values as they were.
  file = _command.GetParameter(1u);
  sound_params_c::Read(_command);
}
