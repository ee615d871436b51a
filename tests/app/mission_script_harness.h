#pragma once

// Mission scripts made from arbitrary bytes, and a level that plays them:
// shared by the libFuzzer target (tests/fuzz/mission_fuzz.cpp) and the
// test that replays a fixed set of them in every test build.
//
// The scripts call every mission command with arguments of every kind, in
// wrong numbers and with extreme values, directly and through pcall, in
// the first run, after waits and in timers. Whatever they do, the level
// must answer with the command's error, never crash, hang or allocate
// without end.

#include "app/app_state.h"
#include "app/application.h"
#include "app/engine_backends.h"
#include "app/mission.h"
#include "app/state_game.h"
#include "support/recording_renderer.h"
#include "support/temporary_registry.h"
#include "support/test_data.h"
#include "support/test_window.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace velmora_test {

// The script the bytes choose; the same bytes give the same script. Bytes
// that begin with a Lua comment ("--") are a script written out, played as
// they stand.
std::string GenerateMissionScript(const uint8_t* _data, size_t _size);

// An application over a headless window, the recording renderer and no
// sound, with a level state and an idle "menu" state, in a folder of its
// own that holds the level's data and the files the scripts name, with
// the demo data the build generates linked in when it is there. One at a
// time: it makes that folder the current one while it builds itself and
// while it plays, and gives the caller's back in between (a fuzzer reads
// its inputs by relative paths between two plays).
class mission_harness_c {
public:
  // Scripts that loop without end are common here: by default each may
  // take far less than a level would allow, and a few seconds of wall time
  // at most. Scripts that load the demo data may need the game's own.
  static constexpr mission_c::run_limits_t fast_limits{2'000'000, 2.0, 2.0, 0.5, 10.0};
  explicit mission_harness_c(const mission_c::run_limits_t& _limits = fast_limits);
  ~mission_harness_c();
  mission_harness_c(const mission_harness_c&) = delete;
  mission_harness_c& operator=(const mission_harness_c&) = delete;

  // Enters the level with the script and plays a few seconds of it, until
  // the level is left or the mission fails with an exception (a mission
  // error is the expected answer to bad input); then returns to the menu.
  // Returns the text of the mission error, empty when there was none.
  std::string Play(const std::string& _script);

private:
  void WriteFile(const std::string& _path, const std::string& _text);
  void WriteData();
  void LinkDemoData();

  // Headless drivers, chosen before the window below is made; never
  // overriding what the caller chose.
  struct headless_drivers_t {
    headless_drivers_t();
  } drivers;
  mission_c::run_limits_t limits;
  temporary_registry_c registry;
  temp_folder_c folder;
  test_window_c window{"Mission Harness", 320, 200};
  engine_backends_t backends;
  recording_renderer_c* renderer = nullptr;
  std::unique_ptr<application_c> application;
  std::unique_ptr<state_game_c> level;
  std::unique_ptr<app_state_c> menu;
};

} // namespace velmora_test
