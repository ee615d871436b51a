// The game's window on a real X server (Xvfb) that offers a display mode
// beside the desktop's, in a process of its own on SDL's x11 driver: the
// window in the desktop's mode and in a mode switched to, as the display
// adapter puts it there.

#include "platform/graphics/gl_adapter.h"
#include "platform/window/window.h"
#include "platform/window/x11_display.h"
#include "support/x_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// Last: Xlib's names are macros.
#include <X11/Xlib.h>

namespace {

// The server runs 640 x 480; the mode offered beside it.
constexpr int desktop_width = 640;
constexpr int desktop_height = 480;
constexpr int mode_width = 320;
constexpr int mode_height = 240;

constexpr const char* class_name = "X11 Window Test";

// As the game's renderer does, the adapter that switched the mode goes with
// the window, and gives the mode back as it goes.
std::unique_ptr<gl_adapter_c> adapter;

window_result_t GameLikeProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  if (_message == wm_destroy) {
    adapter.reset();
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(_window, _message, _wparam, _lparam);
}

[[noreturn]] void Fail(const std::string& _why)
{
  std::fprintf(stderr, "%s\n", _why.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

// The game's window, shown on the X server and put in the display mode of
// that size by the adapter.
window_t ShowGameWindowInMode(int _width, int _height, Window& _id)
{
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (!velmora_test::AddXDisplayMode(mode_width, mode_height))
    Fail("the X server takes no display mode");
  if (!RegisterWindowClass({class_name, GameLikeProc}))
    Fail("no window class");
  window_t window = CreateScreenWindow(class_name, class_name, true);
  if (!window)
    Fail("no window");
  ShowWindow(window, true);
  SetForegroundWindow(window);
  adapter = std::make_unique<gl_adapter_c>();
  gfx_display_mode_t mode;
  mode.width = uint(_width);
  mode.height = uint(_height);
  if (adapter->ChangeDisplayMode(GetSdlWindow(window), mode) != gfx_result_e::ok)
    Fail("the adapter does not switch to " + std::to_string(_width) + "x" + std::to_string(_height));
  _id = GetX11WindowId(GetSdlWindow(window));
  if (!_id)
    Fail("no X window");
  return window;
}

// The size of the display as another program finds it.
std::pair<int, int> DisplaySize(Display* _display)
{
  XWindowAttributes root;
  XGetWindowAttributes(_display, DefaultRootWindow(_display), &root);
  return {root.width, root.height};
}

// Another program's connection that hears the requests sent to the root
// window, where a window manager takes a window's requests to change its
// state (with none running, nothing else hears them).
Display* ListenAtRoot()
{
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    Fail("no second connection");
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  return display;
}

// Another program destroys the window (as `xdotool windowclose` does); the
// game's loop then runs to its end, and the process ends as the program
// does.
void DestroyedByAnotherProgram(int _width, int _height)
{
  Display* other = ListenAtRoot();
  Window id = 0;
  window_t window = ShowGameWindowInMode(_width, _height, id);
  if (DisplaySize(other) != std::make_pair(_width, _height))
    Fail("the display is not in the mode");
  XDestroyWindow(other, id);
  XSync(other, False);
  bool quit = false;
  for (int look = 0; look < 1000 && !quit; ++look) {
    window_message_t message;
    if (!PeekMessage(message))
      SDL_Delay(5);
    else if (message.message == wm_quit)
      quit = true;
    else
      DispatchMessage(message);
  }
  if (!quit || IsWindow(window))
    Fail("the window did not close");
  if (const auto size = DisplaySize(other); size != std::make_pair(desktop_width, desktop_height))
    Fail("the display stayed at " + std::to_string(size.first) + "x" + std::to_string(size.second));
  XCloseDisplay(other);
  UnregisterWindowClass(class_name);
  std::exit(0);
}

// Whether the window is in the full-screen state once the window manager
// has taken the requests about it heard so far; _before: before them.
bool IsFullScreenAsked(Display* _display, Window _window, bool _before)
{
  const Atom state = XInternAtom(_display, "_NET_WM_STATE", False);
  const Atom full_screen = XInternAtom(_display, "_NET_WM_STATE_FULLSCREEN", False);
  XSync(_display, False);
  bool asked = _before;
  XEvent event;
  while (XCheckTypedEvent(_display, ClientMessage, &event)) {
    const XClientMessageEvent& request = event.xclient;
    if (request.window != _window || request.message_type != state || request.format != 32 ||
        (Atom(request.data.l[1]) != full_screen && Atom(request.data.l[2]) != full_screen))
      continue;
    // Remove, add, toggle.
    asked = request.data.l[0] == 2 ? !asked : request.data.l[0] == 1;
  }
  return asked;
}

// The window goes full screen in the mode, the desktop's or another, and
// leaves the state as the mode is given back.
void FullScreenInMode(int _width, int _height)
{
  Display* other = ListenAtRoot();
  Window id = 0;
  window_t window = ShowGameWindowInMode(_width, _height, id);
  if (!IsFullScreenAsked(other, id, false))
    Fail("the window is not asked to be full screen");
  XWindowAttributes covered;
  XGetWindowAttributes(other, id, &covered);
  if (DisplaySize(other) != std::make_pair(_width, _height) || covered.width != _width || covered.height != _height)
    Fail("the window does not cover the display in the mode");
  adapter->RestoreDisplayMode();
  if (IsFullScreenAsked(other, id, true))
    Fail("the window stays full screen with the mode given back");
  if (DisplaySize(other) != std::make_pair(desktop_width, desktop_height))
    Fail("the desktop's mode is not back");
  XCloseDisplay(other);
  DestroyWindow(window);
  adapter.reset();
  UnregisterWindowClass(class_name);
  std::exit(0);
}

// Plays the case in a process of its own (a death test's child runs the
// test's body again) in each mode, the window's display mode switched to
// and the desktop's own; the process must end with status 0.
void PlayInEveryMode(void (*_play)(int _width, int _height))
{
  const velmora_test::x_display_scope_c server;
  if (server.GetDisplay().empty())
    GTEST_SKIP() << "no X server starts here (Xvfb)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<int, int> modes[] = {{mode_width, mode_height}, {desktop_width, desktop_height}};
  for (const auto& [width, height] : modes) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    EXPECT_EXIT(_play(width, height), testing::ExitedWithCode(0), "");
  }
}

TEST(x11_window_test, AWindowAnotherProgramDestroysEndsAsACloseInEveryMode)
{
  PlayInEveryMode(DestroyedByAnotherProgram);
}

TEST(x11_window_test, TheWindowIsFullScreenForTheWindowManagerInEveryMode)
{
  PlayInEveryMode(FullScreenInMode);
}

} // namespace
