// The game's window on a real X server (Xvfb) that offers a display mode
// beside the desktop's, in a process of its own on SDL's x11 driver: the
// window in the desktop's mode and in a mode switched to, as the display
// adapter puts it there, without a window manager and under one with a
// task bar (IceWM).

#include "platform/graphics/gl_adapter.h"
#include "platform/window/window.h"
#include "platform/window/x11_display.h"
#include "support/test_window.h"
#include "support/x_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Under the window manager the server runs 1024 x 768 (the task bar is
// laid out as on a desktop) and offers 800 x 600 beside it.
constexpr int managed_desktop_width = 1024;
constexpr int managed_desktop_height = 768;
constexpr int managed_mode_width = 800;
constexpr int managed_mode_height = 600;

constexpr const char* class_name = "X11 Window Test";

// As the game's renderer does, the adapter that switched the mode goes with
// the window, and gives the mode back as it goes.
std::unique_ptr<gl_adapter_c> adapter;
// As the game's main window keeps it.
bool active = false;

// Handles what the window layer tells as the game's main window does: the
// activation puts the window in the topmost band or out of it, a new
// display mode moves the window over the display.
window_result_t GameLikeProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  switch (_message) {
  case wm_destroy:
    adapter.reset();
    PostQuitMessage(0);
    return 0;
  case wm_activateapp:
    active = _wparam == 1;
    SetWindowTopmost(_window, active);
    return 0;
  case wm_displaychange:
    MoveWindow(_window, 0, 0, int(_lparam & 0xFFFF), int((_lparam >> 16) & 0xFFFF));
    return DefWindowProc(_window, _message, _wparam, _lparam);
  default:
    return DefWindowProc(_window, _message, _wparam, _lparam);
  }
}

[[noreturn]] void Fail(const std::string& _why)
{
  std::fprintf(stderr, "%s\n", _why.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

// The game's window, shown on the X server and put in the display mode of
// that size by the adapter; the server offers the mode _offered beside its
// own.
window_t ShowGameWindowInMode(int _width, int _height, Window& _id,
                              std::pair<int, int> _offered = {mode_width, mode_height})
{
  std::string why;
  window_t window = velmora_test::ShowXScreenWindow(class_name, GameLikeProc, _offered, why);
  if (!window)
    Fail(why);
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

std::string Describe(Display* _display, Window _window)
{
  return velmora_test::DescribeXWindow(_display, _window) + (active ? ", active" : ", inactive");
}

// The active game's window is shown in the full-screen state over the
// whole screen, and the screen is in the mode.
bool IsActiveFullScreenInMode(Display* _display, Window _window, int _width, int _height)
{
  const velmora_test::x_window_view_t view = velmora_test::ViewXWindow(_display, _window);
  return active && view.viewable && view.Has("_NET_WM_STATE_FULLSCREEN") && view.x == 0 && view.y == 0 &&
         view.width == _width && view.height == _height &&
         velmora_test::GetXScreenSize(_display) == std::make_pair(_width, _height);
}

window_t ShowManagedGameWindow(Display* _display, int _width, int _height, Window& _id)
{
  window_t window = ShowGameWindowInMode(_width, _height, _id, {managed_mode_width, managed_mode_height});
  if (!velmora_test::RunLoopUntilSettled([&] { return IsActiveFullScreenInMode(_display, _id, _width, _height); }))
    Fail("the window does not start full screen in the mode: " + Describe(_display, _id));
  return window;
}

void EndManagedCase(Display* _display, window_t _window)
{
  XCloseDisplay(_display);
  DestroyWindow(_window);
  adapter.reset();
  UnregisterWindowClass(class_name);
  std::exit(0);
}

// The player minimises the game (the window manager's button), then brings
// it back (Alt+Tab or the task bar): the window comes back in the mode at
// the mode's size.
void RestoredAfterMinimise(int _width, int _height)
{
  Display* other = XOpenDisplay(nullptr);
  Window id = 0;
  window_t window = ShowManagedGameWindow(other, _width, _height, id);
  velmora_test::MinimiseXWindow(other, id);
  if (!velmora_test::RunLoopUntilSettled([&] { return !active && !velmora_test::ViewXWindow(other, id).viewable; }))
    Fail("the window is not minimised: " + Describe(other, id));
  velmora_test::ActivateXWindow(other, id);
  if (!velmora_test::RunLoopUntilSettled([&] { return IsActiveFullScreenInMode(other, id, _width, _height); }))
    Fail("the window does not come back full screen at the mode's size: " + Describe(other, id));
  EndManagedCase(other, window);
}

// The player switches to another program's window (Alt+Tab): the game
// lets it be seen, whether the game is minimised or only under it; back,
// the game is full screen in its mode again.
void OtherWindowSeenAfterSwitch(int _width, int _height)
{
  Display* other = XOpenDisplay(nullptr);
  Window id = 0;
  window_t window = ShowManagedGameWindow(other, _width, _height, id);
  const Window terminal = velmora_test::MapOtherXWindow(other);
  auto is_managed = [&] {
    const std::vector<unsigned long> stack = velmora_test::GetXStackingOrder(other);
    return std::find(stack.begin(), stack.end(), terminal) != stack.end();
  };
  if (!velmora_test::RunLoopUntilSettled(is_managed))
    Fail("the window manager does not take the other window");
  velmora_test::ActivateXWindow(other, terminal);
  auto is_seen = [&] {
    const std::vector<unsigned long> stack = velmora_test::GetXStackingOrder(other);
    const auto game = std::find(stack.begin(), stack.end(), id);
    const auto other_window = std::find(stack.begin(), stack.end(), terminal);
    const bool game_below = game != stack.end() && other_window != stack.end() && game < other_window;
    return !active && velmora_test::GetXFocus(other) == terminal &&
           (game_below || !velmora_test::ViewXWindow(other, id).viewable);
  };
  if (!velmora_test::RunLoopUntilSettled(is_seen))
    Fail("the other window is not seen: " + Describe(other, id));
  velmora_test::ActivateXWindow(other, id);
  if (!velmora_test::RunLoopUntilSettled([&] { return IsActiveFullScreenInMode(other, id, _width, _height); }))
    Fail("the window does not come back full screen at the mode's size: " + Describe(other, id));
  EndManagedCase(other, window);
}

// As PlayInEveryMode, on a server of its own under the window manager.
void PlayManagedInEveryMode(void (*_play)(int _width, int _height))
{
  const velmora_test::x_display_scope_c server(managed_desktop_width, managed_desktop_height, true);
  if (server.GetDisplay().empty())
    GTEST_SKIP() << "no X server starts here (Xvfb)";
  if (!server.HasWindowManager())
    GTEST_SKIP() << "no window manager starts here (icewm; scripts/deps installs it)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<int, int> modes[] = {{managed_mode_width, managed_mode_height},
                                       {managed_desktop_width, managed_desktop_height}};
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

TEST(x11_window_test, UnderAWindowManagerAMinimisedWindowComesBackAtItsSizeInEveryMode)
{
  PlayManagedInEveryMode(RestoredAfterMinimise);
}

TEST(x11_window_test, UnderAWindowManagerASwitchLetsTheOtherWindowBeSeenInEveryMode)
{
  PlayManagedInEveryMode(OtherWindowSeenAfterSwitch);
}

} // namespace
