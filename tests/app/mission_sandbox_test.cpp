// A mission script is data a modder writes: whatever it does, it ends the
// mission with an error, never hangs the game, crashes it or takes the
// machine's memory.
#include "mission_fixture.h"

#include <stdexcept>
#include <string>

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
  for (const case_t& entry : cases) {
    Start(entry.script);
    EXPECT_NE(ErrorUntil(entry.until).find(entry.error), std::string::npos) << entry.script;
  }
  // Killed timers make room again.
  Start("for k = 1, 3000 do Timer('T', 1) KillTimer('T') end\nn = 1\n");
  EXPECT_EQ(Number("n"), 1);
}

} // namespace

namespace {

// A game object's destruction hook is a mission function that the game
// calls between the mission's runs: it has the script's limits, and one
// that overruns them ends the mission with its error.
TEST_F(mission_sandbox_test, ADestructionHookHasTheScriptsLimits)
{
  struct case_t {
    const char* body;
    const char* error;
  };
  const case_t cases[] = {
      {"hits = (hits or 0) + 1", ""},
      {"while true do end", too_long},
      {"while true do pcall(function() while true do end end) end", too_long},
      // Few instructions, each a long command: only the wall time stops it.
      {"s = 'x' for i = 1, 19 do s = s .. s end Timer(s .. 'a', 100) while true do KillTimer(s .. 'b') end", too_long},
      {"s = 'x' while true do s = s .. s end", "not enough memory"},
  };
  mission_c::run_limits_t limits = default_limits;
  limits.frame_seconds = 0.5;
  mission_c::SetRunLimits(limits);
  MakeLevel();
  for (const case_t& entry : cases) {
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
