/*
 * Makes windows for tests and runs their message loop. A window's class is registered before the
 * window is made from it, and a failed step leaves the window null. On a real X server the display
 * mode is offered first, and the loop then runs until the window manager's work has settled.
 */
#include "support/test_window.h"

#include "support/x_server.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>

namespace velmora_test {

namespace {

window_result_t DefaultProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  return DefWindowProc(_window, _message, _wparam, _lparam);
}

} // namespace

// The object keeps only the pointer to the class name and uses it again in the destructor, so the
// string must outlive the object.
test_window_c::test_window_c(const char* _class_name, int _width, int _height, bool _opengl)
    : class_name(_class_name)
{
  if (!RegisterWindowClass({class_name, DefaultProc}))
    return;
  window_create_t create;
  create.class_name = class_name;
  create.width = _width;
  create.height = _height;
  create.opengl = _opengl;
  window = CreateWindow(create);
}

test_window_c::~test_window_c()
{
  DestroyWindow(window);
  window_message_t message;
  while (PeekMessage(message)) {
  }
  UnregisterWindowClass(class_name);
}

window_t ShowXScreenWindow(const char* _class_name, window_procedure_t _procedure, std::pair<int, int> _offered,
                           std::string& _why)
{
  // Overwrites a driver chosen earlier in the environment, such as the headless one.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (!AddXDisplayMode(_offered.first, _offered.second)) {
    _why = "the X server takes no display mode";
    return nullptr;
  }
  if (!RegisterWindowClass({_class_name, _procedure})) {
    _why = "no window class";
    return nullptr;
  }
  window_t window = CreateScreenWindow(_class_name, _class_name, true);
  if (!window) {
    _why = "no window";
    return nullptr;
  }
  ShowWindow(window, true);
  SetForegroundWindow(window);
  return window;
}

bool RunLoopUntilSettled(const std::function<bool()>& _condition)
{
  constexpr int settled = 50;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int held = 0;
  while (held < settled && std::chrono::steady_clock::now() < bound) {
    window_message_t message;
    while (PeekMessage(message))
      DispatchMessage(message);
    // One failed look starts the count again; with 10 ms after each look, 50 in a row take at
    // least half a second.
    held = _condition() ? held + 1 : 0;
    SDL_Delay(10);
  }
  return held >= settled;
}

} // namespace velmora_test
