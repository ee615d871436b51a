/*
 * Gives Lua its global math functions and carries vectors, Euler angles and quaternions between
 * Lua tables and C++ types. A registered function reads its arguments from stack slots counted
 * from 1 and pushes one result: plain number functions mostly go through the Unary and Binary
 * templates, vector ones through ToVector3. Table access goes through ReadFields and PushFields,
 * so the key order of each type is set by the order of its components in the Push and To
 * functions. RegisterMathLibrary must run on a state before its scripts can call these names.
 */
#include "foundation/lua_math.h"

#include <cmath>
#include <cstdint>

#include "foundation/noise.h"
#include "foundation/random.h"

namespace {

constexpr double degrees_to_radians = 0.017453292519943295;
constexpr double radians_to_degrees = 57.29577951308232;

// Reads fields 1 to _count of the table at _index through a copy of it, so
// any index (relative or absolute) works and the stack ends as it began.
template <int count>
void ReadFields(lua_State* _state, int _index, float (&_fields)[count])
{
  lua_pushvalue(_state, _index);
  for (int i = 0; i < count; ++i) {
    lua_pushnumber(_state, i + 1);
    // Replaces the key with its value and honours an __index metamethod. The value at _index must
    // be indexable: for nil or a number Lua raises an error here, and the function does not
    // return.
    lua_gettable(_state, -2);
    _fields[i] = static_cast<float>(lua_tonumber(_state, -1));
    lua_settop(_state, -2);
  }
  lua_settop(_state, -2);
}

// Leaves the new table on top of the stack. While a field is set, key and value lie above the
// table, hence index -3; lua_settable pops both.
template <int count>
void PushFields(lua_State* _state, const float (&_fields)[count])
{
  lua_newtable(_state);
  for (int i = 0; i < count; ++i) {
    lua_pushnumber(_state, i + 1);
    lua_pushnumber(_state, _fields[i]);
    lua_settable(_state, -3);
  }
}

// A numeric string converts too, so "3.5" counts as 3.5; the stack slot itself stays unchanged.
double Argument(lua_State* _state, int _index)
{
  return lua_tonumber(_state, _index);
}

// The returned 1 tells Lua how many values to take from the top, so arguments left below do no
// harm.
int PushResult(lua_State* _state, double _value)
{
  lua_pushnumber(_state, _value);
  return 1;
}

// The processor's conversion: nearest integer, halves to even; a value
// outside the 32-bit range (or NaN) gives the "integer indefinite" 0x80000000.
int32_t RoundToInt32(double _x)
{
  const double rounded = std::nearbyint(_x);
  // The range is tested after rounding: 2147483647.4 becomes 2147483647 and passes, while
  // 2147483647.5 becomes 2147483648 and does not. NaN fails both comparisons, so the negated test
  // catches it before the cast, which would be undefined.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

// Truncation with the same out-of-range answer.
int TruncateToInt(double _x)
{
  // The bounds lie one past the int range because the fraction is dropped: -2147483648.9 still
  // truncates to -2147483648.
  if (!(_x > -2147483649.0 && _x < 2147483648.0)) return INT32_MIN;
  return static_cast<int>(_x);
}

// The wrapped function is a template argument, so each instance is a plain lua_CFunction that
// needs no upvalue.
template <double (*function)(double)>
int Unary(lua_State* _state)
{
  return PushResult(_state, function(Argument(_state, 1)));
}

template <double (*function)(double, double)>
int Binary(lua_State* _state)
{
  return PushResult(_state, function(Argument(_state, 1), Argument(_state, 2)));
}

double Radians(double _x) { return _x * degrees_to_radians; }
double Degrees(double _x) { return _x * radians_to_degrees; }
double Abs(double _x) { return std::fabs(_x); }
double Sin(double _x) { return std::sin(_x); }
double Cos(double _x) { return std::cos(_x); }
double Tan(double _x) { return std::tan(_x); }
double Asin(double _x) { return std::asin(_x); }
double Acos(double _x) { return std::acos(_x); }
// With a positive second argument atan2 equals the plain arctangent, from -pi/2 to pi/2.
double Atan(double _x) { return std::atan2(_x, 1.0); }
double Atan2(double _y, double _x) { return std::atan2(_y, _x); }
double Ceil(double _x) { return std::ceil(_x); }
double Floor(double _x) { return std::floor(_x); }
// Halves go to even, so 2.5 gives 2 and 3.5 gives 4; 3e9 is out of range and gives -2147483648.
double Round(double _x) { return RoundToInt32(_x); }
// The result takes the sign of _a: fmod(-7, 3) is -1, where Lua's % operator gives 2.
double Fmod(double _a, double _b) { return std::fmod(_a, _b); }
double Sqrt(double _x) { return std::sqrt(_x); }
double Pow(double _a, double _b) { return std::pow(_a, _b); }
double Log(double _x) { return std::log(_x); }
double Log10(double _x) { return std::log10(_x); }
double Exp(double _x) { return std::exp(_x); }

// t is not limited to 0..1: lerp(10, 20, 1.5) gives 25.
int Lerp(lua_State* _state)
{
  const double a = Argument(_state, 1), b = Argument(_state, 2), t = Argument(_state, 3);
  return PushResult(_state, a + (b - a) * t);
}

int Min(lua_State* _state)
{
  // Without arguments this reads 0, which is then the result. A NaN here stays, as no comparison
  // with it is true; a later NaN is passed over.
  double result = Argument(_state, 1);
  const int count = lua_gettop(_state);
  for (int i = 2; i <= count; ++i) {
    const double value = Argument(_state, i);
    if (value < result) result = value;
  }
  return PushResult(_state, result);
}

int Max(lua_State* _state)
{
  double result = Argument(_state, 1);
  const int count = lua_gettop(_state);
  for (int i = 2; i <= count; ++i) {
    const double value = Argument(_state, i);
    if (value > result) result = value;
  }
  return PushResult(_state, result);
}

int Clamp(lua_State* _state)
{
  const double x = Argument(_state, 1), low = Argument(_state, 2), high = Argument(_state, 3);
  double result = x;
  // Written negated so that a NaN x becomes low. The upper bound is applied last and wins if the
  // bounds are crossed: clamp(5, 10, 0) goes to 10, then to 0.
  if (!(x > low)) result = low;
  if (!(result < high)) result = high;
  return PushResult(_state, result);
}

int Random(lua_State* _state)
{
  // The count decides, not the values: an explicit nil counts as an argument and reads as 0. One
  // argument, or more than two, gives 0.
  switch (lua_gettop(_state)) {
  case 0:
    return PushResult(_state, RandomFloat());
  case 2:
    return PushResult(_state, RandomFloat(static_cast<float>(Argument(_state, 1)),
                                          static_cast<float>(Argument(_state, 2))));
  default:
    return PushResult(_state, 0.0);
  }
}

int Noise(lua_State* _state)
{
  switch (lua_gettop(_state)) {
  case 1:
    return PushResult(_state, PerlinNoise1(static_cast<float>(Argument(_state, 1)), 1));
  case 2:
    // The second argument loses its fraction, so 2.9 passes 2.
    return PushResult(_state, PerlinNoise1(static_cast<float>(Argument(_state, 1)),
                                           TruncateToInt(Argument(_state, 2))));
  default:
    return PushResult(_state, 0.0);
  }
}

int Magnitude(lua_State* _state)
{
  const vector3_c v = ToVector3(_state, 1);
  // Widened before squaring: a component of 1e20 squares to 1e40, which a float cannot hold.
  const double x = v.x, y = v.y, z = v.z;
  return PushResult(_state, std::sqrt(x * x + y * y + z * z));
}

int Normalize(lua_State* _state)
{
  // Works on a local copy, so the script's own table keeps its values and the result is a new
  // table.
  vector3_c v = ToVector3(_state, 1);
  PushVector3(_state, v.Normalize());
  return 1;
}

int Distance(lua_State* _state)
{
  const vector3_c a = ToVector3(_state, 1), b = ToVector3(_state, 2);
  const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
  return PushResult(_state, std::sqrt(x * x + y * y + z * z));
}

int Dot(lua_State* _state)
{
  const vector3_c a = ToVector3(_state, 1), b = ToVector3(_state, 2);
  return PushResult(_state, double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

int Cross(lua_State* _state)
{
  const vector3_c a = ToVector3(_state, 1), b = ToVector3(_state, 2);
  // Products and differences are taken in double and narrowed once. For {1, 0, 0} and {0, 1, 0}
  // only the last component is nonzero, 1 * 1 - 0 * 0, giving {0, 0, 1}.
  PushVector3(_state, vector3_c(static_cast<float>(double(a.y) * b.z - double(a.z) * b.y),
                                static_cast<float>(double(a.z) * b.x - double(a.x) * b.z),
                                static_cast<float>(double(a.x) * b.y - double(a.y) * b.x)));
  return 1;
}

struct function_t
{
  const char* name;
  lua_CFunction function;
};

// A new function needs only a row here. Two names may share one function, as magnitude and length
// do.
constexpr function_t functions[] = {
  {"radians", Unary<Radians>}, {"degrees", Unary<Degrees>}, {"abs", Unary<Abs>},
  {"sin", Unary<Sin>},         {"cos", Unary<Cos>},         {"tan", Unary<Tan>},
  {"asin", Unary<Asin>},       {"acos", Unary<Acos>},       {"atan", Unary<Atan>},
  {"atan2", Binary<Atan2>},    {"ceil", Unary<Ceil>},       {"floor", Unary<Floor>},
  {"round", Unary<Round>},     {"fmod", Binary<Fmod>},      {"sqrt", Unary<Sqrt>},
  {"pow", Binary<Pow>},        {"log", Unary<Log>},         {"log10", Unary<Log10>},
  {"exp", Unary<Exp>},         {"lerp", Lerp},              {"min", Min},
  {"max", Max},                {"clamp", Clamp},            {"random", Random},
  {"noise", Noise},            {"magnitude", Magnitude},    {"length", Magnitude},
  {"normalize", Normalize},    {"distance", Distance},      {"dot", Dot},
  {"cross", Cross},
};

} // namespace

void RegisterMathLibrary(lua_State* _state)
{
  for (const function_t& entry : functions) {
    lua_pushstring(_state, entry.name);
    lua_pushcclosure(_state, entry.function, 0);
    // Pops name and function, so the stack ends level; a global already under that name is
    // replaced.
    lua_settable(_state, LUA_GLOBALSINDEX);
  }
  lua_pushlstring(_state, "pi", 2);
  lua_pushnumber(_state, 3.141592653589793);
  lua_settable(_state, LUA_GLOBALSINDEX);
}

void PushVector2(lua_State* _state, const vector2_c& _v) { PushFields<2>(_state, {_v.x, _v.y}); }
void PushVector3(lua_State* _state, const vector3_c& _v) { PushFields<3>(_state, {_v.x, _v.y, _v.z}); }
void PushEuler(lua_State* _state, const euler_c& _angles)
{
  PushFields<3>(_state, {_angles.heading, _angles.pitch, _angles.bank});
}
// w goes first, so the identity rotation is {1, 0, 0, 0}; ToQuaternion must keep the same order.
void PushQuaternion(lua_State* _state, const quaternion_c& _q) { PushFields<4>(_state, {_q.w, _q.x, _q.y, _q.z}); }

vector2_c ToVector2(lua_State* _state, int _index)
{
  float f[2];
  // The array's size sets how many keys are read, so a third field is ignored.
  ReadFields(_state, _index, f);
  return {f[0], f[1]};
}

vector3_c ToVector3(lua_State* _state, int _index)
{
  float f[3];
  ReadFields(_state, _index, f);
  return {f[0], f[1], f[2]};
}

euler_c ToEuler(lua_State* _state, int _index)
{
  float f[3];
  ReadFields(_state, _index, f);
  return {f[0], f[1], f[2]};
}

// Absent fields read as 0, so an empty table gives four zeros, not the identity rotation.
quaternion_c ToQuaternion(lua_State* _state, int _index)
{
  float f[4];
  ReadFields(_state, _index, f);
  return {f[0], f[1], f[2], f[3]};
}

// The constant is a double, so the product is rounded to float only once.
float ToRadians(float _degrees) { return static_cast<float>(_degrees * degrees_to_radians); }
float ToDegrees(float _radians) { return static_cast<float>(_radians * radians_to_degrees); }
