#pragma once

#include "foundation/types.h"
#include "renderer/d3d_display_config.h"
#include "renderer/d3d_render_config.h"

#include <optional>

// The names of the product's registry key, "Software\<company>\<product>".
inline constexpr const char* settings_company = "Brimvale Digital";
inline constexpr const char* settings_product = "Velmora";
// Settings stored under another version are stale: they go back to their
// defaults, while the career and the input bindings beside them stay.
inline constexpr int settings_version = 10;

// Makes the current user's settings store the game's: its faults are told
// as the game's warnings (on the terminal and in the debug file), and the
// game's own keys and values never count against its bound on keys and
// values. Runs before the store is first read.
void PrepareSettingsStore();

// The options the player sets in the menus, stored byte for byte as the
// 36-byte binary value "Options_buf" (little-endian, fields back to back).
struct options_t {
  static constexpr uint stored_size = 36;

  float music_volume = 1.0f;
  float sound_volume = 1.0f;
  float mouse_speed = 0.5f;
  // The renderer's gamma is 1.5 x gamma + 0.5. The default is one step
  // below the float nearest 1/3, as the stored settings have always had it.
  float gamma = 0.33333331f;
  float graphic_detail = 0.7f;
  int32 invert_y = 0;
  // The display mode; the default size is the screen's at first start.
  int32 width = 0;
  int32 height = 0;
  int32 bits_per_pixel = 32;

  void ToBytes(uint8 (&_bytes)[stored_size]) const;
  static options_t FromBytes(const uint8 (&_bytes)[stored_size]);
  // The defaults, with the size of the current screen.
  static options_t GetDefaults();

  friend bool operator==(const options_t&, const options_t&) = default;
};

// Every persistent setting of the game but the input bindings and the
// career, kept under the product's registry key.
class settings_c {
public:
  settings_c();

  // Reads the options and, when the stored "version" is the current one,
  // every other setting. A missing "version" keeps the other settings as
  // they are; any other version resets them (ResetOtherVersion).
  void Load();
  // Writes "version" and every setting, in one write of the store; false
  // when it did not reach the disk (the store tells why and keeps them, to
  // write them with the next change).
  bool Save() const;
  // Saves only when a setting differs from what was last loaded or saved,
  // so that a game that ends with its settings as they were never puts
  // them back over what another copy of the game saved meanwhile.
  bool SaveChanges() const;

  bool always_on_top = true;
  d3d_render_config_c render_config;
  d3d_display_config_c display_config;
  // 0 DirectSound, 1 A3D, 2 wave-out; anything else runs without sound.
  int sound_system = 1;
  // Mixing rate in Hz and sample bits of the sound back end.
  int frequency = 44100;
  int bits = 16;
  bool software_mixing = false;
  options_t options;

private:
  // Every setting as the store holds it, to tell a change.
  struct stored_t {
    bool always_on_top;
    uint32 render_flags;
    d3d_display_config_c display_config;
    int sound_system;
    int frequency;
    int bits;
    bool software_mixing;
    options_t options;
    bool operator==(const stored_t&) const = default;
  };
  stored_t GetStored() const;
  void LoadValues();

  // Settings of another version: their values and the renderer's key are
  // deleted and the defaults saved as this version's, with the options read
  // (when `_options_kept`), in one write; the career and the input bindings
  // stay. One line on the terminal tells what was reset.
  void ResetOtherVersion(int _version, bool _options_kept);

  // As last loaded or saved; none before.
  mutable std::optional<stored_t> saved;
};
