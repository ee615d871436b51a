// The front end's frames and loads are watched as a level's are: one that a
// file holds (a disk that does not answer) ends the game with the page and
// the file, never a frozen window. The hold moves the watchdog's clock on
// past its limit, as a main thread blocked for good would: no real wait.
#include "menu_state_fixture.h"

#include "app/frame_watch.h"
#include "support/await_looks.h"
#include "support/fake_run_delay_clock.h"
#include "support/memory_access.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using velmora_test::menu_state_fixture;

class StateMenuWatch : public menu_state_fixture {
protected:
  void Configure() override
  {
    // The optimised game's limits, whatever the build.
    saved_limits = frame_watch_c::GetLimits();
    frame_watch_c::SetLimits({30.0, 0.5, 1.0 / 3.0, 10.0, 30.0});
    frame_watch_c::SetWatchdogHooks({&watchdog_clock, [this](const std::string& _text) { told.Tell(_text); },
                                     std::chrono::milliseconds(1), &watchdog_delay});
  }
  void TearDown() override
  {
    loads.reset();
    menu_state_fixture::TearDown();
    frame_watch_c::SetWatchdogHooks({});
    frame_watch_c::SetLimits(saved_limits);
  }

  // The main thread holds until the front end's watchdog has looked past
  // its limit.
  void Hold()
  {
    const frame_watchdog_c* watchdog = menu->GetWatch().GetWatchdog();
    ASSERT_NE(watchdog, nullptr);
    velmora_test::HoldPastLimit(*watchdog, watchdog_clock);
  }

  // The first load of the file, from now on, holds.
  void HoldAt(const std::string& _file)
  {
    loads = std::make_unique<velmora_test::loads_recorder_c>();
    loads->before_load = [this, _file, held = false](const std::string& _path) mutable {
      if (held || _path != _file)
        return;
      held = true;
      Hold();
    };
  }

  frame_watch_c::limits_t saved_limits;
  // Outlive the menu's watchdog.
  velmora_test::shared_clock_c watchdog_clock;
  velmora_test::fake_run_delay_clock_c watchdog_delay;
  velmora_test::told_texts_c told;
  std::unique_ptr<velmora_test::loads_recorder_c> loads;
};

TEST_F(StateMenuWatch, AFileThatHoldsAPageOrTheLoadingIsNamedWithThePage)
{
  struct case_t {
    const char* what;
    // Held as the front end is entered, else as the button there is
    // clicked on the main page.
    bool on_entry;
    float x, y;
    const char* file;
    const char* told;
  };
  const case_t cases[] = {
      {"the career's briefing", false, 0.5f, 0.425f, "data\\menu\\text_files\\mission01.txt",
       "A frame of the menus has not ended after 30 s, on the page \"Career\", reading "
       "data\\menu\\text_files\\mission01.txt"},
      {"the exit dialog's text", false, 0.5f, 0.635f, "data\\menu\\text_files\\exit.txt",
       "A frame of the menus has not ended after 30 s, on the page \"Dialog_Yes_No\", reading "
       "data\\menu\\text_files\\exit.txt"},
      {"a page's menu file", true, 0.0f, 0.0f, "data\\menu\\menus\\options.txt",
       "The menus' loading has not ended after 30 s, reading data\\menu\\menus\\options.txt"},
      {"a string table", true, 0.0f, 0.0f, "data\\menu\\text_files\\strings.txt",
       "The menus' loading has not ended after 30 s, reading data\\menu\\text_files\\strings.txt"},
  };
  size_t told_before = 0;
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    application->SwitchState(MakeClassId("level"), "");
    if (entry.on_entry)
      HoldAt(entry.file);
    application->SwitchState(MakeClassId("menu"), "");
    Run(1.0f);
    ASSERT_EQ(CurrentMenu(), "main");
    if (!entry.on_entry) {
      HoldAt(entry.file);
      Click(entry.x, entry.y);
    }
    loads.reset();
    const std::vector<std::string> texts = told.Get();
    ASSERT_EQ(texts.size(), told_before + 1);
    EXPECT_EQ(texts.back(), entry.told);
    told_before = texts.size();
  }
}

// A level started from the career page has a watch of its own: the front
// end's frame it starts in is over for the front end's watchdog, however
// long the level's start holds.
TEST_F(StateMenuWatch, ALevelStartedFromAPageIsLeftToItsOwnWatch)
{
  Click(0.5f, 0.425f);
  Run(0.6f);
  ASSERT_EQ(CurrentMenu(), "Career");
  level->during_enter = [this] { Hold(); };
  Click(0.84f, 0.825f);
  ASSERT_EQ(application->GetCurrentState(), level.get());
  EXPECT_EQ(told.Get(), std::vector<std::string>{});
}

} // namespace
