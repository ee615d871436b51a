// A level on the wave-out back end, which lends its one device to one
// stream at a time: the ground base plays its music and then talks. The
// talk finds the device held and must go unheard, not end the mission.
//
// Runs alone, as the demo missions do (see tests/CMakeLists.txt).

#include "demo_level_fixture.h"

#include "audio/sound_flags.h"
#include "audio/waveout/waveout_sound_system.h"
#include "foundation/random.h"
#include "platform/fake_wave_out.h"

#include <algorithm>
#include <memory>

namespace velmora_test {
namespace {

class level_wave_out_test : public demo_level_fixture {
protected:
  void SetUp() override
  {
    demo_level_fixture::SetUp();
    if (!IsReady())
      return;
    backends.create_sound_system = [this](window_t, const settings_c&) -> sound_system_c* {
      auto output = std::make_unique<fake_wave_out_c>();
      device = output.get();
      return new waveout_sound_system_c(std::move(output), 2, 44100, 16, control_3d);
    };
  }

  fake_wave_out_c* device = nullptr;
};

TEST_F(level_wave_out_test, DemoMissionSoundTalkWhileTheMusicHoldsTheDevice)
{
  SetRandomSeed(1);
  MakeLevel();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(StartMission("data\\missions\\mission03.lua"));
  // The briefing talks as the level opens, over the music already playing.
  for (int step = 1; step <= 40; ++step) {
    ASSERT_NO_THROW(Frame(float(step) * 0.1f)) << "at " << float(step) * 0.1f << " s";
    ASSERT_EQ(application->GetCurrentState(), level.get()) << "the level ended at " << float(step) * 0.1f << " s";
  }
  // The music kept the device and was written to it.
  const auto calls = device->GetCalls();
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& _call) { return _call.rfind("write", 0) == 0; }));
}

} // namespace
} // namespace velmora_test
