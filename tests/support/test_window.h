#pragma once

#include "platform/window/window.h"

#include <functional>
#include <string>
#include <utility>

namespace velmora_test {

// A headless window of a class of its own whose procedure leaves every
// message to the layer's default handling. Destroying the object destroys
// the window, drops what is still queued and unregisters the class.
class test_window_c {
public:
  // With _opengl the window can carry the OpenGL device.
  test_window_c(const char* _class_name, int _width, int _height, bool _opengl = false);
  ~test_window_c();
  test_window_c(const test_window_c&) = delete;
  test_window_c& operator=(const test_window_c&) = delete;

  // Null when the window could not be made.
  window_t Get() const { return window; }

private:
  const char* class_name;
  window_t window = nullptr;
};

// On the X server DISPLAY names, through SDL's x11 driver: offers the
// display mode _offered beside the server's own, registers the class and
// makes the program's screen window (for OpenGL), shown and given the
// focus. Null, with the step that failed in _why, when one does.
window_t ShowXScreenWindow(const char* _class_name, window_procedure_t _procedure, std::pair<int, int> _offered,
                           std::string& _why);

// Runs the program's loop (every message dispatched to its window) until
// the condition has held at 50 looks in a row, so that what a window
// manager and the windows did about it has settled, for a minute at most;
// whether it held.
bool RunLoopUntilSettled(const std::function<bool()>& _condition);

} // namespace velmora_test
