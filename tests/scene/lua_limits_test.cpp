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
#include "support/memory_access.h"
#include "support/model_file.h"

namespace {

using velmora_test::fake_clock_c;
using velmora_test::ModelFile;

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

// A frame's budget of the level's models, and the expression that spends it.
struct frame_case_t {
  const char* what;
  long frame_instructions;
  double frame_seconds;
  // How far the clock moves at each look.
  double seconds_per_look;
  const char* expression;
  // The runs a frame lets through at most (0: not counted).
  int most_runs;
};

// The models made while it lives belong to a level of its own, of the
// given limits and clock; after it, to a new level of the default limits.
class test_level_c {
public:
  explicit test_level_c(const model_lua_level_c::limits_t& _limits = model_lua_level_c::default_limits,
                        clock_c* _clock = nullptr)
  {
    model_lua_level_c::Begin(_limits, _clock);
  }
  ~test_level_c() { model_lua_level_c::Begin(); }
  test_level_c(const test_level_c&) = delete;
  test_level_c& operator=(const test_level_c&) = delete;
};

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
  const frame_case_t cases[] = {
      {"instructions", 20000, 100.0, 0.0, busy_expression, 0},
      // Each call reads the clock a few times: a tenth of a second each.
      {"time", 1'000'000'000, 0.5, 0.1, "t", 0},
  };
  for (const frame_case_t& c : cases) {
    SCOPED_TRACE(c.what);
    fake_clock_c clock;
    model_lua_level_c::limits_t limits = model_lua_level_c::default_limits;
    limits.frame_instructions = c.frame_instructions;
    limits.frame_seconds = c.frame_seconds;
    auto lua = std::make_shared<model_lua_c>("data\\busy.k7s", std::make_shared<model_lua_level_c>(limits, &clock));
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
  model_lua_level_c::limits_t limits = model_lua_level_c::default_limits;
  limits.frame_instructions = 20000;
  auto lua = std::make_shared<model_lua_c>("model", std::make_shared<model_lua_level_c>(limits));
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

// All the expressions of a level's models hold one memory total, whatever
// their number and the number of files they come from: a thousand that
// each keep a text do not keep a thousand texts.
TEST(ModelLua, TheModelsOfALevelShareOneMemoryTotal)
{
  model_lua_level_c::limits_t limits = model_lua_level_c::default_limits;
  limits.memory = size_t(1) << 20;
  auto level = std::make_shared<model_lua_level_c>(limits);
  std::vector<std::shared_ptr<model_lua_c>> models;
  for (const char* name : {"data\\a.k7s", "data\\b.k7s", "data\\c.k7s", "data\\d.k7s"})
    models.push_back(std::make_shared<model_lua_c>(name, level));
  std::vector<std::unique_ptr<calculator_c>> calculators;
  bool refused = false;
  testing::internal::CaptureStderr();
  for (int k = 0; k < 100 && !refused; ++k) {
    calculators.push_back(std::make_unique<calculator_c>("calc", models[size_t(k) % models.size()]));
    // Texts of their own: equal texts would be one in Lua.
    const std::string key = std::to_string(k);
    calculators.back()->SetFunction(("(function() local s = '" + key + "' for i = 1, 16 do s = s .. s end kept" +
                                     key + " = s return 1 end)()")
                                        .c_str());
    // Refused memory is a limit: it stops the model.
    refused = calculators.back()->IsStopped();
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(refused) << "a hundred texts of 64 KiB do not fit in 1 MiB";
  EXPECT_NE(told.find("not enough memory"), std::string::npos) << told;
  EXPECT_LT(calculators.size(), size_t(16)) << "a level, not each of its files, holds the megabyte";
  EXPECT_LE(level->GetSandbox().GetMemoryInUse(), limits.memory);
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
  bool stopped = false;
  testing::internal::CaptureStderr();
  for (int k = 0; k < 100 && !stopped; ++k) {
    calculator_c calculator("calc");
    calculator.SetFunction(expression);
    stopped = calculator.IsStopped();
    compiled += stopped ? 0 : 1;
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_GT(compiled, 0);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(told, "data\\slow.k7s: the model stops animating: expression ran past its instruction budget (the load of "
                  "data\\slow.k7s)\n");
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
  model_lua_level_c::limits_t limits = model_lua_level_c::default_limits;
  limits.frame_instructions = 10000;
  auto lua = std::make_shared<model_lua_c>("data\\twice.k7s", std::make_shared<model_lua_level_c>(limits));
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

// The Lua of all the models of a level shares one budget for each frame:
// models that each stay well within it, loaded from many files or many
// times from one, cost a frame no more than the budget, however many there
// are. The first to run past it stops with one line naming its file; the
// rest of that frame's channels wait for the next frame. The budget is
// counted in instructions, or in seconds of a clock that moves a step at
// each look, never the machine's own.
TEST(ModelLua, TheModelsOfALevelShareOneBudgetOfAFrame)
{
  // What the budget lets through in a frame: a run of the busy expression
  // takes more than 600 instructions, any run at least one look at the
  // clock.
  const frame_case_t cases[] = {
      {"instructions", 20000, 100.0, 0.0, busy_expression, 20000 / 600 + 1},
      {"time", 1'000'000'000, 0.03, 0.001, "t", 31},
  };
  constexpr int models = 12;
  constexpr int channels = 4;
  static_assert(models * channels > 34, "together the models need more than a frame's budget");
  for (const frame_case_t& c : cases) {
    for (const bool one_file : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (one_file ? ", one file loaded many times" : ", many files"));
      fake_clock_c clock;
      model_lua_level_c::limits_t limits = model_lua_level_c::default_limits;
      limits.frame_instructions = c.frame_instructions;
      limits.frame_seconds = c.frame_seconds;
      const test_level_c level(limits, &clock);
      std::vector<std::unique_ptr<calculator_c>> calculators;
      for (int m = 0; m < models; ++m) {
        const std::string path = one_file ? "data\\model.k7s" : "data\\model" + std::to_string(m) + ".k7s";
        const model_lua_c::load_scope_c load(path.c_str());
        for (int k = 0; k < channels; ++k) {
          calculators.push_back(std::make_unique<calculator_c>("calc"));
          calculators.back()->SetFunction(c.expression);
        }
      }
      clock.step_per_read = c.seconds_per_look;
      std::vector<float> values(calculators.size(), 0.0f);
      testing::internal::CaptureStderr();
      for (int frame = 1; frame <= 4; ++frame) {
        model_lua_c::BeginFrame();
        int runs = 0;
        for (size_t k = 0; k < calculators.size(); ++k) {
          EXPECT_NO_THROW(calculators[k]->Evaluate(channel_targets_c(&values[k], 1), float(frame)));
          runs += values[k] == float(frame) ? 1 : 0;
        }
        EXPECT_LE(runs, c.most_runs) << "frame " << frame;
        // Many files: the others animate on.
        if (!one_file) {
          EXPECT_GT(runs, 0) << "frame " << frame;
        }
      }
      const std::string told = testing::internal::GetCapturedStderr();
      EXPECT_GE(CountLines(told), 1u);
      if (one_file) {
        EXPECT_EQ(CountLines(told), 1u) << told;
      }
      for (int m = 0; m < models; ++m) {
        const std::string line = (one_file ? "data\\model.k7s" : "data\\model" + std::to_string(m) + ".k7s") +
                                 ": the model stops animating";
        EXPECT_EQ(told.find(line), told.rfind(line)) << "one line at most for a file\n" << told;
      }
    }
  }
}

const std::shared_ptr<model_lua_c>& LuaOf(const null_object_c& _model)
{
  return dynamic_cast<const calculator_c&>(*_model.GetControllers().front()).GetLua();
}

// However many times a level loads a model file (every visual the mission
// makes, every document that places it), its loads share the file's Lua:
// one budget and one stop, told on one line. Another file, or the same
// file in a new level, has a Lua of its own.
TEST(ModelLua, TheLoadsOfOneFileShareItsLua)
{
  // A clock that stands still: only the instructions count.
  fake_clock_c clock;
  const test_level_c level(model_lua_level_c::default_limits, &clock);
  velmora_test::memory_reader_c files;
  files.AddFile("data\\spin.k7s", ModelFile("t > 1 and (function() while true do end end)() or t"));
  files.AddFile("data\\calm.k7s", ModelFile("t"));
  std::vector<std::unique_ptr<null_object_c>> loads;
  for (int k = 0; k < 10; ++k)
    loads.emplace_back(null_object_c::Load("data\\spin.k7s", nullptr, 0));
  const std::unique_ptr<null_object_c> calm(null_object_c::Load("data\\calm.k7s", nullptr, 0));
  for (const std::unique_ptr<null_object_c>& load : loads)
    EXPECT_EQ(LuaOf(*load), LuaOf(*loads.front()));
  EXPECT_NE(LuaOf(*calm), LuaOf(*loads.front()));
  EXPECT_EQ(LuaOf(*loads.front())->GetName(), "data\\spin.k7s");
  {
    const model_lua_c::load_scope_c load("DATA/Spin.k7s");
    EXPECT_EQ(model_lua_c::ForNewCode(), LuaOf(*loads.front())) << "another spelling of the file";
  }

  testing::internal::CaptureStderr();
  model_lua_c::BeginFrame();
  for (const std::unique_ptr<null_object_c>& load : loads)
    EXPECT_NO_THROW(load->Animate(2.0f));
  calm->Animate(2.0f);
  model_lua_c::BeginFrame();
  for (const std::unique_ptr<null_object_c>& load : loads)
    load->Animate(3.0f);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(told), 1u) << told;
  EXPECT_NE(told.find("data\\spin.k7s: the model stops animating: "), std::string::npos) << told;
  EXPECT_NE(told.find("expression ran past its instruction budget"), std::string::npos) << told;
  EXPECT_TRUE(LuaOf(*loads.back())->IsStopped());
  EXPECT_EQ(calm->position.x, 2.0f) << "the other file animates on";

  const test_level_c next_level(model_lua_level_c::default_limits, &clock);
  const std::unique_ptr<null_object_c> again(null_object_c::Load("data\\spin.k7s", nullptr, 0));
  EXPECT_NE(LuaOf(*again), LuaOf(*loads.front()));
  EXPECT_FALSE(LuaOf(*again)->IsStopped());
}

// An expression that fails in play (a Lua error, a result that is no
// number) is the fault of its model file: the model stops animating with
// one line naming the file and the error, and the others animate on.
TEST(ModelLua, AnExpressionThatFailsInPlayStopsItsModel)
{
  const std::pair<const char*, const char*> cases[] = {
      {"(t > 1 and undefined(t)) or t", "the expression failed: [string \"return (t > 1 and undefined(t)) or t\"]"},
      {"(t > 1 and 'x') or t", "the expression \"(t > 1 and 'x') or t\" gave a text, not a number\n"},
  };
  for (const auto& [expression, fault] : cases) {
    SCOPED_TRACE(expression);
    const test_level_c level;
    velmora_test::memory_reader_c files;
    files.AddFile("data\\bad.k7s", ModelFile(expression));
    files.AddFile("data\\good.k7s", ModelFile("t"));
    const std::unique_ptr<null_object_c> bad(null_object_c::Load("data\\bad.k7s", nullptr, 0));
    const std::unique_ptr<null_object_c> good(null_object_c::Load("data\\good.k7s", nullptr, 0));
    testing::internal::CaptureStderr();
    for (float time : {1.0f, 2.0f, 3.0f}) {
      model_lua_c::BeginFrame();
      EXPECT_NO_THROW(bad->Animate(time)) << time;
      good->Animate(time);
      EXPECT_EQ(good->position.x, time);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad->position.x, 1.0f) << "the model stopped where it was";
    EXPECT_TRUE(LuaOf(*bad)->IsStopped());
    EXPECT_EQ(CountLines(told), 1u) << told;
    EXPECT_NE(told.find(std::string("data\\bad.k7s: the model stops animating: ") + fault), std::string::npos)
        << told;
  }
}

} // namespace
