#pragma once

#include <cstddef>
#include <string>

#include "foundation/types.h"

class clock_c;
struct lua_State;

// The limits of a Lua state that runs code taken from data files (model
// and scene files): the memory the state may hold, through its allocator,
// and for each protected call the VM instructions and the wall time it may
// take, through a count hook. One instruction can copy a string as long as
// the memory limit allows, so the hook looks at the clock every few
// instructions: a call cannot carry on far past its time, whatever its
// instructions do. Only text is loaded; a precompiled chunk, which the
// interpreter cannot check, is refused.
//
// The limits outlive the state they opened and stay where they are (the
// state holds their address).
class lua_limits_c {
public:
  // _runner names the code in the errors of the limits ("expression",
  // "comment script of ...").
  lua_limits_c(std::string _runner, size_t _memory_limit, int _instruction_budget, double _seconds,
               clock_c* _clock = nullptr);
  lua_limits_c(const lua_limits_c&) = delete;
  lua_limits_c& operator=(const lua_limits_c&) = delete;

  // A new state that allocates within the memory limit; null when even an
  // empty state does not fit.
  lua_State* OpenState();
  // luaL_loadbuffer of text; a chunk that begins as precompiled ones do
  // gives LUA_ERRSYNTAX with a message on the stack.
  int LoadText(lua_State* _state, const char* _text, size_t _size, const char* _chunk_name);
  // lua_pcall (no error handler) under the instruction budget and the time
  // limit, both counted from the start of this call.
  int Call(lua_State* _state, int _arguments, int _results);

  // Whether the last Call was stopped by a limit (memory, instructions or
  // time) rather than failing by itself.
  bool Overran() const { return overran; }
  size_t GetMemoryInUse() const { return used; }

private:
  static void* Allocate(void* _limits, void* _block, size_t _old_size, size_t _new_size);
  static void CheckLimits(lua_State* _state, struct lua_Debug* _debug);
  double SecondsSinceStart() const;

  std::string runner;
  size_t memory_limit;
  int instruction_budget;
  double seconds;
  clock_c* clock;
  size_t used = 0;
  int instructions = 0;
  int64 start = 0;
  bool calling = false;
  bool overran = false;
};
