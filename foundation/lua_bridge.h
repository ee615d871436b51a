#pragma once

// The one place where the engine meets the Lua interpreter. Scripts and the
// code that runs them were written against Lua 5.0; the interpreter is Lua
// 5.1. Include this header instead of <lua.hpp> and use these helpers where
// the two differ:
// - the globals table is LUA_GLOBALSINDEX (never a numeric literal: the value
//   differs between the versions);
// - libraries are opened by calling their luaopen_* function through Lua
//   (lua_pushcfunction + lua_call), never directly;
// - lua_resume reports a yield as LUA_YIELD (1) and errors from 2 up; 5.0
//   reported 0 for both a yield and the end and numbered errors from 1.
//   ResumeLua and CallLuaProtected give the 5.0 numbering below.

#include <lua.hpp>

#include <string>

// Status codes in the numbering the engine's callers use.
enum lua_status_e : int
{
  lua_status_ok = 0,            // finished, or (from ResumeLua) yielded
  lua_status_run_error = 1,     // runtime error; the message is on the stack
  lua_status_file_error = 2,
  lua_status_syntax_error = 3,
  lua_status_memory_error = 4,
  lua_status_handler_error = 5, // error while running the error handler
};

// Translates a status returned by the interpreter (lua_pcall, lua_load,
// luaL_loadbuffer, lua_resume).
lua_status_e ToLuaStatus(int _interpreter_status);

// The base library (with the coroutine functions) and the math library,
// each opened under its own name.
void OpenBaseLibrary(lua_State* _state);
void OpenMathLibrary(lua_State* _state);

// The base library (with the coroutine functions) for scripts that modders
// write: nothing that reads files (dofile, loadfile), compiles code outside
// the instruction count of a hook (load, loadstring), installs finalizers
// (newproxy) or steers the collector (collectgarbage, gcinfo). Its xpcall
// calls the handler after the protected call has returned, so the handler
// runs under the hooks like any other code; the stock one runs it inside
// the error, where hooks are off. A handler therefore sees no stack of the
// error, which the scripts could not read anyway (no debug library).
void OpenScriptBaseLibrary(lua_State* _state);

// lua_load for chunks that must be script text. Lua 5.1 runs a precompiled
// chunk as readily as text and cannot check its byte code, so a crafted one
// corrupts memory whatever limits the script runs under. A chunk whose
// first byte is the one the precompiled signature ("\033Lua") begins with,
// the byte by which lua_load itself tells the two apart, is refused:
// lua_status_syntax_error with "<chunk>: precompiled Lua is refused: a script must be text"
// on the stack, <chunk> being the chunk name without its "@" or "=".
lua_status_e LoadTextChunk(lua_State* _state, lua_Reader _reader, void* _data, const char* _chunk_name);

// Where the thread's code is: the innermost of its Lua functions with a
// line ("data\missions\x.lua:12"); empty when no such function runs. A
// thread that failed keeps its calls, so this tells where it failed.
std::string WhereInLua(lua_State* _thread);
// The same into the buffer (cut to fit it), allocating nothing: for what is
// told at every call.
void WriteWhereInLua(lua_State* _thread, char* _buffer, size_t _size);

// Resumes the coroutine _thread with _arguments values on its stack. A yield
// and the end of the coroutine both give lua_status_ok; _yielded (when
// given) tells them apart.
lua_status_e ResumeLua(lua_State* _thread, int _arguments, bool* _yielded = nullptr);

// lua_pcall with the status in the engine's numbering; through the state's
// watcher when it has one.
lua_status_e CallLuaProtected(lua_State* _state, int _arguments, int _results, int _error_handler = 0);

// The owner of a Lua state may keep its scripts' limits on the calls that
// code elsewhere makes into the state through CallLuaProtected (a game
// object's hook calls a mission function between the mission's own runs):
// the watcher makes the call, under the limits it keeps.
class lua_call_watcher_i {
public:
  // lua_pcall's work, with the status in the engine's numbering.
  virtual lua_status_e CallWatched(lua_State* _state, int _arguments, int _results, int _error_handler) = 0;

protected:
  ~lua_call_watcher_i() = default;
};

// The state's watcher from now on; null for none. It must outlive the
// calls made through it.
void SetLuaCallWatcher(lua_State* _state, lua_call_watcher_i* _watcher);
