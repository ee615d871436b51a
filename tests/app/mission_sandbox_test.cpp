// A mission script is data a modder writes: whatever it does, it ends the
// mission with an error, never hangs the game, crashes it or takes the
// machine's memory.
#include "mission_fixture.h"
#include "app/frame_watch.h"
#include "support/fake_clock.h"
#include "support/fake_run_delay_clock.h"
#include "scenefiles/document_fixtures.h"
#include "scenefiles/object_document.h"
#include "scenefiles/scene_document.h"

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using velmora_test::mission_fixture;

class mission_sandbox_test : public mission_fixture {
protected:
  void TearDown() override
  {
    mission_c::SetRunLimits(default_limits);
    mission_fixture::TearDown();
  }

  // The text of the error of the first frame at or after the level time;
  // empty when the frames up to it pass.
  std::string ErrorUntil(float _level_time)
  {
    try {
      RunUntil(_level_time);
    } catch (const std::exception& _error) {
      return _error.what();
    }
    return "";
  }

  const mission_c::run_limits_t default_limits = mission_c::GetRunLimits();
};

constexpr const char* too_long = "ran too long without waiting";
constexpr const char* out_of_memory = "not enough memory";

// What reads files, compiles without the instruction count or installs
// finalizers is not there; what missions use is.
TEST_F(mission_sandbox_test, TheScriptGetsTheSafePartOfTheBaseLibrary)
{
  Start("");
  lua_State* lua = Lua();
  for (const char* name : {"dofile", "loadfile", "load", "loadstring", "newproxy", "collectgarbage", "gcinfo"}) {
    lua_getfield(lua, LUA_GLOBALSINDEX, name);
    EXPECT_TRUE(lua_isnil(lua, -1)) << name;
    lua_pop(lua, 1);
  }
  Start("a = select('#', 1, 2) b = math.sqrt(16) c = tostring(3) .. type({}) d = 0\n"
        "for _, v in ipairs({1, 2}) do d = d + v end for _, v in pairs({x = 3}) do d = d + v end\n"
        "ok, e = pcall(error, 'caught') co = coroutine.create(function(x) coroutine.yield(x + 1) end)\n"
        "_, f = coroutine.resume(co, 4) g = getmetatable(setmetatable({}, {})) ~= nil\n");
  EXPECT_EQ(Number("a"), 2);
  EXPECT_EQ(Number("b"), 4);
  EXPECT_EQ(Number("d"), 6);
  EXPECT_EQ(Number("f"), 5);
  EXPECT_FALSE(IsNil("g"));
  // dofile() with no name read the game's standard input.
  EXPECT_NE(StartError("dofile()\n").find("dofile"), std::string::npos);
  EXPECT_NE(StartError("p = newproxy(true) getmetatable(p).__gc = function() GameArea({0, 0, 0}, {1, 1, 1}) end\n")
                .find("newproxy"),
            std::string::npos);
  // A finalizer at the end of the last mission must not have made a game
  // area for the next.
  EXPECT_EQ(StartError("o = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"), "");
}

// Catching the budget's error buys no time: once it is spent, every further
// instruction fails, in the first run, in a timer and after a wait.
TEST_F(mission_sandbox_test, AScriptThatOverrunsItsBudgetStopsWhateverItCatches)
{
  const char* const loops[] = {
      "while true do end",
      "while true do pcall(function() while true do end end) end",
      "while true do pcall(pcall, function() while true do end end) end",
      "xpcall(function() while true do end end, function() while true do end end)",
      "while true do xpcall(function() while true do end end, function() return 'x' end) end",
      "while true do pcall(coroutine.wrap(function() while true do end end)) end",
      "while true do pcall(GetPosition, 0) end",
  };
  // The escapes do not depend on the size of the budget: a small one keeps
  // the test short.
  mission_c::run_limits_t limits = default_limits;
  limits.instructions = 2'000'000;
  mission_c::SetRunLimits(limits);
  MakeLevel();
  for (const char* loop : loops) {
    const std::string body = std::string(loop) + "\n";
    EXPECT_NE(StartError(body).find(too_long), std::string::npos) << loop;
    EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr) << loop;

    Start("Wait(0.1)\n" + body);
    EXPECT_NE(ErrorUntil(0.1f).find(too_long), std::string::npos) << loop;

    Start("function Spin() " + body + " end\nTimer('Spin', 0.1)\n");
    EXPECT_NE(ErrorUntil(0.1f).find(too_long), std::string::npos) << loop;
  }
}

// Time spent inside commands is the script's: few instructions that each
// take long (a command with a name of half a megabyte) stop at the wall
// time of the run.
TEST_F(mission_sandbox_test, TimeSpentInCommandsCountsTowardTheBudget)
{
  mission_c::run_limits_t limits = default_limits;
  limits.setup_seconds = 0.5;
  limits.frame_seconds = 0.5;
  mission_c::SetRunLimits(limits);
  const std::string slow = "s = 'x' for i = 1, 19 do s = s .. s end\nTimer(s .. 'a', 100)\n"
                           "for i = 1, 200000 do KillTimer(s .. 'b') end\n";
  MakeLevel();
  EXPECT_NE(StartError(slow).find(too_long), std::string::npos);
  Start("Wait(0.1)\n" + slow);
  EXPECT_NE(ErrorUntil(0.1f).find(too_long), std::string::npos);
}

// A timer's function runs as a coroutine, which only a Lua function can be.
TEST_F(mission_sandbox_test, ATimerOfACFunctionIsABadArgument)
{
  const std::string error = "bad argument #1 to 'Timer' (Lua function expected, got C function)";
  MakeLevel();
  EXPECT_NE(StartError("Timer('Wait', 0.25)\n").find(error), std::string::npos);
  EXPECT_NE(StartError("Timer('GetPosition', 0.25)\n").find(error), std::string::npos);
  // Named before it became one.
  Start("Timer('Later', 0.25)\nLater = Wait\n");
  EXPECT_NE(ErrorUntil(2.0f).find(error), std::string::npos);
  // A Lua function that waits through the command is fine.
  Start("function Pause() Wait(0.1) n = (n or 0) + 1 end\nTimer('Pause', 0.25)\n");
  EXPECT_EQ(ErrorUntil(2.0f), "");
  EXPECT_GT(Number("n"), 0);
}

// A timer that adds a copy of itself doubles every period; one that waits
// longer than its period piles up waiting runs; names can be long. The
// mission holds a bounded number of them and ends with its error past it.
TEST_F(mission_sandbox_test, TheTimersAMissionHoldsAreBounded)
{
  struct case_t {
    const char* script;
    float until;
    const char* error;
  };
  const case_t cases[] = {
      {"function Twice() Timer('Twice', 0.1) end\nTimer('Twice', 0.1)\n", 1.5f, "too many timers"},
      {"s = 'x' for i = 1, 21 do s = s .. s end\nfunction Add() Timer(s, 1) end\nTimer('Add', 0.1)\n", 1.5f,
       "too many timers"},
      {"function Slow() Wait(1000) end\nTimer('Slow', 0.01)\n", 110.0f, "too many timer functions are waiting"},
  };
  // The piles of timers are what is bounded here, not the wall time of the
  // runs that make them: on a loaded machine a run may take its time.
  mission_c::run_limits_t limits = default_limits;
  limits.frame_seconds = 600.0;
  limits.play_share = 1.0;
  mission_c::SetRunLimits(limits);
  for (const case_t& entry : cases) {
    Start(entry.script);
    const std::string error = ErrorUntil(entry.until);
    EXPECT_NE(error.find(entry.error), std::string::npos) << entry.script << error.substr(0, 300);
  }
  // Killed timers make room again.
  Start("for k = 1, 3000 do Timer('T', 1) KillTimer('T') end\nn = 1\n");
  EXPECT_EQ(Number("n"), 1);
}

} // namespace

namespace {

// A game object's destruction hook is a mission function that the game
// calls between the mission's runs: it has the script's limits, and one
// that overruns them ends the mission with its error, which says where the
// hook ran.
TEST_F(mission_sandbox_test, ADestructionHookHasTheScriptsLimits)
{
  struct case_t {
    const char* body;
    const char* error;
  };
  const case_t cases[] = {
      {"hits = (hits or 0) + 1", ""},
      {"while true do end", "OnDestroyedTarget: data\\mission.lua:3: the mission script ran too long without waiting"},
      {"while true do pcall(function() while true do end end) end",
       "OnDestroyedTarget: data\\mission.lua:3: the mission script ran too long without waiting"},
      // Few instructions, each a long command: only the wall time stops it.
      {"s = 'x' for i = 1, 19 do s = s .. s end Timer(s .. 'a', 100) while true do KillTimer(s .. 'b') end", too_long},
      {"s = 'x' while true do s = s .. s end", out_of_memory},
      {"error({})", "error object is a table value"},
  };
  mission_c::run_limits_t limits = default_limits;
  MakeLevel();
  for (const case_t& entry : cases) {
    // The memory row must meet the memory limit however slow the machine
    // is: its time limit only keeps a broken one from hanging the test.
    limits.frame_seconds = entry.error == out_of_memory ? 600.0 : 0.5;
    mission_c::SetRunLimits(limits);
    Start("o = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\nfunction OnDestroyedTarget() " +
          std::string(entry.body) + " end\n");
    game_object_c* object = Object("o");
    ASSERT_NE(object, nullptr);
    object->SetName("Target");
    object->SetLuaState(Lua());
    std::string error;
    try {
      object->Damage(1e9f);
    } catch (const std::exception& _error) {
      error = _error.what();
    }
    if (*entry.error == '\0') {
      EXPECT_EQ(error, "") << entry.body;
      EXPECT_EQ(Number("hits"), 1);
    } else {
      EXPECT_NE(error.find(entry.error), std::string::npos) << entry.body << ": " << error;
    }
  }
}

} // namespace

namespace {

// Each thread counts its own instructions toward the hook, so a coroutine
// that runs fewer than a slice of them never reaches it. Starting and
// resuming one is charged: a tree of short coroutines, each starting four
// more, ends at the budget in every shape. The tree is finite, but far
// larger than the budget, so that an uncounted one ends without an error.
TEST_F(mission_sandbox_test, ShortCoroutinesAreChargedToTheBudget)
{
  const char* const starts[] = {
      "coroutine.wrap(Grow)(d - 1)",
      "pcall(coroutine.wrap(Grow), d - 1)",
      "coroutine.resume(coroutine.create(Grow), d - 1)",
      // Resumed twice: the second resume runs a few instructions more.
      "local co = coroutine.create(function(e) coroutine.yield() Grow(e) end) coroutine.resume(co, d - 1) "
      "coroutine.resume(co)",
  };
  mission_c::run_limits_t limits = default_limits;
  limits.instructions = 2'000'000;
  mission_c::SetRunLimits(limits);
  MakeLevel();
  for (const char* start : starts) {
    const std::string grow =
        std::string("function Grow(d) if d > 0 then for i = 1, 4 do ") + start + " end end end\n";
    EXPECT_NE(StartError(grow + "Grow(10)\n").find(too_long), std::string::npos) << start;
    Start(grow + "function Tick() Grow(10) end\nTimer('Tick', 0.1)\n");
    EXPECT_NE(ErrorUntil(0.1f).find(too_long), std::string::npos) << start;
  }
  // Coroutines as missions use them still work.
  Start("co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) n = b * 2 end)\n"
        "m = co(1) co(5) ok = coroutine.resume(coroutine.create(function() end))\n");
  EXPECT_EQ(Number("m"), 2);
  EXPECT_EQ(Number("n"), 10);
  EXPECT_FALSE(IsNil("ok"));
}

// Lua 5.1 cannot check the byte code of a precompiled chunk: a crafted one
// corrupts memory. The mission refuses one, whatever it holds.
TEST_F(mission_sandbox_test, APrecompiledScriptIsRefused)
{
  std::string chunk;
  {
    lua_State* compiler = luaL_newstate();
    const std::string source = std::string(velmora_test::game_area_script) + "compiled = 1\n";
    ASSERT_EQ(luaL_loadbuffer(compiler, source.data(), source.size(), "compiled"), 0);
    lua_dump(
        compiler,
        [](lua_State*, const void* _bytes, size_t _size, void* _chunk) {
          static_cast<std::string*>(_chunk)->append(static_cast<const char*>(_bytes), _size);
          return 0;
        },
        &chunk);
    lua_close(compiler);
  }
  ASSERT_EQ(chunk.rfind(LUA_SIGNATURE, 0), 0u);
  MakeLevel();
  std::string error;
  try {
    EnterLevel(chunk);
  } catch (const std::exception& _error) {
    error = _error.what();
  }
  EXPECT_EQ(error, "data\\mission.lua: precompiled Lua is refused: a script must be text");
  EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr);
  // The base library offers no other way to load a chunk.
  EXPECT_NE(StartError("loadstring('\\27Lua')\n").find("attempt to call global 'loadstring'"), std::string::npos);
}

// A modder's print is bounded: a line is cut, and past a total the mission
// says once that its output stops, and plays on.
TEST_F(mission_sandbox_test, WhatAScriptPrintsIsBounded)
{
  MakeLevel();
  testing::internal::CaptureStdout();
  Start("print(1, 'a', nil, true)\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1\ta\tnil\ttrue\n");

  testing::internal::CaptureStdout();
  Start("s = 'x' for i = 1, 16 do s = s .. s end\nprint(s, s)\n");
  const std::string line = testing::internal::GetCapturedStdout();
  EXPECT_EQ(line.size(), 4096u + std::string(" [...]\n").size());
  EXPECT_EQ(line.substr(4090), "xxxxxx [...]\n");

  // 64 KiB at a time, 19 MiB in all: the mission plays on.
  testing::internal::CaptureStdout();
  Start("s = 'x' for i = 1, 16 do s = s .. s end\nfor i = 1, 300 do print(s) end\nprinted = 1\n");
  const std::string flood = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Number("printed"), 1);
  EXPECT_LT(flood.size(), size_t(1u << 20) + 200);
  const std::string note = "printed more than 1 MiB";
  const size_t first = flood.find(note);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(flood.find(note, first + 1), std::string::npos);
}

// The wall clock of the game's own time, which the script's budgets count:
// it passes only where the test says the game works (no run-queue delay
// is told to take any of it off).
velmora_test::fake_clock_c* game_time = nullptr;

// A call that keeps the game working for the seconds.
int Hog(lua_State* _state)
{
  game_time->Advance(lua_tonumber(_state, 1));
  return 0;
}

class mission_time_test : public mission_sandbox_test {
protected:
  void SetUp() override
  {
    mission_sandbox_test::SetUp();
    game_time = &clock;
    frame_watch_c::SetClock(&clock);
    frame_watch_c::SetRunDelayClock(&no_delay);
  }
  void TearDown() override
  {
    frame_watch_c::SetClock(nullptr);
    frame_watch_c::SetRunDelayClock(nullptr);
    game_time = nullptr;
    mission_sandbox_test::TearDown();
  }

  velmora_test::fake_clock_c clock;
  velmora_test::fake_run_delay_clock_c no_delay;
};

// Each frame within its budget is not enough: a timer that takes most of
// every frame freezes the game. Over a run of frames the script may take
// a share of the game's time, beyond a margin that a slow frame fits in.
TEST_F(mission_time_test, AScriptMayTakeOnlyAShareOfThePlayTime)
{
  mission_c::run_limits_t limits = default_limits;
  limits.frame_seconds = 1.0;
  limits.play_share = 0.5;
  limits.play_margin_seconds = 0.5;
  mission_c::SetRunLimits(limits);
  MakeLevel();
  Start("function Load() Hog(0.2) end\nTimer('Load', 0.1)\n");
  lua_register(Lua(), "Hog", Hog);
  // Each frame is well within its second; after a few the share is spent.
  EXPECT_NE(ErrorUntil(3.0f).find("share of the game's time"), std::string::npos);

  // A slow frame, then frames that leave the game more time than the
  // script takes.
  Start("Wait(0.1) Hog(0.6) function Load() Hog(0.05) end\nTimer('Load', 0.1)\n");
  lua_register(Lua(), "Hog", Hog);
  std::string error;
  for (int frame = 1; frame <= 15 && error.empty(); ++frame) {
    error = ErrorUntil(0.1f * float(frame));
    // The rest of the game's frame.
    clock.Advance(0.1);
  }
  EXPECT_EQ(error, "");
}

// Once the mission has started, no run of its script or timers may freeze
// the game for a second, however seldom it does and however little of the
// game's time that takes on the whole.
TEST_F(mission_time_test, NoRunAfterTheFirstFreezesTheGameForASecond)
{
  MakeLevel();
  for (const char* script : {"function Freeze() Hog(1.0) end\nTimer('Freeze', 20)\n", "Wait(20)\nHog(1.0)\n"}) {
    Start(script);
    lua_register(Lua(), "Hog", Hog);
    EXPECT_NE(ErrorUntil(20.5f).find(too_long), std::string::npos) << script;
  }
}

// Whatever a script raises, the mission ends with a text that says what:
// an error object that is no string, a command's argument error however
// the command was called, running out of memory.
TEST_F(mission_sandbox_test, TheMissionErrorSaysWhatWentWrong)
{
  struct case_t {
    const char* script;
    const char* error;
  };
  const case_t cases[] = {
      {"error({})", "error object is a table value"},
      {"error()", "error object is a nil value"},
      {"error(function() end)", "error object is a function value"},
      {"error(true)", "error object is a boolean value"},
      {"error(setmetatable({}, {__tostring = function() return 'told by itself' end}))", "told by itself"},
      {"error(setmetatable({}, {__tostring = function() error('again') end}))",
       "error object is a table value (its __tostring gave no text)"},
      {"error(setmetatable({}, {__tostring = function() while true do end end}))",
       "error object is a table value (its __tostring gave no text)"},
      {"error(setmetatable({}, {__tostring = function() return {} end}))",
       "error object is a table value (its __tostring gave no text)"},
      {"CreateObject('evnt', 'a', 5, {0, 0, 0})", "bad argument #3 to 'CreateObject' (table expected, got number)"},
      {"pcall(CreateObject, 'evnt', 'a', 5, {0, 0, 0})",
       "bad argument #3 to 'CreateObject' (table expected, got number)"},
      {"local make = CreateObject make('evnt', 'a', 5, {0, 0, 0})",
       "bad argument #3 to 'CreateObject' (table expected, got number)"},
      {"t = {GameArea} t[1]({}, 5)", "bad argument #2 to 'GameArea' (table expected, got number)"},
  };
  mission_c::run_limits_t limits = default_limits;
  limits.instructions = 2'000'000;
  mission_c::SetRunLimits(limits);
  MakeLevel();
  for (const case_t& entry : cases) {
    const std::string script = std::string(entry.script) + "\n";
    EXPECT_NE(StartError(script).find(entry.error), std::string::npos) << entry.script << ": " << StartError(script);
    Start("Wait(0.1)\n" + script);
    EXPECT_NE(ErrorUntil(0.1f).find(entry.error), std::string::npos) << entry.script;
    Start("function Fail() " + script + " end\nTimer('Fail', 0.1)\n");
    EXPECT_NE(ErrorUntil(0.1f).find(entry.error), std::string::npos) << entry.script;
  }

  // Out of memory keeps its type and says where the script was (the game
  // area is line 1). Growing a table takes more than the small budget.
  mission_c::SetRunLimits(default_limits);
  const struct {
    const char* script;
    const char* where;
  } memory_cases[] = {
      {"s = 'x'\nwhile true do s = s .. s end\n", "data\\mission.lua:3: "},
      {"t = {} local i = 0\nwhile true do i = i + 1\nt[i] = {i} end\n", "data\\mission.lua:4: "},
  };
  for (const auto& entry : memory_cases) {
    std::string error;
    try {
      Start(entry.script);
    } catch (const std::bad_alloc& _error) {
      error = _error.what();
    }
    EXPECT_EQ(error.rfind(entry.where, 0), 0u) << error;
    EXPECT_NE(error.find("bad allocation"), std::string::npos) << error;
  }
}

} // namespace

namespace {

// A mission error says where in the script it happened: a command's error
// with the line that called the command and the command's name, as Lua's
// own errors carry their line; the budget's error with the line that was
// running; an error object without a text of its own with the line that
// raised it, as has a text that came without a place. What the script
// asked for is named: a class and a parameter set quoted as the script
// gave them (a blank name shows), the scene that names a missing file. A command's error ends the run where it happened, whatever
// the script catches, and no later error takes its place. Its text is
// bounded, however long the script made it.
TEST_F(mission_sandbox_test, TheMissionErrorSaysWhereAndWhichCommand)
{
  struct case_t {
    const char* script;
    std::string error;
  };
  const case_t cases[] = {
      {"\nCreateObject('evnt', 'a', 5, {0, 0, 0})",
       "data\\mission.lua:3: bad argument #3 to 'CreateObject' (table expected, got number)"},
      {"x = 1\n\npcall(CreateObject, 'evnt', 'a', 5, {0, 0, 0})",
       "data\\mission.lua:4: bad argument #3 to 'CreateObject' (table expected, got number)"},
      {"CreateObject('none', 'a', {0, 0, 0}, {0, 0, 0})",
       "data\\mission.lua:2: CreateObject: Cannot add object of class with ID: none (class 'none', parameter set 'a')"},
      {"CreateObject('', 'a', {0, 0, 0}, {0, 0, 0})",
       "data\\mission.lua:2: CreateObject: Cannot add object of class with ID:      (class '', parameter set 'a')"},
      {"CreateObject('aiplane', 'zzzz', {0, 0, 0}, {0, 0, 0})",
       "data\\mission.lua:2: CreateObject: class 'aiplane' has no parameter set 'zzzz'"},
      {"ReserveObjects('aiplane', 'zzzz', 2)",
       "data\\mission.lua:2: ReserveObjects: class 'aiplane' has no parameter set 'zzzz'"},
      // The level holds one player plane: the second one is the error.
      {"CreateObject('usrp', 'a', {0, 0, 0}, {0, 0, 0})\nCreateObject('usrp', 'b', {5, 0, 0}, {0, 0, 0})",
       "data\\mission.lua:3: CreateObject: More then one player ships!"},
      {"PlanetAddSce('data\\\\gone.scn')", "data\\mission.lua:2: PlanetAddSce: scene \"data\\gone.scn\": File not found"},
      {"LoadSce('data\\\\gone.scn')", "data\\mission.lua:2: LoadSce: scene \"data\\gone.scn\": File not found"},
      {"error({})", "data\\mission.lua:2: error object is a table value"},
      {"function f()\nerror(true)\nend\nf()", "data\\mission.lua:3: error object is a boolean value"},
      {"error(coroutine.create(function() end))", "data\\mission.lua:2: error object is a thread value"},
      {"error(setmetatable({}, {__tostring = function() return {} end}))",
       "data\\mission.lua:2: error object is a table value (its __tostring gave no text)"},
      // Caught or not, a command's error is the one that ends the run.
      {"pcall(Skybox, 0, 'data\\\\none.dds')\nCreateObject('none', 'a', {0, 0, 0}, {0, 0, 0})",
       "data\\mission.lua:2: Skybox: File does not exist"},
      {"xpcall(function() Skybox(0, 'data\\\\none.dds') end, function(e) RemoveCyclicMessage() return e end)",
       "data\\mission.lua:2: Skybox: File does not exist"},
      {"co = coroutine.create(function() Skybox(0, 'data\\\\none.dds') end)\ncoroutine.resume(co)\nMessage('x')",
       "data\\mission.lua:2: Skybox: File does not exist"},
      {"AddCyclicMessage('text', {0.5, 0.5}, {255, 255, 255}, 1)",
       "data\\mission.lua:2: AddCyclicMessage: CommandAddCyclicMessage expects 5 arguments"},
      // An error of the game's own kind, from a file the command reads.
      {"RegisterTypes('data\\\\dup.txt')",
       "data\\mission.lua:2: RegisterTypes: data\\dup.txt:4: Can't register parameter. ID is not unique: scr "},
      {"x = 1\nwhile true do end", "data\\mission.lua:3: the mission script ran too long without waiting"},
      // A text without a place gets the place that raised it.
      {"error('told', 0)", "data\\mission.lua:2: told"},
      {"s = 'x' for i = 1, 24 do s = s .. s end error(s, 0)", "data\\mission.lua:2: " + std::string(4076, 'x') + " [...]"},
      {"s = 'x' for i = 1, 24 do s = s .. s end error(s)", "data\\mission.lua:2: " + std::string(4076, 'x') + " [...]"},
      {"s = 'x' for i = 1, 24 do s = s .. s end error(setmetatable({}, {__tostring = function() return s end}))",
       "data\\mission.lua:2: " + std::string(4076, 'x') + " [...]"},
  };
  mission_c::run_limits_t limits = default_limits;
  limits.instructions = 2'000'000;
  mission_c::SetRunLimits(limits);
  MakeLevel();
  WriteFile("data/dup.txt", "type aipl\nparam wing\nscr data\\wing.txt\nscr data\\wing.txt\n");
  // A scene whose one template is not there.
  scene_document_c gone;
  gone.templates.push_back(std::make_unique<object_document_c>());
  gone.templates[0]->path = "data\\objects\\gone.op";
  WriteFile("data/gone.scn", velmora_test::SaveWith([&](CChunkSaver& _saver) { gone.Serialize(_saver, nullptr); }));
  for (const case_t& entry : cases) {
    const std::string error = StartError(std::string(entry.script) + "\n");
    EXPECT_EQ(error, entry.error) << entry.script << ": " << error.substr(0, 200);
  }
  // A slow command in a loop: the error says where the script was, and
  // which command ran when the time ran out if one did.
  limits.setup_seconds = 0.5;
  mission_c::SetRunLimits(limits);
  const std::string slow = StartError("s = 'x' for i = 1, 19 do s = s .. s end Timer(s .. 'a', 100) b = s .. 'b'\n"
                                      "while true do KillTimer(b) end\n");
  EXPECT_EQ(slow.rfind("data\\mission.lua:3: ", 0), 0u) << slow;
  EXPECT_NE(slow.find("the mission script ran too long without waiting"), std::string::npos) << slow;
}

} // namespace

namespace {

// The place of an error is where the thread that ran was: a coroutine the
// script resumed, however deep, that ran past the budget, or the
// metamethod that tried to wait; the same in the first run, after a wait
// and in a timer.
TEST_F(mission_sandbox_test, TheMissionErrorTakesItsPlaceFromTheThreadThatRan)
{
  struct case_t {
    const char* body;
    // The body's line of the place.
    int line;
    const char* error;
  };
  const case_t cases[] = {
      {"co = coroutine.create(function()\nwhile true do end end)\ncoroutine.resume(co)", 2,
       "the mission script ran too long without waiting"},
      {"coroutine.wrap(function() coroutine.resume(coroutine.create(function()\nwhile true do end end)) end)()", 2,
       "the mission script ran too long without waiting"},
      {"pcall(coroutine.wrap(function()\n\nwhile true do end end))", 3,
       "the mission script ran too long without waiting"},
      {"print(setmetatable({}, {__tostring = function()\nWait(1) end}))", 2,
       "attempt to yield across metamethod/C-call boundary"},
  };
  mission_c::run_limits_t limits = default_limits;
  limits.instructions = 2'000'000;
  mission_c::SetRunLimits(limits);
  MakeLevel();
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.body);
    const std::string body = std::string(entry.body) + "\n";
    // The script's first line is line 2, after the game area.
    const auto placed = [&](int _first_line) {
      return "data\\mission.lua:" + std::to_string(_first_line + entry.line - 1) + ": " + entry.error;
    };
    EXPECT_EQ(StartError(body), placed(2)) << "in the first run";
    Start("Wait(0.1)\n" + body);
    EXPECT_EQ(ErrorUntil(0.1f), placed(3)) << "after a wait";
    Start("function Fail()\n" + body + "end\nTimer('Fail', 0.1)\n");
    EXPECT_EQ(ErrorUntil(0.1f), placed(3)) << "in a timer";
  }
}

} // namespace
