#include "app/settings.h"

#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/entry.h"
#include "app/player.h"
#include "foundation/bound_text.h"
#include "platform/registry_key.h"
#include "platform/screen.h"

namespace {

void PutWord(uint8* _bytes, uint32 _word)
{
  for (int i = 0; i < 4; ++i)
    _bytes[i] = uint8(_word >> (8 * i));
}

uint32 GetWord(const uint8* _bytes)
{
  return uint32(_bytes[0]) | uint32(_bytes[1]) << 8 | uint32(_bytes[2]) << 16 | uint32(_bytes[3]) << 24;
}

void PutFloat(uint8* _bytes, float _value)
{
  uint32 word;
  std::memcpy(&word, &_value, 4);
  PutWord(_bytes, word);
}

float GetFloat(const uint8* _bytes)
{
  const uint32 word = GetWord(_bytes);
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

// The values of the product's key whose meaning another version may not
// share; with them goes the renderer's sub-key. The options record keeps
// its meaning as long as it keeps its size. Everything else stays: the
// career ("current player"), the input bindings ("controllers" with its
// size and version) and any value this version does not know, which may be
// another version's career.
constexpr const char* version_settings_values[] = {"always_on_top", "sound_system", "frequency", "bits",
                                                    "software_mixing"};
constexpr const char* version_value = "version";
constexpr const char* options_value = "Options_buf";

} // namespace

void options_t::ToBytes(uint8 (&_bytes)[stored_size]) const
{
  PutFloat(_bytes + 0, music_volume);
  PutFloat(_bytes + 4, sound_volume);
  PutFloat(_bytes + 8, mouse_speed);
  PutFloat(_bytes + 12, gamma);
  PutFloat(_bytes + 16, graphic_detail);
  PutWord(_bytes + 20, uint32(invert_y));
  PutWord(_bytes + 24, uint32(width));
  PutWord(_bytes + 28, uint32(height));
  PutWord(_bytes + 32, uint32(bits_per_pixel));
}

options_t options_t::FromBytes(const uint8 (&_bytes)[stored_size])
{
  options_t options;
  options.music_volume = GetFloat(_bytes + 0);
  options.sound_volume = GetFloat(_bytes + 4);
  options.mouse_speed = GetFloat(_bytes + 8);
  options.gamma = GetFloat(_bytes + 12);
  options.graphic_detail = GetFloat(_bytes + 16);
  options.invert_y = int32(GetWord(_bytes + 20));
  options.width = int32(GetWord(_bytes + 24));
  options.height = int32(GetWord(_bytes + 28));
  options.bits_per_pixel = int32(GetWord(_bytes + 32));
  return options;
}

options_t options_t::GetDefaults()
{
  options_t options;
  GetScreenSize(options.width, options.height);
  return options;
}

settings_c::settings_c()
{
  // The glow buffer is on from the start: no option page switches it, and
  // without it the glowing engines, shots and lamps of the game lose their halo.
  render_config.SetFlags(render_config_stencil_buffer | render_config_glow_buffer);
}

void settings_c::Load()
{
  LoadValues();
  saved = GetStored();
}

settings_c::stored_t settings_c::GetStored() const
{
  return {always_on_top, render_config.GetFlags(), display_config, sound_system,
          frequency,     bits,                     software_mixing, options};
}

bool settings_c::SaveChanges() const
{
  return (saved && *saved == GetStored()) || Save();
}

void settings_c::LoadValues()
{
  const std::string path = GetProductKeyPath(settings_company, settings_product);
  registry_key_c key;
  key.Open(registry_store_c::CurrentUser(), path.c_str());

  uint8 bytes[options_t::stored_size];
  const bool stored_options = key.ReadBinary(options_value, bytes, options_t::stored_size);
  if (stored_options)
    options = options_t::FromBytes(bytes);
  else
    options = options_t::GetDefaults();

  int version = 0;
  if (!key.ReadDword(version_value, version))
    return;
  if (version != settings_version) {
    key.Close();
    ResetOtherVersion(version, stored_options);
    return;
  }

  int value = 0;
  key.ReadDword("always_on_top", value);
  always_on_top = value != 0;
  render_config.Load(settings_company, settings_product);
  display_config.Load(settings_company, settings_product);
  key.ReadDword("sound_system", sound_system);
  key.ReadDword("frequency", frequency);
  key.ReadDword("bits", bits);
  key.ReadDword("software_mixing", value);
  software_mixing = value != 0;
}

void settings_c::ResetOtherVersion(int _version, bool _options_kept)
{
  registry_store_c& store = registry_store_c::CurrentUser();
  const std::string path = GetProductKeyPath(settings_company, settings_product);
  // The stale values go in the same write as the new version: a start cut
  // short finds the old version again and resets them anew.
  registry_batch_c batch(store);
  {
    registry_key_c key;
    key.Create(store, path.c_str());
    for (const char* name : version_settings_values)
      key.DeleteValue(name);
  }
  registry_key_c::DeleteTree(store, GetRendererKeyPath(settings_company, settings_product).c_str());
  const options_t kept = options;
  *this = settings_c();
  options = kept;
  Save();
  batch.Commit();
  std::fprintf(stderr, "Settings file %s holds the settings of version %d, not %d: %s\n", store.GetFile().c_str(),
               _version, settings_version,
               _options_kept ? "the sound, window and renderer settings are back to their defaults; the career, the "
                               "key bindings and the menu options are kept"
                             : "the sound, window and renderer settings and the menu options are back to their "
                               "defaults; the career and the key bindings are kept");
}

bool settings_c::Save() const
{
  registry_store_c& store = registry_store_c::CurrentUser();
  registry_batch_c batch(store);
  registry_key_c key;
  uint8 bytes[options_t::stored_size];
  options.ToBytes(bytes);
  // Every value is tried: what one write refuses takes nothing from the
  // others.
  bool written = key.Create(store, GetProductKeyPath(settings_company, settings_product).c_str());
  written = key.WriteDword(version_value, settings_version) && written;
  written = key.WriteDword("always_on_top", always_on_top) && written;
  written = render_config.Save(settings_company, settings_product) && written;
  written = display_config.Save(settings_company, settings_product) && written;
  written = key.WriteDword("sound_system", sound_system) && written;
  written = key.WriteDword("frequency", frequency) && written;
  written = key.WriteDword("bits", bits) && written;
  written = key.WriteDword("software_mixing", software_mixing) && written;
  written = key.WriteBinary(options_value, bytes, options_t::stored_size) && written;
  // A write that failed is the store's to keep and write: it is no change
  // of these settings' any more.
  saved = GetStored();
  return batch.Commit() && written;
}

void PrepareSettingsStore()
{
  registry_store_c& store = registry_store_c::CurrentUser();
  // A path in the player's environment may hold any byte.
  store.SetWarningAction([](const std::string& _text) { WriteWarning(TellableText(_text)); });
  std::vector<std::string> product_values(std::begin(version_settings_values), std::end(version_settings_values));
  const std::string bindings = bindings_registry_value;
  product_values.insert(product_values.end(), {version_value, options_value, player_c::progress_value, bindings,
                                               bindings + "_size", bindings + "_version"});
  std::vector<std::string> renderer_values(std::begin(render_config_values), std::end(render_config_values));
  renderer_values.insert(renderer_values.end(), std::begin(display_config_values), std::end(display_config_values));
  store.SetOwnNames({{GetProductKeyPath(settings_company, settings_product), std::move(product_values)},
                     {GetRendererKeyPath(settings_company, settings_product), std::move(renderer_values)}});
}
