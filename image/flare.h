#pragma once

#include "foundation/types.h"
#include "foundation/vector.h"

#include <iosfwd>

class ifs_file_c;
class ofs_file_c;

// The description of a procedural lens flare that image_c::MakeFlare paints:
// a glow, a dot, a disc, a ring, two sets of evenly spaced rays and randomly
// placed streaks. Colours are red, green, blue in 0..1; sizes are fractions
// of the flare radius (half the smaller side less one pixel). The defaults
// have every colour zero, so a default description paints nothing.
class flare_def_c {
public:
  vector3_c color;                // rays and streaks; shifts the glow's hues
  float brightness = 1.0f;        // multiplies every part
  float size = 1.0f;              // multiplies every radius and ray length
  vector3_c glow_color;
  float glow_size = 1.0f;
  float glow_power = 6.0f;        // falloff exponent, below 1 acts as 1
  vector3_c dot_color;
  float dot_size = 1.0f;
  float dot_power = 2.0f;         // falloff exponent, below 1 acts as 1
  vector3_c ring_color;
  float ring_size = 0.22f;
  float ring_thickness = 0.02f;
  vector3_c disc_color;
  float disc_size = 0.97f;
  float disc_rim = 0.06f;         // width of the soft edge, below 0 acts as 0
  float rotation = 1.5707964f;    // angle of the first primary ray, radians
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
  float streak_thickness = 1.0f / 60.0f;
  float streak_brightness = 0.03f;

  // The 38 values in the order above, each an aligned 4-byte float or
  // unsigned integer. A read that runs out leaves the remaining values.
  void Read(ifs_file_c& _file);
  void Write(ofs_file_c& _file) const;

  // Colours compare within the float epsilon, every other value exactly.
  bool operator==(const flare_def_c& _other) const;
  bool operator!=(const flare_def_c& _other) const { return !(*this == _other); }
};

// Text form: the 38 values in the same order separated by one blank, the
// counts as integers.
std::ostream& operator<<(std::ostream& _stream, const flare_def_c& _flare_def);
std::istream& operator>>(std::istream& _stream, flare_def_c& _flare_def);

// The most rays of each set and streaks one flare paints: each is a pass
// over the whole image, so a corrupt count must not run for hours.
inline constexpr uint max_flare_rays = 256;

// The global 16-bit generator that places the streaks. Its state carries
// over from one painting to the next; it starts at 87968337. Setting it
// lets a texture be painted again exactly as before.
uint32 GetFlareNoiseState();
void SetFlareNoiseState(uint32 _state);
