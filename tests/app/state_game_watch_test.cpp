// What the level's frames spend on what a mission made: a level made slow
// for long ends with an error naming what took the time, and the chains of
// time events a mission renews stay one per object.

#include "mission_fixture.h"

#include "app/frame_watch.h"
#include "app/state_game.h"
#include "support/fake_clock.h"
#include "world/game_event.h"
#include "world/level_services.h"

#include <chrono>
#include <string>

namespace {

using velmora_test::fake_clock_c;
using velmora_test::mission_fixture;

// What one "slow" object costs the level's clock: for each update, and for
// each event it gets. A time event renews itself at once, as the actors'
// chains do.
struct slow_costs_t {
  fake_clock_c* clock = nullptr;
  double update = 0.0;
  double event = 0.0;
};
slow_costs_t slow_costs;

class slow_object_c : public velmora_test::placed_object_c {
public:
  void Update(float) override
  {
    if (slow_costs.clock != nullptr)
      slow_costs.clock->Advance(slow_costs.update);
  }
  void OnEvent(const game_event_t* _event) override
  {
    if (slow_costs.clock != nullptr)
      slow_costs.clock->Advance(slow_costs.event);
    if (_event->code == TIME) {
      if (level_services_c* services = GetLevelServices())
        services->ScheduleEvent(this, 0.0f, _event->value);
    }
  }
};

class state_game_watch_test : public mission_fixture {
protected:
  void SetUp() override
  {
    mission_fixture::SetUp();
    object_factory_c& factory = object_factory_c::GetInstance();
    if (factory.FindClass(MakeClassId("slow")) == nullptr)
      factory.RegisterClass(MakeClassId("slow"), {0, CreateGameObject<slow_object_c>, generation_never});
    // The level times its frames by the application's clock: here one that
    // moves only by what the slow objects cost.
    application_clock = &clock;
    slow_costs = {&clock, 0.0, 0.0};
    saved_limits = frame_watch_c::GetLimits();
  }

  void TearDown() override
  {
    frame_watch_c::SetLimits(saved_limits);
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

  fake_clock_c clock;
  frame_watch_c::limits_t saved_limits;
};

TEST_F(state_game_watch_test, ALevelSlowForAWholeWindowEndsNamingWhatTookTheTime)
{
  struct case_t {
    const char* what;
    const char* script;
    double update;
    double event;
    // The average frame, and what took the time; empty: no error.
    const char* average;
    const char* mostly;
  };
  const char* twenty = "for i = 1, 20 do CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0}) end\n";
  const case_t cases[] = {
      {"objects slow to update", twenty, 0.1, 0.0, "2.0", "updating 20 game objects"},
      {"objects fast enough", twenty, 0.04, 0.0, "", ""},
      {"events that keep renewing",
       "ids = {}\nfor i = 1, 3 do ids[i] = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0}) end\nSendEvent(ids, 4, 0)\n",
       0.0, 0.5, "1.5", "delivering scheduled events (3 waiting)"},
      {"a script that calls a slow command every frame",
       "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nwhile true do SendEvent(o, 6) Wait(0.05) end\n", 0.0, 2.0,
       "2.0", "running the mission script and its commands"},
      // One frame as long as the window, after many quick ones.
      {"one command that runs for long",
       "o = CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\nWait(5)\nSendEvent(o, 6)\n", 0.0, 12.0, "12.0",
       "running the mission script and its commands"},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.what);
    // The first frames of the level pass under the game's own limits.
    frame_watch_c::SetLimits(saved_limits);
    slow_costs.update = entry.update;
    slow_costs.event = entry.event;
    Start(entry.script);
    frame_watch_c::SetLimits({10.0, 1.0});
    const std::string error = PlayFrames(200);
    if (*entry.average == '\0') {
      EXPECT_EQ(error, "");
      continue;
    }
    const std::string head = std::string("The level's frames took ") + entry.average + " s on average over the last ";
    const std::string tail = std::string(" s, mostly ") + entry.mostly;
    EXPECT_EQ(error.substr(0, head.size()), head) << error;
    ASSERT_GE(error.size(), tail.size()) << error;
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
  }
}

TEST_F(state_game_watch_test, ANewLevelStartsItsOwnWindow)
{
  frame_watch_c::SetLimits({10.0, 1.0});
  slow_costs.update = 1.5;
  Start("CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\n");
  // Slow, but not for a whole window yet.
  EXPECT_EQ(PlayFrames(1), "");
  slow_costs.update = 0.0;
  Start("CreateObject('slow', 'a', {0, 0, 0}, {0, 0, 0})\n");
  slow_costs.update = 1.5;
  // With the first level's frames this would be a slow window.
  EXPECT_EQ(PlayFrames(6), "");
  EXPECT_NE(PlayFrames(10), "");
}

TEST(frame_watch, SlowFramesAreDescribedWithTheirCount)
{
  EXPECT_EQ(frame_watch_c::DescribeSlowFrames(31.04, 62.0, frame_watch_c::part_objects, 25000),
            "The level's frames took 31.0 s on average over the last 62 s, mostly updating 25,000 game objects");
  EXPECT_EQ(frame_watch_c::DescribeSlowFrames(4.0, 30.0, frame_watch_c::part_collisions, 1234567),
            "The level's frames took 4.0 s on average over the last 30 s, mostly testing collisions of 1,234,567 "
            "bodies");
  EXPECT_EQ(frame_watch_c::DescribeSlowFrames(4.0, 30.0, frame_watch_c::part_effects, 999),
            "The level's frames took 4.0 s on average over the last 30 s, mostly updating 999 effects");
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
  // Every robot cancels its events as the level tears it down.
  WriteActorTypes();
  const auto start = std::chrono::steady_clock::now();
  Start("RegisterTypes('data\\\\actors.txt')\n"
        "for i = 1, 3000 do CreateObject('robo', 'mech', {i, 0, 0}, {0, 0, 0}) end\n"
        "Wait(0.2)\n");
  RunUntil(0.3f);
  EXPECT_GE(level->GetScheduler()->GetPendingCount(), 3000u);
  application->SwitchState(MakeClassId("menu"), nullptr);
  EXPECT_EQ(level->GetScheduler(), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
}

} // namespace
