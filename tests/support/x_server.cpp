/*
 * Runs a virtual X server and a window manager as child processes, and talks to them over Xlib as
 * a separate client would. x_display_scope_c ties them together: it starts the server, points
 * DISPLAY at it, and only then starts the window manager, which finds its display there.
 * Environment variables hand the running pair on to child processes. The free functions below read
 * a window's properties or send requests through a connection the caller opened, except
 * AddXDisplayMode, which opens its own.
 */
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace velmora_test {

namespace {

// fork(), the child's output going nowhere.
pid_t ForkWithoutOutput()
{
  // The child returns from here as well, with 0, so a caller must end that branch in exec or
  // _exit, or the child would go on running the test.
  const pid_t process = fork();
  if (process == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  return process;
}

} // namespace

x_server_c::x_server_c(int _width, int _height)
{
  const std::string screen = std::to_string(_width) + "x" + std::to_string(_height) + "x24";
  int ends[2];
  if (pipe(ends) != 0)
    return;
  process = ForkWithoutOutput();
  if (process == 0) {
    // The server keeps none of the test's files open (a pipe a test waits
    // on would not end while the server runs).
    dup2(ends[1], 3);
    // Descriptor 3 now carries the pipe's writing end for -displayfd, so closing starts at 4.
    close_range(4, ~0u, 0);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    // Reached only when exec failed. _exit skips the exit handlers and buffered output the child
    // inherited from the test.
    _exit(127);
  }
  // With the parent's copy of the writing end closed, a server that dies ends the pipe and read
  // returns 0; otherwise poll would wait out its full minute.
  close(ends[1]);
  std::string number;
  pollfd wait{ends[0], POLLIN, 0};
  char c = 0;
  // A loaded machine may take a while to start it.
  while (process > 0 && poll(&wait, 1, 60000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ends[0]);
  // The newline shows that the whole number arrived: "99" and a newline give ":99", while a pipe
  // that ends after "9" leaves the display empty. The process is kept either way, for the
  // destructor to stop.
  if (c == '\n' && !number.empty())
    display = ":" + number;
}

x_server_c::~x_server_c()
{
  if (process > 0) {
    kill(process, SIGTERM);
    waitpid(process, nullptr, 0);
  }
}

namespace {

// Whether a window manager has taken the display: it names itself on the
// root window once it manages the screen.
bool IsManaged(Display* _display)
{
  const Atom check = XInternAtom(_display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  // Asks for a single item of whatever type. A missing property still returns Success, but with
  // format 0 and no items, so the count and format decide.
  const bool named = XGetWindowProperty(_display, DefaultRootWindow(_display), check, 0, 1, False, AnyPropertyType, &type,
                                        &format, &count, &left, &data) == Success &&
                     data && count == 1 && format == 32;
  if (data)
    XFree(data);
  return named;
}

} // namespace

window_manager_c::window_manager_c()
{
  // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
  // X's.
  char folder[] = "/tmp/velmora-wm-XXXXXX";
  if (!mkdtemp(folder))
    return;
  settings_folder = folder;
  // Opened before the fork so that no process is started without a display to watch; the child
  // drops its inherited copy with close_range.
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return;
  process = ForkWithoutOutput();
  if (process == 0) {
    close_range(3, ~0u, 0);
    // Its settings and what it writes stay in a folder of its own.
    setenv("ICEWM_PRIVCFG", settings_folder.c_str(), 1);
    execlp("icewm", "icewm", static_cast<char*>(nullptr));
    _exit(127);
  }
  // A loaded machine may take a while to start it.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool managed = false;
  while (process > 0 && !managed && std::chrono::steady_clock::now() < bound) {
    managed = IsManaged(display);
    // WNOHANG only looks whether the child has ended. If so it is reaped here, and -1 keeps the
    // code below and the destructor from signalling a process number that may since belong to
    // another process.
    if (!managed && waitpid(process, nullptr, WNOHANG) == process)
      process = -1;
    else if (!managed)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(display);
  if (process > 0 && !managed) {
    kill(process, SIGTERM);
    waitpid(process, nullptr, 0);
    process = -1;
  }
}

window_manager_c::~window_manager_c()
{
  if (process > 0) {
    kill(process, SIGTERM);
    waitpid(process, nullptr, 0);
  }
  if (!settings_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(settings_folder, ignored);
  }
}

namespace {

// Set by the test's own process for its death tests' children.
constexpr const char* started_variable = "VELMORA_TEST_X_SERVER";
constexpr const char* managed_variable = "VELMORA_TEST_WINDOW_MANAGER";

} // namespace

x_display_scope_c::x_display_scope_c() : x_display_scope_c(640, 480, false) {}

x_display_scope_c::x_display_scope_c(int _width, int _height, bool _window_manager)
{
  // In a death test's child the variables are inherited, so no server is started, and the
  // destructor leaves the environment and the parent's processes alone.
  if (const char* started = std::getenv(started_variable)) {
    display = started;
    window_manager_running = std::getenv(managed_variable) != nullptr;
  }
  if (display.empty()) {
    server.emplace(_width, _height);
    display = server->GetDisplay();
  }
  if (display.empty())
    return;
  // Saved before DISPLAY is overwritten; it stays unset when there was none, so that the
  // destructor can tell an absent variable from an empty one.
  if (const char* before = std::getenv("DISPLAY"))
    previous = before;
  setenv(started_variable, display.c_str(), 1);
  setenv("DISPLAY", display.c_str(), 1);
  // DISPLAY must already name the new server here, as the window manager and its watching
  // connection both take it from the environment.
  if (server && _window_manager) {
    window_manager.emplace();
    window_manager_running = window_manager->IsRunning();
    if (window_manager_running)
      setenv(managed_variable, "1", 1);
  }
}

x_display_scope_c::~x_display_scope_c()
{
  if (!server)
    return;
  // The window manager goes before its server, which is stopped only when the members are
  // destroyed after this body. Clearing the variables lets a later scope start a server of its
  // own.
  window_manager.reset();
  unsetenv(managed_variable);
  unsetenv(started_variable);
  if (previous)
    setenv("DISPLAY", previous->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

bool AddXDisplayMode(int _width, int _height)
{
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  bool added = false;
  if (resources && resources->noutput > 0) {
    std::string name = std::to_string(_width) + "x" + std::to_string(_height);
    RRMode mode = 0;
    // A mode of the same name is reused, so asking twice for one size creates it once.
    for (int i = 0; i < resources->nmode && !mode; ++i)
      if (name == resources->modes[i].name)
        mode = resources->modes[i].id;
    if (!mode) {
      // A 60 Hz timing of the size, as cvt would give it.
      XRRModeInfo info{};
      info.width = unsigned(_width);
      info.height = unsigned(_height);
      info.hSyncStart = unsigned(_width + 32);
      info.hSyncEnd = unsigned(_width + 112);
      info.hTotal = unsigned(_width + 224);
      info.vSyncStart = unsigned(_height + 3);
      info.vSyncEnd = unsigned(_height + 7);
      info.vTotal = unsigned(_height + 24);
      // Pixels per second, counting the blanking: 800x600 has totals of 1024 and 624, and 60 times
      // their product is 38338560.
      info.dotClock = 60ul * info.hTotal * info.vTotal;
      info.name = name.data();
      info.nameLength = unsigned(name.size());
      info.modeFlags = RR_HSyncNegative | RR_VSyncPositive;
      mode = XRRCreateMode(display, root, &info);
    }
    bool offered = false;
    if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[0])) {
      for (int i = 0; i < output->nmode; ++i)
        offered = offered || output->modes[i] == mode;
      XRRFreeOutputInfo(output);
    }
    if (mode && !offered)
      XRRAddOutputMode(display, resources->outputs[0], mode);
    // Waits until the server has handled the requests, so that the mode is on offer before the
    // caller opens its next connection.
    XSync(display, False);
    added = mode != 0;
  }
  if (resources)
    XRRFreeScreenResources(resources);
  XCloseDisplay(display);
  return added;
}

namespace {

// The values of a property of 32-bit items; empty when it is missing.
std::vector<unsigned long> ReadList(Display* _display, Window _window, const char* _name, Atom _type)
{
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(_display, _window, XInternAtom(_display, _name, False), 0, 1024, False, _type, &type, &format,
                         &count, &left, &data) == Success &&
      data && format == 32) {
    // Xlib hands out 32-bit items as an array of long, which takes 8 bytes an item on 64-bit
    // Linux, so a cast to a 32-bit type would misread them. At most 1024 items are fetched.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data)
    XFree(data);
  return values;
}

void SendToRoot(Display* _display, Window _window, const char* _message, long _first, long _second)
{
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = _window;
  event.xclient.message_type = XInternAtom(_display, _message, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = _first;
  event.xclient.data.l[1] = _second;
  // Sent to the root window with the substructure masks, the message reaches the window manager,
  // which listens there, and not the window it concerns.
  XSendEvent(_display, DefaultRootWindow(_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(_display, False);
}

} // namespace

bool x_window_view_t::Has(const std::string& _state) const
{
  for (const std::string& state : states)
    if (state == _state)
      return true;
  return false;
}

x_window_view_t ViewXWindow(_XDisplay* _display, unsigned long _window)
{
  x_window_view_t view;
  XWindowAttributes attributes;
  // A failed query gives the default view: size 0, not viewable and no states.
  if (!XGetWindowAttributes(_display, _window, &attributes))
    return view;
  Window child = None;
  // A window manager may put the window inside a frame, and the attributes' own position is then
  // relative to that frame. Translating the window's corner to the root gives the place on the
  // screen.
  XTranslateCoordinates(_display, _window, DefaultRootWindow(_display), 0, 0, &view.x, &view.y, &child);
  view.width = attributes.width;
  view.height = attributes.height;
  view.viewable = attributes.map_state == IsViewable;
  for (const unsigned long atom : ReadList(_display, _window, "_NET_WM_STATE", XA_ATOM)) {
    if (char* name = XGetAtomName(_display, atom)) {
      view.states.emplace_back(name);
      XFree(name);
    }
  }
  return view;
}

std::string DescribeXWindow(_XDisplay* _display, unsigned long _window)
{
  const x_window_view_t view = ViewXWindow(_display, _window);
  const auto [width, height] = GetXScreenSize(_display);
  std::string text = "the screen is " + std::to_string(width) + "x" + std::to_string(height) + ", the window " +
                     (view.viewable ? "shown" : "not shown") + " at " + std::to_string(view.x) + "," +
                     std::to_string(view.y) + " " + std::to_string(view.width) + "x" + std::to_string(view.height) +
                     ", states:";
  for (const std::string& state : view.states)
    text += " " + state;
  return text;
}

std::pair<int, int> GetXScreenSize(_XDisplay* _display)
{
  XWindowAttributes root;
  // Asks the server each time, since the size Xlib stores with the connection dates from when it
  // was opened and would miss a later mode change.
  XGetWindowAttributes(_display, DefaultRootWindow(_display), &root);
  return {root.width, root.height};
}

std::vector<unsigned long> GetXStackingOrder(_XDisplay* _display)
{
  return ReadList(_display, DefaultRootWindow(_display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

unsigned long GetXFocus(_XDisplay* _display)
{
  // The answer may also be None or PointerRoot, which are no windows.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(_display, &focus, &revert);
  return focus;
}

void ActivateXWindow(_XDisplay* _display, unsigned long _window)
{
  // Source 2: a pager or a task bar, which the window manager obeys as the
  // user's own choice.
  SendToRoot(_display, _window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

void MinimiseXWindow(_XDisplay* _display, unsigned long _window)
{
  XIconifyWindow(_display, _window, DefaultScreen(_display));
  // This makes sure the server has the request, not that the window manager has acted on it, so a
  // caller has to wait for the window to change.
  XSync(_display, False);
}

unsigned long MapOtherXWindow(_XDisplay* _display)
{
  // Nothing here destroys the window; it lasts until the caller does so or closes the connection.
  const Window window = XCreateSimpleWindow(_display, DefaultRootWindow(_display), 40, 30, 320, 200, 0, 0, 0xFFFFFF);
  XStoreName(_display, window, "another program");
  XMapWindow(_display, window);
  XSync(_display, False);
  return window;
}

} // namespace velmora_test
