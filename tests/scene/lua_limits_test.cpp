#include "scene/lua_limits.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/calculator.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "support/fake_clock.h"

namespace {

using velmora_test::fake_clock_c;

// An expression that runs about a thousand instructions for t > 0, and
// gives t; at t = 0 (its first run) it is quick.
constexpr const char* busy_expression =
    "t > 0 and (function() local n = 0 for i = 1, 300 do n = n + i end return t end)() or 0";

size_t CountLines(const std::string& _text)
{
  size_t lines = 0;
  for (char c : _text)
    lines += c == '\n' ? 1 : 0;
  return lines;
}

std::vector<std::unique_ptr<calculator_c>> MakeCalculators(const std::shared_ptr<model_lua_c>& _lua, int _count,
                                                           const char* _expression)
{
  std::vector<std::unique_ptr<calculator_c>> calculators;
  for (int k = 0; k < _count; ++k) {
    calculators.push_back(std::make_unique<calculator_c>("calc", _lua));
    calculators.back()->SetFunction(_expression);
  }
  return calculators;
}

// A model's expressions share one budget for each frame: many channels
// that each stay within a call's limits stop the model, with one line on
// the terminal, instead of making every frame endless.
TEST(ModelLua, ItsExpressionsShareTheBudgetOfAFrame)
{
  struct case_t {
    const char* what;
    long frame_instructions;
    double frame_seconds;
    double seconds_per_look;
    const char* expression;
  };
  const case_t cases[] = {
      {"instructions", 20000, 100.0, 0.0, busy_expression},
      // Each call reads the clock a few times: a tenth of a second each.
      {"time", 1'000'000'000, 0.5, 0.1, "t"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    fake_clock_c clock;
    model_lua_c::limits_t limits = model_lua_c::default_limits;
    limits.frame_instructions = c.frame_instructions;
    limits.frame_seconds = c.frame_seconds;
    auto lua = std::make_shared<model_lua_c>("data\\busy.k7s", limits, &clock);
    auto calculators = MakeCalculators(lua, 100, c.expression);
    clock.step_per_read = c.seconds_per_look;
    std::vector<float> values(calculators.size(), -1.0f);
    testing::internal::CaptureStderr();
    model_lua_c::BeginFrame();
    for (size_t k = 0; k < calculators.size(); ++k)
      EXPECT_NO_THROW(calculators[k]->Evaluate(channel_targets_c(&values[k], 1), 2.0f));
    model_lua_c::BeginFrame();
    for (size_t k = 0; k < calculators.size(); ++k)
      calculators[k]->Evaluate(channel_targets_c(&values[k], 1), 3.0f);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(lua->IsStopped());
    EXPECT_TRUE(calculators.back()->IsStopped());
    EXPECT_EQ(values.front(), 2.0f) << "the first channels ran";
    EXPECT_EQ(values.back(), -1.0f) << "the model stopped before its last channel";
    EXPECT_EQ(CountLines(told), 1u) << told;
    EXPECT_NE(told.find("data\\busy.k7s: the model stops animating"), std::string::npos) << told;
  }
}

// Frames renew the budget: a model that stays within it animates on.
TEST(ModelLua, AModelWithinItsFrameBudgetAnimatesOn)
{
  model_lua_c::limits_t limits = model_lua_c::default_limits;
  limits.frame_instructions = 20000;
  auto lua = std::make_shared<model_lua_c>("model", limits);
  auto calculators = MakeCalculators(lua, 5, busy_expression);
  for (int frame = 1; frame <= 200; ++frame) {
    model_lua_c::BeginFrame();
    for (auto& calculator : calculators) {
      float value = 0.0f;
      calculator->Evaluate(channel_targets_c(&value, 1), float(frame));
      ASSERT_EQ(value, float(frame));
    }
  }
  EXPECT_FALSE(lua->IsStopped());
}

// All the expressions of a model hold one memory total, whatever their
// number: a thousand that each keep a text do not keep a thousand texts.
TEST(ModelLua, ItsExpressionsShareOneMemoryTotal)
{
  model_lua_c::limits_t limits = model_lua_c::default_limits;
  limits.memory = size_t(1) << 20;
  auto lua = std::make_shared<model_lua_c>("model", limits);
  std::vector<std::unique_ptr<calculator_c>> calculators;
  bool refused = false;
  for (int k = 0; k < 100 && !refused; ++k) {
    calculators.push_back(std::make_unique<calculator_c>("calc", lua));
    try {
      // Texts of their own: equal texts would be one in Lua.
      const std::string key = std::to_string(k);
      calculators.back()->SetFunction(("(function() local s = '" + key + "' for i = 1, 16 do s = s .. s end kept" +
                                       key + " = s return 1 end)()")
                                          .c_str());
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("not enough memory"), std::string::npos) << error.what();
      refused = true;
    }
  }
  EXPECT_TRUE(refused) << "a hundred texts of 64 KiB do not fit in 1 MiB";
  EXPECT_LE(lua->GetSandbox().GetMemoryInUse(), limits.memory);
}

// The resource cache hands out copies of models: a copy's calculators run
// in the original's Lua and cost it only their references.
TEST(ModelLua, CopiesShareTheLuaOfTheirOriginal)
{
  std::unique_ptr<calculator_c> original;
  {
    const model_lua_c::load_scope_c load("data\\ship.k7s");
    original = std::make_unique<calculator_c>("calc");
    original->SetFunction("2 * t");
    auto other = std::make_unique<calculator_c>("other");
    EXPECT_EQ(other->GetLua(), original->GetLua()) << "one file, one Lua";
  }
  EXPECT_EQ(original->GetLua()->GetName(), "data\\ship.k7s");
  EXPECT_NE(calculator_c("elsewhere").GetLua(), original->GetLua()) << "outside a load each has its own";

  const size_t before = original->GetLua()->GetSandbox().GetMemoryInUse();
  std::vector<std::unique_ptr<channel_controller_c>> copies;
  for (int k = 0; k < 1000; ++k)
    copies.emplace_back(original->Clone());
  EXPECT_LT(original->GetLua()->GetSandbox().GetMemoryInUse() - before, size_t(64) << 10);
  original.reset();
  float value = 0.0f;
  copies.back()->Evaluate(channel_targets_c(&value, 1), 1.5f);
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(dynamic_cast<calculator_c&>(*copies.front()).GetLua(), dynamic_cast<calculator_c&>(*copies.back()).GetLua());
}

// The first runs of a load share the load's budget.
TEST(ModelLua, TheFirstRunsOfALoadShareItsBudget)
{
  model_lua_c::limits_t limits = model_lua_c::default_limits;
  limits.load_instructions = 50000;
  const model_lua_c::load_scope_c load("data\\slow.k7s", limits);
  const char* expression = "(function() local n = 0 for i = 1, 3000 do n = n + i end return n end)()";
  int compiled = 0;
  std::string error;
  for (int k = 0; k < 100 && error.empty(); ++k) {
    try {
      calculator_c("calc").SetFunction(expression);
      ++compiled;
    } catch (const std::runtime_error& failure) {
      error = failure.what();
    }
  }
  EXPECT_GT(compiled, 0);
  EXPECT_LT(compiled, 100);
  EXPECT_NE(error.find("expression ran past its instruction budget (the load of data\\slow.k7s)"), std::string::npos)
      << error;
}

// Every placed object gets a copy of its model from the resource cache: the
// copies must not spend the load's budget, which never refills, or the
// model could be placed only so many times.
TEST(ModelLua, CopiesOfAModelWithAHeavyFirstRunCostNoLoadBudget)
{
  model_lua_c::limits_t limits = model_lua_c::default_limits;
  limits.load_instructions = 100000;
  std::unique_ptr<calculator_c> original;
  {
    const model_lua_c::load_scope_c load("data\\heavy.k7s", limits);
    original = std::make_unique<calculator_c>("calc");
    // About 20000 instructions at t = 0: a few first runs fit the budget.
    original->SetFunction("t + (function() local n = 0 for i = 1, 5000 do n = n + i end return 0 end)()");
  }
  std::vector<std::unique_ptr<channel_controller_c>> copies;
  for (int k = 0; k < 100; ++k)
    ASSERT_NO_THROW(copies.emplace_back(original->Clone())) << "copy " << k;
  float value = 0.0f;
  model_lua_c::BeginFrame();
  copies.back()->Evaluate(channel_targets_c(&value, 1), 1.5f);
  EXPECT_EQ(value, 1.5f);
  EXPECT_EQ(dynamic_cast<calculator_c&>(*copies.back()).GetResultCount(), 1u);
  EXPECT_FALSE(original->IsStopped());
}

// Several scenes advance in one frame of the game (sky, world, HUD, ...):
// a model whose copies sit in two of them still has one budget for it.
TEST(ModelLua, ScenesAdvancedInOneFrameShareItsBudget)
{
  model_lua_c::limits_t limits = model_lua_c::default_limits;
  limits.frame_instructions = 10000;
  auto lua = std::make_shared<model_lua_c>("data\\twice.k7s", limits);
  // About six hundred instructions each, whatever t: 7200 for a scene.
  const char* expression = "(function() local n = 0 for i = 1, 300 do n = n + i end return t end)()";
  auto* original = new null_object_c("model");
  for (int k = 0; k < 12; ++k) {
    auto* calculator = new calculator_c("calc", lua);
    calculator->SetFunction(expression);
    original->AddController(calculator, original->position.x);
  }
  scene_c first("first", nullptr);
  first.AddObject(original);
  scene_c second("second", nullptr);
  second.AddObject(original->Clone());

  // One scene a frame stays within the budget.
  for (int frame = 0; frame < 3; ++frame) {
    model_lua_c::BeginFrame();
    first.Advance(0.0f, true);
  }
  ASSERT_FALSE(lua->IsStopped());
  testing::internal::CaptureStderr();
  model_lua_c::BeginFrame();
  first.Advance(0.0f, true);
  second.Advance(0.0f, true);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(lua->IsStopped()) << "two scenes spent twice the budget of one frame";
  EXPECT_NE(told.find("data\\twice.k7s: the model stops animating"), std::string::npos) << told;
}

} // namespace
