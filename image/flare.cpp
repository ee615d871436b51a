/*
 * Paints a procedural lens flare into an image and reads, writes and compares its description.
 * MakeFlare clears the image, then runs each wanted part as its own pass; the parts add their
 * light to what is already there. Each part supplies a small shader to PaintPart, which owns the
 * pixel loop, the coordinates and the saturating addition. Streak angles come from a global
 * generator whose state survives between calls, so the same description paints different streaks
 * each time unless the state is set back. The storage functions share VisitValues, which fixes the
 * order of the values.
 */
#include "image/flare.h"

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/usage_record.h"
#include "image/color_space.h"
#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

constexpr const char* make_flare_signature = "void image_c::MakeFlare(const flare_def_c& _flare_def)";
constexpr float pi = 3.14159265358979f;
constexpr float half_pi = pi / 2.0f;
constexpr float two_pi = pi * 2.0f;

uint32 flare_noise_state = 87968337;

// The next streak angle of the global noise.
float NextNoiseAngle()
{
  // The 32-bit product may wrap without harm, since 65536 divides 2^32 and only the low 16 bits
  // are kept. From the initial state the first result is 4294, an angle of about 0.41 radians.
  flare_noise_state = (flare_noise_state * 20021u + 1u) % 65536u;
  return static_cast<float>(flare_noise_state) * two_pi / 65536.0f;
}

// Inherits the tolerance of the vector comparison, so a colour within the float epsilon of black
// counts as absent.
bool IsZero(const vector3_c& _color)
{
  return _color == vector3_c(0.0f, 0.0f, 0.0f);
}

// Adds the truncated amount to a channel, saturating at both ends; amounts
// from absurd descriptions (huge, negative, not a number) stay in range.
void AddToChannel(uint8& _channel, float _amount)
{
  // Not-a-number differs from itself. Without this exit it would fail both range tests below and
  // reach the cast, whose result would be undefined.
  if (!(_amount == _amount))
    return;
  // The sum is range-checked as a double before the narrowing cast: 200 plus 60.9 becomes 260 and
  // is stored as 255, while 10 minus 0.5 stays 10.
  const double sum = double(_channel) + std::trunc(double(_amount));
  _channel = sum >= 255.0 ? 255 : sum <= 0.0 ? 0 : static_cast<uint8>(sum);
}

// One pass of a flare part over the image. The shader answers, for a pixel
// at (x, y) with distance rho from the centre, whether the part paints it
// and with which red, green and blue amounts (already scaled to 0..255).
// Rays count y towards the first row, the round parts towards the last.
template <typename shader_t>
void PaintPart(image_c& _image, bool _ray_rows, shader_t _shader)
{
  const int half_width = _image.GetWidth() / 2;
  const int half_height = _image.GetHeight() / 2;
  const int bytes = _image.GetBitsPerPixel() / 8;
  const std::size_t pitch = static_cast<std::size_t>(_image.GetPitch());
  // The loops cover twice the halved size, so an odd last row or column keeps its cleared value,
  // and a side of one pixel paints nothing.
  for (int j = 0; j < 2 * half_height; ++j) {
    // The two countings also place y = 0 on different rows: at height 8 it is row 3 for rays and
    // row 4 for the round parts.
    const float y = static_cast<float>(_ray_rows ? half_height - 1 - j : j - half_height);
    uint8* row = _image.GetData() + pitch * j;
    for (int i = 0; i < 2 * half_width; ++i) {
      const float x = static_cast<float>(i - half_width);
      const float rho = std::sqrt(x * x + y * y);
      // Left unset here; a shader must fill all three amounts before it returns true.
      float amount[3];
      if (!_shader(x, y, rho, amount))
        continue;
      uint8* pixel = row + i * bytes;
      // A one-byte pixel takes the blue amount alone. Any other format that gets here must have
      // four bytes per pixel, as the fourth is written below.
      if (bytes == 1) {
        AddToChannel(pixel[0], amount[2]);
        continue;
      }
      AddToChannel(pixel[2], amount[0]);
      AddToChannel(pixel[1], amount[1]);
      AddToChannel(pixel[0], amount[2]);
      pixel[3] = 0;
    }
  }
}

void Scale(float _value, const vector3_c& _color, float _amount[3])
{
  _amount[0] = _value * _color.x;
  _amount[1] = _value * _color.y;
  _amount[2] = _value * _color.z;
}

// The strength is (1 - r) to the power, where r is the distance as a fraction of the glow radius.
// With a main colour present, that strength becomes the HSV value and also controls the
// saturation.
void PaintGlow(image_c& _image, const flare_def_c& _def, float _radius, float _full)
{
  const float radius = _radius * _def.size * _def.glow_size;
  const float power = std::max(_def.glow_power, 1.0f);
  if (IsZero(_def.color)) {
    PaintPart(_image, false, [&](float, float, float _rho, float _amount[3]) {
      const float r = _rho / radius;
      // Written as a negation so that not-a-number is refused too, as when both the distance and
      // the radius are 0. The other parts use the same form.
      if (!(r < 1.0f))
        return false;
      Scale(std::pow(1.0f - r, power) * _full, _def.glow_color, _amount);
      return true;
    });
    return;
  }
  // The hue drifts from the main colour's at the centre to the glow colour's
  // at the edge while the saturation grows outwards.
  float hue1, saturation1, value1, hue2, saturation2, value2;
  RgbToHsv(_def.color.x, _def.color.y, _def.color.z, hue1, saturation1, value1);
  RgbToHsv(_def.glow_color.x, _def.glow_color.y, _def.glow_color.z, hue2, saturation2, value2);
  PaintPart(_image, false, [&](float, float, float _rho, float _amount[3]) {
    const float r = _rho / radius;
    if (!(r < 1.0f))
      return false;
    // At r = 0.5 and power 2, f is 0.25: the pixel has a quarter of full value, three quarters of
    // the main colour's saturation and an even mix of both hues. At the centre the saturation is
    // 0, which gives white.
    const float f = std::pow(1.0f - r, power);
    const float saturation = (1.0f - f) * saturation1;
    vector3_c color;
    HsvToRgb(hue1, saturation, f, color.x, color.y, color.z);
    // Equal hues would blend to the same colour, so the second conversion is left out.
    if (hue1 != hue2) {
      vector3_c edge;
      HsvToRgb(hue2, saturation, f, edge.x, edge.y, edge.z);
      color = edge * r + color * (1.0f - r);
    }
    Scale(_full, color, _amount);
    return true;
  });
}

// Falls off as a power of the cosine, from 1 at the centre to 0 at the dot's radius. Halfway out,
// power 2 and brightness 1 give 127.5 for a channel of 1, which is stored as 127. As r stays below
// 1, the cosine is not negative and any exponent is valid.
void PaintDot(image_c& _image, const flare_def_c& _def, float _radius, float _full)
{
  const float radius = _radius * _def.size * _def.dot_size;
  const float power = std::max(_def.dot_power, 1.0f);
  PaintPart(_image, false, [&](float, float, float _rho, float _amount[3]) {
    const float r = _rho / radius;
    if (!(r < 1.0f))
      return false;
    Scale(std::pow(std::cos(half_pi * r), power) * _full, _def.dot_color, _amount);
    return true;
  });
}

// Full colour inside, then a cos² edge centred on the disc's nominal radius. With the default size
// and rim and a flare radius of 100, it is solid up to 94, at half strength at 97 and gone at 100.
// The rim width does not scale with size.
void PaintDisc(image_c& _image, const flare_def_c& _def, float _radius, float _full)
{
  const float rim = std::max(_def.disc_rim, 0.0f);
  const float inner = _radius * (_def.size * _def.disc_size - rim / 2.0f);
  const float rim_width = _radius * rim;
  PaintPart(_image, false, [&](float, float, float _rho, float _amount[3]) {
    // With a rim of 0 this divides by zero on purpose of the tests below: inside gives minus
    // infinity and is painted, outside gives plus infinity and is refused, so the edge is hard.
    const float d = (_rho - inner) / rim_width;
    if (d <= 0.0f) {
      Scale(_full, _def.disc_color, _amount);
      return true;
    }
    if (!(d < 1.0f))
      return false;
    const float c = std::cos(half_pi * d);
    Scale(c * c * _full, _def.disc_color, _amount);
    return true;
  });
}

// A band with a cos² profile, brightest on the ring's radius. Its thickness is the full width and
// does not scale with size: a flare radius of 100 and the defaults paint distances between 21 and
// 23.
void PaintRing(image_c& _image, const flare_def_c& _def, float _radius, float _full)
{
  const float ring_radius = _radius * _def.size * _def.ring_size;
  // Holds the whole width of the band; the factor 2 in the shader turns the distance from the
  // middle line into 0..1.
  const float half_width = _radius * _def.ring_thickness;
  PaintPart(_image, false, [&](float, float, float _rho, float _amount[3]) {
    const float d = std::fabs(_rho - ring_radius) * 2.0f / half_width;
    if (!(d < 1.0f))
      return false;
    const float c = std::cos(half_pi * d);
    Scale(c * c * _full, _def.ring_color, _amount);
    return true;
  });
}

// One ray from the centre at the angle: it fades linearly along its length
// and as cos² across its width, on the side of the centre it points to.
void PaintRay(image_c& _image, const vector3_c& _color, float _radius, float _angle, float _length,
              float _thickness, float _intensity)
{
  const float cosine = std::cos(_angle);
  const float sine = std::sin(_angle);
  const float length = _radius * _length;
  const float width = _radius * _thickness;
  const float full = _intensity * 255.0f;
  PaintPart(_image, true, [&](float _x, float _y, float _rho, float _amount[3]) {
    // The dot product with the ray's direction is negative behind the centre. Without this test
    // the ray would also appear on the opposite side.
    if (!(_x * cosine + _y * sine >= 0.0f))
      return false;
    const float r = _rho / length;
    if (!(r < 1.0f))
      return false;
    // The cross product with the unit direction is the distance from the ray's axis. A width of 7
    // therefore reaches 3.5 to either side.
    const float t = std::fabs(_y * cosine - _x * sine) * 2.0f / width;
    if (!(t < 1.0f))
      return false;
    const float c = std::cos(half_pi * t);
    Scale((1.0f - r) * c * c * full, _color, _amount);
    return true;
  });
}

// Also false for not-a-number. A refused set costs no image passes, and refused streaks draw no
// angles from the noise.
bool RaysWanted(uint _count, float _size, float _thickness, float _brightness)
{
  return _count != 0 && _size > 0.0f && _thickness > 0.0f && _brightness > 0.0f;
}

uint ClampRays(uint _count)
{
  return _count < max_flare_rays ? _count : max_flare_rays;
}

void PaintRays(image_c& _image, const flare_def_c& _def, float _radius)
{
  if (RaysWanted(_def.primary_rays, _def.primary_ray_size, _def.primary_ray_thickness,
                 _def.primary_ray_brightness)) {
    // The clamp comes before the step is computed, so a count of 1000 gives 256 rays spread over
    // the full circle rather than a crowded part of it.
    const uint count = ClampRays(_def.primary_rays);
    const float step = two_pi / static_cast<float>(count);
    float angle = _def.rotation;
    for (uint k = 0; k < count; ++k, angle += step)
      PaintRay(_image, _def.color, _radius, angle, _def.size * _def.primary_ray_size, _def.primary_ray_thickness,
               _def.brightness * _def.primary_ray_brightness);
  }
  if (RaysWanted(_def.secondary_rays, _def.secondary_ray_size, _def.secondary_ray_thickness,
                 _def.secondary_ray_brightness)) {
    const uint count = ClampRays(_def.secondary_rays);
    const float step = two_pi / static_cast<float>(count);
    // Half a step of offset puts the secondary rays between primary ones when both counts are
    // equal: with 4 each they sit 45 degrees apart.
    float angle = _def.rotation + pi / static_cast<float>(count);
    for (uint k = 0; k < count; ++k, angle += step)
      PaintRay(_image, _def.color, _radius, angle, _def.size * _def.secondary_ray_size,
               _def.secondary_ray_thickness, _def.brightness * _def.secondary_ray_brightness);
  }
  if (RaysWanted(_def.streaks, _def.streak_size, _def.streak_thickness, _def.streak_brightness)) {
    const uint count = ClampRays(_def.streaks);
    // Each streak draws exactly one angle, so the noise state moves on by the number of streaks
    // painted.
    for (uint k = 0; k < count; ++k)
      PaintRay(_image, _def.color, _radius, NextNoiseAngle(), _def.size * _def.streak_size, _def.streak_thickness,
               _def.brightness * _def.streak_brightness);
  }
}

} // namespace

// To repeat a painting, take the state before MakeFlare, as painting streaks changes it, and set
// it again before the second run.
uint32 GetFlareNoiseState()
{
  return flare_noise_state;
}

// Any value is accepted; the next draw depends on its low 16 bits alone.
void SetFlareNoiseState(uint32 _state)
{
  flare_noise_state = _state;
}

void image_c::MakeFlare(const flare_def_c& _flare_def)
{
  if (!IsValid())
    return;
  // Clearing precedes the tests of the description, so one without size or brightness leaves a
  // blank image instead of the old contents.
  Fill(bgra_c(0u));
  if (!(_flare_def.size > 0.0f) || !(_flare_def.brightness > 0.0f))
    return;
  if (format != format_e::grayscale && format != format_e::bgr && format != format_e::bgra)
    throw std::invalid_argument(make_flare_signature);

  // A 64x32 image gets min(32, 16) - 1 = 15. At 2x2 the radius is 0, and the divisions by it yield
  // infinity or not-a-number, which the shaders refuse. It is negative only when a side is below
  // 2, where PaintPart has no pixels to visit.
  const float radius = static_cast<float>(std::min(width / 2, height / 2) - 1);
  const float full = _flare_def.brightness * 255.0f;
  if (!IsZero(_flare_def.glow_color) && _flare_def.glow_size > 0.0f)
    PaintGlow(*this, _flare_def, radius, full);
  if (!IsZero(_flare_def.dot_color) && _flare_def.dot_size > 0.0f)
    PaintDot(*this, _flare_def, radius, full);
  if (!IsZero(_flare_def.disc_color) && _flare_def.disc_size > 0.0f)
    PaintDisc(*this, _flare_def, radius, full);
  if (!IsZero(_flare_def.ring_color) && _flare_def.ring_size > 0.0f && _flare_def.ring_thickness > 0.0f)
    PaintRing(*this, _flare_def, radius, full);
  if (!IsZero(_flare_def.color))
    PaintRays(*this, _flare_def, radius);
  // Reached even if every colour is zero and no part was painted; the early returns above skip it.
  usage_record_c::Count("image", "flare");
}

// ---------------------------------------------------------------------------
// flare_def_c

namespace {

// Visits the 38 values in their order: the function takes a float& or a
// uint&.
template <typename definition_t, typename visitor_t>
void VisitValues(definition_t& _def, visitor_t _visit)
{
  auto color = [&](auto& _color) {
    _visit(_color.x);
    _visit(_color.y);
    _visit(_color.z);
  };
  color(_def.color);
  _visit(_def.brightness);
  _visit(_def.size);
  color(_def.glow_color);
  _visit(_def.glow_size);
  _visit(_def.glow_power);
  color(_def.dot_color);
  _visit(_def.dot_size);
  _visit(_def.dot_power);
  color(_def.ring_color);
  _visit(_def.ring_size);
  _visit(_def.ring_thickness);
  color(_def.disc_color);
  _visit(_def.disc_size);
  _visit(_def.disc_rim);
  _visit(_def.rotation);
  _visit(_def.primary_rays);
  _visit(_def.primary_ray_size);
  _visit(_def.primary_ray_thickness);
  _visit(_def.primary_ray_brightness);
  _visit(_def.secondary_rays);
  _visit(_def.secondary_ray_size);
  _visit(_def.secondary_ray_thickness);
  _visit(_def.secondary_ray_brightness);
  _visit(_def.streaks);
  _visit(_def.streak_size);
  _visit(_def.streak_thickness);
  _visit(_def.streak_brightness);
}

} // namespace

void flare_def_c::Read(ifs_file_c& _file)
{
  VisitValues(*this, [&](auto& _value) { _file >> _value; });
}

void flare_def_c::Write(ofs_file_c& _file) const
{
  VisitValues(*this, [&](const auto& _value) { _file << _value; });
}

// Does not go through VisitValues, so a new member has to be added here as well. A not-a-number in
// a plain float makes a description unequal to itself.
bool flare_def_c::operator==(const flare_def_c& _other) const
{
  return color == _other.color && brightness == _other.brightness && size == _other.size &&
         glow_color == _other.glow_color && glow_size == _other.glow_size && glow_power == _other.glow_power &&
         dot_color == _other.dot_color && dot_size == _other.dot_size && dot_power == _other.dot_power &&
         ring_color == _other.ring_color && ring_size == _other.ring_size &&
         ring_thickness == _other.ring_thickness && disc_color == _other.disc_color &&
         disc_size == _other.disc_size && disc_rim == _other.disc_rim && rotation == _other.rotation &&
         primary_rays == _other.primary_rays && primary_ray_size == _other.primary_ray_size &&
         primary_ray_thickness == _other.primary_ray_thickness &&
         primary_ray_brightness == _other.primary_ray_brightness && secondary_rays == _other.secondary_rays &&
         secondary_ray_size == _other.secondary_ray_size &&
         secondary_ray_thickness == _other.secondary_ray_thickness &&
         secondary_ray_brightness == _other.secondary_ray_brightness && streaks == _other.streaks &&
         streak_size == _other.streak_size && streak_thickness == _other.streak_thickness &&
         streak_brightness == _other.streak_brightness;
}

// Uses the stream's own precision. At the standard six digits the default rotation prints as
// 1.5708, so text need not restore the exact value.
std::ostream& operator<<(std::ostream& _stream, const flare_def_c& _flare_def)
{
  bool first = true;
  VisitValues(_flare_def, [&](const auto& _value) {
    if (!first)
      _stream << ' ';
    first = false;
    _stream << _value;
  });
  return _stream;
}

// After a failed extraction the later ones do nothing and those members keep their values, so the
// caller has to check the stream.
std::istream& operator>>(std::istream& _stream, flare_def_c& _flare_def)
{
  VisitValues(_flare_def, [&](auto& _value) { _stream >> _value; });
  return _stream;
}
