/*
 * Reads a script's file name from the Lua stack, checking its whole counted length, beyond any NUL
 * inside.
 */
#include "foundation/lua_file_name.h"

#include <string_view>

#include "foundation/file_name.h"

const char* ToFileName(lua_State* _state, int _index)
{
  if (!lua_isstring(_state, _index))
    return nullptr;
  size_t length = 0;
  const char* name = lua_tolstring(_state, _index, &length);
  if (name != nullptr)
    CheckFileName(std::string_view(name, length));
  return name;
}
