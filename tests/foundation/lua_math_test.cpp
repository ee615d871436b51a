/*
 * Script-facing math is checked here by running small Lua chunks and comparing their results with
 * C++ values. The LuaMath fixture opens a bare state, registers the math functions as globals, and
 * evaluates an expression by storing it in a global and reading that back. The later tests work on
 * states of their own: they pass vectors and angles through Lua tables, open the stock libraries,
 * and drive coroutines through the bridge, whose status codes differ from Lua's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/lua_math.h"
#include "foundation/noise.h"
#include "foundation/random.h"

namespace {

struct lua_state_deleter_t
{
  void operator()(lua_State* _state) const { lua_close(_state); }
};
using lua_state_t = std::unique_ptr<lua_State, lua_state_deleter_t>;

class LuaMath : public testing::Test
{
protected:
  LuaMath() : state(lua_open()) { RegisterMathLibrary(state.get()); }

  // Runs "result = <expression>" and leaves the global result on the stack.
  lua_State* RunAndPushResult(const std::string& _expression)
  {
    lua_State* L = state.get();
    // Values left by an earlier evaluation are dropped, so the result ends up alone on the stack.
    lua_settop(L, 0);
    const std::string chunk = "result = " + _expression;
    // The chunk's own text serves as its name, so a Lua error message shows the expression that
    // failed.
    EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), chunk.c_str()), 0) << lua_tostring(L, -1);
    EXPECT_EQ(CallLuaProtected(L, 0, 0), lua_status_ok) << lua_tostring(L, -1);
    lua_pushstring(L, "result");
    lua_gettable(L, LUA_GLOBALSINDEX);
    return L;
  }

  // lua_tonumber gives 0 for nil and booleans, so a comparison has to be written as "... and 1 or
  // 0" to be seen here.
  double Evaluate(const std::string& _expression) { return lua_tonumber(RunAndPushResult(_expression), -1); }
  vector3_c EvaluateVector(const std::string& _expression) { return ToVector3(RunAndPushResult(_expression), -1); }

  lua_state_t state;
};

struct expression_case_t
{
  const char* expression;
  double expected;
};

class LuaMathFunctions : public LuaMath, public testing::WithParamInterface<expression_case_t> {};

TEST_P(LuaMathFunctions, EvaluateInAScript)
{
  // The tolerance is finer than float precision: pi rounded to a float is off by about 9e-8 and
  // would fail, so the functions have to compute in double.
  EXPECT_NEAR(Evaluate(GetParam().expression), GetParam().expected, 1e-9) << GetParam().expression;
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaMathFunctions, testing::Values(
    expression_case_t{"radians(180)", 3.141592653589793},
    expression_case_t{"degrees(pi)", 180.0},
    expression_case_t{"abs(-2.5)", 2.5},
    expression_case_t{"sin(pi / 2) + cos(0) + tan(0)", 2.0},
    expression_case_t{"asin(1) * 2", 3.141592653589793},
    expression_case_t{"acos(-1)", 3.141592653589793},
    expression_case_t{"atan(1) * 4", 3.141592653589793},
    expression_case_t{"atan2(1, -1)", 3 * 3.141592653589793 / 4},
    expression_case_t{"ceil(1.2) + floor(-1.2)", 0.0},
    expression_case_t{"round(2.5)", 2.0},
    expression_case_t{"round(3.5)", 4.0},
    expression_case_t{"round(-2.5)", -2.0},
    expression_case_t{"round(1e20)", -2147483648.0},
    expression_case_t{"fmod(7, 3)", 1.0},
    expression_case_t{"fmod(-7, 3)", -1.0},
    expression_case_t{"sqrt(16)", 4.0},
    expression_case_t{"pow(2, 10)", 1024.0},
    expression_case_t{"log(exp(2))", 2.0},
    expression_case_t{"log10(1000)", 3.0},
    expression_case_t{"lerp(2, 4, 0.25)", 2.5},
    expression_case_t{"min(3)", 3.0},
    expression_case_t{"min(3, 1, 2)", 1.0},
    expression_case_t{"max(1, 5, 2)", 5.0},
    expression_case_t{"clamp(5, 0, 1)", 1.0},
    expression_case_t{"clamp(-1, 0, 1)", 0.0},
    expression_case_t{"clamp(0.5, 0, 1)", 0.5},
    expression_case_t{"random(1)", 0.0},
    expression_case_t{"random(1, 2, 3)", 0.0},
    expression_case_t{"random(2, 1)", 2.0},
    expression_case_t{"noise()", 0.0},
    expression_case_t{"noise(1, 2, 3)", 0.0},
    expression_case_t{"length({3, 4, 0})", 5.0},
    expression_case_t{"magnitude({1, 2, 2})", 3.0},
    expression_case_t{"length({3, 4})", 5.0},
    expression_case_t{"distance({1, 1, 1}, {4, 5, 1})", 5.0},
    expression_case_t{"dot({1, 2, 3}, {4, 5, 6})", 32.0},
    expression_case_t{"sqrt('x') == sqrt(0) and 1 or 0", 1.0},
    expression_case_t{"pi", 3.141592653589793}));

TEST_F(LuaMath, VectorResults)
{
  const vector3_c cross = EvaluateVector("cross({1, 0, 0}, {0, 1, 0})");
  EXPECT_EQ(cross, vector3_c(0, 0, 1));
  // A vector without length has no direction; it comes back as zero rather than as the outcome of
  // a division by zero.
  const vector3_c zero = EvaluateVector("normalize({0, 0, 0})");
  EXPECT_EQ(zero, vector3_c(0, 0, 0));
  // The length is 5, so the components become 3/5 and 4/5.
  const vector3_c unit = EvaluateVector("normalize({0, 3, 4})");
  EXPECT_NEAR(unit.y, 0.6f, 1e-6f);
  EXPECT_NEAR(unit.z, 0.8f, 1e-6f);
}

TEST_F(LuaMath, NoiseAndRandomUseTheLibrary)
{
  EXPECT_FLOAT_EQ(static_cast<float>(Evaluate("noise(1.5, 3)")), PerlinNoise1(1.5f, 3));
  EXPECT_FLOAT_EQ(static_cast<float>(Evaluate("noise(1.5)")), PerlinNoise1(1.5f, 1));
  // The second argument is cut to an integer, 3.9 to 3, and is 1 when left out.
  EXPECT_FLOAT_EQ(static_cast<float>(Evaluate("noise(1.5, 3.9)")), PerlinNoise1(1.5f, 3));
  // A number far outside the int range becomes INT32_MIN, and the library must cope with that
  // value too.
  EXPECT_EQ(Evaluate("noise(0.3, 1e300)"), PerlinNoise1(0.3f, INT32_MIN));
  const double r = Evaluate("random()");
  EXPECT_GE(r, 0.0);
  // Without arguments 1 is excluded, while a range may return either of its bounds.
  EXPECT_LT(r, 1.0);
  const double ranged = Evaluate("random(10, 20)");
  EXPECT_GE(ranged, 10.0);
  EXPECT_LE(ranged, 20.0);
}

TEST_F(LuaMath, VectorArgumentWithMissingFieldsReadsZero)
{
  // The missing third component counts as 0: 1*5 + 2*6 + 0*7 = 17.
  EXPECT_EQ(Evaluate("dot({1, 2}, {5, 6, 7})"), 17.0);
  // Components are read by position, not by name: the 4 sits at index 1 and the field x is
  // ignored.
  EXPECT_EQ(Evaluate("length({x = 3, 4})"), 4.0);
}

TEST_F(LuaMath, NonTableVectorArgumentIsAScriptError)
{
  lua_State* L = state.get();
  const std::string chunk = "return length(5)";
  ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "chunk"), 0);
  // The error is caught by the protected call, which returns a status and leaves the message on
  // top of the stack.
  EXPECT_EQ(CallLuaProtected(L, 0, 1), lua_status_run_error);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("index"), std::string::npos);
}

TEST_F(LuaMath, RegistersOnlyItsFunctions)
{
  // A state from lua_open starts without libraries, so these globals exist only if the
  // registration added them.
  EXPECT_EQ(Evaluate("(print == nil and string == nil and math == nil) and 1 or 0"), 1.0);
}

TEST(LuaConversions, RoundTripAndLeaveTheStack)
{
  lua_state_t state(lua_open());
  lua_State* L = state.get();
  // A marker at the bottom of the stack: the last lines check that the conversions neither removed
  // nor changed it.
  lua_pushnumber(L, 42);
  PushVector3(L, {1, 2, 3});
  PushEuler(L, {0.1f, 0.2f, 0.3f});
  PushQuaternion(L, {1, 2, 3, 4});
  PushVector2(L, {5, 6});
  ASSERT_EQ(lua_gettop(L), 5);
  EXPECT_EQ(ToVector3(L, 2), vector3_c(1, 2, 3));
  // This is index -3, which is slot 3 of 5, the euler table. A relative index must still reach the
  // right table although reading its fields pushes values.
  const euler_c angles = ToEuler(L, -2 - 1);
  EXPECT_FLOAT_EQ(angles.heading, 0.1f);
  EXPECT_FLOAT_EQ(angles.bank, 0.3f);
  // The table holds w first, then x, y and z.
  const quaternion_c q = ToQuaternion(L, 4);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.z, 4.0f);
  EXPECT_EQ(ToVector2(L, -1), vector2_c(5, 6));
  // A 2-vector read as a 3-vector has z = 0.
  EXPECT_EQ(ToVector3(L, -1), vector3_c(5, 6, 0));
  EXPECT_EQ(lua_gettop(L), 5);
  EXPECT_EQ(lua_tonumber(L, 1), 42);
}

TEST(LuaConversions, AngleConversions)
{
  EXPECT_FLOAT_EQ(ToRadians(90), 1.5707964f);
  EXPECT_FLOAT_EQ(ToDegrees(3.14159265f), 180.0f);
}

// The bridge: libraries opened through Lua and coroutine statuses in the
// engine's numbering.
TEST(LuaBridge, OpensBaseAndMathLibraries)
{
  lua_state_t state(lua_open());
  lua_State* L = state.get();
  OpenBaseLibrary(L);
  OpenMathLibrary(L);
  // The four answers are joined into one text: two functions, 2 from math.floor, and nil for the
  // string library, which was not opened.
  const std::string chunk = "return type(print) .. type(coroutine.create) .. math.floor(2.5) .. type(string)";
  ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "chunk"), 0);
  ASSERT_EQ(CallLuaProtected(L, 0, 1), lua_status_ok);
  EXPECT_STREQ(lua_tostring(L, -1), "functionfunction2nil");
}

int YieldFromC(lua_State* _state)
{
  // In Lua 5.1 a C function may yield only by returning the result of lua_yield. The 0 means that
  // no values go to the resumer.
  return lua_yield(_state, 0);
}

TEST(LuaBridge, ResumeReportsYieldEndAndErrors)
{
  lua_state_t state(lua_open());
  lua_State* L = state.get();
  OpenBaseLibrary(L);
  lua_pushstring(L, "Wait");
  lua_pushcclosure(L, YieldFromC, 0);
  lua_settable(L, LUA_GLOBALSINDEX);

  // The thread shares its globals with L but has a stack of its own. Its entry on L's stack keeps
  // it from being collected while it is in use.
  lua_State* thread = lua_newthread(L);
  const std::string script = "steps = 1 Wait() steps = 2 Wait() steps = 3";
  ASSERT_EQ(luaL_loadbuffer(thread, script.data(), script.size(), "mission"), 0);
  bool yielded = false;
  // Three resumes play the script: the first two stop at a Wait each, the third runs to the end.
  // The status is ok each time, so only the flag tells a pause from the end.
  EXPECT_EQ(ResumeLua(thread, 0, &yielded), lua_status_ok);
  EXPECT_TRUE(yielded);
  EXPECT_EQ(ResumeLua(thread, 0, &yielded), lua_status_ok);
  EXPECT_TRUE(yielded);
  EXPECT_EQ(ResumeLua(thread, 0, &yielded), lua_status_ok);
  EXPECT_FALSE(yielded);
  // The script ran in the thread, but its global can be read through L because both see the same
  // table.
  lua_pushstring(L, "steps");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_tonumber(L, -1), 3);

  lua_State* failing = lua_newthread(L);
  const std::string bad = "Wait() error('mission failed')";
  ASSERT_EQ(luaL_loadbuffer(failing, bad.data(), bad.size(), "mission"), 0);
  // The flag may be left out by a caller that does not need it.
  EXPECT_EQ(ResumeLua(failing, 0), lua_status_ok);
  EXPECT_EQ(ResumeLua(failing, 0, &yielded), lua_status_run_error);
  EXPECT_FALSE(yielded);
  // The message is left on the stack of the failed thread, not on that of L.
  EXPECT_NE(std::string(lua_tostring(failing, -1)).find("mission failed"), std::string::npos);
}

TEST(LuaBridge, StatusTranslation)
{
  EXPECT_EQ(ToLuaStatus(0), lua_status_ok);
  // A yield counts as success, which is why ResumeLua reports it separately.
  EXPECT_EQ(ToLuaStatus(LUA_YIELD), lua_status_ok);
  EXPECT_EQ(ToLuaStatus(LUA_ERRRUN), lua_status_run_error);
  EXPECT_EQ(ToLuaStatus(LUA_ERRSYNTAX), lua_status_syntax_error);
  EXPECT_EQ(ToLuaStatus(LUA_ERRMEM), lua_status_memory_error);
  EXPECT_EQ(ToLuaStatus(LUA_ERRERR), lua_status_handler_error);
  EXPECT_EQ(ToLuaStatus(LUA_ERRFILE), lua_status_file_error);
}

} // namespace
