/*
 * Builds three perpendicular axes from a forward direction and an up hint, and converts directions
 * and points between world and local space with them. The setters keep forward, derive side from
 * it and the hint, then replace up to fit both.
 */
#include "world/orientation_frame.h"

#include <cfloat>

#include "world/game_math.h"

void orientation_frame_c::Set(const vector3_c& _up, const vector3_c& _forward,
                              const vector3_c& _position)
{
  forward = _forward;
  up = _up;
  position = _position;
  up.Renormalize(0.001f);
  forward.Renormalize(0.001f);
  RebuildSide();
  up.SetCross(forward, side);
}

// Up takes its length from _forward, so a direction of length 2 would leave up at length 2 and
// scale the conversions.
void orientation_frame_c::SetForward(const vector3_c& _forward)
{
  forward = _forward;
  RebuildSide();
  up.SetCross(forward, side);
}

void orientation_frame_c::RebuildSide()
{
  // An up hint along the forward direction, either way round, spans no
  // plane: any perpendicular serves instead, where the cross product alone
  // would leave a frame of zero axes.
  side.SetCross(up, forward);
  // Scaling by both lengths makes this a test of the angle alone, whatever the length of the hint.
  const float parallel_limit =
      FLT_EPSILON * FLT_EPSILON * up.LengthSquared() * forward.LengthSquared();
  if (IsNearlyEqual(up, forward, FLT_EPSILON) || side.LengthSquared() <= parallel_limit) {
    up = FindPerpendicular(forward);
    side.SetCross(up, forward);
  }
  side.Normalize();
}

vector3_c orientation_frame_c::WorldToLocalDirection(const vector3_c& _direction) const
{
  return {side.Dot(_direction), up.Dot(_direction), forward.Dot(_direction)};
}

vector3_c orientation_frame_c::WorldToLocalPoint(const vector3_c& _point) const
{
  return WorldToLocalDirection(_point - position);
}

vector3_c orientation_frame_c::LocalToWorldDirection(const vector3_c& _direction) const
{
  return side * _direction.x + up * _direction.y + forward * _direction.z;
}

vector3_c orientation_frame_c::LocalToWorldPoint(const vector3_c& _point) const
{
  return LocalToWorldDirection(_point) + position;
}
