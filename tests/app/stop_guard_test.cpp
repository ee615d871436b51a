// A stop signal that the main thread does not take in time (a long command
// or frame holds it) ends the game all the same, a few seconds after it.

#include "app/stop_guard.h"
#include "support/await_looks.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using velmora_test::shared_clock_c;
using velmora_test::AwaitLook;

// Each step: whether a stop has been asked for, then the wall seconds that
// pass; the guard looks after each.
TEST(stop_guard, AStopNotTakenWithinItsGraceEndsTheGameOnce)
{
  struct step_t {
    bool stop;
    double seconds;
  };
  struct case_t {
    const char* what;
    std::vector<step_t> steps;
    int ends;
  };
  const case_t cases[] = {
      {"no stop, however long", {{false, 3600.0}, {false, 3600.0}}, 0},
      {"a stop not yet past its grace", {{true, 0.0}, {true, 2.9}}, 0},
      {"a stop past its grace", {{true, 0.0}, {true, 3.1}}, 1},
      {"a stop long past its grace", {{true, 0.0}, {true, 3.1}, {true, 100.0}, {true, 100.0}}, 1},
      // The grace counts from the stop, not from the guard's start.
      {"a stop after a long time", {{false, 3600.0}, {true, 0.0}, {true, 2.9}}, 0},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    shared_clock_c clock;
    std::atomic<bool> stop{false};
    std::atomic<int> ends{0};
    stop_guard_c guard({&clock, [&stop] { return stop.load(); }, [&ends] { ++ends; }, std::chrono::milliseconds(1)});
    for (const step_t& step : entry.steps) {
      stop = step.stop;
      AwaitLook(guard);
      clock.Advance(step.seconds);
      AwaitLook(guard);
    }
    EXPECT_EQ(ends.load(), entry.ends);
  }
}

// The game's end after a stop is a stop's: status 0, and what the mission
// printed is written out.
TEST(stop_guard, TheGamesEndIsAStopsWithWhatWasPrinted)
{
  velmora_test::temp_folder_c folder;
  const std::string path = (folder.Path() / "printed.txt").string();
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr)
          std::_Exit(2);
        std::fputs("the mission's last words\n", stdout);
        stop_guard_c::EndStoppedGame();
      },
      testing::ExitedWithCode(0), "");
  std::FILE* printed = std::fopen(path.c_str(), "r");
  ASSERT_NE(printed, nullptr);
  char line[64] = {};
  EXPECT_NE(std::fgets(line, sizeof(line), printed), nullptr);
  std::fclose(printed);
  EXPECT_STREQ(line, "the mission's last words\n");
}

} // namespace
