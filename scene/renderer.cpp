#include "scene/renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

// The shape of one pixel, width over height, of a surface of _width x
// _height shown over a screen of the proportions _screen_width :
// _screen_height: (height × screen width) / (width × screen height). 1 when
// any of them is below 1.
float PixelAspect(int _width, int _height, int _screen_width, int _screen_height)
{
  if (_width < 1 || _height < 1 || _screen_width < 1 || _screen_height < 1) return 1.0f;
  return static_cast<float>((static_cast<double>(_height) * _screen_width) /
                            (static_cast<double>(_width) * _screen_height));
}

// Clamps to 0 … 1: a value at or below 0 gives 0, one not below 1 gives 1.
float ClampUnit(float _value)
{
  if (_value <= 0.0f) return 0.0f;
  if (_value >= 1.0f) return 1.0f;
  return _value;
}

// A fraction of a display side in pixels, truncated toward zero. Products
// outside the int range (or not numbers) would be undefined to convert; they
// saturate instead, and the viewport clamp does the rest.
int FractionToPixels(float _fraction, int _side)
{
  const double pixels = static_cast<double>(_fraction) * _side;
  if (!(pixels > INT32_MIN)) return pixels != pixels ? 0 : INT32_MIN;
  if (pixels >= INT32_MAX) return INT32_MAX;
  return static_cast<int>(pixels);
}

std::vector<vector3_c> BuildGammaRamp(float _brightness, float _contrast, float _gamma, float _levels,
                                      bool _invert)
{
  float step = 0.01f / (1.0f - (_levels * 0.7f + 0.3f)) - 0.01f;
  if (!(step < 1.0f)) step = 1.0f;
  const float slope = std::tan((_contrast + 1.0f) * std::numbers::pi_v<float> / 4.0f);

  std::vector<vector3_c> ramp(renderer_c::gamma_ramp_size);
  for (uint i = 0; i < renderer_c::gamma_ramp_size; ++i) {
    float v;
    if (_levels == 1.0f) {
      v = static_cast<float>(i) * 0.003921569f;
    } else {
      const float n = std::trunc(static_cast<float>(i) * step + 0.5f);
      // The top quantisation step can land a hair above 1; the device ramp
      // is 0 … 1, and a value past it would wrap to black when scaled.
      v = std::min(n / (step * 255.0f), 1.0f);
    }
    if (_invert) v = 1.0f - v;
    if (_contrast != 0.0f) v = ClampUnit((v - 0.5f) * slope + 0.5f);
    if (_brightness != 0.0f) v = ClampUnit(v + _brightness);
    if (_gamma != 1.0f) v = std::pow(v, 1.0f / _gamma);
    ramp[i] = vector3_c(v, v, v);
  }
  return ramp;
}

} // namespace

void renderer_c::ChangeDisplaySize(int _width, int _height)
{
  ChangeDisplaySize(_width, _height, 4, 3);
}

void renderer_c::ChangeDisplaySize(int _width, int _height, int _aspect_width, int _aspect_height)
{
  display_width = std::max(_width, 0);
  display_height = std::max(_height, 0);
  display_aspect = PixelAspect(_width, _height, _aspect_width, _aspect_height);
  SetDisplaySize(_width, _height);
}

void renderer_c::SetViewport(int _x, int _y, int _width, int _height, float _aspect)
{
  // 64-bit sums: the rectangle comes from callers and may be anything.
  int64 x = _x, y = _y, width = _width, height = _height;
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  x = std::min<int64>(x, display_width);
  y = std::min<int64>(y, display_height);
  width = std::max<int64>(width, 0);
  height = std::max<int64>(height, 0);
  if (x + width > display_width) width = display_width - x;
  if (y + height > display_height) height = display_height - y;

  viewport_x = static_cast<int>(x);
  viewport_y = static_cast<int>(y);
  viewport_width = static_cast<int>(width);
  viewport_height = static_cast<int>(height);
  viewport_aspect = _aspect;
  SetViewport(viewport_x, viewport_y, viewport_width, viewport_height);
}

void renderer_c::SetRelativeViewport(float _x, float _y, float _width, float _height, float _aspect)
{
  SetViewport(FractionToPixels(_x, display_width), FractionToPixels(_y, display_height),
              FractionToPixels(_width, display_width), FractionToPixels(_height, display_height),
              _aspect);
}

void renderer_c::Log(const char* _text)
{
  if (log.GetLength() >= log_limit) return;
  log += _text;
  log += '\n';
}

template <typename value_t>
void renderer_c::StoreGammaParameter(value_t& _field, value_t _value, bool _update)
{
  if (_field == _value) return;
  _field = _value;
  ramp_changed = true;
  if (_update) UpdateGammaRamp();
}

void renderer_c::SetBrightness(float _value, bool _update)
{
  StoreGammaParameter(brightness, std::clamp(_value, -1.0f, 1.0f), _update);
}

void renderer_c::SetContrast(float _value, bool _update)
{
  StoreGammaParameter(contrast, std::clamp(_value, -max_contrast, max_contrast), _update);
}

void renderer_c::SetGamma(float _value, bool _update)
{
  StoreGammaParameter(gamma, _value > FLT_EPSILON ? _value : FLT_EPSILON, _update);
}

void renderer_c::SetLevels(float _value, bool _update)
{
  StoreGammaParameter(levels, std::clamp(_value, 0.0f, 1.0f), _update);
}

void renderer_c::SetInvert(bool _value, bool _update)
{
  StoreGammaParameter(invert, _value, _update);
}

void renderer_c::UpdateGammaRamp()
{
  if (!ramp_changed) return;
  SetGammaRamp(BuildGammaRamp(brightness, contrast, gamma, levels, invert));
  ramp_changed = false;
}
