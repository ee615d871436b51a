#include "app/movie_player.h"

#include "foundation/memory_ceiling.h"
#include "movie_closes.h"
#include "platform/input/keyboard_keys.h"
#include "support/hostile_movie.h"
#include "support/movie_clip.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using velmora_test::window_closes;

// An AVI whose data is 64 GB (a hole, no disk taken) of bytes that are no
// chunk, which FFmpeg's reader without an index looks past one at a time,
// and no picture at all.
bool WriteSlowMovie()
{
  velmora_test::avi_layout_t layout;
  layout.sound_tracks = 0;
  layout.index = false;
  if (!velmora_test::WriteAvi("movies/intro1.avi", layout))
    return false;
  std::string bytes;
  {
    std::ifstream file("movies/intro1.avi", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  const size_t data = bytes.find("movi");
  if (data == std::string::npos)
    return false;
  // The data's list runs to the file's end.
  bytes.replace(data - 4, 4, std::string(4, '\0'));
  std::error_code failed;
  return velmora_test::WriteBytes("movies/intro1.avi", bytes.substr(0, data + 4)) &&
         (std::filesystem::resize_file("movies/intro1.avi", data + 4 + (uintmax_t(64) << 30), failed), !failed);
}

class movie_player_test : public ::testing::Test {
protected:
  void TearDown() override { SetMovieFrameHook(nullptr); }

  velmora_test::movie_folder_c folder;
  const std::string clip = "movies\\intro1.avi";
};

TEST_F(movie_player_test, MissingOrUnplayableMovieIsSkipped)
{
  const std::string too_long(movie_path_limit, 'm');
  for (const std::string& path : {clip, too_long, std::string()}) {
    EXPECT_EQ(PlayMovie("Velmora intro 1", path.c_str()), movie_end_e::over) << path;
    // The class went with the movie: the next one registers it again.
    EXPECT_FALSE(UnregisterWindowClass(movie_window_class));
  }
}

TEST_F(movie_player_test, MoviesPlayToTheirEndOneAfterTheOther)
{
  if (!velmora_test::WriteMovieClip("movies/intro1.avi", 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  EXPECT_EQ(PlayMovie("Velmora intro 1", clip.c_str()), movie_end_e::over);
  EXPECT_EQ(PlayMovie("Velmora intro 2", clip.c_str()), movie_end_e::over);
}

// A movie that cannot be played (not an AVI, too large, too slow to show its
// first picture) is named on the terminal with why, and the game goes on as
// after one that played; so is a name that leads to no regular file inside
// "movies" (a link, a FIFO). Only a missing one, with nothing at its name,
// says nothing. None shows a frame.
TEST_F(movie_player_test, RefusedMoviesAreNamedOnTheTerminal)
{
  ASSERT_TRUE(velmora_test::WriteMovieClip("beside.avi", 16, 16, 4));
  velmora_test::movie_layout_t too_large;
  too_large.declared_width = 8192;
  too_large.declared_height = 8192;
  struct case_t {
    const char* name;
    std::function<bool()> make;
    // Empty: no line.
    const char* line;
  };
  const char* const not_a_file = "Velmora: movie \"movies\\intro1.avi\" is not played: it is not a file inside the "
                                 "folder \"movies\" (a link, a folder, a FIFO or a device stands in its place)\n";
  const case_t cases[] = {
      {"picture", [] { return velmora_test::WritePngPicture("movies/intro1.avi", 32, 32); },
       "Velmora: movie \"movies\\intro1.avi\" is not played: it is not an AVI file\n"},
      {"too large", [&] { return velmora_test::WriteMovieLayout("movies/intro1.avi", too_large); },
       "Velmora: movie \"movies\\intro1.avi\" is not played: its picture is 8192 x 8192, larger than 4096 x 4096\n"},
      // From the open to the first picture a few seconds of the game's own
      // time pass at most, whatever the file.
      {"slow to show its first picture", WriteSlowMovie,
       "Velmora: movie \"movies\\intro1.avi\" is not played: its first picture is not shown within 5 s\n"},
      {"missing", [] { return true; }, ""},
      {"link out of the folder",
       [&] {
         std::filesystem::create_symlink(folder.Path() / "beside.avi", "movies/intro1.avi");
         return true;
       },
       not_a_file},
      {"FIFO", [] { return mkfifo("movies/intro1.avi", 0600) == 0; }, not_a_file},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::remove("movies/intro1.avi");
    ASSERT_TRUE(entry.make());
    int frames = 0;
    SetMovieFrameHook([&](window_t, const char*, bool) { ++frames; });
    testing::internal::CaptureStderr();
    EXPECT_EQ(PlayMovie("Velmora intro 1", clip.c_str()), movie_end_e::over);
    const std::string terminal = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, 0);
    if (*entry.line == '\0')
      EXPECT_EQ(terminal, "");
    else
      EXPECT_EQ(terminal.rfind(entry.line, 0), 0u) << terminal;
  }
}

// The intro plays before any mission, and the outro after one, under the
// game's memory ceiling: here one that leaves too little room for the
// copies of a movie's pictures.
TEST_F(movie_player_test, AMovieIsHeldUnderTheGamesCeiling)
{
  if (!velmora_test::WriteMovieClip("movies/intro1.avi", 1024, 1024, 2))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  const memory_ceiling_c::limits_t game_limits = memory_ceiling_c::GetGameLimits();
  memory_ceiling_c::SetGameLimits(memory_ceiling_c::AboveNow(size_t(8) << 20));
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlayMovie("Velmora intro 1", clip.c_str()), movie_end_e::over);
  const std::string terminal = testing::internal::GetCapturedStderr();
  memory_ceiling_c::SetGameLimits(game_limits);
  EXPECT_FALSE(memory_ceiling_c::IsSet());
  EXPECT_EQ(terminal, "Velmora: movie \"movies\\intro1.avi\" is not played: it would take more memory than the game "
                      "may hold\n");
  // With the game's own ceiling it plays.
  EXPECT_EQ(PlayMovie("Velmora intro 1", clip.c_str()), movie_end_e::over);
}

// A close of the movie's window, by the user or as the session ends, is not
// a skip: the caller hears of it and ends the program.
TEST_F(movie_player_test, AClosedWindowIsToldFromAMovieThatEnded)
{
  if (!velmora_test::WriteMovieClip("movies/intro1.avi", 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  for (const auto& entry : window_closes) {
    SCOPED_TRACE(entry.name);
    int frames = 0;
    SetMovieFrameHook([&](window_t _window, const char*, bool _first) {
      ++frames;
      if (_first)
        entry.close(_window);
    });
    EXPECT_EQ(PlayMovie("Velmora intro 1", clip.c_str()), movie_end_e::closed);
    EXPECT_LT(frames, 8) << "the movie played on after its window was closed";
    // The next movie starts afresh.
    SetMovieFrameHook(nullptr);
    EXPECT_EQ(PlayMovie("Velmora intro 2", clip.c_str()), movie_end_e::over);
  }
}

// The player closes the window just as the movie ends or is skipped: the
// end comes first on the queue and destroys the window with the close still
// waiting behind it. The close is still the player's, and none is left
// over for the next movie. The end is made to come first, whatever the
// machine's load: the first frame waits until the movie's end is queued.
TEST_F(movie_player_test, ACloseBehindTheMoviesEndIsStillAClose)
{
  if (!velmora_test::WriteMovieClip("movies/intro1.avi", 32, 32, 8))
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
      EXPECT_EQ(PlayMovie("Velmora intro 1", clip.c_str()), movie_end_e::closed);
      SetMovieFrameHook(nullptr);
      EXPECT_EQ(PlayMovie("Velmora intro 2", clip.c_str()), movie_end_e::over);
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
