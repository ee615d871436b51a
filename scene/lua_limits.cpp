#include "scene/lua_limits.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundation/bad_allocation.h"
#include "foundation/bound_text.h"
#include "foundation/file_access.h"
#include "foundation/lua_math.h"
#include "foundation/path.h"
#include "platform/clock.h"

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

std::shared_ptr<model_lua_level_c>& CurrentLevel()
{
  static std::shared_ptr<model_lua_level_c> level = std::make_shared<model_lua_level_c>();
  return level;
}

} // namespace

// --- The level.

model_lua_level_c::model_lua_level_c(const limits_t& _limits, clock_c* _clock)
    : limits(_limits), own_time(_clock == nullptr ? own_time_clock_c::OfThisThread() : nullptr),
      sandbox("the Lua of the level's models", _limits.memory, instructions_per_check,
              _clock != nullptr ? _clock : own_time.get())
{
}

model_lua_level_c::~model_lua_level_c() = default;

const std::shared_ptr<model_lua_level_c>& model_lua_level_c::Current()
{
  return CurrentLevel();
}

void model_lua_level_c::Begin(const limits_t& _limits, clock_c* _clock)
{
  CurrentLevel() = std::make_shared<model_lua_level_c>(_limits, _clock);
}

void model_lua_level_c::RenewFrameBudget()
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

bool model_lua_level_c::HasFrameBudget()
{
  RenewFrameBudget();
  return frame_instructions_left > 0 && frame_seconds_left > 0.0;
}

void model_lua_level_c::SetBudgetMessages(const std::string& _runner, const std::string& _budget, bool _instructions,
                                          bool _seconds)
{
  const int shape = int(_instructions) | int(_seconds) << 1;
  if (shape == messages_shape && _runner == messages_runner && _budget == messages_budget)
    return;
  // The texts say when the budget of the load or the frame, not the call's
  // own limit, was the smaller.
  const std::string of = " (" + _budget + ")";
  sandbox.SetBudgetMessages(_runner + " ran past its instruction budget" + (_instructions ? of : std::string()),
                            _runner + " ran past its time limit" + (_seconds ? of : std::string()));
  messages_shape = shape;
  messages_runner = _runner;
  messages_budget = _budget;
}

void model_lua_c::BeginFrame()
{
  ++frame_number;
}

// --- The file's Lua.

model_lua_c::model_lua_c(std::string _name, std::shared_ptr<model_lua_level_c> _level, const limits_t& _limits)
    : name(std::move(_name)), level(_level != nullptr ? std::move(_level) : model_lua_level_c::Current()),
      limits(_limits), load_instructions_left(_limits.load_instructions), load_seconds_left(_limits.load_seconds)
{
}

model_lua_c::~model_lua_c()
{
  if (state != nullptr)
    lua_close(state);
}

std::shared_ptr<model_lua_c> model_lua_c::ForNewCode()
{
  // Code that comes from no file (a tool's, a test's) is not the level's.
  if (!current_load.open)
    return std::make_shared<model_lua_c>("model", std::make_shared<model_lua_level_c>());
  if (current_load.lua)
    return current_load.lua;
  const std::shared_ptr<model_lua_level_c>& level = model_lua_level_c::Current();
  std::weak_ptr<model_lua_c>& known = level->files[FileKey(current_load.path.c_str())];
  current_load.lua = known.lock();
  if (current_load.lua) {
    current_load.lua->BeginLoad(current_load.limits);
  } else {
    current_load.lua = std::make_shared<model_lua_c>(current_load.path, level, current_load.limits);
    known = current_load.lua;
  }
  // Files whose loads are all gone leave their keys behind; each new file
  // is a chance to drop them, so the map stays as large as the files alive.
  std::erase_if(level->files, [](const auto& _entry) { return _entry.second.expired(); });
  return current_load.lua;
}

void model_lua_c::BeginLoad(const limits_t& _limits)
{
  limits = _limits;
  load_instructions_left = _limits.load_instructions;
  load_seconds_left = _limits.load_seconds;
}

lua_State* model_lua_c::GetState()
{
  if (state != nullptr)
    return state;
  state = GetSandbox().OpenState();
  if (state == nullptr)
    throw bad_allocation_c();
  RegisterMathLibrary(state);
  return state;
}

lua_status_e model_lua_c::Call(lua_State* _state, int _arguments, int _results, budget_e _budget,
                               const std::string& _runner, long _call_instructions, double _call_seconds)
{
  lua_sandbox_c& sandbox = GetSandbox();
  // A new budget now would give the running call a fresh one on return.
  if (sandbox.IsRunning())
    return sandbox.Call(_state, _arguments, _results);
  const bool load = _budget == budget_e::load;
  if (!load)
    level->RenewFrameBudget();
  long& instructions_left = load ? load_instructions_left : level->frame_instructions_left;
  double& seconds_left = load ? load_seconds_left : level->frame_seconds_left;
  level->SetBudgetMessages(_runner, load ? "the load of " + name : std::string("the frame of the level's models"),
                           _call_instructions > instructions_left, _call_seconds > seconds_left);
  const double start = sandbox.Now();
  sandbox.BeginRun(std::min(_call_instructions, std::max(0L, instructions_left)),
                   std::min(_call_seconds, std::max(0.0, seconds_left)));
  const lua_status_e status = sandbox.Call(_state, _arguments, _results);
  instructions_left -= sandbox.GetInstructionsSpent();
  seconds_left -= sandbox.Now() - start;
  // A run that ends just past the frame's budget is past it as much as
  // one the budget cut short: were it let go on, the models after it
  // would skip every frame while it took the whole of each.
  if (!load && status == lua_status_ok && (instructions_left <= 0 || seconds_left <= 0.0))
    Stop(_runner + " spent the rest of the frame's budget of the level's models");
  return status;
}

void model_lua_c::Stop(const std::string& _reason)
{
  if (stopped)
    return;
  stopped = true;
  std::fprintf(stderr, "%s\n", TellableText(name + ": the model stops animating: " + _reason, most_told_bytes).c_str());
  std::fflush(stderr);
}

void model_lua_c::TellCommentFailure(const std::string& _object, const std::string& _error)
{
  if (comment_failures_told > most_comment_failures_told)
    return;
  ++comment_failures_told;
  if (comment_failures_told > most_comment_failures_told)
    std::fprintf(stderr, "%s: more comment scripts failed; the rest are not told\n",
                 TellableText(name, most_told_bytes).c_str());
  else
    std::fprintf(stderr, "%s\n",
                 TellableText(name + ": the comment script of \"" + _object + "\" failed: " + _error, most_told_bytes)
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
