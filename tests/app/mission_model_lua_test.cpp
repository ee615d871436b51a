// The Lua of the models a mission places: a model file whose expressions
// fail or run past their limits in play, or run past them while it loads,
// stops, told once for the file however many times the mission placed it,
// and the mission goes on.

#include "mission_fixture.h"

#include "support/model_file.h"

#include <string>

namespace {

using velmora_test::mission_fixture;

class mission_model_lua_test : public mission_fixture {};

size_t Occurrences(const std::string& _text, const std::string& _part)
{
  size_t count = 0;
  for (size_t at = _text.find(_part); at != std::string::npos; at = _text.find(_part, at + 1))
    ++count;
  return count;
}

TEST_F(mission_model_lua_test, ModelsThatFailInPlayStopAndTheMissionGoesOn)
{
  WriteFile("data/failing.k7s", velmora_test::ModelFile("(t > 1 and undefined(t)) or t"));
  WriteFile("data/spinning.k7s", velmora_test::ModelFile("t > 1 and (function() while true do end end)() or t"));
  std::string script;
  for (int k = 0; k < 10; ++k)
    script += "CreateVisual('data\\\\failing.k7s', {0, 0, 0}, 1)\nCreateVisual('data\\\\spinning.k7s', {0, 0, 0}, 1)\n";
  testing::internal::CaptureStderr();
  Start(script + "Wait(2.5)\nreached = 1\n");
  EXPECT_NO_THROW(RunUntil(3.0f));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Number("reached"), 1);
  EXPECT_EQ(application->GetCurrentState(), level.get());
  EXPECT_EQ(Occurrences(told, "failing.k7s: the model stops animating: the expression failed: "), 1u) << told;
  EXPECT_EQ(Occurrences(told, "attempt to call global 'undefined'"), 1u) << told;
  EXPECT_EQ(Occurrences(told, "spinning.k7s: the model stops animating: "), 1u) << told;
  EXPECT_EQ(Occurrences(told, "expression ran past its"), 1u) << told;
}

// Whether an expression's first run meets the load's time limit before
// its instruction budget depends on the machine: either way the model
// stops with its one line, as in play, and the mission goes on.
TEST_F(mission_model_lua_test, AModelThatOverrunsWhileItLoadsStopsAndTheMissionGoesOn)
{
  WriteFile("data/overrun.k7s", velmora_test::ModelFile("(function() while true do end end)()"));
  testing::internal::CaptureStderr();
  const std::string error = StartError("CreateVisual('data\\\\overrun.k7s', {0, 0, 0}, 1)\n"
                                       "CreateVisual('data\\\\overrun.k7s', {0, 0, 0}, 1)\nreached = 1\n");
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_EQ(error, "");
  EXPECT_EQ(Number("reached"), 1);
  EXPECT_EQ(Occurrences(told, "overrun.k7s: the model stops animating: expression ran past its instruction budget"),
            1u)
      << told;
}

} // namespace
