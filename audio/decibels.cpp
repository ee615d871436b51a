#include "audio/decibels.h"

#include <cmath>

float DecibelsToLinear(float _decibels) {
  // The exponent is formed in single precision and the power taken in double:
  // gains stored by the 3D back ends must match that rounding exactly.
  const float exponent = _decibels * 0.05f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
}

float LinearToDecibels(float _x) {
  // Written as a negated test so that a NaN gain is silence too.
  if (!(_x > 0.00001f)) return -100.0f;
  return static_cast<float>(20.0 * std::log10(static_cast<double>(_x)));
}
