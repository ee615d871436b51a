/*
 * Checks how the music player fades and switches its tracks. Most tests use a sound system whose
 * streams do nothing but record what they were told, so volume, play state and position can be
 * read back after each step. Time is passed in with SwitchTo and Update. Volumes are in decibels,
 * where 0 is full and -100 stands for silence. The last tests cover no sound system, a missing
 * file and a wave-out system that gives out one stream.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "audio/waveout/waveout_sound_system.h"
#include "foundation/file_error.h"
#include "menu/music_player.h"
#include "platform/fake_wave_out.h"
#include "platform/stream_thread.h"
#include "support/memory_access.h"
#include "support/ogg_builder.h"

namespace {

// A stream that keeps its volume, play state and position.
class music_source_c : public sound_source_c {
public:
  music_source_c(sound_system_c* _system, int _flags, std::string _path)
      : sound_source_c(_system, _flags), path(std::move(_path)) {}
  sound_source_c* Clone() const override { return nullptr; }
  unsigned Read(void*, unsigned) override { return 0; }
  bool SetVolume(float _decibels) override { volume = _decibels; return true; }
  bool SetLoop(bool _loop) override { loop = _loop; return true; }
  bool Seek(float _seconds) override { position = _seconds; return true; }
  // Counts starts as well, since the playing flag cannot tell a second start from the first.
  bool Play() override { playing = true; ++plays; return true; }
  bool Stop() override { playing = false; return true; }
  bool IsPlaying() override { return playing; }
  int GetChannels() override { return 2; }
  int GetSampleRate() override { return 44100; }
  int GetBitsPerSample() override { return 16; }
  float GetDuration() override { return 60.0f; }

  std::string path;
  float volume = 0.0f;
  float position = 12.5f;  // somewhere in the middle
  bool loop = false;
  bool playing = false;
  int plays = 0;
};

class music_system_c : public sound_system_c {
public:
  music_system_c() : sound_system_c(0) {}
  // The map below holds plain pointers, so the streams are ended here, while this class is still
  // whole.
  ~music_system_c() override { DeleteAllSources(); }
  sound_source_c* CreateOggStream(const char* _path, float _buffer_length, int _flags) override
  {
    // A missing file raises the error before anything is recorded or created.
    if (missing.count(_path))
      throw file_error_c(_path, file_error_c::cause_does_not_exist);
    // These keep the values of the latest stream, so after the fixture's constructor they describe
    // the credits track.
    buffer_length = _buffer_length;
    flags = _flags;
    auto* source = new music_source_c(this, _flags, _path);
    sources[_path] = source;
    return source;
  }

  std::set<std::string> missing;
  std::map<std::string, music_source_c*> sources;
  float buffer_length = 0.0f;
  int flags = 0;
};

class MusicPlayer : public ::testing::Test {
protected:
  MusicPlayer()
  {
    player.AddTrack("main", "data\\music\\menu.ogg");
    player.AddTrack("credits", "data\\music\\credits.ogg");
  }
  // Throws if no stream was made for the path, so a track that failed to load ends the test
  // instead of giving a null reference.
  music_source_c& Main() { return *system.sources.at("data\\music\\menu.ogg"); }
  music_source_c& Credits() { return *system.sources.at("data\\music\\credits.ogg"); }

  // Declared before the player, so it is destroyed after it and the player's pointer stays valid
  // to the end.
  music_system_c system;
  music_player_c player{&system};
};

TEST_F(MusicPlayer, TracksAreLoopingMusicStreamsAndOnePlays)
{
  EXPECT_EQ(system.flags, 0x10002);
  EXPECT_FLOAT_EQ(system.buffer_length, 1.0f);
  EXPECT_TRUE(Main().loop);
  player.Play("main");
  EXPECT_TRUE(Main().playing);
  EXPECT_FLOAT_EQ(Main().volume, 0.0f);
  EXPECT_FALSE(Credits().playing);
  // A track that was added but not played rests at silence; Play raises its own track to 0.
  EXPECT_FLOAT_EQ(Credits().volume, -100.0f);
  EXPECT_EQ(player.GetCurrentTrack(), "main");

  player.SetVolume(0.5f);
  player.Update(3.0f);
  // Half the amplitude is 20 * log10(0.5) = -6.0206 dB.
  EXPECT_NEAR(Main().volume, -6.0206f, 1e-3f);
}

// Credits to main over 2.5 s: the first half fades the credits out, the
// second fades the menu music in.
TEST_F(MusicPlayer, CrossFadeRunsOutThenIn)
{
  player.Play("credits");
  player.SwitchTo("main", 10.0f, 2.5f);
  EXPECT_EQ(player.GetTransition(), music_player_c::transition_cross_fade);
  // The new track already runs at the start of the switch, silent until the second half.
  EXPECT_TRUE(Main().playing);
  EXPECT_FLOAT_EQ(Main().volume, -100.0f);

  struct step_t {
    float time;
    float credits_db;
    float main_db;
  };
  // Each half lasts 1.25 s. At 10.625 the credits have an amplitude of 1 - 0.625 / 1.25 = 0.5, or
  // -6.0206 dB; at 11.875 the menu music has reached the same point on its way up.
  const step_t steps[] = {
      {10.625f, -6.0206f, -100.0f},  // half-way out
      {11.25f, -100.0f, -100.0f},    // out, not yet in
      {11.875f, -100.0f, -6.0206f},  // half-way in
  };
  for (const step_t& step : steps) {
    player.Update(step.time);
    EXPECT_NEAR(Credits().volume, step.credits_db, 1e-3f) << step.time;
    EXPECT_NEAR(Main().volume, step.main_db, 1e-3f) << step.time;
  }
  // Exactly 10 + 2.5: the end itself already counts as finished, so the old track is stopped here.
  player.Update(12.5f);
  EXPECT_FLOAT_EQ(Main().volume, 0.0f);
  EXPECT_FALSE(Credits().playing);
  EXPECT_EQ(player.GetCurrentTrack(), "main");
  EXPECT_EQ(player.GetTransition(), music_player_c::transition_none);
}

TEST_F(MusicPlayer, FadeInFromSilenceAndFadeOutToSilence)
{
  // With no current track there is nothing to fade out, and the whole 2 s go to the fade-in: at
  // 1.0 the amplitude is 0.5.
  player.SwitchTo("main", 0.0f, 2.0f);
  EXPECT_EQ(player.GetTransition(), music_player_c::transition_fade_in);
  player.Update(1.0f);
  EXPECT_NEAR(Main().volume, -6.0206f, 1e-3f);
  player.Update(2.0f);
  EXPECT_EQ(player.GetCurrentTrack(), "main");

  // A null name fades to silence. The fade ends at 7.0, so the update at 7.5 finds the stream
  // stopped and the current name empty.
  player.SwitchTo(nullptr, 5.0f, 2.0f);
  EXPECT_EQ(player.GetTransition(), music_player_c::transition_fade_out);
  player.Update(7.5f);
  EXPECT_FALSE(Main().playing);
  EXPECT_FLOAT_EQ(Main().volume, -100.0f);
  EXPECT_EQ(player.GetCurrentTrack(), "");
}

TEST_F(MusicPlayer, CreditsStartFromTheirBeginningEveryTime)
{
  player.Play("main");
  player.SwitchTo("credits", 0.0f, 2.5f);
  EXPECT_FLOAT_EQ(Credits().position, 0.0f);
  // The recording stream does not move by itself, so this stands for 30 s of playing; the next
  // switch to the credits must set it back to 0.
  Credits().position = 30.0f;
  player.Update(3.0f);
  player.SwitchTo("main", 4.0f, 2.5f);
  player.Update(7.0f);
  player.SwitchTo("credits", 8.0f, 2.5f);
  EXPECT_FLOAT_EQ(Credits().position, 0.0f);
  // The menu music goes on where it was.
  EXPECT_FLOAT_EQ(Main().position, 12.5f);
}

TEST_F(MusicPlayer, ASwitchDuringATransitionStopsEverythingFirst)
{
  player.Play("main");
  player.SwitchTo("credits", 0.0f, 2.5f);
  // The first cross-fade would run until 2.5, so this call falls in its middle.
  player.SwitchTo("main", 1.0f, 2.5f);
  // Nothing was current after the stop: the menu music fades in anew.
  EXPECT_EQ(player.GetTransition(), music_player_c::transition_fade_in);
  EXPECT_FALSE(Credits().playing);
}

TEST_F(MusicPlayer, ATransitionOfNoLengthEndsAtOnce)
{
  player.Play("credits");
  player.SwitchTo("main", 1.0f, 0.0f);
  // No time has passed since the switch and its length is 0, so the update must take it as
  // finished instead of dividing 0 by 0.
  player.Update(1.0f);
  EXPECT_EQ(player.GetCurrentTrack(), "main");
  EXPECT_FLOAT_EQ(Main().volume, 0.0f);
}

TEST(MusicPlayerFailures, WithoutSoundOrFilesTheMenusStaySilent)
{
  // Without a sound system each call has to be accepted and do nothing, so that callers need no
  // check of their own.
  music_player_c silent(nullptr);
  silent.AddTrack("main", "data\\music\\menu.ogg");
  silent.Play("main");
  silent.SwitchTo("credits", 0.0f, 2.5f);
  silent.Update(1.0f);
  EXPECT_EQ(silent.GetTrackCount(), 0);

  music_system_c system;
  system.missing.insert("data\\music\\menu.ogg");
  music_player_c player(&system);
  ::testing::internal::CaptureStderr();
  // The player catches the file error itself and writes the path to the error stream, which is
  // captured to look for it.
  EXPECT_NO_THROW(player.AddTrack("main", "data\\music\\menu.ogg"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("data\\music\\menu.ogg"), std::string::npos) << log;
  EXPECT_EQ(player.GetSource("main"), nullptr);
  player.Play("main");
  player.Update(1.0f);
  // The name becomes current even though it has no stream, so the menus see the same track names
  // with or without the file.
  EXPECT_EQ(player.GetCurrentTrack(), "main");
}

// The wave-out device is lent to one stream at a time: the second track
// stays silent instead of ending the game.
TEST(MusicPlayerFailures, WaveOutTakesOneTrack)
{
  velmora_test::memory_reader_c files;
  const std::vector<uint8> ogg = velmora_test::MakeOggVorbis(2, 44100, 4410);
  // The same music under both names, so the refusal of the second cannot come from what the file
  // holds.
  files.AddFile("data\\music\\menu.ogg", std::string(ogg.begin(), ogg.end()));
  files.AddFile("data\\music\\credits.ogg", std::string(ogg.begin(), ogg.end()));
  manual_pacer_c pacer;
  waveout_sound_system_c system(std::make_unique<fake_wave_out_c>(), 2, 44100, 16, 8, &pacer);
  {
    // The player lives in its own block because the check after it needs the player gone while the
    // system still exists.
    music_player_c player(&system);
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(player.AddTrack("main", "data\\music\\menu.ogg"));
    EXPECT_NO_THROW(player.AddTrack("credits", "data\\music\\credits.ogg"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(player.GetSource("main"), nullptr);
    EXPECT_EQ(player.GetSource("credits"), nullptr);
    EXPECT_NE(log.find("credits.ogg"), std::string::npos) << log;
    player.Play("main");
    EXPECT_TRUE(player.GetSource("main")->IsPlaying());
    // Switching to the track without a stream must pass through the whole fade without touching a
    // null source.
    player.SwitchTo("credits", 0.0f, 2.5f);
    player.Update(3.0f);
  }
  EXPECT_TRUE(system.GetSources().empty());
}

} // namespace
