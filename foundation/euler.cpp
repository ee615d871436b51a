/*
 * Turns a direction into heading and pitch through arcsine and arccosine, and stores the given
 * bank unchanged.
 */
#include "foundation/euler.h"

#include <algorithm>
#include <cmath>

euler_c& euler_c::SetDirection(const vector3_c& _direction, float _bank)
{
  bank = _bank;
  const float length = _direction.Length();
  // Written as a negation so that a NaN length is caught too.
  if (!(length > FLT_EPSILON)) {
    heading = pitch = 0.0f;
    return *this;
  }
  const vector3_c n = _direction / length;
  pitch = std::asin(std::clamp(-n.y, -1.0f, 1.0f));
  if (1.0 - std::fabs(static_cast<double>(n.y)) > FLT_EPSILON) {
    const double ratio = static_cast<double>(n.z) / std::cos(static_cast<double>(pitch));
    heading = static_cast<float>(std::acos(std::clamp(ratio, -1.0, 1.0)));
    // acos yields only 0 to pi, so the sign of x picks the side: direction (-1, 0, 0) gives -pi/2.
    if (n.x < 0.0f) heading = -heading;
  } else {
    heading = 0.0f;
  }
  return *this;
}
