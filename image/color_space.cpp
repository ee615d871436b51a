/*
 * Converts colours between RGB and HSV by cutting the hue circle into six sectors of 60 degrees
 * and working within one of them. RgbToHsv marks a gray with a negative hue, which HsvToRgb takes
 * back as a gray.
 */
#include "image/color_space.h"

#include <algorithm>
#include <cmath>

void HsvToRgb(float _hue, float _saturation, float _value, float& _red, float& _green, float& _blue)
{
  if (_saturation == 0.0f || _hue < 0.0f || !std::isfinite(_hue)) {
    _red = _green = _blue = _value;
    return;
  }
  // Hues of 360 and beyond come round to the first sector again instead of
  // leaving the colour unwritten.
  float hue = std::fmod(_hue, 360.0f);
  float h = hue / 60.0f;
  int sector = static_cast<int>(h);
  if (sector > 5) { // a hue just below 360 rounded up to 6
    sector = 0;
    h = 0.0f;
  }
  // Hue 90 with saturation and value 1 gives h 1.5, sector 1 and f 0.5, so q is 0.5 and the colour
  // (0.5, 1, 0).
  const float f = h - static_cast<float>(sector);
  const float v = _value;
  const float p = v * (1.0f - _saturation);
  const float q = v * (1.0f - _saturation * f);
  const float t = v * (1.0f - _saturation * (1.0f - f));
  switch (sector) {
    case 0: _red = v; _green = t; _blue = p; break;
    case 1: _red = q; _green = v; _blue = p; break;
    case 2: _red = p; _green = v; _blue = t; break;
    case 3: _red = p; _green = q; _blue = v; break;
    case 4: _red = t; _green = p; _blue = v; break;
    default: _red = v; _green = p; _blue = q; break;
  }
}

void RgbToHsv(float _red, float _green, float _blue, float& _hue, float& _saturation, float& _value)
{
  const float maximum = std::max({_red, _green, _blue});
  const float minimum = std::min({_red, _green, _blue});
  const float delta = maximum - minimum;
  _value = maximum;
  _saturation = maximum != 0.0f ? delta / maximum : 0.0f;
  // Leaving here also keeps a delta of 0 out of the divisions below.
  if (_saturation == 0.0f) {
    _hue = -1.0f;
    return;
  }
  float hue;
  if (_red == maximum)
    hue = (_green - _blue) / delta;
  else if (_green != maximum)
    hue = 4.0f + (_red - _green) / delta;
  else
    hue = 2.0f + (_blue - _red) / delta;
  hue *= 60.0f;
  // Red 1, green 0, blue 0.5 gives -0.5, then -30 degrees, which becomes 330.
  if (hue < 0.0f)
    hue += 360.0f;
  _hue = hue;
}
