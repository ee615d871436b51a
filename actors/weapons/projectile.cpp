/*
 * Stores a shot's position and its flight direction, renormalised within a tolerance.
 */
#include "actors/weapons/projectile.h"

void projectile_c::SetPosition(const vector3_c& _position)
{
  position = _position;
}

void projectile_c::SetDirection(const vector3_c& _direction)
{
  direction = _direction;
  direction.Renormalize(0.001f);
}
