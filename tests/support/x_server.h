#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib's display, without Xlib's macros.
struct _XDisplay;

namespace velmora_test {

// Xvfb on a display number it picks itself, for the tests of a window on a
// real display, with a screen of that size; no display when it is missing
// or does not start.
class x_server_c {
public:
  explicit x_server_c(int _width = 640, int _height = 480);
  ~x_server_c();
  x_server_c(const x_server_c&) = delete;
  x_server_c& operator=(const x_server_c&) = delete;

  // ":<number>", or empty.
  const std::string& GetDisplay() const { return display; }

private:
  pid_t process = -1;
  std::string display;
};

// A window manager with a task bar (IceWM, as a player's desktop may run)
// on the X server DISPLAY names, with none of the user's own settings; it
// is stopped with the object. Not running when icewm is missing or does
// not take the display.
class window_manager_c {
public:
  window_manager_c();
  ~window_manager_c();
  window_manager_c(const window_manager_c&) = delete;
  window_manager_c& operator=(const window_manager_c&) = delete;

  bool IsRunning() const { return process > 0; }

private:
  pid_t process = -1;
  std::string settings_folder;
};

// The X server of a test whose cases run in death tests' children (each
// runs the test's body again): the test's own process starts one (with a
// window manager on it when asked), a child takes the one its parent
// started. While the object lives DISPLAY names it; empty when no X server
// starts here.
class x_display_scope_c {
public:
  x_display_scope_c();
  x_display_scope_c(int _width, int _height, bool _window_manager);
  ~x_display_scope_c();
  x_display_scope_c(const x_display_scope_c&) = delete;
  x_display_scope_c& operator=(const x_display_scope_c&) = delete;

  const std::string& GetDisplay() const { return display; }
  // Whether the window manager asked for runs (in a child: ran in its parent).
  bool HasWindowManager() const { return window_manager_running; }

private:
  std::optional<x_server_c> server;
  std::optional<window_manager_c> window_manager;
  std::string display;
  std::optional<std::string> previous;
  bool window_manager_running = false;
};

// Offers a display mode of that size on the X server DISPLAY names, beside
// the one it runs in, as `xrandr --newmode` and `--addmode` do. False when
// the server has no RandR output to offer it on.
bool AddXDisplayMode(int _width, int _height);

// What another program (a task bar, a pager, the user's tools) finds of a
// window, and asks of the window manager about it, through its own
// connection. Windows are X ids.
struct x_window_view_t {
  // Where the window's client area lies on the screen, and its size.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Mapped and all its ancestors too: the window manager has not
  // minimised it.
  bool viewable = false;
  // The names of its window manager states ("_NET_WM_STATE_FULLSCREEN", ...).
  std::vector<std::string> states;

  bool Has(const std::string& _state) const;
};
x_window_view_t ViewXWindow(_XDisplay* _display, unsigned long _window);
// The screen's size and what is found of the window, in words, for a
// failure's message.
std::string DescribeXWindow(_XDisplay* _display, unsigned long _window);
// The size of the screen, as it is in the display mode now.
std::pair<int, int> GetXScreenSize(_XDisplay* _display);
// The windows the window manager manages, from the bottom of the stack to
// its top.
std::vector<unsigned long> GetXStackingOrder(_XDisplay* _display);
// The window that has the input focus.
unsigned long GetXFocus(_XDisplay* _display);
// Asks the window manager to activate the window, as a task bar or a
// window switcher (Alt+Tab) does: it restores a minimised window, raises
// it and gives it the focus.
void ActivateXWindow(_XDisplay* _display, unsigned long _window);
// Asks the window manager to minimise the window, as its own button does.
void MinimiseXWindow(_XDisplay* _display, unsigned long _window);
// A plain window of another program (a terminal, say), mapped.
unsigned long MapOtherXWindow(_XDisplay* _display);

} // namespace velmora_test
