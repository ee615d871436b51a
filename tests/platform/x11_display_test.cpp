// The X error handlers on a real X server (Xvfb), in a process of its own on
// SDL's x11 driver: while a window of the program is found gone but not yet
// destroyed, the errors about it are taken before SDL's handler sees them
// (on its first error, SDL switches the display back to the desktop's mode),
// and the errors about anything else go on as they did, through SDL's
// handler to Xlib's.

#include "platform/failure_reason.h"
#include "platform/window/window.h"
#include "platform/window/x11_display.h"
#include "support/x_server.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Last: Xlib's names are macros.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// The errors that reached SDL's handler, and Xlib's own (which would end the
// program), as "<error code> <resource>".
std::vector<std::string> reached_sdl;
std::vector<std::string> reached_xlib;
XErrorHandler sdl_handler = nullptr;

std::string Describe(const XErrorEvent* _error)
{
  return std::to_string(_error->error_code) + " " + std::to_string(_error->resourceid);
}

// Stands where Xlib's own handler does, without ending the process.
int InXlibsPlace(Display*, XErrorEvent* _error)
{
  reached_xlib.push_back(Describe(_error));
  return 0;
}

// Stands in front of SDL's handler, which it passes every error on to.
int InSdlsPlace(Display* _display, XErrorEvent* _error)
{
  reached_sdl.push_back(Describe(_error));
  return sdl_handler(_display, _error);
}

// A request the program's connection makes while its window is found gone.
struct request_case_t {
  const char* what;
  void (*make)(Display* _display, Window _gone, XID _freed);
  // Whether it goes on to SDL's handler and Xlib's.
  bool passed_on;
};

// Plays the requests in this process (a death test's child): what went
// wrong, printed, and the exit status 1; 0 when all went as expected.
void PlayRequests()
{
  std::string wrong;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  XSetErrorHandler(InXlibsPlace);
  InstallX11Handlers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no video: %s\n", SDL_GetError());
    std::_Exit(2);
  }
  sdl_handler = XSetErrorHandler(InSdlsPlace);
  if (!RegisterWindowClass({"x errors", DefWindowProc})) {
    std::fprintf(stderr, "no window class: %s\n", TakeFailureReason().c_str());
    std::_Exit(2);
  }
  window_create_t create;
  create.class_name = "x errors";
  create.width = 64;
  create.height = 48;
  window_t window = CreateWindow(create);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(GetSdlWindow(window), &info) || info.subsystem != SDL_SYSWM_X11) {
    std::fprintf(stderr, "no X window\n");
    std::_Exit(2);
  }
  Display* display = info.info.x11.display;
  const Window id = info.info.x11.window;

  // Another program destroys the window; a resource of its own is gone too.
  Display* other = XOpenDisplay(nullptr);
  const Pixmap freed = XCreatePixmap(other, DefaultRootWindow(other), 1, 1, 1);
  XFreePixmap(other, freed);
  XDestroyWindow(other, id);
  XSync(other, False);
  if (!IsX11WindowGone(GetSdlWindow(window)) || !IsWindow(window))
    wrong += "the window is not found gone, or no longer there\n";

  const request_case_t cases[] = {
      {"a question about the window gone",
       [](Display* _display, Window _gone, XID) {
         XWindowAttributes attributes;
         XGetWindowAttributes(_display, _gone, &attributes);
       },
       false},
      {"a drawing to the window gone",
       [](Display* _display, Window _gone, XID) {
         XFillRectangle(_display, _gone, DefaultGC(_display, DefaultScreen(_display)), 0, 0, 1, 1);
       },
       false},
      {"a resource that is not there",
       [](Display* _display, Window, XID _freed) { XFreePixmap(_display, _freed); }, true},
      {"a bad value",
       [](Display* _display, Window, XID) { XCreatePixmap(_display, DefaultRootWindow(_display), 0, 0, 1); }, true},
      // SDL's question about the window gone failed, and it asks on
      // about the parent the question never gave.
      {"a window that never was, while the window gone is there",
       [](Display* _display, Window, XID _freed) {
         int x = 0, y = 0;
         Window child = 0;
         XTranslateCoordinates(_display, _freed, DefaultRootWindow(_display), 0, 0, &x, &y, &child);
       },
       false},
  };
  for (const request_case_t& entry : cases) {
    reached_sdl.clear();
    reached_xlib.clear();
    entry.make(display, id, freed);
    XSync(display, False);
    // The errors held for the next look at the system's events.
    ReviewX11Errors();
    const size_t expected = entry.passed_on ? 1 : 0;
    if (reached_sdl.size() != expected || reached_xlib.size() != expected)
      wrong += std::string(entry.what) + ": " + std::to_string(reached_sdl.size()) + " to SDL's handler, " +
               std::to_string(reached_xlib.size()) + " to Xlib's\n";
  }
  if (!IsWindow(window))
    wrong += "the window went before the program destroyed it\n";
  DestroyWindow(window);
  XCloseDisplay(other);
  std::fputs(wrong.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(wrong.empty() ? 0 : 1);
}

TEST(x11_display_test, WhileAWindowIsFoundGoneOnlyItsErrorsAreTaken)
{
  // A process of its own, as this one's video system runs headless: the
  // death test's child runs this body again, on the X server its parent
  // started.
  const velmora_test::x_display_scope_c server;
  if (server.GetDisplay().empty())
    GTEST_SKIP() << "no X server starts here (Xvfb)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PlayRequests(), testing::ExitedWithCode(0), "^$");
}

} // namespace
