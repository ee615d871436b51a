#pragma once

#include <iosfwd>

#include "foundation/types.h"
#include "foundation/vector.h"

class ifs_file_c;
class ofs_file_c;

// The compact description of a procedurally painted lens flare: a glow, a
// dot, a disc, a ring, two sets of evenly spaced rays and random streaks.
// Sizes are fractions of the flare radius; colours are red, green, blue in
// 0 … 1. With the defaults every colour is zero, so it paints nothing.
//
// Files hold the 38 four-byte values in member order (152 bytes aligned).
// The painter draws at most 256 rays of each set and 256 streaks, however
// large a stored count is.
class flare_def_c {
public:
  static constexpr int word_count = 38;

  vector3_c color;  // rays and streaks; also shifts the glow's hues
  float brightness = 1.0f;
  float size = 1.0f;
  vector3_c glow_color;
  float glow_size = 1.0f;
  float glow_power = 6.0f;
  vector3_c dot_color;
  float dot_size = 1.0f;
  float dot_power = 2.0f;
  vector3_c ring_color;
  float ring_size = 0.22f;
  float ring_thickness = 0.02f;
  vector3_c disc_color;
  float disc_size = 0.97f;
  float disc_rim = 0.06f;
  float rotation = 1.5707964f;  // angle of the first primary ray, radians
  uint primary_rays = 0;
  float primary_ray_size = 1.0f;
  float primary_ray_thickness = 0.07f;
  float primary_ray_brightness = 0.18f;
  uint secondary_rays = 0;
  float secondary_ray_size = 0.5f;
  float secondary_ray_thickness = 0.07f;
  float secondary_ray_brightness = 0.1f;
  uint streaks = 0;
  float streak_size = 1.0f;
  float streak_thickness = 0.016666668f;
  float streak_brightness = 0.03f;

  // The 38 values through the files' aligned typed reads and writes. A
  // value the data no longer holds keeps what it had.
  void Read(ifs_file_c& _file);
  void Write(ofs_file_c& _file) const;

  // Colours with the vector tolerance, floats and counts exactly.
  bool operator==(const flare_def_c& _other) const;
  bool operator!=(const flare_def_c& _other) const { return !(*this == _other); }
};

// The 38 values as decimal numbers separated by one blank.
std::ostream& operator<<(std::ostream& _stream, const flare_def_c& _flare_def);
std::istream& operator>>(std::istream& _stream, flare_def_c& _flare_def);
