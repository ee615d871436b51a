#include "app/movie_player.h"

#include "movie_closes.h"
#include "platform/input/keyboard_keys.h"
#include "support/movie_clip.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using velmora_test::window_closes;

class movie_player_test : public ::testing::Test {
protected:
  velmora_test::temp_folder_c folder;
};

TEST_F(movie_player_test, MissingOrUnplayableMovieIsSkipped)
{
  const std::string too_long(movie_path_limit, 'm');
  for (const std::string& path : {(folder.Path() / "movies" / "intro1.avi").string(), too_long, std::string()}) {
    EXPECT_EQ(PlayMovie("Velmora intro 1", path.c_str()), movie_end_e::over) << path;
    // The class went with the movie: the next one registers it again.
    EXPECT_FALSE(UnregisterWindowClass(movie_window_class));
  }
}

TEST_F(movie_player_test, MoviesPlayToTheirEndOneAfterTheOther)
{
  const auto clip = folder.Path() / "intro1.avi";
  if (!velmora_test::WriteMovieClip(clip, 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  EXPECT_EQ(PlayMovie("Velmora intro 1", clip.string().c_str()), movie_end_e::over);
  EXPECT_EQ(PlayMovie("Velmora intro 2", clip.string().c_str()), movie_end_e::over);
}

// A close of the movie's window, by the user or as the session ends, is not
// a skip: the caller hears of it and ends the program.
TEST_F(movie_player_test, AClosedWindowIsToldFromAMovieThatEnded)
{
  const auto clip = folder.Path() / "intro1.avi";
  if (!velmora_test::WriteMovieClip(clip, 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  for (const auto& entry : window_closes) {
    SCOPED_TRACE(entry.name);
    int frames = 0;
    SetMovieFrameHook([&](window_t _window, const char*, bool _first) {
      ++frames;
      if (_first)
        entry.close(_window);
    });
    EXPECT_EQ(PlayMovie("Velmora intro 1", clip.string().c_str()), movie_end_e::closed);
    EXPECT_LT(frames, 8) << "the movie played on after its window was closed";
    // The next movie starts afresh.
    SetMovieFrameHook(nullptr);
    EXPECT_EQ(PlayMovie("Velmora intro 2", clip.string().c_str()), movie_end_e::over);
  }
}

// The player closes the window just as the movie ends or is skipped: the
// end comes first on the queue and destroys the window with the close still
// waiting behind it. The close is still the player's, and none is left
// over for the next movie. The end is made to come first, whatever the
// machine's load: the first frame waits until the movie's end is queued.
TEST_F(movie_player_test, ACloseBehindTheMoviesEndIsStillAClose)
{
  const auto clip = folder.Path() / "intro1.avi";
  if (!velmora_test::WriteMovieClip(clip, 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  const struct {
    const char* name;
    std::function<void(window_t)> end;
  } ends[] = {
      {"played out", velmora_test::AwaitTheMoviesEnd},
      {"skipped", [](window_t _window) { PostMessage(_window, wm_keydown, vk_escape, 1); }},
  };
  for (const auto& close : window_closes) {
    for (const auto& end : ends) {
      SCOPED_TRACE(std::string(close.name) + ", " + end.name);
      SetMovieFrameHook([&](window_t _window, const char*, bool _first) {
        if (!_first)
          return;
        end.end(_window);
        close.close(_window);
      });
      EXPECT_EQ(PlayMovie("Velmora intro 1", clip.string().c_str()), movie_end_e::closed);
      SetMovieFrameHook(nullptr);
      EXPECT_EQ(PlayMovie("Velmora intro 2", clip.string().c_str()), movie_end_e::over);
    }
  }
}

TEST_F(movie_player_test, RegisteredClassBlocksThePlayer)
{
  ASSERT_TRUE(RegisterWindowClass({movie_window_class, VideoWindowProc}));
  EXPECT_EQ(PlayMovie("Velmora intro", "movies\\outro.avi"), movie_end_e::no_window);
  EXPECT_TRUE(UnregisterWindowClass(movie_window_class));
}

TEST_F(movie_player_test, SkipKeysAndButtonsEndTheMovie)
{
  struct case_t {
    uint message;
    uintptr_t key;
    bool ends;
  };
  const case_t cases[] = {
      {wm_keydown, vk_escape, true},    {wm_keydown, vk_space, true},      {wm_keydown, vk_return, true},
      {wm_syskeydown, vk_return, true}, {wm_syskeydown, vk_escape, true},  {wm_keydown, vk_a, false},
      {wm_keyup, vk_escape, false},     {wm_syskeyup, vk_space, false},    {wm_lbuttondown, 0, true},
      {wm_rbuttondown, 0, true},        {wm_mbuttondown, 0, true},         {wm_lbuttonup, 0, false},
      {wm_mousemove, 0, false},
  };
  ASSERT_TRUE(RegisterWindowClass({movie_window_class, VideoWindowProc}));
  for (const case_t& entry : cases) {
    window_create_t create;
    create.class_name = movie_window_class;
    create.width = 16;
    create.height = 16;
    window_t window = CreateWindow(create);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessage(window, entry.message, entry.key, 0), 0);
    EXPECT_EQ(!IsWindow(window), entry.ends) << entry.message << " " << entry.key;
    DestroyWindow(window);
    // Each window's end posts the quit that ends the player's loop.
    window_message_t message;
    EXPECT_EQ(GetMessage(message), 0);
  }
  EXPECT_TRUE(UnregisterWindowClass(movie_window_class));
}

} // namespace
