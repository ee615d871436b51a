#pragma once

#include <compare>
#include <string>

// The registry key of the renderer's own settings, below the product's key:
// "Software\<company>\<product>\K7R Direct3D Renderer".
std::string GetRendererKeyPath(const char* _company, const char* _product);

// The values of the renderer's key that hold the display mode, in the order
// they are written.
inline constexpr const char* display_config_values[] = {"Width", "Height", "ColorBits", "Frequency"};

// A full-screen display mode. All zeros keep the desktop's mode. Records
// order by width, then height, then bits, then frequency.
class d3d_display_config_c {
public:
  d3d_display_config_c() = default;
  d3d_display_config_c(int _width, int _height, int _bits, int _frequency)
      : width(_width), height(_height), bits(_bits), frequency(_frequency) {}

  // Each of "Width", "Height", "ColorBits" and "Frequency" that is stored
  // replaces its field; a missing one (or a missing key) leaves it.
  void Load(const char* _company, const char* _product);
  // One write of the store; false when the key cannot be created, at the
  // first refused value, or when the store could not write them.
  bool Save(const char* _company, const char* _product) const;

  friend auto operator<=>(const d3d_display_config_c&, const d3d_display_config_c&) = default;

  int width = 0;
  int height = 0;
  // Colour bits per pixel.
  int bits = 0;
  // Refresh rate in hertz.
  int frequency = 0;
};
