/*
 * Wraps the Lua interpreter's calls for loading, running and resuming code and turns their results
 * into the engine's own status numbers. It also opens the libraries, with a reduced base library
 * for scripts, and tells which script line is running. Protected calls first look in the state's
 * registry for a watcher and hand the call to it if there is one; otherwise they go straight to
 * lua_pcall.
 */
#include "foundation/lua_bridge.h"

#include <cstdio>

// Lua 5.1 reports a runtime error as 2 and a file error as 6, which become 1 and 2 here. An
// unknown status counts as a runtime error, so it cannot pass for success.
lua_status_e ToLuaStatus(int _interpreter_status)
{
  switch (_interpreter_status) {
  case 0:
  case LUA_YIELD:
    return lua_status_ok;
  case LUA_ERRRUN:
    return lua_status_run_error;
  case LUA_ERRSYNTAX:
    return lua_status_syntax_error;
  case LUA_ERRMEM:
    return lua_status_memory_error;
  case LUA_ERRERR:
    return lua_status_handler_error;
  case LUA_ERRFILE:
    return lua_status_file_error;
  default:
    return lua_status_run_error;
  }
}

std::string WhereInLua(lua_State* _thread)
{
  // A source's short name and a line number fit.
  char where[LUA_IDSIZE + 32];
  WriteWhereInLua(_thread, where, sizeof(where));
  return where;
}

void WriteWhereInLua(lua_State* _thread, char* _buffer, size_t _size)
{
  if (_size == 0)
    return;
  _buffer[0] = '\0';
  lua_Debug call;
  for (int level = 0; lua_getstack(_thread, level, &call) != 0; ++level) {
    // A C function has no current line and reports -1, so the walk goes on outward to the Lua
    // function that called it.
    if (lua_getinfo(_thread, "Sl", &call) != 0 && call.currentline > 0) {
      std::snprintf(_buffer, _size, "%s:%d", call.short_src, call.currentline);
      return;
    }
  }
}

namespace {

void OpenLibrary(lua_State* _state, lua_CFunction _open, const char* _name)
{
  lua_pushcfunction(_state, _open);
  lua_pushstring(_state, _name);
  lua_call(_state, 1, 0);
}

} // namespace

void OpenBaseLibrary(lua_State* _state)
{
  // The base library's name is empty: its functions are globals.
  OpenLibrary(_state, luaopen_base, "");
}

namespace {

// xpcall(f, handler): true and f's results, or false and what the handler
// made of the error.
int ScriptXpcall(lua_State* _state)
{
  luaL_checkany(_state, 2);
  lua_settop(_state, 2);
  lua_pushvalue(_state, 1);
  if (lua_pcall(_state, 0, LUA_MULTRET, 0) == 0) {
    lua_pushboolean(_state, 1);
    // The true takes the handler's slot, right below the results, and f stays at the bottom
    // uncounted: with three results the stack holds 5 values and 4 are returned.
    lua_replace(_state, 2);
    return lua_gettop(_state) - 1;
  }
  // Stack: f, handler, error.
  lua_pushvalue(_state, 2);
  // Slips the handler's copy under the error, giving f, handler, handler, error, so that the call
  // below takes the error as its one argument.
  lua_insert(_state, 3);
  if (lua_pcall(_state, 1, 1, 0) != 0) {
    lua_pop(_state, 1);
    lua_pushliteral(_state, "error in error handling");
  }
  lua_pushboolean(_state, 0);
  lua_insert(_state, -2);
  return 2;
}

} // namespace

void OpenScriptBaseLibrary(lua_State* _state)
{
  // Opened first, as the library sets the very globals that are removed or replaced below.
  OpenBaseLibrary(_state);
  const char* const withheld[] = {"dofile", "loadfile", "load", "loadstring", "newproxy", "collectgarbage", "gcinfo"};
  for (const char* name : withheld) {
    lua_pushnil(_state);
    lua_setfield(_state, LUA_GLOBALSINDEX, name);
  }
  lua_pushcfunction(_state, ScriptXpcall);
  lua_setfield(_state, LUA_GLOBALSINDEX, "xpcall");
}

void OpenMathLibrary(lua_State* _state)
{
  OpenLibrary(_state, luaopen_math, LUA_MATHLIBNAME);
}

namespace {

struct text_reader_t {
  lua_Reader reader;
  void* data;
  const char* chunk_name;
  bool first_piece;
  bool precompiled;
};

const char* ReadTextPiece(lua_State* _state, void* _data, size_t* _size)
{
  auto& text = *static_cast<text_reader_t*>(_data);
  const char* piece = text.reader(_state, text.data, _size);
  if (piece == nullptr || *_size == 0 || !text.first_piece)
    return piece;
  // Only the first piece with content is examined, since a precompiled signature can stand only at
  // the start of a chunk; later pieces pass through unchanged.
  text.first_piece = false;
  if (piece[0] != LUA_SIGNATURE[0])
    return piece;
  // Raised inside lua_load's protected parser: its message is the load's.
  text.precompiled = true;
  const char* name = text.chunk_name;
  if (*name == '@' || *name == '=')
    ++name;
  lua_pushfstring(_state, "%s: precompiled Lua is refused: a script must be text", name);
  lua_error(_state);
  return nullptr;
}

} // namespace

lua_status_e LoadTextChunk(lua_State* _state, lua_Reader _reader, void* _data, const char* _chunk_name)
{
  text_reader_t text{_reader, _data, _chunk_name, true, false};
  const int status = lua_load(_state, ReadTextPiece, &text, _chunk_name);
  // The refusal is raised with lua_error and so arrives as a runtime error; the flag tells it from
  // an error raised by the caller's reader. Running out of memory while the message is built still
  // comes back as a memory error.
  if (text.precompiled && status == LUA_ERRRUN)
    return lua_status_syntax_error;
  return ToLuaStatus(status);
}

lua_status_e ResumeLua(lua_State* _thread, int _arguments, bool* _yielded)
{
  const int status = lua_resume(_thread, _arguments);
  // Must look at the raw status, because the translation below makes a yield and a normal end the
  // same.
  if (_yielded) *_yielded = status == LUA_YIELD;
  return ToLuaStatus(status);
}

namespace {

// The registry key of a state's watcher.
char watcher_key;

} // namespace

lua_status_e CallLuaProtected(lua_State* _state, int _arguments, int _results, int _error_handler)
{
  // Light userdata pushed and read raw: nothing here allocates or runs
  // script code outside the protected call.
  lua_pushlightuserdata(_state, &watcher_key);
  lua_rawget(_state, LUA_REGISTRYINDEX);
  auto* watcher = static_cast<lua_call_watcher_i*>(lua_touserdata(_state, -1));
  // Popping puts the function and its arguments back on top, where lua_pcall or the watcher
  // expects them. A watcher that made its call through CallLuaProtected while still set would be
  // handed the same call again.
  lua_pop(_state, 1);
  if (watcher != nullptr)
    return watcher->CallWatched(_state, _arguments, _results, _error_handler);
  return ToLuaStatus(lua_pcall(_state, _arguments, _results, _error_handler));
}

void SetLuaCallWatcher(lua_State* _state, lua_call_watcher_i* _watcher)
{
  // The address of watcher_key is the key, so its value does not matter, and one key serves every
  // state because each has its own registry. Only the pointer is stored; storing nil removes the
  // entry.
  lua_pushlightuserdata(_state, &watcher_key);
  if (_watcher != nullptr)
    lua_pushlightuserdata(_state, _watcher);
  else
    lua_pushnil(_state);
  lua_rawset(_state, LUA_REGISTRYINDEX);
}
