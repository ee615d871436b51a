/*
 * Checks how system_c turns stored settings into back ends and what it does when one of them
 * fails. Tests save settings or replace factory functions first, because the system reads both
 * while it is constructed. A sound failure derived from std::exception only leaves the system
 * silent, whereas other failures leave the constructor. Counting sound systems shows that none
 * survives either the normal end or a failed start.
 */
#include "app_fixture.h"

#include "app/engine_backends.h"
#include "app/settings.h"
#include "app/system.h"
#include "audio/sound_system.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using velmora_test::app_fixture;

// Counts its living instances in the caller's variable: above 0 after teardown means a leak, below
// 0 a double deletion.
class counted_sound_system_c : public sound_system_c {
public:
  explicit counted_sound_system_c(int& _alive) : sound_system_c(0), alive(_alive) { ++alive; }
  ~counted_sound_system_c() override { --alive; }

private:
  int& alive;
};

// Loads before saving so that the settings not named here keep their stored values. Call it before
// constructing the system that is to see them.
void StoreSettings(float _gamma, int _sound_system)
{
  settings_c settings;
  settings.Load();
  settings.options.gamma = _gamma;
  settings.sound_system = _sound_system;
  settings.Save();
}

TEST_F(app_fixture, RendererGammaFollowsTheOptions)
{
  struct case_t {
    std::optional<float> stored;
    float gamma;
  };
  // The expected gamma is 0.5 plus 1.5 times the stored option: 0 gives 0.5, 0.5 gives 1.25 and 1
  // gives 2. The case without a stored value has to come first, since later ones leave their
  // settings behind.
  const case_t cases[] = {{std::nullopt, 1.0f}, {1.0f, 2.0f}, {0.0f, 0.5f}, {0.5f, 1.25f}};
  for (const case_t& entry : cases) {
    if (entry.stored)
      StoreSettings(*entry.stored, 3);
    // Destroyed at the end of each pass, before the next system is built, so GetInstance names
    // just the current one.
    system_c services(window, backends);
    EXPECT_EQ(system_c::GetInstance(), &services);
    EXPECT_NEAR(renderer->GetGamma(), entry.gamma, 1e-6f) << entry.gamma;
  }
  EXPECT_EQ(system_c::GetInstance(), nullptr);
}

TEST_F(app_fixture, RendererGetsTheStoredDisplayMode)
{
  settings_c settings;
  settings.Load();
  settings.options.width = 800;
  settings.options.height = 600;
  settings.options.bits_per_pixel = 16;
  settings.Save();
  d3d_display_config_c asked;
  // A copy of the fixture's factory, taken before the member is replaced. If the lambda called the
  // member instead, it would call itself without end.
  auto make_renderer = backends.create_renderer;
  backends.create_renderer = [&](window_t _window, const d3d_render_config_c& _config, const d3d_display_config_c& _display) {
    asked = _display;
    return make_renderer(_window, _config, _display);
  };
  system_c services(window, backends);
  EXPECT_EQ(asked, d3d_display_config_c(800, 600, 16, 0));
}

TEST_F(app_fixture, SoundSystemBySettingOrNoneAtAll)
{
  // 0 and 1 open OpenAL's (null) output; values outside 0 to 2 run without sound.
  const struct {
    int choice;
    bool sound;
  } cases[] = {{0, true}, {1, true}, {3, false}, {-1, false}, {1000, false}};
  for (const auto& c : cases) {
    StoreSettings(1.0f / 3.0f, c.choice);
    // Puts the program's own factory in place of the fixture's, so the stored choice really
    // decides what is opened.
    backends.create_sound_system = CreateSoundSystem;
    system_c services(window, backends);
    EXPECT_EQ(services.GetSoundSystem() != nullptr, c.sound) << c.choice;
    EXPECT_NE(services.GetRenderer(), nullptr);
    EXPECT_NE(services.GetControllers(), nullptr);
    EXPECT_NE(services.GetProfiler(), nullptr);
  }
}

TEST_F(app_fixture, WaveOutWithoutADeviceRunsWithoutSound)
{
  StoreSettings(1.0f / 3.0f, 2);
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  // Copied into a string because the following setenv may invalidate the pointer that getenv
  // returned.
  const std::string kept = driver ? driver : "";
  setenv("SDL_AUDIODRIVER", "no-such-device", 1);
  backends.create_sound_system = CreateSoundSystem;
  {
    system_c services(window, backends);
    EXPECT_EQ(services.GetSoundSystem(), nullptr);
    EXPECT_NE(services.GetControllers(), nullptr);
  }
  setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
}

TEST_F(app_fixture, FailingBackEndOfSoundIsSwallowedOthersAreNot)
{
  int alive = 0;
  backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* {
    throw std::runtime_error("no device");
  };
  {
    system_c services(window, backends);
    EXPECT_EQ(services.GetSoundSystem(), nullptr);
  }

  // From here on a sound system does open, so the count can show whether it is deleted, both after
  // a normal run and after the failing start below.
  backends.create_sound_system = [&](window_t, const settings_c&) -> sound_system_c* {
    return new counted_sound_system_c(alive);
  };
  {
    system_c services(window, backends);
    EXPECT_NE(services.GetSoundSystem(), nullptr);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);

  backends.create_controllers = [](window_t) -> controllers_c* { throw std::runtime_error("input failed"); };
  EXPECT_THROW(system_c(window, backends), std::runtime_error);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(system_c::GetInstance(), nullptr);
}

} // namespace

namespace {

// The sound back end opens while the renderer is made: whichever of the two
// fails, the other is not left behind and the failure is thrown on, as
// when they open one after the other.
TEST_F(app_fixture, SoundAndRendererFailuresLeaveNothingBehind)
{
  // Deliberately not derived from std::exception, so a handler for that type does not catch it.
  struct not_a_std_exception_t {};
  int alive = 0;
  const auto counted_sound = [&](window_t, const settings_c&) -> sound_system_c* {
    return new counted_sound_system_c(alive);
  };
  const auto make_renderer = backends.create_renderer;

  // The renderer fails after the sound system has opened.
  backends.create_sound_system = counted_sound;
  backends.create_renderer = [](window_t, const d3d_render_config_c&, const d3d_display_config_c&) -> renderer_c* {
    throw std::runtime_error("no device");
  };
  EXPECT_THROW(system_c(window, backends), std::runtime_error);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(system_c::GetInstance(), nullptr);

  // A sound back end that throws what is no std::exception is not swallowed.
  backends.create_renderer = make_renderer;
  // The working renderer is back in place, which leaves the sound back end as the only one that
  // can fail.
  backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* {
    throw not_a_std_exception_t();
  };
  EXPECT_THROW(system_c(window, backends), not_a_std_exception_t);
  EXPECT_EQ(system_c::GetInstance(), nullptr);

  // Each of the choices opens its back end once, in line or not.
  for (int choice : {1, 2}) {
    StoreSettings(1.0f / 3.0f, choice);
    int asked = 0;
    // Installed anew in each pass because it refers to that pass's asked and choice. The system
    // ends in the inner block, before those variables do.
    backends.create_sound_system = [&](window_t, const settings_c& _settings) -> sound_system_c* {
      ++asked;
      EXPECT_EQ(_settings.sound_system, choice);
      return new counted_sound_system_c(alive);
    };
    {
      system_c services(window, backends);
      EXPECT_NE(services.GetSoundSystem(), nullptr);
      EXPECT_EQ(alive, 1);
    }
    // A second call would mean the back end was opened twice, for instance once beside the
    // renderer and once again after it.
    EXPECT_EQ(asked, 1) << choice;
    EXPECT_EQ(alive, 0);
  }
}

} // namespace
