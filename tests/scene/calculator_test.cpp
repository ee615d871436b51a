#include "scene/calculator.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "scene/entity.h"
#include "foundation/file_error.h"
#include "support/fake_clock.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"

namespace {

using namespace std::string_literals;
using velmora_test::U32;

std::unique_ptr<calculator_c> Calculator(const char* _expression)
{
  auto calculator = std::make_unique<calculator_c>("calc");
  calculator->SetFunction(_expression);
  return calculator;
}

TEST(Calculator, EvaluatesTheExpressionOfT)
{
  auto calculator = Calculator("2*t");
  EXPECT_EQ(calculator->GetResultCount(), 1u);
  float target = 0.0f;
  calculator->Evaluate(channel_targets_c(&target, 1), 1.5f);
  EXPECT_EQ(target, 3.0f);
}

TEST(Calculator, FillsConsecutiveFloatsAndResetsThem)
{
  auto calculator = Calculator("t, t + 1, -t");
  EXPECT_EQ(calculator->GetResultCount(), 3u);
  float targets[4] = {9, 9, 9, 9};
  calculator->Evaluate(channel_targets_c(targets, 4), 2.0f);
  EXPECT_EQ(targets[0], 2.0f);
  EXPECT_EQ(targets[1], 3.0f);
  EXPECT_EQ(targets[2], -2.0f);
  EXPECT_EQ(targets[3], 9.0f);
  calculator->Reset(channel_targets_c(targets, 4));
  EXPECT_EQ(targets[0], 0.0f);
  EXPECT_EQ(targets[2], 0.0f);
  EXPECT_EQ(targets[3], 9.0f);

  // More results than floats: the rest are dropped, not written past them.
  calculator->Evaluate(channel_targets_c(targets, 2), 5.0f);
  EXPECT_EQ(targets[1], 6.0f);
  EXPECT_EQ(targets[2], 0.0f);
  EXPECT_EQ(calculator->GetResultCount(), 3u);
}

TEST(Calculator, WithoutAnExpressionWritesZeros)
{
  calculator_c fresh("fresh");
  float target = 4.0f;
  fresh.Evaluate(channel_targets_c(&target, 1), 1.0f);
  EXPECT_EQ(target, 4.0f) << "a new calculator returned nothing yet";

  auto calculator = Calculator("t, t");
  calculator->Evaluate(channel_targets_c(&target, 1), 3.0f);
  calculator->SetFunction("");
  EXPECT_EQ(calculator->GetResultCount(), 0u);
  calculator->Evaluate(channel_targets_c(&target, 1), 1.0f);
  EXPECT_EQ(target, 3.0f);
}

TEST(Calculator, LowerCasesItsExpression)
{
  auto calculator = Calculator("SIN(T) * PI");
  EXPECT_STREQ(calculator->GetExpression().GetData(), "sin(t) * pi");
  float target = 0.0f;
  calculator->Evaluate(channel_targets_c(&target, 1), 0.5f);
  EXPECT_NEAR(target, std::sin(0.5f) * 3.14159265f, 1e-5f);
}

TEST(Calculator, ANullTargetOnlyCountsTheResults)
{
  auto calculator = Calculator("t");
  calculator->SetFunction("1, 2, 3, 4, 5");
  calculator->Evaluate(channel_targets_c(), 1.0f);
  EXPECT_EQ(calculator->GetResultCount(), 5u);
}

struct failure_case_t {
  const char* expression;
  const char* message;  // null: Lua's own message
  float first, second;  // the two members after the failing evaluation at t = 2
};

// A result that is no number says what the expression gave, and which
// result when it gave several.
TEST(Calculator, FailingEvaluationsRaiseAndKeepWhatCameBefore)
{
  const failure_case_t cases[] = {
      // These already fail when compiled and evaluated at t = 0.
      {"t, 'text'", "the expression \"t, 'text'\" gave a text, not a number (result 2)", 7.0f, 8.0f},
      {"t, {}", "the expression \"t, {}\" gave a table value, not a number (result 2)", 7.0f, 8.0f},
      {"'text'", "the expression \"'text'\" gave a text, not a number", 7.0f, 8.0f},
      {"nil", "the expression \"nil\" gave a nil value, not a number", 7.0f, 8.0f},
      {"print(t)", nullptr, 7.0f, 8.0f},  // no standard library in the state
      {"t + nothing", nullptr, 7.0f, 8.0f},
      // These fail only at t = 2: a run-time error writes nothing, a
      // result that is not a number leaves the ones before it written.
      {"(t > 1 and undefined(t)) or t", nullptr, 7.0f, 8.0f},
      {"t, (t > 1 and {}) or t", "the expression \"t, (t > 1 and {}) or t\" gave a table value, not a number (result 2)",
       2.0f, 8.0f},
      {"(t > 1 and 'x') or t, t", "the expression \"(t > 1 and 'x') or t, t\" gave a text, not a number (result 1)",
       7.0f, 8.0f},
  };
  for (const failure_case_t& c : cases) {
    SCOPED_TRACE(c.expression);
    calculator_c calculator("calc");
    float targets[2] = {7.0f, 8.0f};
    try {
      calculator.SetFunction(c.expression);
      calculator.Evaluate(channel_targets_c(targets, 2), 2.0f);
      ADD_FAILURE() << "must raise";
    } catch (const std::runtime_error& error) {
      if (c.message != nullptr) {
        EXPECT_STREQ(error.what(), c.message);
      } else {
        EXPECT_NE(std::string(error.what()).find("[string"), std::string::npos) << error.what();
      }
    }
    EXPECT_EQ(targets[0], c.first);
    EXPECT_EQ(targets[1], c.second);
  }
}

TEST(Calculator, KeepsWorkingAfterARunTimeError)
{
  auto calculator = Calculator("(t > 1 and undefined(t)) or 3*t");
  float target = 0.0f;
  EXPECT_THROW(calculator->Evaluate(channel_targets_c(&target, 1), 2.0f), std::runtime_error);
  EXPECT_EQ(target, 0.0f);
  calculator->Evaluate(channel_targets_c(&target, 1), 0.5f);
  EXPECT_EQ(target, 1.5f);
}

TEST(Calculator, ATextLuaConvertsCountsAsANumber)
{
  auto calculator = Calculator("'5'");
  float target = 0.0f;
  calculator->Evaluate(channel_targets_c(&target, 1), 0.0f);
  EXPECT_EQ(target, 5.0f);
}

TEST(Calculator, SyntaxErrorsRaiseWithTheSourceAndLeaveNoFunction)
{
  calculator_c calculator("calc");
  try {
    calculator.SetFunction("t +");
    ADD_FAILURE() << "must raise";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("return t +"), std::string::npos) << error.what();
  }
  float target = 6.0f;
  calculator.Evaluate(channel_targets_c(&target, 1), 1.0f);
  EXPECT_EQ(target, 6.0f);
}

// Expressions come from model files. One that would take all the memory
// or run for minutes, an instruction at a time or with a few instructions
// each copying a long text, stops its model at its first run, within its
// limits, as it would in play: which limit a load meets first depends on
// the machine, and the same file must not end the game on one machine and
// stop one model on another. The clock moves only by a step at each look:
// the memory and the instruction cases meet their own limit however slow
// the machine, and the time case its time limit.
TEST(Calculator, AnExpressionPastItsLimitsAtItsFirstRunStopsItsModel)
{
  struct case_t {
    const char* expression;
    double seconds_per_look;
    const char* fault;
  };
  const case_t cases[] = {
      // 64 MiB by doubling a text.
      {"(function() local s = 'x' for i = 1, 26 do s = s .. s end return #s end)()", 0.0, "not enough memory"},
      // A megabyte copied over and over, within the instruction budget and
      // without new memory (the copy is a text the state holds already).
      {"(function() local s = 'x' for i = 1, 19 do s = s .. s end local kept = s .. s "
       "for i = 1, 190000 do local copy = s .. s end return 1 end)()",
       0.05, "expression ran past its time limit"},
      {"(function() while true do end end)()", 0.0, "expression ran past its instruction budget"},
      {"(function(f) return f(f) end)(function(f) return f(f) end)", 0.0, "expression ran past its instruction budget"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.expression);
    velmora_test::fake_clock_c clock;
    clock.step_per_read = c.seconds_per_look;
    calculator_c calculator("calc", std::make_shared<model_lua_c>(
                                        "model", std::make_shared<model_lua_level_c>(
                                                     model_lua_level_c::default_limits, &clock)));
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(calculator.SetFunction(c.expression));
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(calculator.IsStopped());
    EXPECT_EQ(told.rfind("model: the model stops animating: ", 0), 0u) << told;
    EXPECT_NE(told.find(c.fault), std::string::npos) << told;
    float target = 6.0f;
    calculator.Evaluate(channel_targets_c(&target, 1), 1.0f);
    EXPECT_EQ(target, 6.0f) << "a stopped model runs nothing";
  }
}

// In play a channel that goes past a limit stops its model where it was,
// for good, instead of raising from the frame.
TEST(Calculator, AnExpressionPastItsLimitsInPlayStopsTheChannel)
{
  for (const char* expression : {
           "t > 1 and (function() while true do end end)() or t",
           "t > 1 and (function() local s = 'x' for i = 1, 27 do s = s .. s end end)() or t",
       }) {
    SCOPED_TRACE(expression);
    auto calculator = Calculator(expression);
    float target = 0.0f;
    calculator->Evaluate(channel_targets_c(&target, 1), 0.5f);
    EXPECT_EQ(target, 0.5f);
    EXPECT_FALSE(calculator->IsStopped());
    EXPECT_NO_THROW(calculator->Evaluate(channel_targets_c(&target, 1), 2.0f));
    EXPECT_TRUE(calculator->IsStopped());
    EXPECT_EQ(target, 0.5f);
    calculator->Evaluate(channel_targets_c(&target, 1), 0.25f);
    EXPECT_EQ(target, 0.5f) << "a stopped channel is not run again";
    EXPECT_EQ(calculator->GetResultCount(), 1u);
    // Its model stays stopped: an expression compiled anew runs no more.
    EXPECT_NO_THROW(calculator->SetFunction("3 * t"));
    calculator->Evaluate(channel_targets_c(&target, 1), 1.0f);
    EXPECT_EQ(target, 0.5f);
  }
}

TEST(Calculator, CopiesRunWithoutTheirOriginal)
{
  auto original = Calculator("t * 10, 1");
  std::unique_ptr<channel_controller_c> clone(original->Clone());
  calculator_c assigned("other");
  assigned.SetFunction("0");
  assigned = *original;
  original.reset();

  for (channel_controller_c* copy : {clone.get(), static_cast<channel_controller_c*>(&assigned)}) {
    float targets[2] = {};
    copy->Evaluate(channel_targets_c(targets, 2), 0.5f);
    EXPECT_EQ(targets[0], 5.0f);
    EXPECT_EQ(targets[1], 1.0f);
    EXPECT_STREQ(copy->name.GetData(), "calc");
  }
}

TEST(Calculator, ResultsStopAtTheOwnersLastFloat)
{
  entity_c entity("e");
  entity_c parent("parent");
  entity.parent = &parent;
  auto* bounds = new calculator_c("bounds");
  bounds->SetFunction("1, 2, 3, 4");
  entity.AddController(bounds, *entity.GetChannel(entity_c::upper_bound_channel + 2));
  auto* alignment = new calculator_c("alignment");
  alignment->SetFunction("0.5, 6, 7");
  entity.AddController(alignment, entity.path_alignment);
  auto* position = new calculator_c("position");
  position->SetFunction("t, 2*t, 3*t, 4*t");
  entity.AddController(position, entity.position.x);

  entity.Animate(1.0f);
  EXPECT_EQ(entity.GetUpperBound().z, 1.0f);
  EXPECT_EQ(entity.parent, &parent) << "the pointer after the bound must stay";
  EXPECT_EQ(entity.path_alignment, 0.5f);
  EXPECT_EQ(entity.position, vector3_c(1, 2, 3));
  EXPECT_EQ(entity.rotation.heading, 4.0f) << "results follow the channel table";

  entity.Reset();
  EXPECT_EQ(entity.position, vector3_c());
  EXPECT_EQ(entity.parent, &parent);
}

TEST(Calculator, AnimatesAMemberOverTime)
{
  entity_c entity("e");
  auto* calculator = new calculator_c("bob");
  calculator->SetFunction("t, sin(t), 5");
  entity.AddController(calculator, entity.position.x);
  entity.time_offset = 1.0f;
  for (float time : {1.0f, 1.5f, 3.0f, -2.0f}) {
    entity.Animate(time);
    const float local = time - 1.0f;
    EXPECT_FLOAT_EQ(entity.position.x, local);
    EXPECT_FLOAT_EQ(entity.position.y, std::sin(local));
    EXPECT_EQ(entity.position.z, 5.0f);
  }
}

TEST(CalculatorChunk, RoundTrips)
{
  entity_c owner("owner");
  auto* written = new calculator_c("calc");
  written->SetFunction("t*3, 1");
  owner.AddController(written, owner.scale.y);

  ofs_file_c file;
  written->Write(file);
  const std::string part = U32(4) + "calc\0\0\0\0"s + U32(15);
  const std::string body = U32(part.size()) + part + U32(6) + "t*3, 1\0"s;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()),
            "CALC"s + U32(1) + U32(body.size()) + body);

  ifs_file_c input(file.GetData(), file.GetSize());
  std::unique_ptr<channel_controller_c> read(channel_controller_c::Read(input));
  auto* calculator = dynamic_cast<calculator_c*>(read.get());
  ASSERT_NE(calculator, nullptr);
  EXPECT_STREQ(calculator->name.GetData(), "calc");
  EXPECT_EQ(calculator->GetChannelIndex(), 15u);
  EXPECT_STREQ(calculator->GetExpression().GetData(), "t*3, 1");
  EXPECT_EQ(calculator->GetResultCount(), 2u);
}

// A model file whose expression does not compile, or runs past its
// limits, fails as that file.
TEST(CalculatorChunk, AFileWithABadExpressionFailsNamingTheFile)
{
  velmora_test::memory_reader_c files;
  const std::pair<const char*, const char*> cases[] = {
      {"t +", "[string \"return t +\"]"},
      {"t, 'x'", "the expression \"t, 'x'\" gave a text, not a number (result 2)"},
  };
  for (const auto& [expression, fault] : cases) {
    SCOPED_TRACE(expression);
    const std::string part = U32(4) + "calc\0\0\0\0"s + U32(0);
    const std::string text = std::string(expression) + '\0';
    const std::string body = U32(part.size()) + part + U32(static_cast<uint32>(text.size() - 1)) + text;
    files.AddFile("models\\bad.cal", "CALC"s + U32(1) + U32(body.size()) + body);
    try {
      delete calculator_c::Load("models\\bad.cal");
      ADD_FAILURE() << "must raise";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
      EXPECT_EQ(error.path, "models\\bad.cal");
      EXPECT_NE(std::string(error.what()).find(fault), std::string::npos) << error.what();
    }
  }
}

TEST(CalculatorChunk, RefusesOtherDataAndRaisesOnBadSource)
{
  const std::string other_version = "CALC"s + U32(2) + U32(0) + "ENVL";
  ifs_file_c old(other_version.data(), static_cast<uint>(other_version.size()));
  EXPECT_EQ(calculator_c::Read(old), nullptr);
  EXPECT_EQ(old.GetPosition(), 12u);
  EXPECT_EQ(calculator_c::Read(old), nullptr);
  EXPECT_EQ(old.GetPosition(), 12u);

  const std::string part = U32(0) + U32(8);
  const std::string body = U32(part.size()) + part + U32(3) + "t +\0"s;
  const std::string bad = "CALC"s + U32(1) + U32(body.size()) + body;
  ifs_file_c input(bad.data(), static_cast<uint>(bad.size()));
  EXPECT_THROW(delete calculator_c::Read(input), std::runtime_error);
}

} // namespace
