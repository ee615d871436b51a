// The sound of a level as the player hears it: a demo mission flown on the
// program's own data and bindings, with the space bar held to fire the
// guns, while a loopback output mixes what the level plays. The output
// keeps its samples as floats, so a mix that a 16-bit device would clip
// shows as a peak above 1.0.
//
// Runs alone, as the demo missions do (see tests/CMakeLists.txt).

#include "demo_level_fixture.h"
#include "input_fixture.h"
#include "loopback_sound.h"

#include "app/settings.h"
#include "audio/a3d/a3d_sound_system.h"
#include "audio/sound_flags.h"
#include "foundation/random.h"
#include "platform/audio3d/audio3d_device.h"
#include "platform/stream_thread.h"
#include "scene/ray.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace velmora_test {
namespace {

constexpr int mix_rate = 44100;
// The mix of one level frame of 0.1 s.
constexpr int frames_per_step = mix_rate / 10;
// A music stream's refill thread ticks every 62 ms.
constexpr double tick_seconds = 0.0625;

constexpr const char* first_flight = "data\\missions\\mission01.lua";
constexpr const char* dogfight = "data\\missions\\mission02.lua";

// What a run sounded like, over both channels.
struct mix_t {
  double peak = 0.0;
  double rms = 0.0;
  double seconds = 0.0; // measured
};

// What a flight does besides: a say before each frame, whether the mission
// talks, from when the mix is measured, and whether the output hands the
// mix on as it is or limits it as the game's outputs do.
struct flight_t {
  std::function<void(float _time)> before_frame;
  bool talks = true;
  float heard_from = 0.0f;
  audio3d_peaks_e peaks = audio3d_peaks_raw;
};

// DirectInput's codes of the keys a battle takes besides.
constexpr int key_tab = 0x0F, key_z = 0x2C, key_left_control = 0x1D;

class level_sound_mix_test : public demo_level_fixture {
protected:
  void SetUp() override
  {
    demo_level_fixture::SetUp();
    if (!IsReady())
      return;
    backends.create_controllers = [this](window_t) {
      auto system = std::make_unique<fake_input_system_c>();
      system->AddMouse();
      keyboard = &system->AddKeyboard();
      return new controllers_c(nullptr, std::move(system));
    };
    std::filesystem::create_symlink(CheckoutFolder() / "actions.accfg", folder.Path() / "actions.accfg");
  }

  // Flies the mission for _seconds of level time with the options' volumes,
  // the guns firing from the first second on; from the second second on
  // the mission talks (a stream of the demo's music stands in for a
  // voice). Every run of a test starts from the same random sequence.
  mix_t Fly(const char* _script, float _music_volume, float _sound_volume, float _seconds,
            const flight_t& _flight = {})
  {
    level.reset();
    states.clear();
    application.reset();
    device = nullptr;
    backends.create_sound_system = LoopbackSoundSystem(mix_rate, device, pacer, _flight.peaks);
    SetRandomSeed(1);
    MakeLevel();
    if (device == nullptr) {
      ADD_FAILURE() << "the sound library offers no loopback output";
      return {};
    }
    application->GetSettings()->options.music_volume = _music_volume;
    application->GetSettings()->options.sound_volume = _sound_volume;
    if (!StartMission(_script))
      return {};

    std::vector<float> samples(size_t(frames_per_step) * 2);
    double squares = 0.0;
    long count = 0;
    mix_t mix;
    int ticks = 0;
    bool paced = true;
    for (int step = 1; step <= int(_seconds * 10.0f); ++step) {
      const float time = float(step) * 0.1f;
      keyboard->SetButton(key_space, time >= 1.0f);
      if (step == 20 && _flight.talks)
        RunNow("Talk(0, 'data\\\\music\\\\defeat.ogg', 0)");
      if (_flight.before_frame)
        _flight.before_frame(time);
      Frame(time);
      if (application->GetCurrentState() != level.get())
        break;
      EXPECT_EQ(device->Render(samples.data(), frames_per_step), audio3d_ok);
      if (time < _flight.heard_from)
        continue;
      for (float sample : samples) {
        mix.peak = std::max(mix.peak, double(std::fabs(sample)));
        squares += double(sample) * sample;
      }
      count += long(samples.size());
      // The music's refill thread keeps pace with the mix.
      while (paced && ticks < int(time / tick_seconds)) {
        paced = pacer.Step();
        ++ticks;
      }
    }
    mix.rms = count > 0 ? std::sqrt(squares / double(count)) : 0.0;
    mix.seconds = double(count) / (2.0 * mix_rate);
    return mix;
  }

  manual_pacer_c pacer;
  audio3d_device_c* device = nullptr;
  fake_input_hardware_c* keyboard = nullptr;
};

// With both volumes at 0 the level is silent: its music, the engines, the
// guns, their hits and the talk.
TEST_F(level_sound_mix_test, DemoMissionSoundSilentWithVolumesAtZero)
{
  const mix_t loud = Fly(dogfight, 1.0f, 1.0f, 5.0f);
  ASSERT_GT(loud.rms, 0.01) << "the level plays nothing to be silenced";
  const mix_t silent = Fly(dogfight, 0.0f, 0.0f, 5.0f);
  EXPECT_LT(silent.peak, 0.001);
}

// A volume between scales its own class of sound and nothing else: with the
// other volume at 0 the mix holds that class alone, at the volume's share
// of the level it has at full volume.
struct class_case_t {
  const char* name;
  float music_volume;
  float sound_volume;
};

class level_sound_class_test : public level_sound_mix_test, public ::testing::WithParamInterface<class_case_t> {
};

TEST_P(level_sound_class_test, DemoMissionSoundScaledByItsVolume)
{
  const class_case_t& sound_class = GetParam();
  const mix_t full = Fly(first_flight, sound_class.music_volume, sound_class.sound_volume, 4.0f);
  ASSERT_GT(full.rms, 0.005) << "the class plays nothing in the level";
  const mix_t half = Fly(first_flight, sound_class.music_volume * 0.5f, sound_class.sound_volume * 0.5f, 4.0f);
  EXPECT_NEAR(half.rms / full.rms, 0.5, 0.05);
  EXPECT_NEAR(half.peak / full.peak, 0.5, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Classes, level_sound_class_test,
                         ::testing::Values(class_case_t{"Music", 1.0f, 0.0f}, class_case_t{"Sounds", 0.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<class_case_t>& _info) { return _info.param.name; });

// Holding the space bar fires shot after shot; the shots, their hits, the
// engines and the music together stay within full scale, and are heard.
// Every volume of the demo's sound blocks is in decibels at or below 0: a
// block read as a linear fraction (0.5 for half) would ask for more than
// full level, and the voices summed past it.
TEST_F(level_sound_mix_test, DemoMissionSoundFiringStaysWithinFullScale)
{
  for (const char* mission : {first_flight, dogfight}) {
    SCOPED_TRACE(mission);
    const mix_t firing = Fly(mission, 1.0f, 1.0f, 8.0f);
    EXPECT_LE(firing.peak, 1.0);
    EXPECT_GT(firing.rms, 0.05);
  }
}

// The dogfight fought as a player wins it: the throttle back, round in a
// tight circle, the rockets armed and firing with the guns, the fighters
// going down in flames around the plane. That many sounds at once sum past
// full scale; the output the game opens limits the sum, so what the player
// hears stays within full scale, where a float output, as many desktop sound
// servers take, would hand the excess on to be clipped.
TEST_F(level_sound_mix_test, DemoMissionSoundOfABattleStaysWithinFullScale)
{
  flight_t battle;
  battle.before_frame = [this](float _time) {
    keyboard->SetButton(key_tab, std::fabs(_time - 0.5f) < 0.05f);
    for (int key : {key_z, key_left, key_left_control})
      keyboard->SetButton(key, _time >= 0.6f);
  };
  const mix_t summed = Fly(dogfight, 1.0f, 1.0f, 12.0f, battle);
  ASSERT_GT(summed.peak, 1.0) << "the battle's mix stays within full scale without a limiter: it shows nothing";
  battle.peaks = audio3d_peaks_limited;
  const mix_t heard = Fly(dogfight, 1.0f, 1.0f, 12.0f, battle);
  // The limiter holds the peaks at full scale, give or take its arithmetic.
  EXPECT_LE(heard.peak, 1.0 + 1e-5);
  EXPECT_GT(heard.rms, summed.rms * 0.5) << "the limiter silenced the battle";
}

// Flown into the ground the plane explodes and is gone: once the explosion
// and the loss's message have rung out the level is silent (its music at
// volume 0), with no engine left running in the
// ground where the plane went in.
TEST_F(level_sound_mix_test, DemoMissionSoundEndsWithThePlaneFlownIntoTheGround)
{
  bool pushed = false;
  const auto into_the_ground = [this, &pushed](float _time) {
    keyboard->SetButton(key_space, false);
    game_object_c* ship = level->GetPlayerShip();
    if (_time < 1.0f || pushed || ship == nullptr)
      return;
    intersection_t hit;
    const vector3_c above = ship->GetPosition() + vector3_c(0.0f, 5000.0f, 0.0f);
    ASSERT_NE(level->FindNearestIntersection(hit, ray_t{above, vector3_c(0.0f, -1.0f, 0.0f)}, 10000.0f, true), 0);
    ship->SetPosition(above - vector3_c(0.0f, hit.distance + 20.0f, 0.0f));
    pushed = true;
  };
  const mix_t flying = Fly(first_flight, 0.0f, 1.0f, 1.0f);
  ASSERT_GT(flying.rms, 0.005) << "the plane's engine is not heard";
  const mix_t after = Fly(first_flight, 0.0f, 1.0f, 6.0f, {into_the_ground, false, 4.0f});
  ASSERT_TRUE(pushed);
  ASSERT_GE(after.seconds, 1.5) << "the level ended before it was heard";
  EXPECT_EQ(CountMessages("Your plane is lost"), 1);
  EXPECT_LT(after.peak, 0.001);
}

} // namespace
} // namespace velmora_test
