#pragma once

#include <cstdio>
#include <exception>

#include "foundation/file_error.h"
#include "foundation/lua_bridge.h"

// The border between a native function that Lua calls and the C++ code it
// runs. Lua raises errors with longjmp, which skips C++ destructors, and a
// C++ exception must not unwind through the interpreter's C frames. So the
// body throws instead of raising, and LuaProtected<body> catches every
// exception and raises it as a Lua error (with the script's position in
// front: "chunk:line: text") once the exception and the body's objects are
// gone. A file_error_c names its path as well.
template <int (*body)(lua_State*)>
int LuaProtected(lua_State* _state)
{
  char message[1024];
  try {
    return body(_state);
  } catch (const file_error_c& _error) {
    std::snprintf(message, sizeof message, "%s, file path: \"%s\"", _error.what(), _error.path.GetData());
  } catch (const std::exception& _error) {
    std::snprintf(message, sizeof message, "%s", _error.what());
  } catch (...) {
    std::snprintf(message, sizeof message, "unknown exception");
  }
  luaL_where(_state, 1);
  lua_pushstring(_state, message);
  lua_concat(_state, 2);
  return lua_error(_state);
}
