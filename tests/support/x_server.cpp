#include "support/x_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace velmora_test {

x_server_c::x_server_c()
{
  int ends[2];
  if (pipe(ends) != 0)
    return;
  process = fork();
  if (process == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // The server keeps none of the test's files open (a pipe a test waits
    // on would not end while the server runs).
    dup2(ends[1], 3);
    close_range(4, ~0u, 0);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  std::string number;
  pollfd wait{ends[0], POLLIN, 0};
  char c = 0;
  // A loaded machine may take a while to start it.
  while (process > 0 && poll(&wait, 1, 60000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(ends[0]);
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

// Set by the test's own process for its death tests' children.
constexpr const char* started_variable = "VELMORA_TEST_X_SERVER";

} // namespace

x_display_scope_c::x_display_scope_c()
{
  if (const char* started = std::getenv(started_variable))
    display = started;
  if (display.empty()) {
    server.emplace();
    display = server->GetDisplay();
  }
  if (display.empty())
    return;
  if (const char* before = std::getenv("DISPLAY"))
    previous = before;
  setenv(started_variable, display.c_str(), 1);
  setenv("DISPLAY", display.c_str(), 1);
}

x_display_scope_c::~x_display_scope_c()
{
  if (!server)
    return;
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
    XSync(display, False);
    added = mode != 0;
  }
  if (resources)
    XRRFreeScreenResources(resources);
  XCloseDisplay(display);
  return added;
}

} // namespace velmora_test
