#include "scene/lua_limits.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundation/bad_allocation.h"
#include "foundation/lua_math.h"

namespace {

// Instructions between two looks at the limits. With the memory limit in
// use even instructions that each copy a text of the whole limit stay far
// below a second between two looks.
constexpr int instructions_per_check = 32;

// Failed comment scripts of one file told on the terminal, one line each.
constexpr int most_comment_failures_told = 8;
// What a told error may say.
constexpr size_t most_told_bytes = 300;

// The file being read, and its Lua once its code asked for it.
struct current_load_t {
  bool open = false;
  std::string path;
  model_lua_c::limits_t limits = model_lua_c::default_limits;
  std::shared_ptr<model_lua_c> lua;
};
current_load_t current_load;

uint64 frame_number = 0;

// Frames renew the budget; so does a second while no frame has been counted
// (a tool or a test that animates scenes without the application).
constexpr double frame_budget_window = 1.0;

} // namespace

model_lua_c::model_lua_c(std::string _name, const limits_t& _limits, clock_c* _clock)
    : name(std::move(_name)), limits(_limits), sandbox("the Lua of " + name, _limits.memory, instructions_per_check,
                                                       _clock),
      load_instructions_left(_limits.load_instructions), load_seconds_left(_limits.load_seconds)
{
}

model_lua_c::~model_lua_c()
{
  if (state != nullptr)
    lua_close(state);
}

std::shared_ptr<model_lua_c> model_lua_c::ForNewCode()
{
  if (!current_load.open)
    return std::make_shared<model_lua_c>("model");
  if (!current_load.lua)
    current_load.lua = std::make_shared<model_lua_c>(current_load.path, current_load.limits);
  return current_load.lua;
}

lua_State* model_lua_c::GetState()
{
  if (state != nullptr)
    return state;
  state = sandbox.OpenState();
  if (state == nullptr)
    throw bad_allocation_c();
  RegisterMathLibrary(state);
  return state;
}

void model_lua_c::BeginFrame()
{
  ++frame_number;
}

void model_lua_c::RenewFrameBudget()
{
  const double now = sandbox.Now();
  // Once frames are counted only a new frame renews: a long frame is no
  // reason for more.
  if (frame_open && frame_seen == frame_number && (frame_number != 0 || now - frame_began < frame_budget_window))
    return;
  frame_open = true;
  frame_seen = frame_number;
  frame_began = now;
  frame_instructions_left = limits.frame_instructions;
  frame_seconds_left = limits.frame_seconds;
}

lua_status_e model_lua_c::Call(lua_State* _state, int _arguments, int _results, budget_e _budget,
                               const std::string& _runner, long _call_instructions, double _call_seconds)
{
  if (_budget == budget_e::frame)
    RenewFrameBudget();
  long& instructions_left = _budget == budget_e::load ? load_instructions_left : frame_instructions_left;
  double& seconds_left = _budget == budget_e::load ? load_seconds_left : frame_seconds_left;
  // The texts say when the budget of the load or the frame, not the call's
  // own limit, was the smaller.
  const bool load = _budget == budget_e::load;
  const bool shared_instructions = _call_instructions > instructions_left;
  const bool shared_seconds = _call_seconds > seconds_left;
  const int shape = int(load) | int(shared_instructions) << 1 | int(shared_seconds) << 2;
  if (shape != messages_shape || _runner != messages_runner) {
    const std::string of = std::string(" (the ") + (load ? "load" : "frame") + " of " + name + ")";
    sandbox.SetBudgetMessages(_runner + " ran past its instruction budget" + (shared_instructions ? of : std::string()),
                              _runner + " ran past its time limit" + (shared_seconds ? of : std::string()));
    messages_shape = shape;
    messages_runner = _runner;
  }
  const double start = sandbox.Now();
  sandbox.BeginRun(std::min(_call_instructions, std::max(0L, instructions_left)),
                   std::min(_call_seconds, std::max(0.0, seconds_left)));
  const lua_status_e status = sandbox.Call(_state, _arguments, _results);
  instructions_left -= sandbox.GetInstructionsSpent();
  seconds_left -= sandbox.Now() - start;
  return status;
}

void model_lua_c::Stop(const std::string& _reason)
{
  if (stopped)
    return;
  stopped = true;
  std::fprintf(stderr, "%s\n",
               lua_sandbox_c::BoundText(name + ": the model stops animating: " + _reason, most_told_bytes).c_str());
  std::fflush(stderr);
}

void model_lua_c::TellCommentFailure(const std::string& _object, const std::string& _error)
{
  if (comment_failures_told > most_comment_failures_told)
    return;
  ++comment_failures_told;
  if (comment_failures_told > most_comment_failures_told)
    std::fprintf(stderr, "%s: more comment scripts failed; the rest are not told\n", name.c_str());
  else
    std::fprintf(stderr, "%s\n",
                 lua_sandbox_c::BoundText(name + ": the comment script of \"" + _object + "\" failed: " + _error,
                                          most_told_bytes)
                     .c_str());
  std::fflush(stderr);
}

model_lua_c::load_scope_c::load_scope_c(const char* _path, const limits_t& _limits)
{
  if (current_load.open)
    return;
  outermost = true;
  current_load.open = true;
  current_load.path = _path != nullptr ? _path : "model";
  current_load.limits = _limits;
}

model_lua_c::load_scope_c::~load_scope_c()
{
  if (!outermost)
    return;
  current_load.open = false;
  current_load.path.clear();
  current_load.lua.reset();
}
