#pragma once

// Conversions between red, green, blue and hue, saturation, value, all in
// single precision; channels, saturation and value are 0..1, hue in degrees.

// A saturation of 0 or a negative hue (no hue) gives the gray of the value.
// Hues outside 0..360 are wrapped into it.
void HsvToRgb(float _hue, float _saturation, float _value, float& _red, float& _green, float& _blue);

// A gray (saturation 0) gives the hue -1.
void RgbToHsv(float _red, float _green, float _blue, float& _hue, float& _saturation, float& _value);
