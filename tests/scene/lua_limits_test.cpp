#include "scene/lua_limits.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/lua_bridge.h"
#include "support/fake_clock.h"

namespace {

using velmora_test::fake_clock_c;

struct state_closer_t {
  void operator()(lua_State* _state) const { lua_close(_state); }
};
using state_t = std::unique_ptr<lua_State, state_closer_t>;

// Loads and calls the text; the error text, or empty when it ran.
std::string LoadAndCall(lua_limits_c& _limits, lua_State* _state, const std::string& _text)
{
  int status = _limits.LoadText(_state, _text.data(), _text.size(), "test");
  if (status == 0) status = _limits.Call(_state, 0, 0);
  if (status == 0) return "";
  const char* message = lua_tostring(_state, -1);
  std::string text = message != nullptr ? message : "(no text)";
  lua_settop(_state, 0);
  return text;
}

// A loop of a few hundred instructions: nothing a budget of a thousand
// stops, but long enough for a clock that moves a second at each look.
TEST(LuaLimits, EachLimitStopsACallAndSaysWhich)
{
  struct case_t {
    const char* what;
    double seconds_per_look;
    const char* text;
    const char* fault;  // null: runs
  };
  const case_t cases[] = {
      {"within its limits", 0.0, "local n = 0 for i = 1, 100 do n = n + i end", nullptr},
      {"past the instruction budget", 0.0, "local n = 0 for i = 1, 10000 do n = n + i end",
       "loop ran past its instruction budget"},
      {"past the time", 1.0, "local n = 0 for i = 1, 100 do n = n + i end", "loop ran past its time limit"},
      {"past the memory", 0.0, "local s = 'x' for i = 1, 20 do s = s .. s end", "not enough memory"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    fake_clock_c clock;
    clock.step_per_read = c.seconds_per_look;
    lua_limits_c limits("loop", 256 * 1024, 1000, 1.5, &clock);
    state_t state(limits.OpenState());
    ASSERT_NE(state, nullptr);
    const std::string error = LoadAndCall(limits, state.get(), c.text);
    if (c.fault == nullptr) {
      EXPECT_EQ(error, "");
      EXPECT_FALSE(limits.Overran());
    } else {
      EXPECT_NE(error.find(c.fault), std::string::npos) << error;
      EXPECT_TRUE(limits.Overran());
    }
    EXPECT_LE(limits.GetMemoryInUse(), size_t(256 * 1024));
    // Each call starts its count and its clock anew; a plain error is no
    // overrun.
    clock.step_per_read = 0.0;
    EXPECT_NE(LoadAndCall(limits, state.get(), "local f f()").find("attempt to call"), std::string::npos);
    EXPECT_FALSE(limits.Overran());
    EXPECT_EQ(LoadAndCall(limits, state.get(), "local n = 0 for i = 1, 100 do n = n + i end"), "");
  }
}

// A precompiled chunk would be run unchecked by the interpreter: only text
// is loaded.
TEST(LuaLimits, APrecompiledChunkIsRefused)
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

  lua_limits_c limits("model script", 1 << 20, 1000, 1.0);
  state_t state(limits.OpenState());
  EXPECT_EQ(limits.LoadText(state.get(), compiled.data(), compiled.size(), "compiled"), LUA_ERRSYNTAX);
  EXPECT_STREQ(lua_tostring(state.get(), -1), "model script is precompiled: only text is run");
  lua_settop(state.get(), 0);
  EXPECT_EQ(limits.LoadText(state.get(), "return 7", 8, "text"), 0);
}

} // namespace
