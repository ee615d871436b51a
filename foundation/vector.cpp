/*
 * Turns vectors about the axes, makes directions from angles or random draws, and reads vectors
 * from text. The rotation by angles is three single-axis turns in a fixed order, and SetDirection
 * gives in closed form what those turns make of +z.
 */
#include "foundation/vector.h"

#include <istream>

#include "foundation/euler.h"
#include "foundation/random.h"

vector3_c& vector3_c::SetRotated(const vector3_c& _v, int _axis, float _angle)
{
  if (_axis < 0 || _axis > 2) return *this;
  if (_angle == 0.0f) {
    *this = _v;
    return *this;
  }
  float s, c;
  SinCos(_angle, s, c);
  // Rotate passes this vector as _v, so the old components must be kept while x, y and z are
  // overwritten.
  const vector3_c v = _v;
  switch (_axis) {
  case 0:
    x = v.x;
    y = c * v.y - s * v.z;
    z = s * v.y + c * v.z;
    break;
  case 1:
    // With s = 1 and c = 0, (0, 0, 1) becomes (1, 0, 0).
    x = c * v.x + s * v.z;
    y = v.y;
    z = c * v.z - s * v.x;
    break;
  default:
    x = c * v.x - s * v.y;
    y = s * v.x + c * v.y;
    z = v.z;
    break;
  }
  return *this;
}

vector3_c& vector3_c::Rotate(const euler_c& _angles)
{
  Rotate(2, _angles.bank);
  Rotate(0, _angles.pitch);
  return Rotate(1, _angles.heading);
}

vector3_c& vector3_c::SetDirection(const euler_c& _angles)
{
  float sh, ch, sp, cp;
  SinCos(_angles.heading, sh, ch);
  SinCos(_angles.pitch, sp, cp);
  x = cp * sh;
  y = -sp;
  z = cp * ch;
  return *this;
}

vector3_c& vector3_c::SetRandomUnit()
{
  // The centre itself has no direction; every other point of the ball has.
  float length_squared;
  // Normalising points outside the ball instead of redrawing them would favour the cube's
  // diagonals.
  do {
    const float r1 = RandomFloat();
    const float r2 = RandomFloat();
    const float r3 = RandomFloat();
    x = 2.0f * r3 - 1.0f;
    y = 2.0f * r2 - 1.0f;
    z = 2.0f * r1 - 1.0f;
    length_squared = LengthSquared();
  } while (!(length_squared < 1.0f && length_squared > 0.0f));
  return Normalize();
}

std::istream& operator>>(std::istream& _stream, vector2_c& _v)
{
  return _stream >> _v.x >> _v.y;
}

std::istream& operator>>(std::istream& _stream, vector3_c& _v)
{
  return _stream >> _v.x >> _v.y >> _v.z;
}
