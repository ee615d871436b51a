#pragma once

// The main window: its creation, and the window procedure that builds the
// application and its states on wm_user, runs a frame on wm_user + 2,
// forwards keyboard, mouse, wheel and activation to the application and
// tears everything down on wm_destroy.

#include "app/engine_backends.h"
#include "platform/window/window.h"

class clock_c;

// Private messages of the main window.
enum main_window_message_e : uint {
  // Build the application and the states and enter the first state; lparam
  // is the script buffer.
  wm_build_game = wm_user,
  // Run one frame; answers 1 when a state ran it, 0 when nothing ran.
  wm_run_frame = wm_user + 2,
};

// Class name and title of the main window.
inline constexpr const char* main_window_name = "Velmora";

// Registers the class and makes the window over the whole screen, not yet
// shown. Throws std::runtime_error with "Unable to register window class!"
// or "Unable to create main application window!".
window_t CreateMainWindow();

window_result_t MainWindowProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam);

// The renderer, sound and input the next application is built with; null
// for the program's own.
void SetMainWindowBackends(const engine_backends_t* _backends);
// The counters the next application's clock reads; null for the system's.
void SetMainWindowClock(clock_c* _clock);
