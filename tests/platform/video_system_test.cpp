// The OpenGL driver under the video system (Mesa's DRI driver) stays loaded
// until the process is gone, on a real X server (Xvfb) as headless: the leak
// check runs after the video system has closed, and what the driver keeps
// for the process is only recognised as the driver's while its library is
// still there. Each video driver runs in a process of its own, whose exit
// handlers run as the program's do.
#include "platform/window/window.h"
#include "support/test_window.h"
#include "support/x_server.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The DRI drivers loaded while the video system ran.
std::vector<std::string> drivers;

void NoteLoadedDrivers()
{
  dl_iterate_phdr(
      [](dl_phdr_info* _info, size_t, void*) {
        const std::string name = _info->dlpi_name ? _info->dlpi_name : "";
        if (name.find("/dri/") != std::string::npos && name.ends_with("_dri.so"))
          drivers.push_back(name);
        return 0;
      },
      nullptr);
}

// Runs after the video system's own exit handler, which was put in place
// after this one.
void CheckDriversStillLoaded()
{
  for (const std::string& driver : drivers) {
    void* handle = dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
      std::fprintf(stderr, "%s was unloaded\n", driver.c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
    dlclose(handle);
  }
}

// Plays in the death test's child, and ends it through exit().
void DrawThenExit(const char* _driver)
{
  setenv("SDL_VIDEODRIVER", _driver, 1);
  std::atexit(CheckDriversStillLoaded);
  {
    velmora_test::test_window_c window("Driver Lifetime", 64, 48, true);
    if (!window.Get()) {
      std::fputs("no OpenGL window\n", stderr);
      std::_Exit(2);
    }
    SDL_GLContext context = SDL_GL_CreateContext(GetSdlWindow(window.Get()));
    if (!context) {
      std::fprintf(stderr, "no context: %s\n", SDL_GetError());
      std::_Exit(2);
    }
    SDL_GL_DeleteContext(context);
  }
  NoteLoadedDrivers();
  if (drivers.empty()) {
    std::fputs("no DRI driver was loaded\n", stderr);
    std::_Exit(2);
  }
  std::exit(0);
}

TEST(video_system_test, TheOpenGlDriverStaysLoadedPastTheVideoSystemsEnd)
{
  const velmora_test::x_display_scope_c server;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* driver : {"offscreen", "x11"}) {
    SCOPED_TRACE(driver);
    if (std::strcmp(driver, "x11") == 0 && server.GetDisplay().empty()) {
      std::fputs("no X server starts here (Xvfb): the x11 driver is not tried\n", stderr);
      continue;
    }
    EXPECT_EXIT(DrawThenExit(driver), testing::ExitedWithCode(0), "");
  }
}

} // namespace
