#include "platform/window/window.h"

#include "platform/failure_reason.h"
#include "platform/screen.h"
#include "platform/window/window_events.h"
#include "platform/window/x11_display.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct window_record_t {
  SDL_Window* sdl_window = nullptr;
  std::string class_name;
  window_procedure_t procedure = nullptr;
  std::function<void()> painter;
  bool destroying = false;
  // A stop signal's close request is queued for it already.
  bool told_to_stop = false;
};

namespace {

struct registered_class_t {
  std::string name;
  window_procedure_t procedure;
};

struct window_system_t {
  std::vector<registered_class_t> classes;
  std::vector<std::unique_ptr<window_record_t>> windows;
  std::mutex queue_lock;
  std::deque<window_message_t> queue;
  // The buttons and keys that went down since the queue last ran empty
  // (the loop runs a frame then), with the window they went down in.
  std::vector<std::pair<window_t, uint>> pressed_this_frame;
  Uint32 wake_event = 0;
  display_mode_seen_t display_mode;
  // The window that has the focus where the video system keeps none.
  window_t headless_focus = nullptr;
};

window_system_t& System()
{
  static window_system_t system;
  return system;
}

// Set from the signal handler, read by the main thread.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int)
{
  stop_requested.store(true);
}

// Every window that has not heard of the stop yet is asked to close.
void PassOnStopRequest()
{
  if (!stop_requested.load())
    return;
  for (const auto& window : System().windows) {
    if (window->told_to_stop)
      continue;
    window->told_to_stop = true;
    PostMessage(window.get(), wm_close, 0, 0);
  }
}

registered_class_t* FindClass(const char* _name)
{
  for (registered_class_t& entry : System().classes)
    if (_name && strcasecmp(entry.name.c_str(), _name) == 0)
      return &entry;
  return nullptr;
}

bool IsHeadlessDriver(const char* _driver)
{
  return !_driver || strcasecmp(_driver, "offscreen") == 0 || strcasecmp(_driver, "dummy") == 0;
}

// Whether the user chose SDL's driver (SDL_VIDEODRIVER may name several).
bool IsDriverAskedFor(const char* _driver)
{
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return _driver && asked && strcasestr(asked, _driver) != nullptr;
}

bool video_held = false;

// Every library loaded now stays until the process is gone, whoever loaded
// it and whatever closes it later.
void KeepLoadedLibraries()
{
  dl_iterate_phdr(
      [](dl_phdr_info* _info, size_t, void*) {
        // The program itself and the kernel's page have no file to name.
        if (_info->dlpi_name && *_info->dlpi_name)
          if (void* handle = dlopen(_info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
        return 0;
      },
      nullptr);
}

// The OpenGL library is not given back, and neither is the driver under it:
// both stay loaded until the process is gone, so that what the driver keeps
// for the process is still named by its library when the leak check runs
// after this. SDL's X11 driver closes its display here, and the display's
// GLX state unloads the DRI driver and the DRM libraries it brought along.
void ReleaseVideoSystem()
{
  // Xlib's own error handler, back from here on, ends the program.
  SyncX11Display();
  KeepLoadedLibraries();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// SDL falls back to its offscreen driver when no display answers, and the
// program would then run with nothing on the screen. An X server without
// other clients resets itself when its last client goes, and refuses the
// connections that arrive meanwhile: a display that refused once is asked
// again for a while, and once it answered the program stays connected
// until it ends, so that it never causes such a reset itself.
bool StartVideo()
{
  constexpr int attempts = 12;
  constexpr Uint32 attempt_pause_ms = 250;
  static bool display_missing = false;
  InstallX11Handlers();
  for (int attempt = 0; !display_missing; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      SetFailureReason(std::string("SDL cannot start its video system: ") + SDL_GetError());
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!IsHeadlessDriver(driver) || IsDriverAskedFor(driver)) {
      if (HoldVideoSystem())
        return true;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (attempt + 1 == attempts)
      display_missing = true;
    else
      SDL_Delay(attempt_pause_ms);
  }
  const char* display = std::getenv("DISPLAY");
  SetFailureReason(std::string("no display answers (DISPLAY=") + (display ? display : "unset") +
                   "); SDL_VIDEODRIVER=offscreen runs without one");
  return false;
}

// Moves the focus the layer keeps for a headless video system; null: no
// window has it.
void MoveHeadlessFocus(window_t _window)
{
  window_system_t& system = System();
  if (system.headless_focus == _window)
    return;
  if (system.headless_focus)
    PostMessage(system.headless_focus, wm_activateapp, 0, 0);
  system.headless_focus = _window;
  if (_window)
    PostMessage(_window, wm_activateapp, 1, 0);
}

void WakeWaitingLoop()
{
  const Uint32 wake = System().wake_event;
  if (wake == 0 || wake == Uint32(-1))
    return;
  SDL_Event event{};
  event.type = wake;
  SDL_PushEvent(&event);
}

} // namespace

bool HoldVideoSystem()
{
  if (video_held)
    return true;
  InstallX11Handlers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    SetFailureReason(std::string("SDL cannot start its video system: ") + SDL_GetError());
    return false;
  }
  video_held = true;
  // The layer minimises a full-screen window that loses the focus itself
  // (MinimiseOnFocusLoss), SDL never does.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0", SDL_HINT_OVERRIDE);
  WatchX11Display();
  // Without OpenGL the windows still show (the movies draw without it).
  SDL_GL_LoadLibrary(nullptr);
  std::atexit(ReleaseVideoSystem);
  return true;
}

bool RegisterWindowClass(const window_class_t& _class)
{
  if (!_class.name || !*_class.name || !_class.procedure || FindClass(_class.name))
    return false;
  if (!StartVideo())
    return false;
  // The screen saver and the monitor's power-down stay off while the
  // program's windows exist.
  SDL_DisableScreenSaver();
  window_system_t& system = System();
  if (system.wake_event == 0)
    system.wake_event = SDL_RegisterEvents(1);
  system.classes.push_back({_class.name, _class.procedure});
  return true;
}

bool UnregisterWindowClass(const char* _name)
{
  window_system_t& system = System();
  registered_class_t* entry = FindClass(_name);
  if (!entry)
    return false;
  for (const auto& window : system.windows)
    if (strcasecmp(window->class_name.c_str(), entry->name.c_str()) == 0)
      return false;
  system.classes.erase(system.classes.begin() + (entry - system.classes.data()));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

window_t CreateWindow(const window_create_t& _create)
{
  registered_class_t* entry = FindClass(_create.class_name);
  if (!entry)
    return nullptr;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  if (_create.topmost)
    flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (_create.opengl) {
    flags |= SDL_WINDOW_OPENGL;
    // The graphics device draws into buffers of its own and only copies the
    // finished picture to the window: a depth buffer there would be held
    // and cleared for nothing.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  }
  SDL_Window* sdl_window = SDL_CreateWindow(_create.title ? _create.title : "", _create.x, _create.y,
                                            std::max(_create.width, 1), std::max(_create.height, 1), flags);
  if (!sdl_window) {
    SetFailureReason(std::string("SDL cannot create the window: ") + SDL_GetError());
    return nullptr;
  }
  auto record = std::make_unique<window_record_t>();
  record->sdl_window = sdl_window;
  record->class_name = entry->name;
  record->procedure = entry->procedure;
  window_t window = record.get();
  System().windows.push_back(std::move(record));
  WatchX11Display(sdl_window);
  if (SendMessage(window, wm_create, 0, _create.create_parameter) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

window_t CreateScreenWindow(const char* _class_name, const char* _title, bool _opengl)
{
  window_create_t create;
  create.class_name = _class_name;
  create.title = _title;
  GetScreenSize(create.width, create.height);
  create.topmost = true;
  create.opengl = _opengl;
  return CreateWindow(create);
}

bool IsWindow(window_t _window)
{
  if (!_window)
    return false;
  for (const auto& window : System().windows)
    if (window.get() == _window)
      return true;
  return false;
}

bool DestroyWindow(window_t _window)
{
  if (!IsWindow(_window) || _window->destroying)
    return false;
  _window->destroying = true;
  _window->procedure(_window, wm_destroy, 0, 0);
  window_system_t& system = System();
  if (system.headless_focus == _window)
    system.headless_focus = nullptr;
  PrepareX11WindowEnd(_window->sdl_window);
  SDL_DestroyWindow(_window->sdl_window);
  // A window that another program destroyed cannot be destroyed again: the
  // error comes back while the window is still known as gone.
  SyncX11Display();
  {
    std::lock_guard<std::mutex> lock(system.queue_lock);
    std::erase_if(system.queue, [&](const window_message_t& _message) { return _message.window == _window; });
  }
  std::erase_if(system.windows, [&](const std::unique_ptr<window_record_t>& _record) { return _record.get() == _window; });
  return true;
}

window_result_t SendMessage(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  if (!IsWindow(_window))
    return 0;
  return _window->procedure(_window, _message, _wparam, _lparam);
}

bool PostMessage(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  if (!_window)
    return false;
  window_system_t& system = System();
  {
    std::lock_guard<std::mutex> lock(system.queue_lock);
    system.queue.push_back({_window, _message, _wparam, _lparam});
  }
  WakeWaitingLoop();
  return true;
}

void PutBackMessages(const std::vector<window_message_t>& _messages)
{
  if (_messages.empty())
    return;
  window_system_t& system = System();
  {
    std::lock_guard<std::mutex> lock(system.queue_lock);
    system.queue.insert(system.queue.begin(), _messages.begin(), _messages.end());
  }
  WakeWaitingLoop();
}

void PostQuitMessage(int _exit_code)
{
  window_system_t& system = System();
  std::lock_guard<std::mutex> lock(system.queue_lock);
  system.queue.push_back({nullptr, wm_quit, uintptr_t(intptr_t(_exit_code)), 0});
}

void CatchStopSignals()
{
  // SDL puts its own handler only where it finds the default one, so it
  // leaves this one alone. Interrupted system calls go on.
  struct sigaction action{};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // The terminal that started the game closing.
  sigaction(SIGHUP, &action, nullptr);
}

bool IsStopRequested()
{
  return stop_requested.load();
}

namespace {

// What a press or a release is about: a mouse button or a virtual key.
// Zero for other messages and for key repeats.
uint PressedControl(const window_message_t& _message, bool& _down)
{
  constexpr uint button = 0x10000;
  _down = false;
  switch (_message.message) {
  case wm_lbuttondown: _down = true; return button;
  case wm_lbuttonup: return button;
  case wm_rbuttondown: _down = true; return button + 1;
  case wm_rbuttonup: return button + 1;
  case wm_mbuttondown: _down = true; return button + 2;
  case wm_mbuttonup: return button + 2;
  case wm_keydown:
  case wm_syskeydown:
    _down = true;
    return (_message.lparam & key_was_down_bit) ? 0 : uint(_message.wparam & 0xFFFF);
  case wm_keyup:
  case wm_syskeyup: return uint(_message.wparam & 0xFFFF);
  default: return 0;
  }
}

// The program looks at its input once a frame, and a frame runs whenever
// the queue is empty. A release that follows its own press before a frame
// ran would leave the frame seeing neither the press nor a click, so it
// waits: the queue answers empty once, the frame sees the press, and the
// release comes with the next one.
bool TakeMessage(window_message_t& _message)
{
  window_system_t& system = System();
  std::lock_guard<std::mutex> lock(system.queue_lock);
  auto& pressed = system.pressed_this_frame;
  if (system.queue.empty()) {
    pressed.clear();
    return false;
  }
  const window_message_t& next = system.queue.front();
  bool down = false;
  const uint control = PressedControl(next, down);
  const auto seen = std::find(pressed.begin(), pressed.end(), std::make_pair(next.window, control));
  if (control != 0 && !down && seen != pressed.end()) {
    pressed.clear();
    return false;
  }
  if (control != 0 && down && seen == pressed.end())
    pressed.emplace_back(next.window, control);
  _message = next;
  system.queue.pop_front();
  return true;
}

bool HasQueuedMessage()
{
  window_system_t& system = System();
  std::lock_guard<std::mutex> lock(system.queue_lock);
  return !system.queue.empty();
}

// A window that SDL took out of its full-screen state as it was minimised
// is taken out of it for the window manager too, so that it comes back at
// its size (x11_display.h). One brought back already is left alone: SDL has
// asked for the state again.
void NoteMinimised(const SDL_WindowEvent& _event)
{
  window_t window = FindWindowOfSdlId(_event.windowID);
  if (!window)
    return;
  const Uint32 flags = SDL_GetWindowFlags(window->sdl_window);
  if ((flags & SDL_WINDOW_MINIMIZED) != 0 && (flags & SDL_WINDOW_FULLSCREEN) != 0)
    LeaveX11FullScreenWhileMinimised(window->sdl_window);
}

// A full-screen window that loses the focus is minimised, in the desktop's
// own mode as in a mode switched to: the window the player switched to is
// seen, and the game waits on the task bar. Shown, a full-screen window
// would stay at the top of the window manager's stack: SDL leaves the
// topmost band by writing the window's state list, which a window manager
// does not read from a window it shows. SDL's own minimising (in a mode
// switched to only) gives the desktop its mode back and leaves the
// full-screen state while the window is still shown at the top of the
// stack, where a window manager may give it the focus back (IceWM does in
// some runs): the game came back over the window switched to. Here the window manager
// minimises the window first, and SDL, hearing it is, gives the mode back.
void MinimiseOnFocusLoss(const SDL_WindowEvent& _event)
{
  window_t window = FindWindowOfSdlId(_event.windowID);
  if (!window || IsHeadlessVideo())
    return;
  // Not when the focus came back meanwhile.
  const Uint32 flags = SDL_GetWindowFlags(window->sdl_window);
  if ((flags & SDL_WINDOW_FULLSCREEN) == 0 || (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_INPUT_FOCUS)) != 0)
    return;
  if (!MinimiseX11Window(window->sdl_window))
    SDL_MinimizeWindow(window->sdl_window);
}

void TranslateEvent(const SDL_Event& _event)
{
  if (_event.type == System().wake_event)
    return;
  if (_event.type == SDL_WINDOWEVENT && _event.window.event == SDL_WINDOWEVENT_MINIMIZED)
    NoteMinimised(_event.window);
  if (_event.type == SDL_WINDOWEVENT && _event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
    MinimiseOnFocusLoss(_event.window);
  std::vector<window_message_t> messages;
  TranslateSdlEvent(_event, messages);
  for (const window_message_t& message : messages)
    PostMessage(message.window, message.message, message.wparam, message.lparam);
}

} // namespace

window_t FindWindowOfSdlId(uint32 _id)
{
  for (const auto& window : System().windows)
    if (SDL_GetWindowID(window->sdl_window) == _id)
      return window.get();
  return nullptr;
}

namespace {

std::function<unsigned long(SDL_Window*)>& SystemIdReader()
{
  static std::function<unsigned long(SDL_Window*)> reader;
  return reader;
}

} // namespace

window_t FindWindowOfSystemId(unsigned long _id)
{
  if (_id == 0)
    return nullptr;
  // Asked each time: SDL makes a new system window under the same SDL
  // window when a renderer needs another kind (the movies' does).
  for (const auto& window : System().windows) {
    const unsigned long id =
        SystemIdReader() ? SystemIdReader()(window->sdl_window) : GetX11WindowId(window->sdl_window);
    if (id == _id)
      return window.get();
  }
  return nullptr;
}

void SetSystemIdReader(std::function<unsigned long(SDL_Window*)> _reader)
{
  SystemIdReader() = std::move(_reader);
}

void ForEachWindow(const std::function<void(window_t)>& _action)
{
  std::vector<window_t> windows;
  for (const auto& window : System().windows)
    windows.push_back(window.get());
  for (window_t window : windows)
    _action(window);
}

void PumpWindowEvents()
{
  PassOnStopRequest();
  ReviewX11Errors();
  if (!SDL_WasInit(SDL_INIT_VIDEO))
    return;
  SDL_Event event;
  while (SDL_PollEvent(&event))
    TranslateEvent(event);
  // SDL tells no window of a new display mode; the windows that follow the
  // display learn of it here, as they would from the system.
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
    std::vector<window_message_t> messages;
    TranslateDisplayMode(mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format)), System().display_mode, messages);
    for (const window_message_t& message : messages)
      PostMessage(message.window, message.message, message.wparam, message.lparam);
  }
}

bool IsCloseQueued()
{
  window_system_t& system = System();
  std::lock_guard<std::mutex> lock(system.queue_lock);
  return std::any_of(system.queue.begin(), system.queue.end(),
                     [](const window_message_t& _message) { return _message.message == wm_close; });
}

bool IsMessageQueued(window_t _window, uint _message)
{
  window_system_t& system = System();
  std::lock_guard<std::mutex> lock(system.queue_lock);
  return std::any_of(system.queue.begin(), system.queue.end(), [&](const window_message_t& _queued) {
    return _queued.window == _window && _queued.message == _message;
  });
}

bool PeekMessage(window_message_t& _message)
{
  PumpWindowEvents();
  return TakeMessage(_message);
}

int GetMessage(window_message_t& _message)
{
  for (;;) {
    if (PeekMessage(_message))
      return _message.message == wm_quit ? 0 : 1;
    // A release held back for a frame is taken at the next look.
    if (HasQueuedMessage())
      continue;
    SDL_Event event;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_WaitEventTimeout(&event, 50))
      TranslateEvent(event);
    else if (!SDL_WasInit(SDL_INIT_VIDEO))
      SDL_Delay(1);
  }
}

bool WaitMessage(int _milliseconds)
{
  PumpWindowEvents();
  if (HasQueuedMessage())
    return true;
  SDL_Event event;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_WaitEventTimeout(&event, std::max(_milliseconds, 0)))
      TranslateEvent(event);
  } else {
    SDL_Delay(Uint32(std::max(_milliseconds, 0)));
  }
  return HasQueuedMessage();
}

window_result_t DispatchMessage(const window_message_t& _message)
{
  if (_message.message == wm_quit)
    return 0;
  return SendMessage(_message.window, _message.message, _message.wparam, _message.lparam);
}

window_result_t DefWindowProc(window_t _window, uint _message, uintptr_t, intptr_t)
{
  if (!IsWindow(_window))
    return 0;
  if (_message == wm_close)
    DestroyWindow(_window);
  else if (_message == wm_paint && _window->painter)
    _window->painter();
  return 0;
}

void ShowWindow(window_t _window, bool _show)
{
  if (!IsWindow(_window))
    return;
  const bool was_shown = (SDL_GetWindowFlags(_window->sdl_window) & SDL_WINDOW_SHOWN) != 0;
  // SDL waits for the server's news that the window is mapped or unmapped,
  // which a window another program destroyed never gets. Nothing shows a
  // window that is gone; hiding it goes on, as SDL's own flags follow.
  if (_show) {
    if (IsX11WindowGone(_window->sdl_window))
      return;
    SDL_ShowWindow(_window->sdl_window);
  } else {
    PrepareX11WindowEnd(_window->sdl_window);
    SDL_HideWindow(_window->sdl_window);
  }
  if (!IsHeadlessVideo() || was_shown == _show)
    return;
  if (_show)
    MoveHeadlessFocus(_window);
  else if (System().headless_focus == _window)
    MoveHeadlessFocus(nullptr);
}

void SetForegroundWindow(window_t _window)
{
  if (!IsWindow(_window))
    return;
  SDL_Window* window = _window->sdl_window;
  // A minimised window is not on the screen, and cannot take the focus.
  // Restoring one waits for its mapping, as showing it does (ShowWindow).
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) {
    if (IsX11WindowGone(window))
      return;
    SDL_RestoreWindow(window);
  }
  SDL_RaiseWindow(window);
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0)
    return;
  if (IsHeadlessVideo()) {
    MoveHeadlessFocus(_window);
    return;
  }
  // Raising only asks the window manager for the focus: with none, or one
  // that refuses a request it did not see the user make, the window would
  // stay inactive (and the game paused) after another of the program's
  // windows had the focus. Drivers without the call (Wayland) leave the
  // focus to the compositor.
  SDL_SetWindowInputFocus(window);
}

void SetWindowTopmost(window_t _window, bool _topmost)
{
  if (IsWindow(_window))
    SDL_SetWindowAlwaysOnTop(_window->sdl_window, _topmost ? SDL_TRUE : SDL_FALSE);
}

void MoveWindow(window_t _window, int _x, int _y, int _width, int _height)
{
  if (!IsWindow(_window))
    return;
  SDL_SetWindowPosition(_window->sdl_window, _x, _y);
  SDL_SetWindowSize(_window->sdl_window, std::max(_width, 1), std::max(_height, 1));
}

void SetWindowFullScreen(window_t _window, bool _full_screen)
{
  if (IsWindow(_window))
    SDL_SetWindowFullscreen(_window->sdl_window, _full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool GetClientSize(window_t _window, int& _width, int& _height)
{
  _width = 0;
  _height = 0;
  if (!IsWindow(_window))
    return false;
  SDL_GetWindowSize(_window->sdl_window, &_width, &_height);
  return true;
}

void FitWindowToDisplay(SDL_Window* _window, int _width, int _height)
{
  // Sizing a window in a full-screen mode would make SDL pick another mode.
  if (!_window || (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN) != 0 || _width <= 0 || _height <= 0)
    return;
  SDL_SetWindowPosition(_window, 0, 0);
  SDL_SetWindowSize(_window, _width, _height);
}

SDL_Window* GetSdlWindow(window_t _window)
{
  return IsWindow(_window) ? _window->sdl_window : nullptr;
}

void SetWindowPainter(window_t _window, std::function<void()> _painter)
{
  if (IsWindow(_window))
    _window->painter = std::move(_painter);
}

bool IsHeadlessVideo()
{
  return IsHeadlessDriver(SDL_GetCurrentVideoDriver());
}

struct window_cursor_t {
  SDL_Cursor* sdl_cursor = nullptr;
};

cursor_t LoadArrowCursor()
{
  if (!SDL_WasInit(SDL_INIT_VIDEO))
    return nullptr;
  return new window_cursor_t{SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)};
}

void SetCursor(cursor_t _cursor)
{
  if (!SDL_WasInit(SDL_INIT_VIDEO))
    return;
  if (_cursor) {
    if (_cursor->sdl_cursor)
      SDL_SetCursor(_cursor->sdl_cursor);
    SDL_ShowCursor(SDL_ENABLE);
  } else {
    SDL_ShowCursor(SDL_DISABLE);
  }
}

void FreeCursor(cursor_t _cursor)
{
  if (!_cursor)
    return;
  if (_cursor->sdl_cursor)
    SDL_FreeCursor(_cursor->sdl_cursor);
  delete _cursor;
}
