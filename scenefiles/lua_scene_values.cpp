/*
 * Converts values between the Lua stack and the types of the scene library for the binding's
 * methods. Readers take an argument by index and fall back to a default when it has the wrong
 * type, and each Push leaves one value on the stack and returns 1, so a method can return that as
 * its result count. ReadListFile stands apart and turns a text file into names. Nothing is kept
 * between calls.
 */
#include <climits>
#include <string>

#include "foundation/file_name.h"
#include "foundation/ifs_text_stream.h"
#include "foundation/lua_file_name.h"
#include "foundation/lua_math.h"
#include "scenefiles/lua_scene_support.h"

namespace lua_scene {

bool Has(lua_State* _state, int _index)
{
  // Counts arguments, not their types: an explicit nil counts as given, so a property called with
  // nil is written.
  return lua_gettop(_state) >= _index;
}

float ToFloat(lua_State* _state, int _index)
{
  return static_cast<float>(lua_tonumber(_state, _index));
}

int ToInt(lua_State* _state, int _index)
{
  const double value = lua_tonumber(_state, _index);
  // Only NaN differs from itself. It and values outside the int range must be caught first, as
  // casting them is undefined; 1e12 gives INT_MAX.
  if (!(value == value)) return 0;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

bool ToBool(lua_State* _state, int _index)
{
  return lua_toboolean(_state, _index) != 0;
}

const char* ToText(lua_State* _state, int _index)
{
  const int type = lua_type(_state, _index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return "";
  // Lua turns a number into a string in place on the stack; the pointer holds only while that
  // value is alive.
  const char* text = lua_tostring(_state, _index);
  return text != nullptr ? text : "";
}

const char* ToPath(lua_State* _state, int _index)
{
  const char* name = ToFileName(_state, _index);
  return name != nullptr ? name : "";
}

// The math binding reads the fields through indexing, which a value other
// than a table would turn into a Lua error.
vector3_c ToVector(lua_State* _state, int _index)
{
  return lua_istable(_state, _index) ? ToVector3(_state, _index) : vector3_c(0.0f, 0.0f, 0.0f);
}

euler_c ToAngles(lua_State* _state, int _index)
{
  return lua_istable(_state, _index) ? ToEuler(_state, _index) : euler_c();
}

int Push(lua_State* _state, float _value)
{
  lua_pushnumber(_state, _value);
  return 1;
}

int Push(lua_State* _state, bool _value)
{
  lua_pushboolean(_state, _value);
  return 1;
}

int Push(lua_State* _state, const char* _text)
{
  lua_pushstring(_state, _text != nullptr ? _text : "");
  return 1;
}

int Push(lua_State* _state, const string_c& _text)
{
  const std::string text = _text.GetStdString();
  // The length is passed along, so a NUL byte inside the text does not cut it short.
  lua_pushlstring(_state, text.data(), text.size());
  return 1;
}

int Push(lua_State* _state, const vector3_c& _value)
{
  PushVector3(_state, _value);
  return 1;
}

int Push(lua_State* _state, const euler_c& _value)
{
  PushEuler(_state, _value);
  return 1;
}

euler_c AsAngles(const vector3_c& _value)
{
  return euler_c(_value.x, _value.y, _value.z);
}

vector3_c AsVector(const euler_c& _angles)
{
  return vector3_c(_angles.heading, _angles.pitch, _angles.bank);
}

std::vector<string_c> ReadListFile(const char* _path)
{
  ifs_text_stream_c stream(_path);
  std::vector<string_c> paths;
  std::string line;
  // The offset is taken before each line is read, so start marks where that line begins in the
  // file.
  for (size_t start = stream.GetTextOffset(); std::getline(stream, line); start = stream.GetTextOffset()) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const size_t last = line.find_last_not_of(" \t");
    // Only the trimmed name is tested: two blanks, "a.png" and a blank give first 2 and last 6,
    // the bytes from start + 2 up to start + 7.
    if (stream.HeldNul(start + first, start + last + 1))
      CheckFileName(stream.GetFileText(start + first, start + last + 1), _path, stream.GetLineAt(start));
    paths.emplace_back(line.substr(first, last - first + 1).c_str());
  }
  return paths;
}

} // namespace lua_scene
