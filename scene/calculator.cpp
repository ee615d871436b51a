#include "scene/calculator.h"

#include <new>
#include <stdexcept>
#include <string>

#include "foundation/bad_allocation.h"
#include "foundation/lua_bridge.h"
#include "foundation/lua_math.h"
#include "scene/chunk.h"

namespace {

constexpr const char* update_function_signature = "void calculator_c::UpdateFunction()";
constexpr const char* evaluate_signature = "void calculator_c::Evaluate(float* _target, float _time)";

// The message on top of the stack (popped), or the fallback when the error
// object is not a text.
std::string TakeErrorMessage(lua_State* _state, const char* _fallback)
{
  const char* message = lua_tostring(_state, -1);
  std::string text = message != nullptr ? message : _fallback;
  lua_pop(_state, 1);
  return text;
}

} // namespace

void calculator_c::state_closer_t::operator()(lua_State* _state) const
{
  lua_close(_state);
}

std::unique_ptr<lua_limits_c> calculator_c::MakeLimits()
{
  return std::make_unique<lua_limits_c>("expression", calculator_limits::memory, calculator_limits::instructions,
                                        calculator_limits::seconds);
}

calculator_c::state_t calculator_c::OpenState()
{
  state_t opened(limits->OpenState());
  if (opened == nullptr) throw bad_allocation_c();
  RegisterMathLibrary(opened.get());
  return opened;
}

calculator_c::calculator_c(const char* _name)
    : channel_controller_c(_name), limits(MakeLimits()), state(OpenState())
{
}

calculator_c::calculator_c(const calculator_c& _other)
    : channel_controller_c(_other),
      limits(MakeLimits()),
      state(OpenState()),
      expression(_other.expression),
      channel_count(_other.channel_count)
{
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

calculator_c::~calculator_c() = default;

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
  lua_State* lua = state.get();
  lua_settop(lua, 0);
  stopped = false;
  if (expression.GetLength() == 0) return;
  const std::string source = "return " + expression.GetStdString();
  if (limits->LoadText(lua, source.data(), source.size(), source.c_str()) != 0)
    throw std::runtime_error(TakeErrorMessage(lua, update_function_signature));
  if (Run(channel_targets_c(), 0.0f)) return;
  // An expression that cannot even finish its first run is no function.
  const std::string message = TakeErrorMessage(lua, update_function_signature);
  lua_settop(lua, 0);
  throw std::runtime_error(message);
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
  if (stopped) return;
  if (lua_gettop(state.get()) < 1) {
    Reset(_targets);
    return;
  }
  if (Run(_targets, _time)) return;
  lua_pop(state.get(), 1);
  stopped = true;
}

bool calculator_c::Run(const channel_targets_c& _targets, float _time)
{
  lua_State* lua = state.get();
  const int function_top = lua_gettop(lua);
  lua_pushlstring(lua, "t", 1);
  lua_pushnumber(lua, static_cast<double>(_time));
  lua_settable(lua, LUA_GLOBALSINDEX);

  lua_pushvalue(lua, -1);
  const int status = limits->Call(lua, 0, LUA_MULTRET);
  if (status != 0) {
    if (limits->Overran()) return false;
    throw std::runtime_error(TakeErrorMessage(lua, evaluate_signature));
  }

  const int results = lua_gettop(lua) - function_top;
  channel_count = static_cast<uint>(results);
  // Results are written in order up to a failing one: the members before it
  // keep what this run gave them, the rest what they had.
  for (int i = 0; i < results; ++i) {
    if (!lua_isnumber(lua, function_top + 1 + i)) {
      lua_settop(lua, function_top);
      throw std::runtime_error(evaluate_signature);
    }
    if (float* target = _targets.Get(static_cast<uint>(i)))
      *target = static_cast<float>(lua_tonumber(lua, function_top + 1 + i));
  }
  lua_settop(lua, function_top);
  return true;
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
