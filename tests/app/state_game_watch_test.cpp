// What the level's frames spend on what a mission made: a level made slow
// for long ends with an error naming what took the time, and the chains of
// time events a mission renews stay one per object.

#include "mission_fixture.h"
#include "support/await_looks.h"

#include "app/entry.h"
#include "app/frame_watch.h"
#include "app/state_game.h"
#include "scene/aggregate.h"
#include "support/fake_clock.h"
#include "support/fake_heartbeat.h"
#include "support/fake_run_delay_clock.h"
#include "support/memory_access.h"
#include "world/game_event.h"
#include "world/level_services.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using velmora_test::fake_clock_c;
using velmora_test::fake_run_delay_clock_c;
using velmora_test::mission_fixture;

// What one "slow" object costs the game's own time: for each update, and
// for each event it gets. A time event renews itself at once, as the
// actors' chains do.
struct slow_costs_t {
  fake_clock_c* wall = nullptr;
  fake_run_delay_clock_c* delay = nullptr;
  // The wall seconds each second of the game's work takes: more than one
  // where other programs keep the machine busy, the rest of it spent
  // runnable but not run.
  double busy = 1.0;
  double update = 0.0;
  double event = 0.0;
  // Run in each update, and for each event, after its cost.
  std::function<void()> during_update;
  std::function<void()> during_event;

  void Spend(double _seconds) const
  {
    if (wall != nullptr)
      wall->Advance(_seconds * busy);
    if (delay != nullptr)
      delay->Advance(_seconds * (busy - 1.0));
  }
};
slow_costs_t slow_costs;

class slow_object_c : public velmora_test::placed_object_c {
public:
  void Update(float) override
  {
    slow_costs.Spend(slow_costs.update);
    if (slow_costs.during_update)
      slow_costs.during_update();
  }
  void OnEvent(const game_event_t* _event) override
  {
    slow_costs.Spend(slow_costs.event);
    if (slow_costs.during_event)
      slow_costs.during_event();
    if (_event->code == TIME) {
      if (level_services_c* services = GetLevelServices())
        services->ScheduleEvent(this, 0.0f, _event->value);
    }
  }
};

using velmora_test::shared_clock_c;

using told_c = velmora_test::told_texts_c;

class state_game_watch_test : public mission_fixture {
protected:
  void SetUp() override
  {
    mission_fixture::SetUp();
    object_factory_c& factory = object_factory_c::GetInstance();
    if (factory.FindClass(MakeClassId("slow")) == nullptr)
      factory.RegisterClass(MakeClassId("slow"), {0, CreateGameObject<slow_object_c>, generation_never});
    // The level's wall time and the game's own: clocks that move only by
    // what the slow objects cost. The game's clock is another, as a
    // scripted run's is.
    frame_watch_c::SetClock(&wall);
    frame_watch_c::SetRunDelayClock(&delay);
    application_clock = &game_clock;
    slow_costs = {&wall, &delay, 1.0, 0.0, 0.0, nullptr, nullptr};
    saved_limits = frame_watch_c::GetLimits();
    saved_run_limits = mission_c::GetRunLimits();
    // The optimised game's numbers, whatever the build.
    frame_watch_c::SetLimits({30.0, 0.5, 1.0 / 3.0, 10.0, 30.0});
    // The script's own budgets count the same time: the slow events the
    // script sends are the level's to judge here.
    mission_c::run_limits_t run_limits = saved_run_limits;
    run_limits.frame_seconds = 1000.0;
    run_limits.play_share = 1.0;
    mission_c::SetRunLimits(run_limits);
  }

  void TearDown() override
  {
    frame_watch_c::SetLimits(saved_limits);
    mission_c::SetRunLimits(saved_run_limits);
    frame_watch_c::SetClock(nullptr);
    frame_watch_c::SetRunDelayClock(nullptr);
    frame_watch_c::SetWatchdogHooks({});
    slow_costs = {};
    mission_fixture::TearDown();
    application_clock = nullptr;
  }

  // Frames 0.1 s of level time apart until the level fails or the frames
  // run out; the failure's text, empty without one.
  std::string PlayFrames(int _frames)
  {
    try {
      for (int frame = 0; frame < _frames; ++frame)
        Frame(level->GetLevelTime() + 0.1f);
    } catch (const std::exception& _error) {
      return _error.what();
    }
    return "";
  }

  // Starts the level; the start's failure's text, empty without one.
  std::string StartLevel(const std::string& _script)
  {
    try {
      Start(_script);
    } catch (const std::exception& _error) {
      return _error.what();
    }
    return "";
  }

  // The hooks of a watchdog that tells the test, with clocks of its own.
  frame_watch_c::watchdog_hooks_t WatchdogHooks()
  {
    return {&watchdog_clock, [this](const std::string& _text) { told.Tell(_text); }, std::chrono::milliseconds(1),
            &watchdog_delay};
  }

  fake_clock_c wall;
  fake_run_delay_clock_c delay;
  fake_clock_c game_clock;
  frame_watch_c::limits_t saved_limits;
  mission_c::run_limits_t saved_run_limits;
  // Outlive the level and its watchdog.
  shared_clock_c watchdog_clock;
  fake_run_delay_clock_c watchdog_delay;
  told_c told;
};

// One slow object costs each frame its update; "SendEvent(o, 6)" costs the
// script's frame the event's cost.
TEST_F(state_game_watch_test, ALevelThatSpendsMuchOfItsWallTimeInSlowFramesEnds)
{
  struct case_t {
    const char* what;
    const char* script;
    double update;
    double event;
    // Frames of a tenth of a second of level time played; the error's
    // text, empty: none.
    int frames;
    const char* error;
  };
  const char* three = "for i = 1, 3 do CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0}) end\n";
  const case_t cases[] = {
      {"steady frames of 0.6 s", three, 0.2, 0.0, 60,
       "The level spent 10.2 s of the last 30 s in frames slower than 0.5 s, mostly updating 3 game objects"},
      {"steady frames just under half a second", three, 0.16, 0.0, 100, ""},
      // Ten frames a second, and a second's hitch every ten seconds of play.
      {"brief hitches", "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\n"
                        "while true do Wait(10) SendEvent(o, 6) end\n",
       0.1, 1.0, 400, ""},
      // A timer that freezes the game for 6 s every 10 s of play: the frames
      // are fast on average, but the player waits most of the time.
      {"a timer that freezes now and then",
       "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nfunction Freeze() SendEvent(o, 6) end\n"
       "Timer('Freeze', 10)\n",
       0.05, 6.0, 250,
       "The level spent 12.1 s of the last 30 s in frames slower than 0.5 s, mostly running the mission script and "
       "its commands"},
      {"events that keep renewing",
       "ids = {}\nfor i = 1, 3 do ids[i] = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0}) end\nSendEvent(ids, 4, 0)\n",
       0.0, 0.25, 60,
       "The level spent 10.5 s of the last 30 s in frames slower than 0.5 s, mostly delivering scheduled events (3 "
       "waiting)"},
      // One frame after the level's start, after many quick ones.
      {"one command that runs for long",
       "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nWait(5)\nSendEvent(o, 6)\n", 0.0, 12.0, 80,
       "A frame of the level took 12.0 s, mostly running the mission script and its commands"},
      {"one frame just under the long frame's limit",
       "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nWait(5)\nSendEvent(o, 6)\n", 0.0, 9.9, 80, ""},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    slow_costs.update = entry.update;
    slow_costs.event = entry.event;
    Start(entry.script);
    EXPECT_EQ(PlayFrames(entry.frames), entry.error);
  }
}

// Other programs keep the machine busy: each second of the game's own work
// takes two or four of the wall's, the main thread runnable but not run for
// the rest. Frames slow only for that never end a level, nor does a start;
// a level slow of its own making still ends.
TEST_F(state_game_watch_test, ABusyMachineEndsNoLevelThatIsNotSlowOfItsOwnMaking)
{
  struct case_t {
    const char* what;
    double busy;
    const char* script;
    double update;
    double event;
    int frames;
    const char* error;
  };
  const char* three = "for i = 1, 3 do CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0}) end\n";
  const char* one_long = "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nWait(5)\nSendEvent(o, 6)\n";
  const case_t cases[] = {
      {"steady frames just under half a second", 4.0, three, 0.16, 0.0, 100, ""},
      {"one frame just under the long frame's limit", 4.0, one_long, 0.0, 9.9, 80, ""},
      {"steady frames of 0.6 s", 2.0, three, 0.2, 0.0, 60,
       "The level spent 10.2 s of the last 30 s in frames slower than 0.5 s, mostly updating 3 game objects"},
      {"one command that runs for long", 4.0, one_long, 0.0, 12.0, 80,
       "A frame of the level took 12.0 s, mostly running the mission script and its commands"},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    slow_costs.busy = entry.busy;
    slow_costs.update = entry.update;
    slow_costs.event = entry.event;
    Start(entry.script);
    EXPECT_EQ(PlayFrames(entry.frames), entry.error);
  }
  // A start that took 9.9 s of the game's time, and 39.6 s of the wall's.
  slow_costs.busy = 4.0;
  slow_costs.update = 0.0;
  slow_costs.event = 9.9;
  mission_c::run_limits_t run_limits = mission_c::GetRunLimits();
  run_limits.setup_seconds = 10.0;
  mission_c::SetRunLimits(run_limits);
  EXPECT_EQ(StartLevel("o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nSendEvent(o, 6)\n"), "");
}

// The frames of the level's first moments, which finish what loading
// left, are not judged; each level starts a window of its own.
TEST_F(state_game_watch_test, ALevelIsJudgedFromItsStartInAWindowOfItsOwn)
{
  slow_costs.update = 12.0;
  Start("CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\n");
  slow_costs.update = 0.0;
  EXPECT_EQ(PlayFrames(10), "");

  slow_costs.update = 0.6;
  // Slow, but not for a third of the window yet.
  EXPECT_EQ(PlayFrames(15), "");
  slow_costs.update = 0.0;
  Start("CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\n");
  slow_costs.update = 0.6;
  // With the first level's frames this would be too much.
  EXPECT_EQ(PlayFrames(15), "");
  EXPECT_NE(PlayFrames(5), "");
}

// The level shows nothing while it loads and the mission's first run sets
// it up: the whole start is judged as one frame, from the level's first
// moment, and a first run that goes on past it is ended where it was.
TEST_F(state_game_watch_test, TheLevelsStartIsJudgedAsOneLongFrame)
{
  struct case_t {
    const char* what;
    // What the first run's one event costs the game's time.
    double event;
    const char* script;
    // The optimised game's frame limit but for a short one, in the
    // seconds a looping script takes to meet it.
    double long_frame;
    const char* error;
  };
  const char* slow_event = "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nSendEvent(o, 6)\n";
  const case_t cases[] = {
      // Ended where it ran out, with the command.
      {"a command that takes long", 12.0, slow_event, 10.0,
       "data\\mission.lua:3: SendEvent: the level's start took more than 10 s without a frame"},
      {"one just under the limit", 9.9, slow_event, 10.0, ""},
      // Within a run's own budget, which does not see the level's loading.
      {"a script that loops", 0.0, "while true do end\n", 1.0,
       "data\\mission.lua:2: the level's start took more than 1 s without a frame"},
  };
  // The first run's own budget, which the start's limit comes before.
  mission_c::run_limits_t run_limits = saved_run_limits;
  run_limits.instructions = 1'000'000'000'000;
  run_limits.setup_seconds = 10.0;
  mission_c::SetRunLimits(run_limits);
  // A loop spends the game's time as it looks at it.
  wall.step_per_read = 0.001;
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    slow_costs.event = entry.event;
    frame_watch_c::SetLimits({30.0, 0.5, 1.0 / 3.0, entry.long_frame, 30.0});
    EXPECT_EQ(StartLevel(entry.script), entry.error);
  }
  wall.step_per_read = 0.0;
  // A start within its limit leaves the level's frames a window of their
  // own: the start's time is not one of their slow frames.
  frame_watch_c::SetLimits({30.0, 0.5, 1.0 / 3.0, 10.0, 30.0});
  slow_costs.event = 9.9;
  slow_costs.update = 0.6;
  ASSERT_EQ(StartLevel(slow_event), "");
  EXPECT_EQ(PlayFrames(15), "");
}

// While the level starts the loop reads no window's events: the first run
// looks for a close itself, and ends the game as a close would, with no
// error, however long it would have looped.
TEST_F(state_game_watch_test, AWindowClosedDuringTheStartEndsTheGame)
{
  mission_c::run_limits_t run_limits = saved_run_limits;
  run_limits.instructions = 1'000'000'000'000;
  run_limits.setup_seconds = 30.0;
  mission_c::SetRunLimits(run_limits);
  frame_watch_c::SetLimits({30.0, 0.5, 1.0 / 3.0, 30.0, 60.0});
  // The loop spends the game's time as it looks at it: the run looks at
  // the window now and then in it.
  wall.step_per_read = 0.001;
  // The system tells of the close while the script runs.
  slow_costs.during_event = [] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  };
  bool stopped = false;
  try {
    Start("o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nSendEvent(o, 6)\nwhile true do end\n");
  } catch (const stop_asked_c&) {
    stopped = true;
  } catch (const std::exception& _error) {
    ADD_FAILURE() << _error.what();
  }
  EXPECT_TRUE(stopped);
  // The close is the loop's to carry out; not this test's window's.
  window_message_t left;
  while (PeekMessage(left)) {
  }
}

// A scripted run steps the game's clock by its frame time; the watch reads
// the system's clocks, whatever clock the game runs on.
TEST_F(state_game_watch_test, TheWatchReadsTheSystemsClocksNotTheGamesClock)
{
  frame_watch_c::SetClock(nullptr);
  Start("");
  EXPECT_EQ(&level->GetFrameWatch().GetClock(), &clock_c::System());
  EXPECT_NE(&application->GetClock()->GetCounters(), &clock_c::System());

  // The game's clock says each frame took a tenth of a second; the
  // system's clocks that the frames really took 0.6 s.
  frame_watch_c::SetClock(&wall);
  slow_costs.update = 0.6;
  Start("CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\n");
  std::string error;
  try {
    for (int frame = 0; frame < 100 && error.empty(); ++frame) {
      game_clock.Advance(0.1);
      Frame(level->GetLevelTime() + 0.1f);
    }
  } catch (const std::exception& _error) {
    error = _error.what();
  }
  EXPECT_NE(error.find("in frames slower than 0.5 s"), std::string::npos) << error;
}

using velmora_test::AwaitLook;
using velmora_test::HoldPastLimit;

// A frame is stuck once it has taken more than its limit of the game's own
// time: the wall's less the main thread's run-queue delay. A main thread
// blocked for good (in the graphics driver, on a lock) is stuck; one that
// other programs starve, however long, is not. Where the system tells no
// delay, the wall's time is the game's. Each step moves the clocks, then the
// watchdog looks.
TEST(frame_watchdog, AFrameIsStuckByTheGamesOwnTimeNotByABusyMachine)
{
  struct step_t {
    double wall;
    double delay;
  };
  struct case_t {
    const char* what;
    std::vector<step_t> steps;
    bool told;
    bool delay_told = true;
  };
  // The kernel tells each wait once the thread runs again: a look may come
  // before it is told.
  std::vector<step_t> starved_told_late;
  for (int k = 0; k < 20; ++k) {
    starved_told_late.push_back({4.0, 0.0});
    starved_told_late.push_back({0.0, 4.0});
  }
  const case_t cases[] = {
      {"working or blocked within its limit", {{29.0, 0.0}}, false},
      {"blocked past its limit", {{31.0, 0.0}}, true},
      {"blocked for good, looked at often", std::vector<step_t>(40, step_t{1.0, 0.0}), true},
      {"working past its limit on a busy machine", {{124.0, 93.0}}, true},
      {"starved by other programs", std::vector<step_t>(40, step_t{4.0, 4.0}), false},
      {"mostly starved", std::vector<step_t>(20, step_t{4.0, 3.0}), false},
      {"starved, its waits told late", starved_told_late, false},
      {"no delay told, blocked past its limit", {{31.0, 0.0}}, true, false},
      {"no delay told, starved past its limit", {{31.0, 31.0}}, true, false},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    shared_clock_c clock;
    fake_run_delay_clock_c delay;
    delay.told = entry.delay_told;
    told_c told;
    frame_watchdog_c watchdog(
        clock, delay,
        [](bool, double _limit) { return frame_watch_c::DescribeStuckFrame(_limit, frame_watch_c::part_mission); },
        [&told](const std::string& _text) { told.Tell(_text); }, std::chrono::milliseconds(1));
    watchdog.BeginFrame(30.0, false);
    AwaitLook(watchdog);
    for (const step_t& step : entry.steps) {
      clock.Advance(step.wall);
      delay.Advance(step.delay);
      AwaitLook(watchdog);
    }
    AwaitLook(watchdog);
    EXPECT_EQ(told.Get(), entry.told ? std::vector<std::string>{"A frame of the level has not ended after 30 s, "
                                                                 "running the mission script and its commands"}
                                     : std::vector<std::string>{});
    watchdog.EndFrame();
  }
}

// Time the whole game stood stopped (Ctrl-Z, SIGSTOP) is none of the
// frame's: a game stopped for a minute and let go on is not stuck; one
// that then works past its limit is.
TEST(frame_watchdog, AStoppedGameIsNotStuck)
{
  struct step_t {
    double seconds;
    bool stopped;
  };
  struct case_t {
    const char* what;
    std::vector<step_t> steps;
    bool told;
  };
  const case_t cases[] = {
      {"working past its limit", {{31.0, false}}, true},
      {"stopped for a minute", {{5.0, false}, {60.0, true}, {1.0, false}}, false},
      {"stopped, then working past its limit", {{10.0, false}, {60.0, true}, {21.0, false}}, true},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    shared_clock_c clock;
    fake_run_delay_clock_c delay;
    velmora_test::fake_heartbeat_c<shared_clock_c> heartbeat(clock);
    told_c told;
    frame_watchdog_c watchdog(
        clock, delay,
        [](bool, double _limit) { return frame_watch_c::DescribeStuckFrame(_limit, frame_watch_c::part_mission); },
        [&told](const std::string& _text) { told.Tell(_text); }, std::chrono::milliseconds(1),
        &heartbeat.GetRecord());
    watchdog.BeginFrame(30.0, false);
    AwaitLook(watchdog);
    for (const step_t& step : entry.steps) {
      if (step.stopped)
        heartbeat.StandStill(step.seconds);
      else
        heartbeat.Run(step.seconds);
      AwaitLook(watchdog);
    }
    AwaitLook(watchdog);
    EXPECT_EQ(told.Get().size(), entry.told ? 1u : 0u);
    watchdog.EndFrame();
  }
}

TEST(frame_watchdog, AFrameThatDoesNotEndIsToldOnceAsAFrameOrAStart)
{
  shared_clock_c clock;
  fake_run_delay_clock_c delay;
  told_c told;
  frame_watchdog_c watchdog(
      clock, delay,
      [](bool _start, double _limit) { return (_start ? "start " : "frame ") + std::to_string(int(_limit)); },
      [&told](const std::string& _text) { told.Tell(_text); }, std::chrono::milliseconds(1));
  // No frame open (menus, loading, between levels), however long.
  clock.Advance(1000.0);
  AwaitLook(watchdog);
  // A frame that ends within its limit.
  watchdog.BeginFrame(30.0, false);
  AwaitLook(watchdog);
  clock.Advance(29.0);
  AwaitLook(watchdog);
  watchdog.EndFrame();
  clock.Advance(100.0);
  AwaitLook(watchdog);
  EXPECT_EQ(told.Get(), std::vector<std::string>{});
  // One that does not, looked at again and again.
  watchdog.BeginFrame(30.0, false);
  AwaitLook(watchdog);
  clock.Advance(31.0);
  AwaitLook(watchdog);
  clock.Advance(31.0);
  AwaitLook(watchdog);
  EXPECT_EQ(told.Get(), std::vector<std::string>{"frame 30"});
  watchdog.EndFrame();
  // A start, with a limit of its own.
  watchdog.BeginFrame(20.0, true);
  AwaitLook(watchdog);
  clock.Advance(21.0);
  AwaitLook(watchdog);
  EXPECT_EQ(told.Get(), (std::vector<std::string>{"frame 30", "start 20"}));
  watchdog.EndFrame();
}

// The level's frames are the watchdog's from the level's first frame to
// its end, however the frame ends; nothing else is.
TEST_F(state_game_watch_test, TheWatchdogWatchesEachLevelFrameUntilItEnds)
{
  frame_watch_c::SetWatchdogHooks(WatchdogHooks());
  Start("o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nWait(1)\nerror('the end', 0)\n");
  const frame_watchdog_c* watchdog = level->GetFrameWatch().GetWatchdog();
  ASSERT_NE(watchdog, nullptr);
  // Stuck in the objects' updates while the watchdog looks.
  bool stuck = true;
  slow_costs.during_update = [&] {
    if (!stuck)
      return;
    stuck = false;
    HoldPastLimit(*watchdog, watchdog_clock);
  };
  EXPECT_EQ(PlayFrames(1), "");
  EXPECT_EQ(told.Get(), std::vector<std::string>{"A frame of the level has not ended after 30 s, updating game "
                                                 "objects"});
  // A frame that a mission error ends is over for the watchdog too.
  EXPECT_EQ(PlayFrames(20), "data\\mission.lua:4: the end");
  watchdog_clock.Advance(3600.0);
  AwaitLook(*watchdog);
  // And so is the level left for the menu.
  Start("");
  Frame(0.1f);
  application->SwitchState(MakeClassId("menu"), nullptr);
  watchdog_clock.Advance(3600.0);
  AwaitLook(*watchdog);
  EXPECT_EQ(told.Get().size(), 1u);
}

// From the moment the level begins to load: its start is the watchdog's
// too, told as the start, with the command that holds it and where the
// script called it.
TEST_F(state_game_watch_test, TheWatchdogWatchesTheLevelsStart)
{
  frame_watch_c::SetWatchdogHooks(WatchdogHooks());
  // A level played before made the watchdog.
  Start("");
  Frame(0.1f);
  const frame_watchdog_c* watchdog = level->GetFrameWatch().GetWatchdog();
  ASSERT_NE(watchdog, nullptr);
  slow_costs.during_event = [&] {
    HoldPastLimit(*watchdog, watchdog_clock);
  };
  EXPECT_EQ(StartLevel("o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nSendEvent(o, 6)\n"), "");
  EXPECT_EQ(told.Get(), std::vector<std::string>{"The level's start has not ended after 30 s, running the mission "
                                                 "script and its commands, in SendEvent at data\\mission.lua:3"});
  // The start is over for the watchdog once the level plays.
  slow_costs.during_event = nullptr;
  EXPECT_EQ(PlayFrames(2), "");
  watchdog_clock.Advance(3600.0);
  AwaitLook(*watchdog);
  EXPECT_EQ(told.Get().size(), 1u);
}

// A file the start reads after the mission's first run (the in-game menus)
// is named as the file read, not after the model the mission loaded last.
TEST_F(state_game_watch_test, TheWatchdogNamesTheFileTheStartReads)
{
  null_object_c("small").Save("data\\small.k7s");
  frame_watch_c::SetWatchdogHooks(WatchdogHooks());
  // A level played before made the watchdog.
  Start("");
  Frame(0.1f);
  const frame_watchdog_c* watchdog = level->GetFrameWatch().GetWatchdog();
  ASSERT_NE(watchdog, nullptr);
  velmora_test::loads_recorder_c loads;
  bool held = false;
  loads.before_load = [&](const std::string& _path) {
    if (held || _path != "data\\menu\\all_ingame_menus.txt")
      return;
    held = true;
    HoldPastLimit(*watchdog, watchdog_clock);
  };
  EXPECT_EQ(StartLevel("CreateVisual('data\\\\small.k7s', {0, 0, 0}, 1)\n"), "");
  EXPECT_TRUE(held);
  EXPECT_EQ(told.Get(), std::vector<std::string>{"The level's start has not ended after 30 s, loading the level, "
                                                 "reading data\\menu\\all_ingame_menus.txt"});
}

// The first frames to draw a model a command just loaded are the ones it
// may hold: a frame stuck right after names the command, its file and its
// line (the frame it ran in, the next); one stuck later does not.
TEST_F(state_game_watch_test, TheWatchdogNamesTheFileLoadedJustBeforeAStuckFrame)
{
  {
    aggregate_c model("big", nullptr);
    for (int k = 0; k < 10; ++k)
      model.AddObject(new null_object_c("part"));
    model.Save("data\\big.k7s");
  }
  const std::string after = ", after CreateVisual of data\\big.k7s at data\\mission.lua:4";
  const struct {
    // Counted from the frame the command ran in, which is 1.
    int stuck_frame;
    std::string told;
  } cases[] = {
      {1, "A frame of the level has not ended after 30 s, updating game objects" + after},
      {2, "A frame of the level has not ended after 30 s, updating game objects" + after},
      {3, "A frame of the level has not ended after 30 s, updating game objects"},
  };
  frame_watch_c::SetWatchdogHooks(WatchdogHooks());
  size_t told_before = 0;
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.stuck_frame);
    Start("o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nWait(0.5)\n"
          "CreateVisual('data\\\\big.k7s', {0, 0, 0}, 1)\nloaded = 1\n");
    const frame_watchdog_c* watchdog = level->GetFrameWatch().GetWatchdog();
    ASSERT_NE(watchdog, nullptr);
    int frame = 0;
    slow_costs.during_update = [&] {
      if (IsNil("loaded") || ++frame != entry.stuck_frame)
        return;
      HoldPastLimit(*watchdog, watchdog_clock);
    };
    EXPECT_EQ(PlayFrames(10), "");
    slow_costs.during_update = nullptr;
    const std::vector<std::string> texts = told.Get();
    ASSERT_EQ(texts.size(), told_before + 1);
    EXPECT_EQ(texts.back(), entry.told);
    told_before = texts.size();
  }
}

// The frames are judged on the game's own time: the wall's less the time
// the main thread sat runnable but not run, so a frame blocked in the
// graphics driver is as long as the wall's and one slowed by other programs
// is not; the wall's where the system tells no delay. Where the scenes took
// the time, the text names the heaviest object.
TEST(frame_watch, AFrameIsJudgedOnTheGamesOwnTime)
{
  struct case_t {
    const char* what;
    bool start;
    frame_watch_c::part_e part;
    double wall;
    double delay;
    const char* error;
    bool delay_told = true;
    // Of the wall, what the whole game stood stopped at the frame's end.
    double stopped = 0.0;
  };
  const char* long_frame = "A frame of the level took 12.0 s, mostly following the camera, the sound and the HUD";
  const case_t cases[] = {
      {"a long frame, working or blocked in the driver", false, frame_watch_c::part_other, 12.0, 0.0, long_frame},
      {"a long frame on a busy machine", false, frame_watch_c::part_other, 48.0, 36.0, long_frame},
      {"a frame slowed by a busy machine", false, frame_watch_c::part_other, 39.6, 29.7, ""},
      {"a frame slowed by a busy machine that tells no delay", false, frame_watch_c::part_other, 39.6, 29.7,
       "A frame of the level took 39.6 s, mostly following the camera, the sound and the HUD", false},
      {"the scenes", false, frame_watch_c::part_scenes, 12.0, 0.0,
       "A frame of the level took 12.0 s, mostly animating and drawing 6 scene objects, the heaviest \"big\" of "
       "1.0 MiB"},
      {"a long start", true, frame_watch_c::part_loading, 12.0, 0.0,
       "The level's start took 12.0 s without a frame, mostly loading the level"},
      {"a start slowed by a busy machine", true, frame_watch_c::part_loading, 39.6, 29.7, ""},
      {"a frame the game stood stopped in", false, frame_watch_c::part_other, 72.0, 0.0, "", true, 70.0},
      {"a long frame the game stood stopped in", false, frame_watch_c::part_other, 82.0, 0.0, long_frame, true,
       70.0},
  };
  const frame_watch_c::limits_t saved = frame_watch_c::GetLimits();
  frame_watch_c::SetLimits({30.0, 0.5, 1.0 / 3.0, 10.0, 30.0});
  shared_clock_c watchdog_clock;
  fake_run_delay_clock_c watchdog_delay;
  frame_watch_c::SetWatchdogHooks({&watchdog_clock, [](const std::string&) {}, std::chrono::milliseconds(1),
                                   &watchdog_delay});
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    fake_clock_c wall;
    fake_run_delay_clock_c delay;
    delay.told = entry.delay_told;
    velmora_test::fake_heartbeat_c<fake_clock_c> heartbeat(wall);
    frame_watch_c::SetClock(&wall);
    frame_watch_c::SetRunDelayClock(&delay);
    frame_watch_c::SetStoodStillClock(&heartbeat.GetRecord());
    std::string error;
    {
      frame_watch_c watch;
      try {
        if (entry.start)
          watch.BeginStart();
        else
          watch.BeginFrame(true);
        watch.BeginPart(entry.part);
        heartbeat.Run(entry.wall - entry.stopped);
        heartbeat.StandStill(entry.stopped);
        delay.Advance(entry.delay);
        watch.EndPart(entry.part, 6);
        if (entry.start)
          watch.EndStart();
        else
          watch.EndFrame([] { return frame_watch_c::DescribeHeaviest("big", size_t(1) << 20); });
      } catch (const std::exception& _error) {
        error = _error.what();
      }
    }
    EXPECT_EQ(error, entry.error);
  }
  frame_watch_c::SetClock(nullptr);
  frame_watch_c::SetRunDelayClock(nullptr);
  frame_watch_c::SetStoodStillClock(nullptr);
  frame_watch_c::SetWatchdogHooks({});
  frame_watch_c::SetLimits(saved);
}

// The heaviest object of the level's world scene, by what its meshes and
// nodes weigh, for the slow frame's text.
TEST_F(state_game_watch_test, TheHeaviestSceneObjectIsNamed)
{
  {
    aggregate_c model("big", nullptr);
    for (int k = 0; k < 100; ++k)
      model.AddObject(new null_object_c("part"));
    model.Save("data\\big.k7s");
    null_object_c("small").Save("data\\small.k7s");
  }
  Start("CreateVisual('data\\\\small.k7s', {0, 0, 0}, 1)\nCreateVisual('data\\\\big.k7s', {0, 0, 0}, 1)\n"
        "CreateVisual('data\\\\small.k7s', {0, 0, 0}, 1)\n");
  EXPECT_EQ(level->DescribeHeaviestSceneObject(), ", the heaviest \"big\" of 101 KiB");
}

TEST(frame_watch, TheErrorsSayWhatTookTheTimeAndHowMuchItWorkedOn)
{
  EXPECT_EQ(frame_watch_c::DescribeSlowFrames(31.04, 62.0, 0.5, frame_watch_c::part_objects, 25000),
            "The level spent 31.0 s of the last 62 s in frames slower than 0.5 s, mostly updating 25,000 game "
            "objects");
  EXPECT_EQ(frame_watch_c::DescribeLongFrame(40.0, frame_watch_c::part_collisions, 1234567),
            "A frame of the level took 40.0 s, mostly testing collisions of 1,234,567 bodies");
  EXPECT_EQ(frame_watch_c::DescribeLongFrame(12.0, frame_watch_c::part_effects, 999),
            "A frame of the level took 12.0 s, mostly updating 999 effects");
  EXPECT_EQ(frame_watch_c::DescribeStuckFrame(30.0, frame_watch_c::part_effects),
            "A frame of the level has not ended after 30 s, updating effects");
  EXPECT_EQ(frame_watch_c::DescribeLongStart(41.26, frame_watch_c::part_loading),
            "The level's start took 41.3 s without a frame, mostly loading the level");
  EXPECT_EQ(frame_watch_c::DescribeStuckStart(120.0, frame_watch_c::part_loading),
            "The level's start has not ended after 120 s, loading the level");
}

// --- Time events sent by the mission.

class state_game_events_test : public mission_fixture {};

TEST_F(state_game_events_test, TimeEventsSentByTheMissionKeepOneChainPerObject)
{
  WriteActorTypes();
  // Each robot scans on time events of value 0 and probes the ground on
  // value 1, each delivery scheduling the next.
  Start("RegisterTypes('data\\\\actors.txt')\n"
        "r = CreateObject('robo', 'mech', {0, 0, 0}, {0, 0, 0})\n"
        "s = CreateObject('robo', 'mech', {100, 0, 0}, {0, 0, 0})\n"
        "ids = {}\n"
        "for i = 1, 2000 do ids[i] = (i % 2 == 0) and r or s end\n"
        "Wait(0.3)\n"
        "SendEvent(ids, 4, 0)\n"
        "SendEvent(ids, 4, 1)\n"
        "SendEvent(ids, 4, 0)\n");
  scheduler_c& scheduler = *level->GetScheduler();
  game_object_c* r = Object("r");
  game_object_c* s = Object("s");
  RunUntil(0.5f);
  for (game_object_c* robot : {r, s}) {
    EXPECT_TRUE(scheduler.IsPending(robot, TIME, 1.0f));
    EXPECT_EQ(scheduler.GetPendingCount(robot), 2u);
  }
  EXPECT_EQ(scheduler.GetPendingCount(), 4u);
  // The chains go on, still one of each.
  RunUntil(2.0f);
  EXPECT_EQ(scheduler.GetPendingCount(r), 2u);
  EXPECT_TRUE(scheduler.IsPending(r, TIME, 0.0f));
  // A removed object's chains end with it.
  RunNow("RemoveObject(r)\n");
  EXPECT_EQ(scheduler.GetPendingCount(r), 0u);
  EXPECT_EQ(scheduler.GetPendingCount(), 2u);
}

TEST_F(state_game_events_test, SchedulingPastTheLevelsBoundIsTheCommandsError)
{
  WriteActorTypes();
  Start("RegisterTypes('data\\\\actors.txt')\n"
        "Wait(0.3)\n"
        "for i = 1, 10 do CreateObject('robo', 'mech', {i * 10, 0, 0}, {0, 0, 0}) end\n");
  level->GetScheduler()->SetMaxPendingEvents(4);
  std::string error;
  try {
    RunUntil(1.0f);
  } catch (const std::exception& _error) {
    error = _error.what();
  }
  EXPECT_NE(error.find("Too many scheduled events"), std::string::npos) << error;
  EXPECT_EQ(level->GetScheduler()->GetPendingCount(), 4u);
}

TEST_F(state_game_events_test, ALevelOfManyObjectsWithManyEventsIsLeftWithoutAHang)
{
  // Every robot cancels its events as the level tears it down, each visiting
  // its own (the scheduler's test counts that work for far more events).
  WriteActorTypes();
  Start("RegisterTypes('data\\\\actors.txt')\n"
        "for i = 1, 3000 do CreateObject('robo', 'mech', {i, 0, 0}, {0, 0, 0}) end\n"
        "Wait(0.2)\n");
  RunUntil(0.3f);
  EXPECT_GE(level->GetScheduler()->GetPendingCount(), 3000u);
  application->SwitchState(MakeClassId("menu"), nullptr);
  EXPECT_EQ(level->GetScheduler(), nullptr);
}

} // namespace
