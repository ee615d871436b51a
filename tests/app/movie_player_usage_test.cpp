// The intro movies as an unattended run sees them: each frame shown reaches
// the frame hook, a movie that showed frames counts as played, and one the
// player ended before its last frame counts as skipped.
#include "app/movie_player.h"

#include "support/usage_recording.h"
#include "platform/input/keyboard_keys.h"
#include "support/movie_clip.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class movie_player_usage_test : public ::testing::Test {
protected:
  velmora_test::usage_recording_c recording;
  void TearDown() override
  {
    SetMovieFrameHook(nullptr);
  }

  static long Count(const char* _name) { return velmora_test::UsageCount("movie", _name); }

  velmora_test::movie_folder_c folder;
};

TEST_F(movie_player_usage_test, WatchedSkippedAndMissingMovies)
{
  const std::string clip = "movies\\intro1.avi";
  constexpr int clip_frames = 40;
  if (!velmora_test::WriteMovieClip("movies/intro1.avi", 32, 32, clip_frames))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  struct case_t {
    const char* name;
    std::string path;
    // The message the hook sends the movie's window at its third frame;
    // 0: none.
    uint skip_message;
    uintptr_t skip_key;
    bool shown, skipped;
  };
  const case_t cases[] = {
      {"watched", clip, 0, 0, true, false},
      {"escape", clip, wm_keydown, vk_escape, true, true},
      {"click", clip, wm_lbuttondown, 0, true, true},
      // A key that does not skip leaves the movie to its end.
      {"other key", clip, wm_keydown, vk_a, true, false},
      {"missing", "movies\\intro2.avi", 0, 0, false, false},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    usage_record_c::Clear();
    int frames = 0, first_frames = 0;
    SetMovieFrameHook([&](window_t _window, const char* _path, bool _first) {
      EXPECT_EQ(std::string(_path), entry.path);
      ++frames;
      first_frames += _first ? 1 : 0;
      if (frames == 3 && entry.skip_message != 0)
        SendMessage(_window, entry.skip_message, entry.skip_key, 0);
    });
    EXPECT_EQ(PlayMovie("Velmora intro 1", entry.path.c_str()), movie_end_e::over);
    EXPECT_EQ(first_frames, entry.shown ? 1 : 0);
    EXPECT_EQ(Count("played"), entry.shown ? 1 : 0);
    EXPECT_EQ(Count("skipped"), entry.skipped ? 1 : 0);
    if (entry.skipped) {
      EXPECT_EQ(frames, 3) << "the skipped movie showed no frame after the key or click";
    } else if (entry.shown) {
      EXPECT_GT(frames, 3);
    }
  }
}

} // namespace
