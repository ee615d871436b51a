#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace velmora_test {

// Xvfb on a display number it picks itself, for the tests of a window on a
// real display; no display when it is missing or does not start.
class x_server_c {
public:
  x_server_c();
  ~x_server_c();
  x_server_c(const x_server_c&) = delete;
  x_server_c& operator=(const x_server_c&) = delete;

  // ":<number>", or empty.
  const std::string& GetDisplay() const { return display; }

private:
  pid_t process = -1;
  std::string display;
};

// The X server of a test whose cases run in death tests' children (each
// runs the test's body again): the test's own process starts one, a child
// takes the one its parent started. While the object lives DISPLAY names
// it; empty when no X server starts here.
class x_display_scope_c {
public:
  x_display_scope_c();
  ~x_display_scope_c();
  x_display_scope_c(const x_display_scope_c&) = delete;
  x_display_scope_c& operator=(const x_display_scope_c&) = delete;

  const std::string& GetDisplay() const { return display; }

private:
  std::optional<x_server_c> server;
  std::string display;
  std::optional<std::string> previous;
};

// Offers a display mode of that size on the X server DISPLAY names, beside
// the one it runs in, as `xrandr --newmode` and `--addmode` do. False when
// the server has no RandR output to offer it on.
bool AddXDisplayMode(int _width, int _height);

} // namespace velmora_test
