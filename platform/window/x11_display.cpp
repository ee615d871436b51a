#include "platform/window/x11_display.h"

#include "platform/window/window_events.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The handler that was in place before the layer's (Xlib's own, which ends
// the program): it gets every error the layer does not take.
XErrorHandler passed_on = nullptr;
// SDL's handler, which the layer's second one stands in front of while SDL's
// video system runs. On the first error it gets, SDL switches the displays
// back to their desktop modes before it passes the error on (to the layer's
// first handler): an error about a window gone never reaches it, so that the
// game keeps its display mode.
XErrorHandler sdl_handler = nullptr;
// While an error the layer does not take goes through SDL's handler.
bool passing_on = false;
// The display of the program's windows, once one is made.
Display* watched_display = nullptr;
// The ids of the program's windows found gone. The errors that name them
// keep coming while the program closes them (SDL still draws to them,
// queries and at last destroys them).
std::vector<unsigned long> gone_windows;
// Every id that a window of the program has had: SDL makes a new system
// window under an SDL window when a renderer needs another kind (one that
// falls back from OpenGL to another library), and errors about the one it
// left may still come.
std::vector<unsigned long> known_windows;
// The first of GLX's error codes on the display; -1 before it is known.
int glx_error_base = -1;
// GLX's errors about a drawable (GL/glxproto.h).
constexpr int glx_bad_drawable = 2;
constexpr int glx_bad_current_window = 5;
constexpr int glx_bad_current_drawable = 11;
constexpr int glx_bad_window = 12;
// Errors about a window that named none of the program's, held until the
// layer has asked the server whether its windows are still there.
std::vector<XErrorEvent> held_errors;
// How many windows were found gone when the first of them was held.
size_t gone_when_held = 0;

std::function<void(const std::string&)>& DisplayLostAction()
{
  static std::function<void(const std::string&)> action;
  return action;
}

bool IsX11Driver()
{
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

// The X side of the SDL window; false when it has none (another driver).
bool GetX11Info(SDL_Window* _window, SDL_SysWMinfo& _info)
{
  if (!_window || !IsX11Driver())
    return false;
  SDL_VERSION(&_info.version);
  return SDL_GetWindowWMInfo(_window, &_info) && _info.subsystem == SDL_SYSWM_X11;
}

bool IsGone(unsigned long _id)
{
  return std::find(gone_windows.begin(), gone_windows.end(), _id) != gone_windows.end();
}

// Whether a window found gone is still one of the program's: until the
// program has destroyed it, SDL goes on using it, and what its failed
// questions about it left it (a parent's id never given) makes window
// errors that name windows that never were.
bool IsGoneWindowOpen()
{
  return std::any_of(gone_windows.begin(), gone_windows.end(),
                     [](unsigned long _id) { return FindWindowOfSystemId(_id) != nullptr; });
}

bool IsKnown(unsigned long _id)
{
  return std::find(known_windows.begin(), known_windows.end(), _id) != known_windows.end();
}

void NoteWindowIds()
{
  ForEachWindow([](window_t _window) {
    const unsigned long id = GetX11WindowId(GetSdlWindow(_window));
    if (id != 0 && !IsKnown(id))
      known_windows.push_back(id);
  });
}

bool IsWindowError(int _error_code)
{
  // A graphics context made for a window gone was never made.
  if (_error_code == BadWindow || _error_code == BadDrawable || _error_code == BadGC)
    return true;
  if (glx_error_base < 0)
    return false;
  const int glx_error = _error_code - glx_error_base;
  return glx_error == glx_bad_drawable || glx_error == glx_bad_current_window ||
         glx_error == glx_bad_current_drawable || glx_error == glx_bad_window;
}

// The first time the window of that id is found gone, it is asked to close.
void FindGone(unsigned long _id, std::vector<window_message_t>& _messages)
{
  window_t window = FindWindowOfSystemId(_id);
  if (!window || IsGone(_id))
    return;
  gone_windows.push_back(_id);
  _messages.push_back({window, wm_close, 0, 0});
}

// Whether the layer takes the error, now or at the next look. Runs inside
// Xlib, which must not be asked anything from here: a close only goes on
// the layer's queue.
bool Judge(Display* _display, XErrorEvent* _error)
{
  // SDL's second connection only wakes the loop that waits for events,
  // from any thread, with an event sent to the window it waits on: a window
  // gone misses it, which is no news (the windows' connection tells).
  if (watched_display && _display != watched_display && _error->request_code == X_SendEvent &&
      _error->error_code == BadWindow)
    return true;
  if (TakeX11Error(_error->error_code, _error->resourceid))
    return true;
  // A window error may be about a window of the program all the same: the
  // server names what the request named, which SDL may have made up from a
  // failed question about the window gone. Right after such a question SDL
  // asks about the parent it never got from it (as it leaves full screen
  // for a window it hears was unmapped, or takes the news of a move that
  // came before the window went), whose id is whatever its stack held.
  // While a window found gone is still open that is what the error is, and
  // it is taken now: the window may be destroyed before the next look.
  // Judged at the next look otherwise.
  if (IsWindowError(_error->error_code)) {
    if (IsGoneWindowOpen())
      return true;
    if (held_errors.empty())
      gone_when_held = gone_windows.size();
    held_errors.push_back(*_error);
    return true;
  }
  return false;
}

// An error the layer does not take, to the handler before the layer's: SDL's
// while its video system runs (which passes it on to Xlib's), Xlib's
// otherwise.
int PassOn(Display* _display, XErrorEvent* _error)
{
  if (sdl_handler && IsX11Driver()) {
    passing_on = true;
    const int result = sdl_handler(_display, _error);
    passing_on = false;
    return result;
  }
  return passed_on ? passed_on(_display, _error) : 0;
}

// In place before SDL's video system starts, and again once it has closed:
// SDL keeps this handler as the one it passes errors on to.
int OnError(Display* _display, XErrorEvent* _error)
{
  if (!passing_on && Judge(_display, _error))
    return 0;
  return passed_on ? passed_on(_display, _error) : 0;
}

// In front of SDL's while its video system runs.
int OnErrorBeforeSdl(Display* _display, XErrorEvent* _error)
{
  if (Judge(_display, _error))
    return 0;
  return PassOn(_display, _error);
}

// Xlib ends the program when this returns: it never does.
int OnConnectionLost(Display* _display)
{
  EndForLostDisplay(_display ? DisplayString(_display) : nullptr);
}

} // namespace

void SetDisplayLostAction(std::function<void(const std::string& _what)> _action)
{
  DisplayLostAction() = std::move(_action);
}

void InstallX11Handlers()
{
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  passed_on = XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
}

void WatchX11Display(SDL_Window* _window)
{
  if (!IsX11Driver())
    return;
  NoteWindowIds();
  // SDL's video system put its handler in front of the layer's as it
  // started; the layer's second one goes in front of it.
  if (const XErrorHandler before = XSetErrorHandler(OnErrorBeforeSdl); before != OnErrorBeforeSdl)
    sdl_handler = before;
  SDL_SysWMinfo info;
  if (GetX11Info(_window, info) && watched_display != info.info.x11.display) {
    watched_display = info.info.x11.display;
    int opcode = 0, first_event = 0, first_error = 0;
    glx_error_base = XQueryExtension(watched_display, "GLX", &opcode, &first_event, &first_error) ? first_error : -1;
  }
  // SDL tells of no window that another program destroyed: the system's own
  // event tells it.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

unsigned long GetX11WindowId(SDL_Window* _window)
{
  SDL_SysWMinfo info;
  return GetX11Info(_window, info) ? info.info.x11.window : 0;
}

bool IsX11WindowGone(SDL_Window* _window)
{
  SDL_SysWMinfo info;
  if (!GetX11Info(_window, info))
    return false;
  XWindowAttributes attributes;
  // A window gone answers with an error, which finds it gone.
  return IsGone(info.info.x11.window) || XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0;
}

void PrepareX11WindowEnd(SDL_Window* _window)
{
  if (!IsX11WindowGone(_window))
    return;
  SDL_SysWMinfo info;
  GetX11Info(_window, info);
  Display* display = info.info.x11.display;
  const Window id = info.info.x11.window;
  XEvent news{};
  news.type = UnmapNotify;
  news.xunmap.display = display;
  news.xunmap.event = id;
  news.xunmap.window = id;
  XPutBackEvent(display, &news);
}

bool MinimiseX11Window(SDL_Window* _window)
{
  SDL_SysWMinfo info;
  if (!GetX11Info(_window, info))
    return false;
  if (IsX11WindowGone(_window))
    return true;
  Display* display = info.info.x11.display;
  XIconifyWindow(display, info.info.x11.window, DefaultScreen(display));
  XFlush(display);
  return true;
}

void LeaveX11FullScreenWhileMinimised(SDL_Window* _window)
{
  SDL_SysWMinfo info;
  if (!GetX11Info(_window, info) || IsX11WindowGone(_window))
    return;
  Display* display = info.info.x11.display;
  // As a client asks the window manager to change a state (the EWMH).
  constexpr long remove_state = 0;
  constexpr long from_application = 1;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = info.info.x11.window;
  request.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = remove_state;
  request.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  request.xclient.data.l[3] = from_application;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
}

void SyncX11Display()
{
  if (watched_display && IsX11Driver())
    XSync(watched_display, False);
}

void ReviewX11Errors()
{
  if (!IsX11Driver())
    return;
  NoteWindowIds();
  if (held_errors.empty())
    return;
  // A window that is gone answers with an error, which finds it gone.
  ForEachWindow([](window_t _window) {
    XWindowAttributes attributes;
    if (const unsigned long id = GetX11WindowId(GetSdlWindow(_window)); id != 0 && watched_display)
      XGetWindowAttributes(watched_display, id, &attributes);
  });
  std::vector<XErrorEvent> held;
  held.swap(held_errors);
  // A window found gone meanwhile (its close may be over already) explains
  // them.
  if (IsGoneWindowOpen() || gone_windows.size() > gone_when_held)
    return;
  // About something else: as Xlib would have had them.
  for (XErrorEvent& error : held)
    if (!IsKnown(error.resourceid))
      PassOn(error.display, &error);
}

bool TakeX11Error(int _error_code, unsigned long _resource)
{
  if (IsGone(_resource))
    return true;
  if (_resource == 0 || !IsWindowError(_error_code))
    return false;
  std::vector<window_message_t> messages;
  FindGone(_resource, messages);
  for (const window_message_t& message : messages)
    PostMessage(message.window, message.message, message.wparam, message.lparam);
  // A window that SDL replaced, or that the program destroyed, is no news.
  return IsGone(_resource) || IsKnown(_resource);
}

void TranslateSystemEvent(const SDL_SysWMmsg& _message, std::vector<window_message_t>& _messages)
{
  if (_message.subsystem != SDL_SYSWM_X11 || _message.msg.x11.event.type != DestroyNotify)
    return;
  FindGone(_message.msg.x11.event.xdestroywindow.window, _messages);
}

void EndForLostDisplay(const char* _name)
{
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true)) {
    std::string what = "The connection to the display";
    if (_name && *_name)
      what += std::string(" \"") + _name + "\"";
    what += " is lost: the display server went, or closed the connection";
    if (DisplayLostAction())
      DisplayLostAction()(what);
  }
  // The exit handlers would tear down the sound and video libraries while
  // the program's threads still use them; only the buffered output is kept.
  std::fflush(nullptr);
  _exit(1);
}
