#pragma once

#include "foundation/lua_bridge.h"

// The value at the index as a file name: a string, or a number in its text;
// null for any other value. A Lua string may hold a NUL byte, where every C
// string, and so every open, ends: "ground.k7s\0.png" would open ground.k7s.
// A name that holds one is refused as every name from outside is
// (CheckFileName): file_error_c cause 5 "Invalid path", whose path is the
// whole name with each NUL written as "\x00". Every name a script gives for
// a file is read here.
const char* ToFileName(lua_State* _state, int _index);
