#include "foundation/lua_sandbox.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace {

using velmora_test::fake_clock_c;

struct state_closer_t {
  void operator()(lua_State* _state) const { lua_close(_state); }
};
using state_t = std::unique_ptr<lua_State, state_closer_t>;

// Loads and calls the text under a fresh budget; the error text, or empty
// when it ran.
std::string RunText(lua_sandbox_c& _sandbox, lua_State* _state, const std::string& _text, long _instructions = 1000,
                double _seconds = 1.5)
{
  _sandbox.BeginRun(_instructions, _seconds);
  lua_status_e status = _sandbox.LoadText(_state, _text.data(), _text.size(), "=test");
  if (status == lua_status_ok) status = _sandbox.Call(_state, 0, 0);
  if (status == lua_status_ok) return "";
  const char* message = lua_tostring(_state, -1);
  std::string text = message != nullptr ? message : "(no text)";
  lua_settop(_state, 0);
  return text;
}

// A loop of a few hundred instructions: nothing a budget of a thousand
// stops, but long enough for a clock that moves a second at each look.
TEST(LuaSandbox, EachLimitStopsACallAndSaysWhich)
{
  struct case_t {
    const char* what;
    double seconds_per_look;
    const char* text;
    const char* fault; // null: runs
  };
  const case_t cases[] = {
      {"within its limits", 0.0, "local n = 0 for i = 1, 100 do n = n + i end", nullptr},
      {"past the instruction budget", 0.0, "local n = 0 for i = 1, 10000 do n = n + i end",
       "loop ran past its instruction budget"},
      {"past the time", 1.0, "local n = 0 for i = 1, 100 do n = n + i end", "loop ran past its time limit"},
      {"past the memory", 0.0, "local s = 'x' for i = 1, 20 do s = s .. s end", "not enough memory"},
      {"catching the budget's error", 0.0, "while true do pcall(function() while true do end end) end",
       "loop ran past its instruction budget"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    fake_clock_c clock;
    clock.step_per_read = c.seconds_per_look;
    lua_sandbox_c sandbox("loop", 256 * 1024, 32, &clock);
    state_t state(sandbox.OpenState());
    ASSERT_NE(state, nullptr);
    OpenScriptBaseLibrary(state.get());
    const std::string error = RunText(sandbox, state.get(), c.text);
    if (c.fault == nullptr) {
      EXPECT_EQ(error, "");
      EXPECT_FALSE(sandbox.Overran());
    } else {
      EXPECT_NE(error.find(c.fault), std::string::npos) << error;
      EXPECT_TRUE(sandbox.Overran());
    }
    EXPECT_LE(sandbox.GetMemoryInUse(), size_t(256 * 1024));
    // Each run starts its count and its clock anew; a plain error is no
    // overrun.
    clock.step_per_read = 0.0;
    EXPECT_NE(RunText(sandbox, state.get(), "local f f()").find("attempt to call"), std::string::npos);
    EXPECT_FALSE(sandbox.Overran());
    EXPECT_EQ(RunText(sandbox, state.get(), "local n = 0 for i = 1, 100 do n = n + i end"), "");
  }
}

// The owner's stop check is asked at each look with the clock's time; once
// it answers yes the run ends with the check's text, however much budget
// is left, and the script cannot catch it to go on.
TEST(LuaSandbox, AStopCheckEndsTheRunWithItsText)
{
  fake_clock_c clock;
  clock.step_per_read = 0.001;
  lua_sandbox_c sandbox("loop", 256 * 1024, 32, &clock);
  state_t state(sandbox.OpenState());
  ASSERT_NE(state, nullptr);
  OpenScriptBaseLibrary(state.get());
  std::vector<double> asked;
  sandbox.SetStopCheck(
      [&](double _now) {
        asked.push_back(_now);
        return asked.size() >= 10;
      },
      "asked to stop");
  EXPECT_EQ(RunText(sandbox, state.get(), "while true do pcall(function() while true do end end) end", 1'000'000'000,
                    1000.0),
            "asked to stop");
  EXPECT_TRUE(sandbox.Overran());
  ASSERT_EQ(asked.size(), 10u);
  EXPECT_GT(asked.back(), asked.front());
  // Without a check the runs go on as before.
  sandbox.SetStopCheck(nullptr, std::string());
  EXPECT_EQ(RunText(sandbox, state.get(), "local n = 0 for i = 1, 100 do n = n + i end"), "");
  EXPECT_EQ(asked.size(), 10u);
}

// The states of one sandbox share its memory: a second state cannot take
// what the first holds.
TEST(LuaSandbox, ItsStatesShareOneMemoryLimit)
{
  // A clock that stands still: the memory limit, not the time, must stop
  // the second state however slow the machine is.
  fake_clock_c clock;
  lua_sandbox_c sandbox("family", 1 << 20, 32, &clock);
  state_t first(sandbox.OpenState());
  state_t second(sandbox.OpenState());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const char* maker = "function string_of(n) local s = 'x' for i = 1, n do s = s .. s end return s end";
  for (lua_State* state : {first.get(), second.get()})
    EXPECT_EQ(RunText(sandbox, state, maker), "");
  // The first keeps half a megabyte; making a text of 256 KiB takes as
  // much again on the way, which the second does not find beside it.
  EXPECT_EQ(RunText(sandbox, first.get(), "kept = string_of(18) kept2 = kept .. 'y'"), "");
  lua_gc(first.get(), LUA_GCCOLLECT, 0);
  EXPECT_NE(RunText(sandbox, second.get(), "kept = string_of(18)").find("not enough memory"), std::string::npos);
  EXPECT_LE(sandbox.GetMemoryInUse(), size_t(1) << 20);
  first.reset();
  lua_gc(second.get(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(RunText(sandbox, second.get(), "kept = string_of(18)"), "") << "the first state's memory is free again";
}

// A coroutine counts its own instructions toward the hook: one that runs
// fewer than a slice would never be seen. Each start and resume is charged.
TEST(LuaSandbox, CoroutinesAreChargedToTheBudget)
{
  // Each coroutine runs fewer instructions than a slice, the loop itself
  // far fewer than the budget: only the charges reach it.
  const char* const scripts[] = {
      "for i = 1, 10000 do coroutine.resume(coroutine.create(function() local n = 0 for k = 1, 20 do n = n + k end "
      "end)) end",
      "for i = 1, 10000 do coroutine.wrap(function() local n = 0 for k = 1, 20 do n = n + k end end)() end",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    lua_sandbox_c sandbox("the script", 1 << 20, 100);
    state_t state(sandbox.OpenState());
    sandbox.OpenScriptLibraries(state.get());
    EXPECT_NE(RunText(sandbox, state.get(), script, 100000, 1e6).find("the script ran past its instruction budget"),
              std::string::npos);
  }
}

TEST(LuaSandbox, APrecompiledChunkIsRefused)
{
  state_t plain(luaL_newstate());
  ASSERT_EQ(luaL_loadstring(plain.get(), "return 7"), 0);
  std::string compiled;
  lua_dump(
      plain.get(),
      [](lua_State*, const void* _bytes, size_t _size, void* _out) {
        static_cast<std::string*>(_out)->append(static_cast<const char*>(_bytes), _size);
        return 0;
      },
      &compiled);
  ASSERT_EQ(compiled.compare(0, 4, LUA_SIGNATURE), 0);

  lua_sandbox_c sandbox("model script", 1 << 20, 32);
  state_t state(sandbox.OpenState());
  EXPECT_EQ(sandbox.LoadText(state.get(), compiled.data(), compiled.size(), "=compiled"), lua_status_syntax_error);
  EXPECT_STREQ(lua_tostring(state.get(), -1), "compiled: precompiled Lua is refused: a script must be text");
  lua_settop(state.get(), 0);
  EXPECT_EQ(sandbox.LoadText(state.get(), "return 7", 8, "=text"), lua_status_ok);
}

// What the script's print wrote, with lines of at most _line_bytes and
// _total_bytes in all; the text's own error goes in _error.
std::string Printed(const std::string& _script, size_t _line_bytes, size_t _total_bytes, std::string& _error)
{
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr)
    return "(no temporary file)";
  lua_sandbox_c sandbox("the script", 4 << 20, 100);
  sandbox.SetOutput(stream, _line_bytes, _total_bytes);
  state_t state(sandbox.OpenState());
  sandbox.OpenScriptLibraries(state.get());
  _error = RunText(sandbox, state.get(), _script + " done = 1", 1000000, 1e6);
  lua_getfield(state.get(), LUA_GLOBALSINDEX, "done");
  if (lua_tonumber(state.get(), -1) != 1.0)
    _error += " (the script did not play on)";
  std::rewind(stream);
  std::string written(4096, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), stream));
  std::fclose(stream);
  return written;
}

// Print's lines and its total are bounded; past the total the sandbox says
// so once, and the code plays on.
TEST(LuaSandbox, PrintIsBounded)
{
  std::string error;
  const std::string written = Printed("print('abc', 1) print('0123456789') for i = 1, 100 do print('x') end", 8, 40, error);
  EXPECT_EQ(error, "");
  const std::string note = "\n[the script printed more than 40 bytes: the rest of its output is dropped]\n";
  std::string lines;
  for (int k = 0; k < 9; ++k)
    lines += "x\n";
  EXPECT_EQ(written, "abc\t1\n01234567 [...]\n" + lines + "x" + note) << written;
}

// What a script prints cannot steer the terminal: its control bytes and
// bytes of no UTF-8 go out escaped, counted as they are written.
TEST(LuaSandbox, PrintIsPrintable)
{
  std::string error;
  const std::string written = Printed(
      "print('\\27[2J\\255ok') print('z\\197\\188', 'a\\nb') print('abcdefghijklm\\27')", 16, 4096, error);
  EXPECT_EQ(error, "");
  // The last line has room for the letters but not for the escape.
  EXPECT_EQ(written, "\\x1b[2J\\xffok\n"
                     "z\xc5\xbc\ta\\x0ab\n"
                     "abcdefghijklm [...]\n");
}

TEST(LuaSandbox, BoundTextKeepsTheStart)
{
  struct case_t {
    std::string text;
    size_t most;
    std::string bounded;
  };
  const case_t cases[] = {
      {"short", 5, "short"},
      {"longer text", 6, "longer [...]"},
      {std::string(1 << 20, 'e'), 4, "eeee [...]"},
      {"", 0, ""},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(lua_sandbox_c::BoundText(c.text, c.most), c.bounded) << c.text.substr(0, 20);
}

// The share of the wall time: a margin that fills again as time passes
// outside the code.
TEST(LuaSandbox, TheShareOfTimeAllowsTheMarginAndRefills)
{
  fake_clock_c clock;
  lua_sandbox_c sandbox("the script", 1 << 20, 100, &clock);
  sandbox.SetShare(0.5, 10.0);
  sandbox.StartShare();
  EXPECT_DOUBLE_EQ(sandbox.GetShareAllowance(sandbox.Now()), 20.0);
  // 10 s of code: half of it is beyond the share.
  const double start = sandbox.Now();
  clock.Advance(10.0);
  sandbox.ChargeShare(start);
  EXPECT_DOUBLE_EQ(sandbox.GetShareAllowance(sandbox.Now()), 10.0);
  // 10 s outside the code take the debt off again.
  clock.Advance(10.0);
  EXPECT_DOUBLE_EQ(sandbox.GetShareAllowance(sandbox.Now()), 20.0);
  sandbox.SetShare(1.0, 0.0);
  EXPECT_GT(sandbox.GetShareAllowance(sandbox.Now()), 1e9) << "a share of 1 bounds nothing";
}

} // namespace
