/*
 * Stores, loads and compares flare descriptions in binary and text form. VisitValues walks the
 * members in one fixed order, and Scalars wraps an operation so that a colour is handled as three
 * separate floats. Read, Write and the two stream operators differ only in the operation they pass
 * in, which keeps their layouts in step. Equality stands apart and names each member itself.
 */
#include "image/flare_def.h"

#include <istream>
#include <type_traits>
#include <ostream>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"

namespace {

// Visits the values in file order: colours as vectors, then floats and
// counts as they come.
template <typename flare_t, typename visitor_t>
void VisitValues(flare_t& _flare, visitor_t&& _visit)
{
  _visit(_flare.color);
  _visit(_flare.brightness);
  _visit(_flare.size);
  _visit(_flare.glow_color);
  _visit(_flare.glow_size);
  _visit(_flare.glow_power);
  _visit(_flare.dot_color);
  _visit(_flare.dot_size);
  _visit(_flare.dot_power);
  _visit(_flare.ring_color);
  _visit(_flare.ring_size);
  _visit(_flare.ring_thickness);
  _visit(_flare.disc_color);
  _visit(_flare.disc_size);
  _visit(_flare.disc_rim);
  _visit(_flare.rotation);
  _visit(_flare.primary_rays);
  _visit(_flare.primary_ray_size);
  _visit(_flare.primary_ray_thickness);
  _visit(_flare.primary_ray_brightness);
  _visit(_flare.secondary_rays);
  _visit(_flare.secondary_ray_size);
  _visit(_flare.secondary_ray_thickness);
  _visit(_flare.secondary_ray_brightness);
  _visit(_flare.streaks);
  _visit(_flare.streak_size);
  _visit(_flare.streak_thickness);
  _visit(_flare.streak_brightness);
}

// Applies one operation to every scalar, colours component by component.
template <typename operation_t>
auto Scalars(operation_t&& _operation)
{
  return [&_operation](auto& _value) {
    // const is stripped because Write and the output operator visit a const object; otherwise its
    // colours would miss this branch. The choice is made at compile time, as a float or count has
    // no x, y or z to compile against.
    if constexpr (std::is_same_v<std::remove_const_t<std::remove_reference_t<decltype(_value)>>, vector3_c>) {
      _operation(_value.x);
      _operation(_value.y);
      _operation(_value.z);
    } else {
      _operation(_value);
    }
  };
}

} // namespace

// The generic parameter lets each member pick the extraction for its own type, so the three ray
// counts are read as unsigned integers and the rest as floats.
void flare_def_c::Read(ifs_file_c& _file)
{
  VisitValues(*this, Scalars([&_file](auto& _value) { _file >> _value; }));
}

void flare_def_c::Write(ofs_file_c& _file) const
{
  VisitValues(*this, Scalars([&_file](const auto& _value) { _file << _value; }));
}

// A member added to the class needs its own term here, since this comparison does not use
// VisitValues.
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

std::ostream& operator<<(std::ostream& _stream, const flare_def_c& _flare_def)
{
  bool first = true;
  VisitValues(_flare_def, Scalars([&](const auto& _value) {
                // The blank goes before each value but the first, so the text has no trailing
                // separator. The flag is captured by reference and so carries over between visits.
                if (!first) _stream << ' ';
                first = false;
                _stream << _value;
              }));
  return _stream;
}

// Blanks and line breaks between values are skipped under the stream's default flags. If the text
// ends early, the members not reached stay as they were and the stream is left failed.
std::istream& operator>>(std::istream& _stream, flare_def_c& _flare_def)
{
  VisitValues(_flare_def, Scalars([&_stream](auto& _value) { _stream >> _value; }));
  return _stream;
}
