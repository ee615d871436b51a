// The game's start before its first state is watched as the front end's
// loading is: a file that holds it (a disk that does not answer, a reader
// that does not end) ends the game with the file's name, never a start
// frozen without a word. The hold moves the watchdog's clock on past its
// limit, as a main thread blocked for good would: no real wait.
#include "entry_fixture.h"

#include "app/frame_watch.h"
#include "foundation/reading_place.h"
#include "support/await_looks.h"
#include "support/disk_tree.h"
#include "support/fake_run_delay_clock.h"
#include "support/memory_access.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class StartWatch : public velmora_test::entry_fixture {
protected:
  void SetUp() override
  {
    entry_fixture::SetUp();
    // The optimised game's limits, whatever the build.
    saved_limits = frame_watch_c::GetLimits();
    frame_watch_c::SetLimits({30.0, 0.5, 1.0 / 3.0, 10.0, 30.0});
    frame_watch_c::SetWatchdogHooks({&watchdog_clock, [this](const std::string& _text) { told.Tell(_text); },
                                     std::chrono::milliseconds(1), &watchdog_delay});
  }
  void TearDown() override
  {
    frame_watch_c::SetWatchdogHooks({});
    frame_watch_c::SetLimits(saved_limits);
    entry_fixture::TearDown();
  }

  // The main thread holds, as one blocked for good would, while the
  // watchdog's clock moves an hour on at each turn, until something more is
  // told. Only a start no watchdog watches makes it wait out its bound.
  void HoldUntilTold()
  {
    const size_t before = told.Get().size();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (told.Get().size() == before && std::chrono::steady_clock::now() < bound) {
      watchdog_clock.Advance(3600.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  frame_watch_c::limits_t saved_limits;
  velmora_test::shared_clock_c watchdog_clock;
  velmora_test::fake_run_delay_clock_c watchdog_delay;
  velmora_test::told_texts_c told;
};

// What holds the start is named: the file read then, else the start
// alone. The first state's loading is left to the state's own watch, which
// names its page's file: the start's watch has ended before it.
TEST_F(StartWatch, WhatHoldsTheStartIsNamed)
{
  const std::string start = "The game's start has not ended after 30 s";
  const struct {
    const char* what;
    // The file whose load holds; none: the input devices' opening holds.
    const char* file;
    std::string told;
  } cases[] = {
      {"the key bindings file", "actions.accfg", start + ", reading actions.accfg"},
      {"the input devices", nullptr, start},
      {"the front end's loading screen", "Data\\menu\\gfx\\loading1.k7s",
       "The menus' loading has not ended after 30 s, reading Data\\menu\\gfx\\loading1.k7s"},
  };
  const auto create_controllers = backends.create_controllers;
  size_t told_before = 0;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    bool held = false;
    const auto hold = [&] {
      if (held)
        return;
      held = true;
      HoldUntilTold();
    };
    velmora_test::loads_recorder_c loads;
    loads.before_load = [&](const std::string& _path) {
      if (test.file != nullptr && _path == test.file)
        hold();
    };
    backends.create_controllers = [&](window_t _window) {
      if (test.file == nullptr)
        hold();
      return create_controllers(_window);
    };
    hooks.after_frame = [](window_t _window, int) { PostMessage(_window, wm_close, 0, 0); };
    EXPECT_EQ(WinMain("", hooks), 0);
    EXPECT_TRUE(held);
    const std::vector<std::string> texts = told.Get();
    ASSERT_EQ(texts.size(), told_before + 1);
    EXPECT_EQ(texts.back(), test.told);
    told_before = texts.size();
  }
}

// The program's entry watches its own part of the start (the main window
// and the pack archives) before the first state's: here a pack whose
// directory of 400,000 entries takes its time to index (and is refused at
// its end), while the watchdog's clock races on from the moment the pack
// is read.
TEST_F(StartWatch, APackThatHoldsTheStartIsNamed)
{
  constexpr uint32 entries = 400000;
  std::string directory;
  directory.reserve(size_t(entries) * 18);
  const auto put = [&directory](uint32 _value) {
    for (int shift = 0; shift < 32; shift += 8)
      directory += char((_value >> shift) & 0xFF);
  };
  for (uint32 index = 0; index < entries; ++index) {
    put(18);
    put(0);
    put(0);
    put(16);
    directory += std::string("a\0", 2);
  }
  // One entry more than the directory holds: refused once all are indexed.
  std::string pack = "ZRP4";
  const std::string header_directory = directory;
  directory.clear();
  put(uint32(16 + header_directory.size()));
  put(uint32(header_directory.size()));
  put(entries + 1);
  pack += directory + header_directory;
  velmora_test::WriteFile(folder.Path() / "data.zrp", pack);

  std::atomic<bool> done{false};
  std::thread racer([&] {
    while (!done && reading_place_c::GetFile() != "data.zrp")
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (!done)
      HoldUntilTold();
  });
  hooks.after_frame = [](window_t _window, int) { PostMessage(_window, wm_close, 0, 0); };
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain("", hooks), 0);
  testing::internal::GetCapturedStderr();
  done = true;
  racer.join();
  const std::vector<std::string> texts = told.Get();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "The game's start has not ended after 30 s, reading data.zrp");
}

} // namespace
