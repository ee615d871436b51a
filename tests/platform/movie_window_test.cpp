// A movie on a real X server of the test's own (Xvfb): its renderer draws
// into the window it was given, made for OpenGL, even once the game's
// device has asked SDL for a context of its own kind, as it has by the time
// the outro plays. A window made anew under the movie loses what other
// programs sent to the first (a close, a kill). Skipped where no X server
// starts.
#include "platform/movie/movie.h"

#include "platform/window/x11_display.h"
#include "support/child_process.h"
#include "support/movie_clip.h"
#include "support/test_window.h"
#include "support/x_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

// Set in the process that runs on the X server.
constexpr const char* on_x_server_variable = "VELMORA_MOVIE_ON_X_SERVER";

void PlayIntoAWindowMadeForOpenGl()
{
  const velmora_test::movie_folder_c folder;
  ASSERT_TRUE(velmora_test::WriteMovieClip("movies/outro.avi", 32, 32, 4));
  velmora_test::test_window_c window("Video Window", 64, 48, true);
  ASSERT_NE(window.Get(), nullptr);
  const unsigned long made = GetX11WindowId(GetSdlWindow(window.Get()));
  ASSERT_NE(made, 0ul);
  // As the game's device asks before it makes its context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\outro.avi");
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Run(window.Get(), wm_user + 3));
  EXPECT_EQ(GetX11WindowId(GetSdlWindow(window.Get())), made) << "the movie's window was made anew";
  movie->Stop();
  // The device's next context is still of its own kind.
  int major = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
  EXPECT_EQ(major, 4);
}

TEST(movie_window_test, TheRendererKeepsTheWindowItWasGiven)
{
  if (std::getenv(on_x_server_variable)) {
    PlayIntoAWindowMadeForOpenGl();
    return;
  }
  velmora_test::x_server_c server;
  if (server.GetDisplay().empty())
    GTEST_SKIP() << "no X server starts here (Xvfb)";
  // The suite's own video system is the headless one: the test runs again
  // in a process of its own, on the X server.
  const pid_t child = fork();
  if (child == 0) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);
    setenv(on_x_server_variable, "1", 1);
    // The one test runs there, whatever shard of the suite started it.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    execl("/proc/self/exe", "tests_platform", "--gtest_filter=movie_window_test.TheRendererKeepsTheWindowItWasGiven",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_EQ(velmora_test::WaitForChild(child, std::chrono::seconds(300)), 0);
}

} // namespace
