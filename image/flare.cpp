#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "image/color_space.h"
#include "image/flare_def.h"
#include "image/image.h"

namespace {

constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;
constexpr float two_pi = std::numbers::pi_v<float> * 2.0f;

// Every ray or streak is a pass over the whole image, and the counts come
// from files: a corrupt count must not keep the painter busy for hours. The
// editor offers up to 30.
constexpr uint max_painted_rays = 256;

// The streak angles come from one 16-bit generator for the whole run, so
// painting one description twice gives different streaks.
uint32 streak_noise_state = 87968337;

float NextStreakAngle()
{
  streak_noise_state = (streak_noise_state * 20021u + 1u) & 0xFFFFu;
  return static_cast<float>(streak_noise_state) * two_pi / 65536.0f;
}

bool IsZero(const vector3_c& _color)
{
  return _color == vector3_c(0.0f, 0.0f, 0.0f);
}

float CosineSquared(float _d)
{
  const float c = std::cos(half_pi * _d);
  return c * c;
}

// The painted area and the pixel store of one image.
class flare_canvas_c {
public:
  explicit flare_canvas_c(image_c& _image)
      : data(_image.GetData()), pitch(_image.GetPitch()), half_width(_image.GetWidth() / 2),
        half_height(_image.GetHeight() / 2), grayscale(_image.GetFormat() == format_e::grayscale),
        radius(static_cast<float>(std::min(half_width, half_height) - 1))
  {
  }

  // Calls the painter with the pixel's x, y (rows counted down from the
  // centre, or up for rays and streaks) and distance from the centre; the
  // painter gives the value and the colour to add.
  template <typename painter_t>
  void Paint(bool _y_up, painter_t&& _painter)
  {
    for (int j = 0; j < 2 * half_height; ++j) {
      const float y = static_cast<float>(_y_up ? half_height - 1 - j : j - half_height);
      for (int i = 0; i < 2 * half_width; ++i) {
        const float x = static_cast<float>(i - half_width);
        const float rho = std::sqrt(x * x + y * y);
        float value = 0.0f;
        vector3_c color;
        if (_painter(x, y, rho, value, color)) Add(i, j, value, color);
      }
    }
  }

  float GetRadius() const { return radius; }

private:
  static uint8 Saturate(int _sum) { return static_cast<uint8>(std::clamp(_sum, 0, 255)); }

  void Add(int _i, int _j, float _value, const vector3_c& _color)
  {
    const int red = static_cast<int>(_value * _color.x);
    const int green = static_cast<int>(_value * _color.y);
    const int blue = static_cast<int>(_value * _color.z);
    uint8* row = data + static_cast<ptrdiff_t>(_j) * pitch;
    if (grayscale) {
      row[_i] = Saturate(row[_i] + blue);
      return;
    }
    uint8* pixel = row + static_cast<ptrdiff_t>(_i) * 4;
    pixel[0] = Saturate(pixel[0] + blue);
    pixel[1] = Saturate(pixel[1] + green);
    pixel[2] = Saturate(pixel[2] + red);
    pixel[3] = 0;
  }

  uint8* data;
  int pitch;
  int half_width;
  int half_height;
  bool grayscale;
  float radius;
};

vector3_c Hsv(float _hue, float _saturation, float _value)
{
  vector3_c rgb;
  HsvToRgb(_hue, _saturation, _value, rgb.x, rgb.y, rgb.z);
  return rgb;
}

void PaintGlow(flare_canvas_c& _canvas, const flare_def_c& _flare, float _b)
{
  const float extent = _canvas.GetRadius() * _flare.size * _flare.glow_size;
  const float power = std::max(_flare.glow_power, 1.0f);
  const bool tinted = !IsZero(_flare.color);
  float h1 = 0.0f, s1 = 0.0f, h2 = 0.0f, unused = 0.0f;
  if (tinted) {
    RgbToHsv(_flare.color.x, _flare.color.y, _flare.color.z, h1, s1, unused);
    RgbToHsv(_flare.glow_color.x, _flare.glow_color.y, _flare.glow_color.z, h2, unused, unused);
  }
  _canvas.Paint(false, [&](float, float, float _rho, float& _value, vector3_c& _color) {
    const float r = _rho / extent;
    if (!(r < 1.0f)) return false;
    const float f = std::pow(1.0f - r, power);
    if (!tinted) {
      _value = f * _b;
      _color = _flare.glow_color;
      return true;
    }
    const float s = (1.0f - f) * s1;
    _color = h1 == h2 ? Hsv(h1, s, f) : Hsv(h2, s, f) * r + Hsv(h1, s, f) * (1.0f - r);
    _value = _b;
    return true;
  });
}

void PaintDot(flare_canvas_c& _canvas, const flare_def_c& _flare, float _b)
{
  const float extent = _canvas.GetRadius() * _flare.size * _flare.dot_size;
  const float power = std::max(_flare.dot_power, 1.0f);
  _canvas.Paint(false, [&](float, float, float _rho, float& _value, vector3_c& _color) {
    const float r = _rho / extent;
    if (!(r < 1.0f)) return false;
    _value = std::pow(std::cos(half_pi * r), power) * _b;
    _color = _flare.dot_color;
    return true;
  });
}

void PaintDisc(flare_canvas_c& _canvas, const flare_def_c& _flare, float _b)
{
  const float rim = std::max(_flare.disc_rim, 0.0f);
  const float inner = _canvas.GetRadius() * (_flare.size * _flare.disc_size - rim / 2.0f);
  const float width = _canvas.GetRadius() * rim;
  _canvas.Paint(false, [&](float, float, float _rho, float& _value, vector3_c& _color) {
    // Without a rim the disc is hard-edged: d is then only its sign.
    const float d = width > 0.0f ? (_rho - inner) / width : (_rho <= inner ? 0.0f : 1.0f);
    if (d <= 0.0f)
      _value = _b;
    else if (d < 1.0f)
      _value = CosineSquared(d) * _b;
    else
      return false;
    _color = _flare.disc_color;
    return true;
  });
}

void PaintRing(flare_canvas_c& _canvas, const flare_def_c& _flare, float _b)
{
  const float centre = _canvas.GetRadius() * _flare.size * _flare.ring_size;
  const float half_width = _canvas.GetRadius() * _flare.ring_thickness;
  _canvas.Paint(false, [&](float, float, float _rho, float& _value, vector3_c& _color) {
    const float d = std::fabs(_rho - centre) * 2.0f / half_width;
    if (!(d < 1.0f)) return false;
    _value = CosineSquared(d) * _b;
    _color = _flare.ring_color;
    return true;
  });
}

// One ray or streak at the angle, with its length, thickness and intensity.
void PaintRay(flare_canvas_c& _canvas, const flare_def_c& _flare, float _angle, float _length, float _thickness,
              float _intensity)
{
  const float cos_angle = std::cos(_angle);
  const float sin_angle = std::sin(_angle);
  const float extent = _canvas.GetRadius() * _length;
  const float width = _canvas.GetRadius() * _thickness;
  _canvas.Paint(true, [&](float _x, float _y, float _rho, float& _value, vector3_c& _color) {
    if (!(_x * cos_angle + _y * sin_angle >= 0.0f)) return false;
    const float r = _rho / extent;
    const float t = std::fabs(_y * cos_angle - _x * sin_angle) * 2.0f / width;
    if (!(r < 1.0f) || !(t < 1.0f)) return false;
    _value = (1.0f - r) * CosineSquared(t) * _intensity * 255.0f;
    _color = _flare.color;
    return true;
  });
}

void PaintRays(flare_canvas_c& _canvas, const flare_def_c& _flare)
{
  if (_flare.primary_rays != 0 && _flare.primary_ray_size > 0.0f && _flare.primary_ray_thickness > 0.0f &&
      _flare.primary_ray_brightness > 0.0f) {
    const float step = two_pi / static_cast<float>(_flare.primary_rays);
    float angle = _flare.rotation;
    for (uint k = 0; k < std::min(_flare.primary_rays, max_painted_rays); ++k, angle += step)
      PaintRay(_canvas, _flare, angle, _flare.size * _flare.primary_ray_size, _flare.primary_ray_thickness,
               _flare.brightness * _flare.primary_ray_brightness);
  }
  if (_flare.secondary_rays != 0 && _flare.secondary_ray_size > 0.0f && _flare.secondary_ray_thickness > 0.0f &&
      _flare.secondary_ray_brightness > 0.0f) {
    const float step = two_pi / static_cast<float>(_flare.secondary_rays);
    float angle = _flare.rotation + std::numbers::pi_v<float> / static_cast<float>(_flare.secondary_rays);
    for (uint k = 0; k < std::min(_flare.secondary_rays, max_painted_rays); ++k, angle += step)
      PaintRay(_canvas, _flare, angle, _flare.size * _flare.secondary_ray_size, _flare.secondary_ray_thickness,
               _flare.brightness * _flare.secondary_ray_brightness);
  }
  if (_flare.streaks != 0 && _flare.streak_size > 0.0f && _flare.streak_thickness > 0.0f &&
      _flare.streak_brightness > 0.0f) {
    for (uint k = 0; k < std::min(_flare.streaks, max_painted_rays); ++k)
      PaintRay(_canvas, _flare, NextStreakAngle(), _flare.size * _flare.streak_size, _flare.streak_thickness,
               _flare.brightness * _flare.streak_brightness);
  }
}

} // namespace

void image_c::MakeFlare(const flare_def_c& _flare_def)
{
  if (!IsValid()) return;
  Fill(bgra_c(0, 0, 0, 0));
  if (_flare_def.size <= 0.0f || _flare_def.brightness <= 0.0f) return;
  if (format != format_e::grayscale && format != format_e::bgr && format != format_e::bgra)
    throw std::invalid_argument("void image_c::MakeFlare(const flare_def_c& _flare_def)");

  flare_canvas_c canvas(*this);
  // Below a radius of one pixel there is nothing to paint.
  if (canvas.GetRadius() <= 0.0f) return;
  const float b = _flare_def.brightness * 255.0f;
  const flare_def_c& f = _flare_def;
  if (!IsZero(f.glow_color) && f.glow_size > 0.0f) PaintGlow(canvas, f, b);
  if (!IsZero(f.dot_color) && f.dot_size > 0.0f) PaintDot(canvas, f, b);
  if (!IsZero(f.disc_color) && f.disc_size > 0.0f) PaintDisc(canvas, f, b);
  if (!IsZero(f.ring_color) && f.ring_size > 0.0f && f.ring_thickness > 0.0f) PaintRing(canvas, f, b);
  if (!IsZero(f.color)) PaintRays(canvas, f);
}
