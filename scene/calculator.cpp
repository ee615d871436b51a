#include "scene/calculator.h"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/bad_allocation.h"
#include "foundation/lua_bridge.h"
#include "foundation/lua_math.h"
#include "foundation/lua_sandbox.h"
#include "scene/chunk.h"

namespace {

// What of an expression a fault names: enough to find it in its file.
constexpr size_t most_named_expression_bytes = 200;

// A fault the calculator finds in what the expression did, told as it is;
// Lua's own errors are told as the expression's failure.
class expression_fault_c : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What a value is, as a fault tells it.
std::string DescribeValue(lua_State* _state, int _index)
{
  const int type = lua_type(_state, _index);
  if (type == LUA_TSTRING)
    return "a text";
  return std::string("a ") + lua_typename(_state, type) + " value";
}

} // namespace

calculator_c::calculator_c(const char* _name) : calculator_c(_name, model_lua_c::ForNewCode())
{
}

calculator_c::calculator_c(const char* _name, std::shared_ptr<model_lua_c> _lua)
    : channel_controller_c(_name), lua(std::move(_lua))
{
}

calculator_c::calculator_c(const calculator_c& _other)
    : channel_controller_c(_other), lua(_other.lua), expression(_other.expression), channel_count(_other.channel_count)
{
  // The same function: the copy runs what the original runs, and costs its
  // model nothing more than the reference. The original's first run has
  // shown the function sound; running it again for every copy would charge
  // the load's budget, which never refills, once per placed object.
  if (_other.function != LUA_NOREF) {
    lua_State* state = lua->GetState();
    lua_rawgeti(state, LUA_REGISTRYINDEX, _other.function);
    function = luaL_ref(state, LUA_REGISTRYINDEX);
    return;
  }
  UpdateFunction();
}

calculator_c& calculator_c::operator=(const calculator_c& _other)
{
  if (&_other == this) return *this;
  channel_controller_c::operator=(_other);
  expression = _other.expression;
  channel_count = _other.channel_count;
  UpdateFunction();
  return *this;
}

calculator_c::~calculator_c()
{
  ReleaseFunction();
}

void calculator_c::ReleaseFunction()
{
  if (function == LUA_NOREF) return;
  luaL_unref(lua->GetState(), LUA_REGISTRYINDEX, function);
  function = LUA_NOREF;
}

channel_controller_c* calculator_c::Clone() const
{
  return new calculator_c(*this);
}

void calculator_c::SetFunction(const char* _text)
{
  expression = _text;
  expression.ToLower();
  channel_count = 0;
  UpdateFunction();
}

void calculator_c::UpdateFunction()
{
  ReleaseFunction();
  if (expression.GetLength() == 0) return;
  lua_State* state = lua->GetState();
  const std::string source = "return " + expression.GetStdString();
  if (lua->GetSandbox().LoadText(state, source.data(), source.size(), source.c_str()) != lua_status_ok)
    throw std::runtime_error(lua_sandbox_c::PopErrorText(state, Fault("does not compile").c_str()));
  function = luaL_ref(state, LUA_REGISTRYINDEX);
  FirstRun();
}

void calculator_c::FirstRun()
{
  if (lua->IsStopped()) return;
  bool finished = false;
  try {
    finished = Run(channel_targets_c(), 0.0f, model_lua_c::budget_e::load);
  } catch (...) {
    // Copies take the function without running it: a function whose first
    // run failed must not stay to be copied.
    ReleaseFunction();
    throw;
  }
  if (finished) return;
  // An expression that cannot even finish its first run is no function. A
  // limit that stops it stops the model, as it does in play: whether the
  // load's time runs out first depends on the machine, and the same file
  // must not end the game on one machine and only stop animating on another.
  const std::string message = lua_sandbox_c::PopErrorText(lua->GetState(), Fault("ran past a limit").c_str());
  ReleaseFunction();
  lua->Stop(message);
}

void calculator_c::Reset(const channel_targets_c& _targets)
{
  for (uint i = 0; i < channel_count; ++i) {
    float* target = _targets.Get(i);
    if (target == nullptr) break;
    *target = 0.0f;
  }
}

void calculator_c::Evaluate(const channel_targets_c& _targets, float _time)
{
  if (lua->IsStopped()) return;
  if (function == LUA_NOREF) {
    Reset(_targets);
    return;
  }
  if (!lua->HasFrameBudget()) return;
  if (Run(_targets, _time, model_lua_c::budget_e::frame)) return;
  lua->Stop(lua_sandbox_c::PopErrorText(lua->GetState(), Fault("ran past a limit").c_str()));
}

void calculator_c::Play(const channel_targets_c& _targets, float _time)
{
  try {
    Evaluate(_targets, _time);
  } catch (const expression_fault_c& error) {
    lua->Stop(error.what());
  } catch (const std::runtime_error& error) {
    lua->Stop(std::string("the expression failed: ") + error.what());
  }
}

bool calculator_c::Run(const channel_targets_c& _targets, float _time, model_lua_c::budget_e _budget)
{
  lua_State* state = lua->GetState();
  const int base = lua_gettop(state);
  lua_pushlstring(state, "t", 1);
  lua_pushnumber(state, static_cast<double>(_time));
  lua_settable(state, LUA_GLOBALSINDEX);

  lua_rawgeti(state, LUA_REGISTRYINDEX, function);
  const lua_status_e status =
      lua->Call(state, 0, LUA_MULTRET, _budget, "expression", calculator_limits::instructions, calculator_limits::seconds);
  if (status != lua_status_ok) {
    if (lua->Overran()) return false;
    throw std::runtime_error(lua_sandbox_c::PopErrorText(state, Fault("failed with an error that is no text").c_str()));
  }

  const int results = lua_gettop(state) - base;
  channel_count = static_cast<uint>(results);
  // Results are written in order up to a failing one: the members before it
  // keep what this run gave them, the rest what they had.
  for (int i = 0; i < results; ++i) {
    if (!lua_isnumber(state, base + 1 + i)) {
      std::string fault = Fault(("gave " + DescribeValue(state, base + 1 + i) + ", not a number").c_str());
      if (results > 1)
        fault += " (result " + std::to_string(i + 1) + ")";
      lua_settop(state, base);
      throw expression_fault_c(fault);
    }
    if (float* target = _targets.Get(static_cast<uint>(i)))
      *target = static_cast<float>(lua_tonumber(state, base + 1 + i));
  }
  lua_settop(state, base);
  return true;
}

std::string calculator_c::Fault(const char* _what) const
{
  return "the expression \"" + BoundText(expression.GetStdString(), most_named_expression_bytes) +
         "\" " + _what;
}

void calculator_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteControllerPart(body);
  body << expression;
  WriteChunk(_file, calculator_chunk, body);
}

calculator_c* calculator_c::Read(ifs_file_c& _file)
{
  ifs_file_c body;
  if (OpenChunk(_file, calculator_chunk, body) != chunk_open_e::opened) return nullptr;
  auto calculator = std::make_unique<calculator_c>(unnamed_object_name);
  calculator->ReadControllerPart(body);
  body >> calculator->expression;
  calculator->UpdateFunction();
  return calculator.release();
}

calculator_c* calculator_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}
