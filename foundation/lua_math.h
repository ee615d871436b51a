#pragma once

#include "foundation/euler.h"
#include "foundation/lua_bridge.h"
#include "foundation/quaternion.h"
#include "foundation/vector.h"

// Global number and vector functions for short Lua expressions (radians,
// degrees, abs, sin, cos, tan, asin, acos, atan, atan2, ceil, floor, round,
// fmod, sqrt, pow, log, log10, exp, lerp, min, max, clamp, random, noise,
// magnitude, length, normalize, distance, dot, cross) and the number pi.
// Every function reads its arguments with lua_tonumber (missing or
// non-numeric ones count as 0) and returns one value; vectors are tables
// {x, y, z} under the keys 1, 2, 3 (an absent field reads as 0).
void RegisterMathLibrary(lua_State* _state);

// Conversions between Lua tables and the math types. The push forms push a
// new table; the read forms read the table at _index (any valid index) and
// leave the stack as it was. Quaternions are {w, x, y, z}; Euler angles are
// {heading, pitch, bank} in radians.
void PushVector2(lua_State* _state, const vector2_c& _v);
void PushVector3(lua_State* _state, const vector3_c& _v);
void PushEuler(lua_State* _state, const euler_c& _angles);
void PushQuaternion(lua_State* _state, const quaternion_c& _q);
vector2_c ToVector2(lua_State* _state, int _index);
vector3_c ToVector3(lua_State* _state, int _index);
euler_c ToEuler(lua_State* _state, int _index);
quaternion_c ToQuaternion(lua_State* _state, int _index);

// Degrees to radians and back.
float ToRadians(float _degrees);
float ToDegrees(float _radians);
