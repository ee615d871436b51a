// The usage record names the sound back end that played a source, so that a
// run can tell which of the back ends the settings offer was heard.
#include "audio/a3d/a3d_sound_system.h"
#include "audio/dsound/dsound_sound_system.h"
#include "audio/sound_source.h"
#include "audio/waveout/waveout_sound_system.h"
#include "support/usage_recording.h"
#include "platform/audio3d/audio3d_device.h"
#include "platform/fake_wave_out.h"
#include "platform/stream_thread.h"

#include "loopback_output.h"
#include "memory_files.h"
#include "support/ogg_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int rate = 48000;

// Sources and systems are locals of the test bodies, so they are destroyed before the pacer and
// the files that this fixture lends them.
class back_end_usage_test : public ::testing::Test {
protected:
  velmora_test::usage_recording_c recording;
  void SetUp() override
  {
    files.Put("sound\\click.wav", velmora_test::ToneWave(1, rate, rate / 4));
    files.Put("music\\theme.ogg", velmora_test::MakeOggVorbis(2, rate, rate / 2));
  }

  // The counts of the back ends' entries.
  static std::map<std::string, long> BackEndCounts()
  {
    // A back end without an entry stays out of the map instead of appearing with zero, so an empty
    // map means that none of the three was recorded.
    std::map<std::string, long> counts;
    for (const auto& [key, count] : usage_record_c::GetCounts())
      if (key.first == "sound" && (key.second == "a3d" || key.second == "directsound" || key.second == "wave-out"))
        counts[key.second] = count;
    return counts;
  }

  velmora_test::wave_files_c files;
  manual_pacer_c pacer;
};

TEST_F(back_end_usage_test, EachBackEndCountsTheSourcesItPlays)
{
  struct case_t {
    const char* entry;
    // Returns null when the machine offers no loopback output, which the loop below turns into a
    // skip.
    std::function<std::unique_ptr<sound_system_c>(manual_pacer_c&)> open;
  };
  const case_t cases[] = {
      {"a3d",
       [](manual_pacer_c& _pacer) -> std::unique_ptr<sound_system_c> {
         auto loopback = audio3d_device_c::OpenLoopback(rate);
         if (!loopback)
           return nullptr;
         return std::make_unique<a3d_sound_system_c>(std::move(loopback), -1, -1, 0, &_pacer);
       }},
      {"directsound",
       [](manual_pacer_c& _pacer) -> std::unique_ptr<sound_system_c> {
         auto loopback = audio3d_device_c::OpenLoopback(rate);
         if (!loopback)
           return nullptr;
         return std::make_unique<dsound_sound_system_c>(std::move(loopback), 2, 44100, 16, false, 0, &_pacer);
       }},
      {"wave-out",
       [](manual_pacer_c& _pacer) -> std::unique_ptr<sound_system_c> {
         // Needs no loopback device, since the fake takes the place of the wave output.
         return std::make_unique<waveout_sound_system_c>(std::make_unique<fake_wave_out_c>(), 2, rate, 16, 0,
                                                         &_pacer);
       }},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.entry);
    // Drops the counts of the previous case; otherwise the directsound pass would still find a3d's
    // 2 and the comparison of whole maps would fail.
    usage_record_c::Clear();
    std::unique_ptr<sound_system_c> system = entry.open(pacer);
    // The skip leaves the whole test, so the cases after this one do not run either.
    if (!system)
      GTEST_SKIP() << "the sound library offers no loopback output";
    // Declared after the system, so each pass destroys the source before the system that made it.
    std::unique_ptr<sound_source_c> music(system->CreateOggStream("music\\theme.ogg", 0.125f, 0));
    ASSERT_NE(music, nullptr);
    // Made and not played: nothing was heard.
    EXPECT_TRUE(BackEndCounts().empty());
    ASSERT_TRUE(music->Play());
    music->Stop();
    ASSERT_TRUE(music->Play());
    // Two successful plays of one source give 2: plays are counted, not sources. Comparing the
    // whole map also shows that no other back end was credited.
    EXPECT_EQ(BackEndCounts(), (std::map<std::string, long>{{entry.entry, 2}}));
  }
}

// The wave-out back end plays streams only: a static sound it cannot play
// is not counted as heard.
TEST_F(back_end_usage_test, SourceThatCannotPlayIsNotCounted)
{
  waveout_sound_system_c system(std::make_unique<fake_wave_out_c>(), 2, rate, 16, 0, &pacer);
  // Creation succeeds even here; the refusal comes from Play.
  std::unique_ptr<sound_source_c> click(system.CreateStaticSource("sound\\click.wav", 0));
  ASSERT_NE(click, nullptr);
  EXPECT_FALSE(click->Play());
  EXPECT_TRUE(BackEndCounts().empty());
}

} // namespace
