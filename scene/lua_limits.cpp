#include "scene/lua_limits.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundation/lua_bridge.h"
#include "platform/clock.h"

namespace {

// Instructions between two looks at the limits. With the memory limits in
// use (a few megabytes) even instructions that each copy a string of the
// whole limit stay far below a second between two looks.
constexpr int instructions_per_check = 32;

} // namespace

lua_limits_c::lua_limits_c(std::string _runner, size_t _memory_limit, int _instruction_budget, double _seconds,
                           clock_c* _clock)
    : runner(std::move(_runner)), memory_limit(_memory_limit), instruction_budget(_instruction_budget),
      seconds(_seconds), clock(_clock != nullptr ? _clock : &clock_c::System())
{
}

lua_State* lua_limits_c::OpenState()
{
  return lua_newstate(Allocate, this);
}

void* lua_limits_c::Allocate(void* _limits, void* _block, size_t _old_size, size_t _new_size)
{
  auto& limits = *static_cast<lua_limits_c*>(_limits);
  if (_new_size == 0) {
    std::free(_block);
    limits.used -= _old_size;
    return nullptr;
  }
  if (_new_size > _old_size && _new_size - _old_size > limits.memory_limit - std::min(limits.used, limits.memory_limit)) {
    // Lua turns the refusal into its memory error; only a call can overrun,
    // the state's own set-up fails as it would without memory.
    if (limits.calling) limits.overran = true;
    return nullptr;
  }
  void* block = std::realloc(_block, _new_size);
  if (block != nullptr) limits.used = limits.used - _old_size + _new_size;
  return block;
}

int lua_limits_c::LoadText(lua_State* _state, const char* _text, size_t _size, const char* _chunk_name)
{
  if (_size > 0 && _text[0] == LUA_SIGNATURE[0]) {
    lua_pushfstring(_state, "%s is precompiled: only text is run", runner.c_str());
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(_state, _text, _size, _chunk_name);
}

double lua_limits_c::SecondsSinceStart() const
{
  const int64 frequency = clock->GetCounterFrequency();
  if (frequency > 0) return static_cast<double>(clock->ReadCounter() - start) / static_cast<double>(frequency);
  // The millisecond counter wraps; the difference of two readings does not.
  return static_cast<double>(static_cast<uint32>(clock->ReadMilliseconds() - static_cast<uint32>(start))) / 1000.0;
}

void lua_limits_c::CheckLimits(lua_State* _state, lua_Debug*)
{
  void* data = nullptr;
  lua_getallocf(_state, &data);
  auto& limits = *static_cast<lua_limits_c*>(data);
  limits.instructions += instructions_per_check;
  const char* spent = nullptr;
  if (limits.instructions >= limits.instruction_budget)
    spent = "instruction budget";
  else if (limits.SecondsSinceStart() > limits.seconds)
    spent = "time limit";
  if (spent == nullptr) return;
  limits.overran = true;
  luaL_error(_state, "%s ran past its %s", limits.runner.c_str(), spent);
}

int lua_limits_c::Call(lua_State* _state, int _arguments, int _results)
{
  instructions = 0;
  overran = false;
  const int64 frequency = clock->GetCounterFrequency();
  start = frequency > 0 ? clock->ReadCounter() : static_cast<int64>(clock->ReadMilliseconds());
  calling = true;
  lua_sethook(_state, CheckLimits, LUA_MASKCOUNT, instructions_per_check);
  const int status = lua_pcall(_state, _arguments, _results, 0);
  lua_sethook(_state, nullptr, 0, 0);
  calling = false;
  return status;
}
