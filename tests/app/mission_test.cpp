#include "mission_fixture.h"

#include "app/mission_footprint.h"
#include "app/scheduler.h"
#include "app/state_game.h"
#include "foundation/file_error.h"
#include "scene/scene.h"
#include "world/game_object.h"

#include <new>
#include <stdexcept>

namespace {

using velmora_test::mission_fixture;

class mission_test : public mission_fixture {};

// --- The coroutine and its waits.

TEST_F(mission_test, WaitSuspendsTheScriptUntilTheLevelTimeReachesTheWakeTime)
{
  mission_c& mission = Start("step = 1\nWait(0.5)\nstep = 2\nWait(0)\nstep = 3\n");
  EXPECT_EQ(Number("step"), 1);
  EXPECT_TRUE(mission.IsWaiting());
  EXPECT_FLOAT_EQ(mission.GetWakeTime(), 0.5f);
  Frame(0.2f);
  Frame(0.4f);
  EXPECT_EQ(Number("step"), 1);
  Frame(0.5f);
  EXPECT_EQ(Number("step"), 2);
  // Wait(0) resumes in the next frame, not in the same one.
  Frame(0.55f);
  EXPECT_EQ(Number("step"), 3);
  EXPECT_FALSE(mission.IsWaiting());
  // A finished script leaves the level running.
  Frame(0.7f);
  EXPECT_EQ(application->GetCurrentState(), level.get());
  EXPECT_EQ(mission.GetResult(), -1);
}

TEST_F(mission_test, AWaitFirstBuildsNothingWhileTheLevelLoads)
{
  MakeLevel();
  EnterLevel(std::string(velmora_test::game_area_script) + "Wait(0)\nplane = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n");
  EXPECT_EQ(level->GetGameObjectManager()->GetLiveCount(), 0);
  level->Tick(start_time);
  EXPECT_EQ(level->GetGameObjectManager()->GetLiveCount(), 1);
}

TEST_F(mission_test, WaitTalkWithoutATalkBecomesATimedWaitInTheNextFrame)
{
  mission_c& mission = Start("Wait(0.5)\nWaitTalk(0.3)\nstep = 1\nWaitTalk('soon')\nstep = 2\n");
  RunUntil(0.5f);
  EXPECT_TRUE(mission.IsWaitingForTalk());
  EXPECT_FALSE(mission.IsWaiting());
  Frame(0.6f);
  EXPECT_FALSE(mission.IsWaitingForTalk());
  EXPECT_TRUE(mission.IsWaiting());
  EXPECT_NEAR(mission.GetWakeTime(), 0.9f, 1e-5f);
  Frame(0.8f);
  EXPECT_TRUE(IsNil("step"));
  Frame(0.95f);
  EXPECT_EQ(Number("step"), 1);
  // A delay that is no number is none.
  Frame(1.05f);
  EXPECT_NEAR(mission.GetWakeTime(), 1.05f, 1e-5f);
  Frame(1.15f);
  EXPECT_EQ(Number("step"), 2);
}

TEST_F(mission_test, EndMissionInTheFirstRunReturnsToTheMenuAfterTheFirstFrame)
{
  MakeLevel();
  EnterLevel(std::string(velmora_test::game_area_script) + "EndMission(0)\nnever = 1\n");
  EXPECT_EQ(level->GetMissionManager().GetResult(), 0);
  EXPECT_EQ(application->GetCurrentState(), level.get());
  level->Tick(start_time);
  EXPECT_EQ(application->GetCurrentState()->GetName(), MakeClassId("menu"));
  EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr);
}

// --- Errors.

TEST_F(mission_test, ScriptAndCommandErrorsCarryTheirTexts)
{
  struct case_t {
    const char* script;
    const char* error;
  };
  const case_t cases[] = {
      {"Message('text', {0.5, 0.5}, {255, 255, 255})\n", "CommandMessage expects 4 arguments"},
      {"Message('text', {0.5, 0.5}, {255, 255, 255}, 1, 2)\n", "CommandMessage expects 4 arguments"},
      {"AddCyclicMessage('text', {0.5, 0.5}, {255, 255, 255}, 1)\n", "CommandAddCyclicMessage expects 5 arguments"},
      {"RemoveCyclicMessage()\n", "CommandRemoveCyclicMessage expects 1 argument (msg handle)"},
      {"RemoveCyclicMessage(1, 2)\n", "CommandRemoveCyclicMessage expects 1 argument (msg handle)"},
      {"error('broken mission')\n", "broken mission"},
      {"x = = 1\n", "data\\mission.lua:2:"},
      {"FogParams(5, 100, 200)\n", "bad argument #1 to 'FogParams' (table expected, got number)"},
      {"RemoveObject('x')\n", "bad argument #1 to 'RemoveObject'"},
      {"Planet()\n", "bad argument #1 to 'Planet' (string expected, got no value)"},
      // The visual is not loaded (and lost) before its position is read.
      {"CreateVisual('data\\\\ship.k7s', 5, 1)\n", "bad argument #2 to 'CreateVisual' (table expected, got number)"},
      {"CreateObject('none', 'a', {0, 0, 0}, {0, 0, 0})\n", "Cannot add object of class with ID: none"},
      // A script that never waits would freeze the level.
      {"while true do end\n", "the mission script ran too long without waiting"},
  };
  MakeLevel();
  for (const case_t& entry : cases) {
    EXPECT_NE(StartError(entry.script).find(entry.error), std::string::npos) << entry.script;
    EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr) << entry.script;
  }
  // Lua's syntax errors begin with the script's path.
  EXPECT_EQ(StartError("x = = 1\n").rfind("data\\mission.lua:", 0), 0u);
}

// Numbers that no int holds are refused as a wrong kind is, whether the
// command reads one int or a table of ids; the ends of the int range pass.
TEST_F(mission_test, IntArgumentsBeyondTheIntRangeAreBadArguments)
{
  struct case_t {
    const char* call;
    const char* error;
  };
  const case_t cases[] = {
      {"RemoveTarget(2^31)", "bad argument #1 to 'RemoveTarget'"},
      {"Talk(1e30, 'talk.ogg', 1)", "bad argument #1 to 'Talk'"},
      {"GetPosition(0/0)", "bad argument #1 to 'GetPosition'"},
      {"ResetAnim(1/0)", "bad argument #1 to 'ResetAnim'"},
      {"GuardObject(o, -1/0, 5)", "bad argument #2 to 'GuardObject'"},
      {"GetSubObjects(-2^31 - 1)", "bad argument #1 to 'GetSubObjects'"},
      {"SetObjectOnTrack({o, 2^40}, 1)", "bad argument #1 to 'SetObjectOnTrack'"},
      {"AddSpecialTarget(o, 2^31)", "bad argument #2 to 'AddSpecialTarget'"},
      {"RemoveSpecialTarget({0/0}, 1)", "bad argument #1 to 'RemoveSpecialTarget'"},
      {"AddTarget(1, o, 1e30)", "bad argument #3 to 'AddTarget'"},
      {"SendEvent(o, 2^31)", "bad argument #2 to 'SendEvent'"},
      {"Skybox(2^32, 'sky.png')", "bad argument #1 to 'Skybox'"},
      {"RemoveCyclicMessage(0/0)", "bad argument #1 to 'RemoveCyclicMessage'"},
      {"EndMission(-1e300)", "bad argument #1 to 'EndMission'"},
      {"ReserveObjects('evnt', 'a', 2^31 - 1)", "bad argument #3 to 'ReserveObjects'"},
  };
  const std::string object = "o = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n";
  MakeLevel();
  for (const case_t& entry : cases) {
    const std::string error = StartError(object + entry.call + "\n");
    EXPECT_NE(error.find(entry.error), std::string::npos) << entry.call << ": " << error;
  }
  Start(object + "a = Achived(2147483647.5)\nb = Achived(-2147483648.9)\nRemoveTarget({})\n"
                 "AddSpecialTarget({o, 2^31 - 1, -2^31}, 2)\n");
  EXPECT_EQ(Mission().GetSpecialTargets().size(), 1u);
  EXPECT_EQ(Object("o")->GetTargetKind(), 2);
}

// A command reads its table arguments without running script code: a
// metamethod that fails would leave the command by a long jump.
TEST_F(mission_test, TableArgumentsAreReadWithoutMetamethods)
{
  Start("trap = setmetatable({}, {__index = function() error('trapped') end})\n"
        "o = CreateObject('evnt', 'a', trap, trap)\n");
  EXPECT_EQ(Object("o")->GetPosition(), vector3_c(0.0f, 0.0f, 0.0f));
}

// The script's Lua state has a memory limit: a script that grows without end
// fails as out of memory, in the first run, in a later frame or in a timer.
TEST_F(mission_test, AScriptRunningOutOfMemoryIsABadAllocation)
{
  const std::string grow_string = "s = 'x' while true do s = s .. s end\n";
  const std::string grow_table = "t = {} local i = 0 while true do i = i + 1 t[i] = {i} end\n";
  // Not a test of time: runs with the wall time of a hang guard, so that a
  // slow machine too meets the memory limit first.
  struct limits_restorer_t {
    mission_c::run_limits_t saved = mission_c::GetRunLimits();
    ~limits_restorer_t() { mission_c::SetRunLimits(saved); }
  } restorer;
  mission_c::run_limits_t untimed = restorer.saved;
  untimed.setup_seconds = 300.0;
  untimed.frame_seconds = 300.0;
  untimed.play_share = 1.0;
  mission_c::SetRunLimits(untimed);
  MakeLevel();
  try {
    Start(grow_string);
    ADD_FAILURE() << "the script started";
  } catch (const std::bad_alloc& _error) {
    EXPECT_NE(std::string(_error.what()).find("bad allocation"), std::string::npos) << _error.what();
  }
  EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr);
  for (const std::string& script : {"Wait(0.1)\n" + grow_table, "function Grow() " + grow_string + " end\n"
                                                                   "Timer('Grow', 0.1)\n"}) {
    Start(script);
    try {
      Frame(0.1f);
      ADD_FAILURE() << script;
    } catch (const std::bad_alloc& _error) {
      EXPECT_NE(std::string(_error.what()).find("bad allocation"), std::string::npos) << script;
    }
    // What the script holds leaves with the mission.
    Start("t = {} for i = 1, 1000 do t[i] = i end\n");
  }
}

TEST_F(mission_test, ErrorsOfALaterResumeLeaveTheLevelFrame)
{
  Start("Wait(0.1)\nMessage('only text')\n");
  EXPECT_THROW(
      {
        try {
          Frame(0.1f);
        } catch (const std::runtime_error& _error) {
          EXPECT_STREQ(_error.what(), "data\\mission.lua:3: Message: CommandMessage expects 4 arguments");
          throw;
        }
      },
      std::runtime_error);
  // The script is done: later frames do not resume it again.
  Frame(0.2f);
}

// --- Timers.

TEST_F(mission_test, ALateFrameFiresATimerOncePerFrameUntilItCatchesUp)
{
  mission_c& mission = Start("calls = 0\nfunction Tick() calls = calls + 1 end\nTimer('Tick', 0.5)\n");
  ASSERT_EQ(mission.GetTimers().size(), 1u);
  EXPECT_FLOAT_EQ(mission.GetTimers()[0].due, 0.5f);
  const float expected_due[] = {1.0f, 1.5f, 2.0f, 2.5f, 2.5f};
  for (int frame = 0; frame < 5; ++frame) {
    mission.Tick(2.0f + 0.01f * float(frame));
    EXPECT_EQ(Number("calls"), std::min(frame + 1, 4)) << frame;
    EXPECT_FLOAT_EQ(mission.GetTimers()[0].due, expected_due[frame]) << frame;
  }
}

TEST_F(mission_test, KillTimerRemovesTheFirstTimerOfTheNameIgnoringCase)
{
  mission_c& mission = Start("a = 0\nfunction Beep() a = a + 1 end\nTimer('Beep', 1)\nWait(0.5)\nTimer('Beep', 1)\n"
                             "Wait(1)\nKillTimer('BEEP')\nKillTimer('nothing')\n");
  RunUntil(1.2f);
  // Both timers call the function.
  EXPECT_EQ(Number("a"), 1);
  ASSERT_EQ(mission.GetTimers().size(), 2u);
  RunUntil(1.6f);
  EXPECT_EQ(Number("a"), 2);
  ASSERT_EQ(mission.GetTimers().size(), 1u);
  // The one made later stays.
  EXPECT_NEAR(mission.GetTimers()[0].due, 2.5f, 1e-4f);
}

TEST_F(mission_test, ATimerWithoutAFunctionShowsAMessageEachTimeItIsDue)
{
  mission_c& mission = Start("Timer('Missing', 0.3)\nnot_a_function = 1\nTimer('not_a_function', 0.3)\n");
  RunUntil(0.65f);
  EXPECT_EQ(CountMessages("Timer \"Missing\" not found."), 2);
  EXPECT_EQ(CountMessages("Timer \"not_a_function\" not found."), 2);
  EXPECT_EQ(mission.GetTimers().size(), 2u);
}

TEST_F(mission_test, TimersMayChangeTheTimersAndWaitInTheirOwnCoroutine)
{
  mission_c& mission = Start("log = ''\n"
                             "function Once() log = log .. 'o' KillTimer('Once') Timer('Later', 0.2) end\n"
                             "function Later() log = log .. 'l' KillTimer('Later') Wait(0.5) log = log .. 'w' end\n"
                             "Timer('Once', 0.2)\nWait(10)\n");
  RunUntil(0.25f);
  EXPECT_EQ(mission.GetTimers().size(), 1u);
  RunUntil(0.45f);
  EXPECT_TRUE(mission.GetTimers().empty());
  lua_getfield(Lua(), LUA_GLOBALSINDEX, "log");
  EXPECT_STREQ(lua_tostring(Lua(), -1), "ol");
  lua_pop(Lua(), 1);
  // The timer's wait is its own: the script still sleeps until 10.
  EXPECT_FLOAT_EQ(mission.GetWakeTime(), 10.0f);
  RunUntil(0.95f);
  lua_getfield(Lua(), LUA_GLOBALSINDEX, "log");
  EXPECT_STREQ(lua_tostring(Lua(), -1), "olw");
  lua_pop(Lua(), 1);
}

// A timer that adds itself again runs once a frame, however short its
// period, and the timers after one that kills itself still run.
TEST_F(mission_test, TimersAddedWhileTimersRunWaitForTheNextFrame)
{
  struct case_t {
    const char* script;
    // Whether the script adds the timer Other in its first frame.
    bool other;
  };
  const case_t cases[] = {
      {"function Again() n = n + 1 KillTimer('Again') if n < 50 then Timer('Again', 0) end end\nTimer('Again', 0)\n",
       false},
      {"function Again() n = n + 1 KillTimer('Again') if n < 50 then Timer('Again', -1) end end\n"
       "Timer('Again', -1)\n",
       false},
      {"function Again() n = n + 1 if n == 1 then Timer('Other', 0) end end\nTimer('Again', 0)\n"
       "function Other() o = o + 1 end\n",
       true},
  };
  for (const auto& [script, other] : cases) {
    Start(std::string("n = 0\nm = 0\no = 0\nfunction After() m = m + 1 end\n") + script + "Timer('After', 0)\n");
    // The first frames of the level ran each timer once a frame.
    const double frames = Number("m");
    ASSERT_GT(frames, 0);
    EXPECT_EQ(Number("n"), frames) << script;
    EXPECT_EQ(Number("o"), other ? frames - 1 : 0.0) << script;
    for (int frame = 1; frame <= 3; ++frame) {
      Frame(0.1f * float(frame));
      EXPECT_EQ(Number("n"), frames + frame) << script;
      EXPECT_EQ(Number("m"), frames + frame) << script;
    }
  }
  // Without an end the level goes on running, one call a frame.
  Start("n = 0\nfunction Again() n = n + 1 KillTimer('Again') Timer('Again', 0) end\nTimer('Again', 0)\n");
  const double before = Number("n");
  for (int frame = 1; frame <= 10; ++frame)
    Frame(0.1f * float(frame));
  EXPECT_EQ(application->GetCurrentState(), level.get());
  EXPECT_EQ(Mission().GetTimers().size(), 1u);
  EXPECT_EQ(Number("n"), before + 10);
}

// The globals are read raw for a timer: an erring metamethod of theirs
// would fail where nothing catches it.
TEST_F(mission_test, ATimerIsLookedUpWithoutTheGlobalsMetamethods)
{
  Start("setmetatable(_G, {__index = function(_, name) error('no ' .. name) end})\nTimer('Missing', 0.1)\n");
  Frame(0.1f);
  EXPECT_EQ(CountMessages("Timer \"Missing\" not found."), 1);
}

TEST_F(mission_test, AFailingTimerIsAMissionError)
{
  struct case_t {
    const char* timer;
    const char* error;
  };
  const case_t cases[] = {
      {"function Fail() error('timer broke') end\n", "timer broke"},
      {"function Fail() Message('x') end\n", "CommandMessage expects 4 arguments"},
      {"function Fail() while true do end end\n", "ran too long without waiting"},
  };
  for (const case_t& entry : cases) {
    mission_c& mission = Start(std::string(entry.timer) + "Timer('Fail', 0.1)\n");
    try {
      mission.Tick(0.1f);
      ADD_FAILURE() << entry.timer;
    } catch (const std::runtime_error& _error) {
      EXPECT_NE(std::string(_error.what()).find(entry.error), std::string::npos) << _error.what();
    }
    // The mission goes on.
    mission.Tick(0.15f);
  }
}

TEST_F(mission_test, ATimerMayEndTheMission)
{
  Start("function Done() EndMission(7) end\nTimer('Done', 0.1)\n");
  Frame(0.1f);
  EXPECT_EQ(application->GetCurrentState()->GetName(), MakeClassId("menu"));
}

// --- Cyclic messages.

TEST_F(mission_test, CyclicMessagesRepeatAndTheirHandlesCountAcrossMissions)
{
  mission_c& first = Start("h1 = AddCyclicMessage('ping', {0.1, 0.2}, {255, 0, 0}, 1, 0.5)\n"
                           "h2 = AddCyclicMessage('pong', {0.1, 0.2}, {255, 0, 0}, 1, 0.5)\n");
  const double handle = Number("h1");
  EXPECT_EQ(Number("h2"), handle + 1);
  ASSERT_EQ(first.GetCyclicMessages().size(), 2u);
  EXPECT_FLOAT_EQ(first.GetCyclicMessages().front().color.x, 1.0f);
  EXPECT_EQ(first.GetCyclicMessages().front().position, vector2_c(0.1f, 0.2f));
  // Shown at once, then whenever the period has passed.
  EXPECT_EQ(CountMessages("ping"), 1);
  RunUntil(0.4f);
  EXPECT_EQ(CountMessages("ping"), 1);
  RunUntil(0.5f);
  EXPECT_EQ(CountMessages("ping"), 2);

  mission_c& second = Start("h3 = AddCyclicMessage('ping', {0, 0}, {0, 0, 0}, 1, 1)\nRemoveCyclicMessage(h3)\n");
  EXPECT_EQ(Number("h3"), handle + 2);
  EXPECT_TRUE(second.GetCyclicMessages().empty());
}

TEST_F(mission_test, RemoveCyclicMessageRemovesEveryMessageOfTheHandle)
{
  mission_c& mission = Start("h = AddCyclicMessage('a', {0, 0}, {0, 0, 0}, 1, 1)\n"
                             "g = AddCyclicMessage('b', {0, 0}, {0, 0, 0}, 1, 1)\nRemoveCyclicMessage(h)\n"
                             "RemoveCyclicMessage(-5)\n");
  ASSERT_EQ(mission.GetCyclicMessages().size(), 1u);
  EXPECT_EQ(mission.GetCyclicMessages().front().text, "b");
}

// --- Target groups.

TEST_F(mission_test, TargetGroupsAreDecidedOnceASecond)
{
  mission_c& mission = Start("a = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                             "b = CreateObject('evnt', 'a', {500, 0, 0}, {0, 0, 0})\n"
                             "c = CreateObject('evnt', 'a', {0, 0, 500}, {0, 0, 0})\n"
                             "none = AddTarget(0, {})\n"
                             "all = AddTarget(0, {a, b})\n"
                             "near = AddTarget(1, {a, b}, c)\n"
                             "single = AddTarget(1, b, c)\n"
                             "odd = AddTarget(5, a)\n");
  EXPECT_EQ(Number("none"), 0);
  EXPECT_EQ(Number("all"), 1);
  EXPECT_EQ(Number("near"), 2);
  EXPECT_EQ(Number("single"), 3);
  EXPECT_TRUE(mission.IsAchieved(0));
  EXPECT_EQ(mission.GetTargetGroups().size(), 4u);
  EXPECT_EQ(mission.GetTargetGroups().at(1).centre, 0);
  EXPECT_EQ(mission.GetTargetGroups().at(2).centre, int(Number("c")));
  EXPECT_FALSE(mission.IsAchieved(2));

  // Object a comes within 100 units of c: the group is achieved at the
  // next check and stays so when it moves away again.
  Object("a")->SetPosition(vector3_c(0.0f, 0.0f, 450.0f));
  mission.Tick(0.5f);
  EXPECT_FALSE(mission.IsAchieved(2));
  mission.Tick(1.0f);
  EXPECT_TRUE(mission.IsAchieved(2));
  EXPECT_FALSE(mission.IsAchieved(3));
  Object("a")->SetPosition(vector3_c(0.0f, 0.0f, 0.0f));
  mission.Tick(2.0f);
  EXPECT_TRUE(mission.IsAchieved(2));

  // All of a kind 0 group gone or destroyed.
  Object("a")->destruction = 1.0f;
  Object("b")->Remove();
  EXPECT_FALSE(mission.IsAchieved(1));
  mission.Tick(3.0f);
  EXPECT_TRUE(mission.IsAchieved(1));
  EXPECT_TRUE(mission.IsAchieved(3));
  // A kind 0 group is decided afresh each time.
  Object("a")->destruction = 0.5f;
  mission.Tick(4.0f);
  EXPECT_FALSE(mission.IsAchieved(1));
  // Other kinds are never achieved.
  EXPECT_FALSE(mission.IsAchieved(4));
  mission.RemoveTarget(4);
  EXPECT_TRUE(mission.IsAchieved(4));
}

TEST_F(mission_test, SpecialTargetsArePrunedAtTheNextCheck)
{
  mission_c& mission = Start("a = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                             "b = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                             "c = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                             "AddSpecialTarget({a, b, c}, 2)\nAddSpecialTarget(a, 3)\n"
                             "RemoveSpecialTarget(a, 4)\nRemoveSpecialTarget(a, 4)\nRemoveSpecialTarget(a, 5)\n"
                             "AddSpecialTarget(a, 2)\n");
  EXPECT_EQ(Object("a")->GetTargetKind(), 2);
  EXPECT_EQ(Object("b")->GetTargetKind(), 2);
  ASSERT_EQ(mission.GetSpecialTargets().size(), 3u);
  EXPECT_EQ(mission.GetSpecialTargets()[0], Object("b"));
  EXPECT_EQ(mission.GetSpecialTargets()[2], Object("a"));

  game_object_c* b = Object("b");
  Object("c")->destruction = 1.0f;
  b->Remove();
  // Back from the pool as another object before the check.
  level->GetGameObjectManager()->Process(0.5f);
  object_desc_t desc;
  desc.class_id = MakeClassId("evnt");
  desc.param_id = MakeClassId("a");
  level->GetGameObjectManager()->AddGameObject(desc, 0);
  EXPECT_EQ(mission.GetSpecialTargets().size(), 3u);
  mission.Tick(1.0f);
  ASSERT_EQ(mission.GetSpecialTargets().size(), 1u);
  EXPECT_EQ(mission.GetSpecialTargets()[0], Object("a"));
}

// The usual end of a marked target is its destruction: the mark leaves at
// the next check, and what it kept goes back to the footprint.
TEST_F(mission_test, PrunedSpecialTargetsGiveBackWhatTheyKept)
{
  mission_c& mission = Start("a = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                             "b = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                             "c = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                             "AddSpecialTarget({a, b, c}, 2)\n");
  const size_t marked = mission.GetFootprint().GetTotal();
  Object("b")->destruction = 1.0f;
  Object("c")->Remove();
  mission.Tick(1.0f);
  ASSERT_EQ(mission.GetSpecialTargets().size(), 1u);
  EXPECT_EQ(mission.GetFootprint().GetTotal(), marked - 2 * special_target_bytes);
  mission.RemoveSpecialTarget(Object("a"));
  EXPECT_EQ(mission.GetFootprint().GetTotal(), marked - 3 * special_target_bytes);
}

// --- The dynamic fog, the loading screen and the scheduler.

TEST_F(mission_test, TheFogObjectsHeightDrivesTheFogFactor)
{
  Start("o = CreateObject('evnt', 'a', {0, 50, 0}, {0, 0, 0})\n"
        "DynamicFog(o, 0, 100, {0, 0, 0}, {255, 255, 255}, {100, 200}, {300, 600})\n");
  Frame(0.1f);
  vector3_c color;
  float start = 0.0f, end = 0.0f;
  ASSERT_TRUE(level->GetDynamicFog(color, start, end));
  EXPECT_NEAR(start, 200.0f, 1e-3f);
  EXPECT_NEAR(end, 400.0f, 1e-3f);
  EXPECT_NE(level->GetWorldScene()->GetFlags() & scene_fog, 0u);
  // A removed fog object leaves the factor where it was.
  Object("o")->Remove();
  Frame(0.2f);
  ASSERT_TRUE(level->GetDynamicFog(color, start, end));
  EXPECT_NEAR(start, 200.0f, 1e-3f);
}

TEST_F(mission_test, LoadingScreenCountsItsStepsAndLivesForTheFirstRun)
{
  scene_c("loading", nullptr).Save("data\\loading.k7s");
  struct case_t {
    const char* script;
    float steps;
  };
  // No expected steps draws the scene as done instead of dividing by zero.
  for (const case_t& entry : {case_t{"LoadingScreen('data\\\\loading.k7s', 4)\nLoadingProgress()\n", 1.0f},
                              case_t{"LoadingScreen('data\\\\loading.k7s', 0)\nLoadingProgress()\nLoadingProgress()\n",
                                     2.0f},
                              case_t{"LoadingProgress()\n", 1.0f}}) {
    mission_c& mission = Start(entry.script);
    EXPECT_FLOAT_EQ(mission.GetLoadingStepsDone(), entry.steps) << entry.script;
    EXPECT_EQ(mission.GetLoadingScene(), nullptr);
    // Its charge went with it.
    EXPECT_EQ(mission.GetFootprint().GetTotal(), 0u) << entry.script;
  }
}

TEST_F(mission_test, RemovingAnObjectCancelsItsScheduledEvents)
{
  Start("a = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\nb = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n");
  game_object_c* a = Object("a");
  game_object_c* b = Object("b");
  level->ScheduleEvent(a, 0.1f, 1.0f);
  level->ScheduleEvent(b, 0.1f, 2.0f);
  lua_getfield(Lua(), LUA_GLOBALSINDEX, "RemoveObject");
  lua_getfield(Lua(), LUA_GLOBALSINDEX, "a");
  ASSERT_EQ(lua_pcall(Lua(), 1, 0, 0), 0);
  RunUntil(0.5f);
  EXPECT_TRUE(static_cast<velmora_test::event_recording_object_c*>(a)->events.empty());
  ASSERT_EQ(static_cast<velmora_test::event_recording_object_c*>(b)->events.size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<velmora_test::event_recording_object_c*>(b)->events[0].value, 2.0f);
}

// --- A whole mission.

TEST_F(mission_test, ASmallMissionRunsToItsEnd)
{
  MakeLevel();
  const char* script = "LockInGameMenu()\n"
                       "Light({255, 255, 255}, 1, {0, 45, 0})\n"
                       "player = CreateObject('usrp', 'ship', {0, 0, 0}, {0, 0, 0})\n"
                       "enemy = CreateObject('evnt', 'a', {0, 0, 300}, {0, 0, 0})\n"
                       "goal = AddTarget(0, enemy)\n"
                       "AddSpecialTarget(enemy, 1)\n"
                       "function Remind() Message('Destroy it', {0.5, 0.5}, {255, 255, 255}, 2) end\n"
                       "Timer('Remind', 1)\n"
                       "Wait(0.5)\n"
                       "while not Achived(goal) do Wait(0.25) end\n"
                       "KillTimer('Remind')\n"
                       "Message('Well done', {0.5, 0.5}, {255, 255, 255}, 2)\n"
                       "Wait(1)\n"
                       "ExitToMenu()\n";
  application->GetProgress().progress = 2;
  application->GetProgress().mission = 2;
  Start(script);
  EXPECT_NE(level->GetPlayerShip(), nullptr);
  RunUntil(1.5f);
  EXPECT_EQ(application->GetCurrentState(), level.get());
  // The special target goes to the HUD's markers every frame.
  EXPECT_EQ(level->GetMissionManager().GetSpecialTargets().size(), 1u);
  Object("enemy")->destruction = 1.0f;
  RunUntil(3.0f);
  EXPECT_GE(CountMessages("Destroy it"), 1);
  EXPECT_EQ(Messages().back(), "Well done");
  RunUntil(4.0f);
  EXPECT_EQ(application->GetCurrentState()->GetName(), MakeClassId("menu"));
  EXPECT_EQ(application->GetProgress().progress, 3);
}

} // namespace
