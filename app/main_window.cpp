/*
 * Holds the application and its three states and turns window messages into calls on them.
 * Everything lives in file-level variables shared by the window procedure and its helpers, so
 * there is one game at a time. Backends and clock must be set before wm_build_game arrives,
 * because BuildGame hands them to the application it creates. After that wm_run_frame drives the
 * frames until the application reports that it quits, which destroys the window and, through
 * wm_destroy, the game. Input that comes while there is no application is dropped.
 */
#include "app/main_window.h"

#include "app/application.h"
#include "app/app_state.h"
#include "app/hidden_state.h"
#include "app/state_game.h"
#include "app/state_menu.h"
#include "app/shared_flags.h"
#include "app/start_watch.h"
#include "app/command_line.h"

#include <stdexcept>

namespace {

// Kept up to date even without an application, so that BuildGame can apply an activation that came
// before it.
bool active = false;
application_c* application = nullptr;
app_state_c* hidden_state = nullptr;
app_state_c* level_state = nullptr;
app_state_c* menu_state = nullptr;
float x_factor = 0.0f;
float y_factor = 0.0f;
const engine_backends_t* backends = nullptr;
clock_c* application_clock = nullptr;

// 1 / (size - 1): the last pixel maps to 1. A window one pixel wide maps
// everything to 0 rather than dividing by zero.
float GetPixelFactor(int _size)
{
  return _size > 1 ? 1.0f / float(_size - 1) : 0.0f;
}

void UpdateFactors(window_t _window)
{
  int width = 0, height = 0;
  GetClientSize(_window, width, height);
  x_factor = GetPixelFactor(width);
  y_factor = GetPixelFactor(height);
}

void BuildGame(window_t _window, const char* _script)
{
  {
    // The first state watches itself from its Enter on.
    const start_watch_c start_watch;
    application_creation_t creation;
    creation.window = _window;
    // Stays paused through the building and the first SwitchState; the Pause call at the end then
    // follows the window's activation.
    creation.initially_paused = true;
    creation.backends = backends;
    creation.clock = application_clock;
    application = new application_c(creation);
    shared_flags[shared_flag_debug_mode] = debug_mode;
    application->ClearScreen();
    UpdateFactors(_window);
    hidden_state = new hidden_state_c(MakeClassId("hidden"));
    level_state = new state_game_c(MakeClassId("level"));
    menu_state = new state_menu_c(MakeClassId("menu"));
  }
  // A null or empty script leads to the menu; any other text enters the level and is passed on to
  // it.
  const bool start_level = _script && *_script;
  application->SwitchState(MakeClassId(start_level ? "level" : "menu"), _script ? _script : "");
  application->Pause(!active);
}

// The states go before the application they were built after. Deleting null does nothing, so a
// window destroyed before wm_build_game is fine, and the nulled application makes later messages
// skip it.
void TearDownGame()
{
  delete level_state;
  level_state = nullptr;
  delete hidden_state;
  hidden_state = nullptr;
  delete menu_state;
  menu_state = nullptr;
  delete application;
  application = nullptr;
}

// Both halves come out unsigned, 0 to 65535: 0x00C80064 gives a low word of 100 and a high word of
// 200. A signed value needs a cast to int16 at the caller.
int LowWord(intptr_t _value) { return int(uintptr_t(_value) & 0xFFFF); }
int HighWord(intptr_t _value) { return int((uintptr_t(_value) >> 16) & 0xFFFF); }

} // namespace

void SetMainWindowBackends(const engine_backends_t* _backends)
{
  backends = _backends;
}

void SetMainWindowClock(clock_c* _clock)
{
  application_clock = _clock;
}

window_t CreateMainWindow()
{
  if (!RegisterWindowClass({main_window_name, MainWindowProc}))
    throw std::runtime_error("Unable to register window class!");
  // A new window is not active until the system says so.
  active = false;
  // The flag is cleared before this call, so an activation handled during the creation is not
  // overwritten.
  window_t window = CreateScreenWindow(main_window_name, main_window_name, true);
  if (!window)
    throw std::runtime_error("Unable to create main application window!");
  return window;
}

window_result_t MainWindowProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  switch (_message) {
  case wm_build_game:
    BuildGame(_window, reinterpret_cast<const char*>(_lparam));
    return 0;
  case wm_run_frame: {
    // 1 when a state ran (and showed) its frame.
    bool ran = false;
    if (application) {
      // The result is kept in a local because DestroyWindow leads to wm_destroy, which deletes the
      // application; nothing may use it after that call.
      ran = application->Tick();
      if (application->GetStatus() == application_c::status_quit)
        DestroyWindow(_window);
    }
    return ran ? 1 : 0;
  }
  case wm_destroy:
    TearDownGame();
    PostQuitMessage(0);
    return 0;
  case wm_activateapp:
    active = _wparam == 1;
    if (application) {
      application->Pause(!active);
      SetWindowTopmost(_window, active);
    }
    return 0;
  case wm_displaychange:
    // The window covers the display in its new mode.
    MoveWindow(_window, 0, 0, LowWord(_lparam), HighWord(_lparam));
    return DefWindowProc(_window, _message, _wparam, _lparam);
  case wm_keydown:
    // The low word of lparam is the repeat count, and key_was_down_bit tells a held key's repeats
    // from a first press.
    if (application)
      application->OnKeyDown(int(_wparam), LowWord(_lparam), (_lparam & key_was_down_bit) != 0);
    return 0;
  case wm_keyup:
    if (application)
      application->OnKeyUp(int(_wparam));
    return 0;
  case wm_mousemove:
    if (application) {
      // The size is read again at each move, so the position stays right after a resize: in a
      // client area 1024 wide, x = 1023 gives 1023 / 1023 = 1.
      UpdateFactors(_window);
      application->OnMouseMove(float(LowWord(_lparam)) * x_factor, float(HighWord(_lparam)) * y_factor);
    }
    return 0;
  case wm_lbuttondown:
  case wm_lbuttonup:
    if (application)
      application->OnLeftButton(_message == wm_lbuttondown);
    return 0;
  case wm_rbuttondown:
  case wm_rbuttonup:
    if (application)
      application->OnRightButton(_message == wm_rbuttondown);
    return 0;
  case wm_mbuttondown:
  case wm_mbuttonup:
    if (application)
      application->OnMiddleButton(_message == wm_mbuttondown);
    return 0;
  case wm_mousewheel:
    // The wheel delta is signed, so the word goes through int16 before scaling by 1/120: 0xFF88 is
    // -120 and gives about -1, one notch back.
    if (application)
      application->OnMouseWheel(float(int16(uint16(HighWord(intptr_t(_wparam))))) * 0.008333334f);
    return 0;
  default:
    return DefWindowProc(_window, _message, _wparam, _lparam);
  }
}
