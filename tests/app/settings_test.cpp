/*
 * Checks how the game's settings travel to and from the registry store: a test plants raw values
 * and loads them into a settings_c, or saves a settings_c and reads the raw values back. The
 * fixture's temporary registry is the store both sides share, though settings_c is never handed
 * it. Much turns on the stored version: with 10 Load takes the stored values, with none it keeps
 * the defaults except for the options, and with another it resets the settings while the player's
 * own data stays. The options are one 36-byte record with rules of its own.
 */
#include "app/settings.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/player.h"
#include "platform/registry_key.h"
#include "platform/screen.h"
#include "support/file_bytes.h"
#include "support/temporary_registry.h"

namespace {

const std::string product_key = "Software\\Brimvale Digital\\Velmora";
// Built from product_key, which must stay above it: constants like these are initialised in the
// order they are defined in the file.
const std::string renderer_key = product_key + "\\K7R Direct3D Renderer";

class Settings : public ::testing::Test {
protected:
  void WriteDword(const std::string& _key, const char* _name, int _value)
  {
    registry_key_c key;
    // A failed ASSERT leaves only this helper, not the test that called it, which then runs on
    // without the value.
    ASSERT_TRUE(key.Create(registry.Store(), _key.c_str()));
    ASSERT_TRUE(key.WriteDword(_name, _value));
  }

  void WriteBinary(const char* _name, const std::string& _bytes)
  {
    registry_key_c key;
    ASSERT_TRUE(key.Create(registry.Store(), product_key.c_str()));
    // The length comes from the string, so zero bytes inside a record are stored too.
    ASSERT_TRUE(key.WriteBinary(_name, _bytes.data(), uint(_bytes.size())));
  }

  std::optional<int> ReadDword(const std::string& _key, const char* _name)
  {
    registry_key_c key;
    int value = 0;
    if (!key.Open(registry.Store(), _key.c_str()) || !key.ReadDword(_name, value))
      return std::nullopt;
    return value;
  }

  // An options record with every field away from its default.
  static std::string StoredOptions()
  {
    using namespace velmora_test;
    // Five floats and four integers of 4 bytes each make 36 bytes, the size the tests below cut
    // short or overrun by one.
    return F32(0.25f) + F32(0.5f) + F32(0.75f) + F32(1.0f) + F32(0.1f) + U32(1) + U32(1024) + U32(768) + U32(16);
  }

  velmora_test::temporary_registry_c registry;
};

TEST_F(Settings, StartFromTheDefaultsWhenNothingIsStored)
{
  settings_c settings;
  settings.Load();
  EXPECT_TRUE(settings.always_on_top);
  EXPECT_EQ(uint32(render_config_stencil_buffer | render_config_glow_buffer), settings.render_config.GetFlags());
  EXPECT_EQ(d3d_display_config_c(), settings.display_config);
  EXPECT_EQ(1, settings.sound_system);
  EXPECT_EQ(44100, settings.frequency);
  EXPECT_EQ(16, settings.bits);
  EXPECT_FALSE(settings.software_mixing);

  const options_t& options = settings.options;
  EXPECT_EQ(1.0f, options.music_volume);
  EXPECT_EQ(1.0f, options.sound_volume);
  EXPECT_EQ(0.5f, options.mouse_speed);
  // The default is the float just below 1/3, and EXPECT_EQ compares floats exactly, so a plain
  // 1.0f / 3.0f would fail.
  EXPECT_EQ(std::nextafter(1.0f / 3.0f, 0.0f), options.gamma);
  EXPECT_EQ(0.7f, options.graphic_detail);
  EXPECT_EQ(0, options.invert_y);
  EXPECT_EQ(32, options.bits_per_pixel);
  int width = -1;
  int height = -1;
  GetScreenSize(width, height);
  EXPECT_EQ(width, options.width);
  EXPECT_EQ(height, options.height);
  // Loading writes nothing.
  EXPECT_FALSE(registry.Store().KeyExists(product_key));
}

TEST_F(Settings, StoreTheOptionsByteForByte)
{
  settings_c settings;
  // The temporary string lives until the end of this statement, so its bytes are valid while
  // FromBytes reads them. The cast checks no length and relies on the record being 36 bytes.
  settings.options = options_t::FromBytes(*reinterpret_cast<const uint8(*)[36]>(StoredOptions().data()));
  settings.Save();
  const std::optional<registry_value_t> stored = registry.Store().QueryValue(product_key, "Options_buf");
  ASSERT_TRUE(stored);
  EXPECT_EQ(registry_type_e::binary, stored->type);
  EXPECT_EQ(StoredOptions(), std::string(stored->data.begin(), stored->data.end()));
}

TEST_F(Settings, SaveAndLoadEverySetting)
{
  settings_c saved;
  // Values away from the defaults, such as sound system 2 against 1 or 8 bits against 16, show up
  // a setting that Save or Load leaves out.
  saved.always_on_top = false;
  saved.render_config.SetFlags(render_config_vertical_sync | render_config_glow_buffer);
  saved.render_config.SetDepthTestQuality(1);
  saved.display_config = {800, 600, 16, 75};
  saved.sound_system = 2;
  saved.frequency = 22050;
  saved.bits = 8;
  saved.software_mixing = true;
  saved.options.music_volume = 0.125f;
  saved.options.invert_y = 1;
  saved.options.width = 1280;
  saved.Save();
  EXPECT_EQ(10, ReadDword(product_key, "version"));

  settings_c loaded;
  loaded.Load();
  EXPECT_FALSE(loaded.always_on_top);
  EXPECT_EQ(saved.render_config.GetFlags(), loaded.render_config.GetFlags());
  EXPECT_EQ(saved.display_config, loaded.display_config);
  EXPECT_EQ(2, loaded.sound_system);
  EXPECT_EQ(22050, loaded.frequency);
  EXPECT_EQ(8, loaded.bits);
  EXPECT_TRUE(loaded.software_mixing);
  EXPECT_EQ(saved.options, loaded.options);
}

TEST_F(Settings, TakeMissingValuesOfTheCurrentVersionAsZero)
{
  // The version alone makes Load take the key as complete: a value that is not there reads as 0 or
  // false, not as its default, so the frequency becomes 0 rather than 44100.
  WriteDword(product_key, "version", 10);
  settings_c settings;
  settings.Load();
  // No "sound_system" selects DirectSound.
  EXPECT_EQ(0, settings.sound_system);
  EXPECT_EQ(0, settings.frequency);
  EXPECT_EQ(0, settings.bits);
  EXPECT_FALSE(settings.always_on_top);
  EXPECT_FALSE(settings.software_mixing);
  // No renderer key: its records keep what they had.
  EXPECT_EQ(uint32(render_config_stencil_buffer | render_config_glow_buffer), settings.render_config.GetFlags());
}

TEST_F(Settings, KeepEveryOtherDefaultWithoutAVersion)
{
  // Without a version the stored 2 is passed over and the default 1 stays, while the options
  // record is still taken.
  WriteDword(product_key, "sound_system", 2);
  WriteBinary("Options_buf", StoredOptions());
  settings_c settings;
  settings.Load();
  EXPECT_EQ(1, settings.sound_system);
  EXPECT_EQ(1024, settings.options.width);
  EXPECT_TRUE(registry.Store().KeyExists(product_key));
}

TEST_F(Settings, ResetTheSettingsOfAnotherVersionButKeepTheCareerAndTheBindings)
{
  // An older version, a newer one, and one whose options record is a byte short: the menu options
  // outlive a reset only if their record is whole.
  const struct {
    int version;
    std::string options;  // as stored
    bool options_kept;
  } cases[] = {
      {9, StoredOptions(), true},
      {11, StoredOptions(), true},
      {110, StoredOptions().substr(0, 35), false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.version);
    velmora_test::temporary_registry_c fresh;
    WriteDword(product_key, "version", test.version);
    WriteDword(product_key, "sound_system", 2);
    WriteDword(product_key, "frequency", 8000);
    WriteDword(product_key, "always_on_top", 0);
    WriteDword(product_key, "current player", 3);
    WriteDword(product_key, "controllers_size", 2);
    WriteDword(product_key, "controllers_version", 100);
    WriteBinary("controllers", "\x01\x02");
    // Not one of the game's settings, yet it must survive, so a reset cannot simply delete the
    // whole key.
    WriteDword(product_key, "a later game's value", 7);
    WriteDword(renderer_key, "Width", 640);
    WriteBinary("Options_buf", test.options);
    WriteDword("Software\\Other Company", "kept", 1);

    ::testing::internal::CaptureStderr();
    settings_c settings;
    settings.Load();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, std::count(told.begin(), told.end(), '\n')) << told;
    EXPECT_NE(std::string::npos, told.find("version " + std::to_string(test.version) + ", not 10")) << told;
    const char* kept = test.options_kept ? "the career, the key bindings and the menu options are kept"
                                         : "the career and the key bindings are kept";
    EXPECT_NE(std::string::npos, told.find(kept)) << told;

    EXPECT_EQ(1, settings.sound_system);
    EXPECT_EQ(44100, settings.frequency);
    EXPECT_TRUE(settings.always_on_top);
    EXPECT_EQ(0, settings.display_config.width);
    if (test.options_kept) {
      EXPECT_EQ(1024, settings.options.width);
      EXPECT_EQ(0.25f, settings.options.music_volume);
    } else {
      EXPECT_EQ(options_t::GetDefaults(), settings.options);
    }

    // What the player earned stays; the settings are this version's now.
    player_c career;
    career.Load();
    EXPECT_EQ(3, career.progress);
    const std::optional<registry_value_t> bindings = registry.Store().QueryValue(product_key, "controllers");
    ASSERT_TRUE(bindings);
    EXPECT_EQ((std::vector<uint8>{1, 2}), bindings->data);
    EXPECT_EQ(2, ReadDword(product_key, "controllers_size"));
    EXPECT_EQ(100, ReadDword(product_key, "controllers_version"));
    EXPECT_EQ(7, ReadDword(product_key, "a later game's value"));
    EXPECT_EQ(1, ReadDword("Software\\Other Company", "kept"));
    // The test never calls Save, so these values show that Load itself writes the reset back; the
    // 640 under the renderer's key has become 0.
    EXPECT_EQ(10, ReadDword(product_key, "version"));
    EXPECT_EQ(1, ReadDword(product_key, "sound_system"));
    EXPECT_EQ(0, ReadDword(renderer_key, "Width"));

    ::testing::internal::CaptureStderr();
    // A second load finds version 10 and has nothing to tell, so the reset is announced once.
    settings_c next_start;
    next_start.Load();
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(settings.options, next_start.options);
    EXPECT_EQ(1, next_start.sound_system);
  }
}

TEST_F(Settings, IgnoreOptionsOfAnyOtherSize)
{
  // One byte short, one too many and none at all: 35, 37 and 0 bytes. The size must match exactly,
  // so a longer record is not cut to fit.
  for (const std::string& stored : {StoredOptions().substr(0, 35), StoredOptions() + '\0', std::string()}) {
    WriteBinary("Options_buf", stored);
    settings_c settings;
    settings.Load();
    EXPECT_EQ(options_t::GetDefaults(), settings.options) << stored.size();
  }
}

TEST_F(Settings, WriteTheRendererRecordsUnderTheirOwnKey)
{
  settings_c settings;
  settings.display_config = {1024, 768, 32, 60};
  settings.Save();
  EXPECT_EQ(1024, ReadDword(renderer_key, "Width"));
  // Neither this nor the next value was set here: the 1 comes from the default render flags, which
  // include the stencil buffer, and 128 is the default quality.
  EXPECT_EQ(1, ReadDword(renderer_key, "StencilBuffer"));
  EXPECT_EQ(128, ReadDword(renderer_key, "DepthTestQuality"));
}

} // namespace
