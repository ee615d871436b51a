#pragma once

#include "foundation/types.h"

#include <array>

// The renderer's quality settings, one word of flags.
enum render_config_flag_e : uint32 {
  render_config_vertical_sync = 0x1,
  render_config_stencil_buffer = 0x2,
  render_config_glow_buffer = 0x4,
  render_config_w_buffering = 0x10,
  render_config_antialiasing = 0x80,
  // Depth-test quality: this bit alone high, the other alone low, neither
  // medium.
  render_config_depth_test_high = 0x1000,
  render_config_depth_test_low = 0x2000,
  // Antialiasing quality, the same way.
  render_config_antialiasing_high = 0x100000,
  render_config_antialiasing_low = 0x200000,
};

// The values of the renderer's key that hold the flags, in the order they
// are written: the qualities as 0 low, 128 medium, 256 high, the others as
// 0 or 1.
inline constexpr const char* render_config_values[] = {"DepthTestQuality", "Antialiasing", "AntialiasingQuality",
                                                       "VerticalSync",     "WBuffering",   "StencilBuffer",
                                                       "GlowBuffer"};

class d3d_render_config_c {
public:
  d3d_render_config_c() = default;

  uint32 GetFlags() const { return flags; }
  void ClearAllFlags() { flags = 0; }
  // Sets the bits; a quality field left with both of its bits set is not
  // valid and becomes medium.
  void SetFlags(uint32 _mask);
  void ClearFlags(uint32 _mask) { flags &= ~_mask; }
  void SetFlags(uint32 _mask, bool _set);
  bool HasFlags(uint32 _mask) const { return (flags & _mask) == _mask; }

  // Qualities as +1 high, 0 medium, -1 low; any negative number sets low,
  // any positive one high.
  int GetDepthTestQuality() const;
  void SetDepthTestQuality(int _quality);
  int GetAntialiasingQuality() const;
  void SetAntialiasingQuality(int _quality);

  // Reads the settings stored under the renderer's key; a missing value
  // keeps the current setting, a missing key changes nothing.
  void Load(const char* _company, const char* _product);
  // One write of the store; false when the key cannot be created, at the
  // first refused value, or when the store could not write them.
  bool Save(const char* _company, const char* _product) const;

private:
  using stored_t = std::array<int, std::size(render_config_values)>;
  // The flags as stored, value for value.
  stored_t GetStored() const;

  uint32 flags = 0;
};
