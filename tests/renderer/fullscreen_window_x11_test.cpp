// The full-screen renderer's window on a real X server (Xvfb) under a window
// manager with a task bar (IceWM), in a process of its own on SDL's x11
// driver: whatever display mode the renderer is made with (one switched to,
// the desktop's own, or none, which keeps the desktop's as when a kept mode
// is gone from the display), its window is full screen for the window
// manager, so that the task bar stays under it, and covers the screen.

#include "platform/window/window.h"
#include "platform/window/x11_display.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_renderer.h"
#include "support/test_window.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Last: Xlib's names are macros.
#include <X11/Xlib.h>

namespace {

// The server runs 1024 x 768 and offers 800 x 600 beside it.
constexpr int desktop_width = 1024;
constexpr int desktop_height = 768;
constexpr int mode_width = 800;
constexpr int mode_height = 600;

constexpr const char* class_name = "Full Screen Window Test";

[[noreturn]] void Fail(const std::string& _why)
{
  std::fprintf(stderr, "%s\n", _why.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

// The game's window, shown and active, gets the renderer made with the
// display mode _display, then is found at _width x _height.
void ShowRendererWindow(d3d_display_config_c _display, int _width, int _height)
{
  std::string why;
  window_t window = velmora_test::ShowXScreenWindow(class_name, DefWindowProc, {mode_width, mode_height}, why);
  if (!window)
    Fail(why);
  Display* other = XOpenDisplay(nullptr);
  const Window id = GetX11WindowId(GetSdlWindow(window));
  if (!other || !id)
    Fail("no X window");
  try {
    fullscreen_d3d_renderer_c renderer(GetSdlWindow(window), d3d_render_config_c(), _display);
    auto is_full_screen = [&] {
      const velmora_test::x_window_view_t view = velmora_test::ViewXWindow(other, id);
      return view.viewable && view.Has("_NET_WM_STATE_FULLSCREEN") && view.x == 0 && view.y == 0 &&
             view.width == _width && view.height == _height &&
             velmora_test::GetXScreenSize(other) == std::make_pair(_width, _height);
    };
    if (!velmora_test::RunLoopUntilSettled(is_full_screen))
      Fail("the window is not full screen over the screen: " + velmora_test::DescribeXWindow(other, id));
  } catch (const d3d_error_c& error) {
    Fail(std::string("no renderer: ") + error.what());
  }
  XCloseDisplay(other);
  DestroyWindow(window);
  UnregisterWindowClass(class_name);
  std::exit(0);
}

TEST(fullscreen_window_x11_test, UnderAWindowManagerTheWindowIsFullScreenInEveryMode)
{
  const velmora_test::x_display_scope_c server(desktop_width, desktop_height, true);
  if (server.GetDisplay().empty())
    GTEST_SKIP() << "no X server starts here (Xvfb)";
  if (!server.HasWindowManager())
    GTEST_SKIP() << "no window manager starts here (icewm; scripts/deps installs it)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct mode_case_t {
    d3d_display_config_c display;
    int width;
    int height;
  };
  const mode_case_t cases[] = {
      {d3d_display_config_c(mode_width, mode_height, 32, 0), mode_width, mode_height},
      {d3d_display_config_c(desktop_width, desktop_height, 32, 0), desktop_width, desktop_height},
      // No mode of its own: the desktop's is kept.
      {d3d_display_config_c(), desktop_width, desktop_height},
  };
  for (const mode_case_t& entry : cases) {
    SCOPED_TRACE(testing::Message() << entry.display.width << "x" << entry.display.height);
    EXPECT_EXIT(ShowRendererWindow(entry.display, entry.width, entry.height), testing::ExitedWithCode(0), "");
  }
}

} // namespace
