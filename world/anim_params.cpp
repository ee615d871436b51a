/*
 * Reads an effect's settings from a command; reading again replaces the file but keeps unnamed
 * values.
 */
#include "world/anim_params.h"

void anim_params_c::Read(const command_c& _command)
{
  file = _command.GetParameter(1u);
  time = _command.GetFloat("time", time);
  camera_shock_duration = _command.GetFloat("camera_shock_duration", camera_shock_duration);
  high_priority = _command.GetInt("high_priority", high_priority ? 1 : 0) != 0;
}
