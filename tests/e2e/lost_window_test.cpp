// The real program on a real X server of the test's own (Xvfb): another
// program destroys its window, or closes its connection to the display, in
// the menus and in a mission. A window that is gone ends the game as a close
// does; a lost display ends it with its critical-error line; neither ends it
// with Xlib's own exit or a signal. Skipped where no X server starts.
#include "played_run.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

// Last: Xlib's names are macros.
#include <X11/Xlib.h>

namespace {

using velmora_test::played_run_c;
using velmora_test::run_limit;
using velmora_test::run_settings;
using velmora_test::x_server_c;

// The windows vanish under the test's questions: their errors are expected.
int IgnoreError(Display*, XErrorEvent*)
{
  return 0;
}

// The shown window of that title.
Window FindShownWindow(Display* _display, const std::string& _title)
{
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(_display, DefaultRootWindow(_display), &root, &parent, &children, &count))
    return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(_display, children[i], &name) && name && name == _title &&
        XGetWindowAttributes(_display, children[i], &attributes) && attributes.map_state == IsViewable)
      found = children[i];
    if (name)
      XFree(name);
  }
  if (children)
    XFree(children);
  return found;
}

bool LogHas(const played_run_c& _run, const std::string& _event)
{
  std::ifstream log(_run.GetPath("log.txt"));
  std::string line;
  while (std::getline(log, line))
    if (line.rfind("script: " + _event, 0) == 0)
      return true;
  return false;
}

enum class act_e { destroy_window, kill_connection };

struct lost_case_t {
  const char* name;
  // Null: the menus.
  const char* mission;
  // The run's event after which the window goes.
  const char* event;
  // The window's title: the game's, or an intro movie's.
  const char* window;
  act_e act;
};

class lost_window : public ::testing::TestWithParam<lost_case_t> {};

TEST_P(lost_window, EndsTheGameWithoutXlibsExitOrASignal)
{
  const lost_case_t& entry = GetParam();
  x_server_c server;
  if (server.GetDisplay().empty())
    GTEST_SKIP() << "no X server starts here (Xvfb)";
  XSetErrorHandler(IgnoreError);
  Display* display = XOpenDisplay(server.GetDisplay().c_str());
  ASSERT_NE(display, nullptr) << server.GetDisplay();

  played_run_c run;
  run.StoreSettings(640, 480, 0.7f, 3);
  if (entry.mission)
    run.SetArguments({entry.mission});
  run.SetDisplay(server.GetDisplay());
  // Another program acts once the game shows the menu or the mission.
  std::atomic<bool> over{false};
  std::atomic<bool> acted{false};
  std::thread other_program([&] {
    while (!over.load()) {
      Window window = 0;
      if (LogHas(run, entry.event) && (window = FindShownWindow(display, entry.window)) != 0) {
        if (entry.act == act_e::destroy_window)
          XDestroyWindow(display, window);
        else
          XKillClient(display, window);
        XSync(display, False);
        acted = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The wait outlasts the game if the window's end does not end it, and
  // says so ("gave up"); the quit after it ends the run then.
  run.Run(std::string(run_settings) + "0 wait the window's end\n0 quit\n", run_limit);
  over = true;
  other_program.join();
  XCloseDisplay(display);

  ASSERT_TRUE(acted.load()) << "the game never showed " << entry.window << " after " << entry.event;
  const std::string terminal = run.ReadTerminal();
  for (const std::string& event : run.GetEvents())
    EXPECT_EQ(event.rfind("gave up", 0), std::string::npos) << "the game went on: " << event;
  EXPECT_EQ(terminal.find("X Error of failed request"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("XIO:"), std::string::npos) << terminal;
  if (entry.act == act_e::destroy_window) {
    EXPECT_EQ(run.GetExitStatus(), 0) << terminal;
    EXPECT_EQ(run.ReadDebugFile(), "");
    EXPECT_EQ(run.ReadStoredProgress(), 3) << "the settings stay";
  } else {
    EXPECT_EQ(run.GetExitStatus(), 1) << "-1: a signal ended it\n" << terminal;
    const std::string line = "Velmora critical error: The connection to the display \"" + server.GetDisplay() + "\" is lost";
    EXPECT_EQ(run.ReadDebugFile().rfind(line, 0), 0u) << run.ReadDebugFile();
    EXPECT_NE(terminal.find(line), std::string::npos) << terminal;
  }
}

const char* const first_mission = "data\\missions\\mission01.lua";

INSTANTIATE_TEST_SUITE_P(Ends, lost_window,
                         ::testing::Values(
                             lost_case_t{"IntroWindowDestroyed", nullptr, "movie ", "Velmora intro 1", act_e::destroy_window},
                             lost_case_t{"IntroConnectionKilled", nullptr, "movie ", "Velmora intro 1", act_e::kill_connection},
                             lost_case_t{"MenuWindowDestroyed", nullptr, "page main", "Velmora", act_e::destroy_window},
                             lost_case_t{"MenuConnectionKilled", nullptr, "page main", "Velmora", act_e::kill_connection},
                             lost_case_t{"MissionWindowDestroyed", first_mission, "mission ", "Velmora", act_e::destroy_window},
                             lost_case_t{"MissionConnectionKilled", first_mission, "mission ", "Velmora", act_e::kill_connection}),
                         [](const ::testing::TestParamInfo<lost_case_t>& _info) { return std::string(_info.param.name); });

} // namespace
