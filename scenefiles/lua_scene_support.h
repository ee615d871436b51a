#pragma once

// The parts of the Lua scene binding its method groups share. Not for other
// callers: they use scenefiles/lua_scene.h.

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/euler.h"
#include "foundation/lua_protected.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "scenefiles/lua_scene.h"

class aggregate_c;

namespace lua_scene {

// The classes an object belongs to, recorded when it is pushed.
enum kind_e : uint {
  kind_entity = 1u << 0,
  kind_null_object = 1u << 1,
  kind_aggregate = 1u << 2,
  kind_scene = 1u << 3,
  kind_geom_object = 1u << 4,
  kind_sprite = 1u << 5,
  kind_anim_sprite = 1u << 6,
  kind_flare = 1u << 7,
  kind_emitter = 1u << 8,
  kind_trail = 1u << 9,
  kind_sky_box = 1u << 10,
  kind_terrain = 1u << 11,
  kind_water = 1u << 12,
  kind_forest = 1u << 13,
  kind_camera = 1u << 14,
  kind_light = 1u << 15,
  kind_bone = 1u << 16,
  kind_material = 1u << 17,
  kind_mesh = 1u << 18,
};

struct method_t {
  const char* name;
  lua_CFunction function;
};

// The method groups, each ending with a null name.
extern const method_t entity_methods[];
extern const method_t null_object_methods[];
extern const method_t aggregate_methods[];
extern const method_t scene_methods[];
extern const method_t geom_object_methods[];
extern const method_t sprite_methods[];
extern const method_t anim_sprite_methods[];
extern const method_t flare_methods[];
extern const method_t emitter_methods[];
extern const method_t trail_methods[];
extern const method_t sky_box_methods[];
extern const method_t terrain_methods[];
extern const method_t water_methods[];
extern const method_t forest_methods[];
extern const method_t camera_methods[];
extern const method_t light_methods[];
extern const method_t bone_methods[];
extern const method_t material_methods[];
extern const method_t mesh_methods[];

// A misuse found by a method (wrong class, an object with an owner); the
// border turns it into a Lua error.
class script_error_c : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Every method runs behind LuaProtected (foundation/lua_protected.h): a
// misuse or a scene-library error is thrown and becomes a Lua error there.
template <int (*body)(lua_State*)>
constexpr lua_CFunction Protected = LuaProtected<body>;

// --- Objects taken back from Lua (script_error_c unless the value at the
// index is the table of a recorded object of the class).
entity_c* CheckEntity(lua_State* _state, int _index, uint _kind);
material_c* CheckMaterial(lua_State* _state, int _index);
mesh_c* CheckMesh(lua_State* _state, int _index);
// The object of the class at the index (argument 1: the method's object).
template <class object_t>
object_t* Check(lua_State* _state, int _index, uint _kind)
{
  return static_cast<object_t*>(CheckEntity(_state, _index, _kind));
}
// Nil or an absent argument gives null.
template <class object_t>
object_t* CheckOptional(lua_State* _state, int _index, uint _kind)
{
  return lua_isnoneornil(_state, _index) ? nullptr : Check<object_t>(_state, _index, _kind);
}

// PushEntity, and a bone's table for a bone, which PushEntity does not give:
// for the binding's own uses, where a bone is as good as any entity (a
// parent, a target, the object a comment runs on).
int PushAnyEntity(lua_State* _state, entity_c* _entity);

// --- Ownership.
// Takes an object the script removed from the graph; the Lua state owns it
// until Claim. The object a comment runs on is refused (script_error_c),
// checked before the caller takes the object out.
void CheckDetachable(lua_State* _state, const void* _object);
void Detach(lua_State* _state, entity_c* _entity);
void Detach(lua_State* _state, material_c* _material);
void Detach(lua_State* _state, mesh_c* _mesh);
// Hands a detached object to the caller, which puts it into the graph;
// script_error_c when the object has an owner. The what names the argument
// in the message.
void Claim(lua_State* _state, const void* _object, const char* _what);
// Refuses (script_error_c) to put a node into itself or its own subtree.
void CheckNotInside(const null_object_c* _container, const null_object_c* _node);

// --- Values. A missing or unusable argument reads as 0, "" or false.
bool Has(lua_State* _state, int _index);
float ToFloat(lua_State* _state, int _index);
// Truncated toward zero, within the int range (NaN gives 0).
int ToInt(lua_State* _state, int _index);
bool ToBool(lua_State* _state, int _index);
const char* ToText(lua_State* _state, int _index);
// A file name, read as ToText reads a text; one that holds a NUL byte is
// refused as an invalid name (ToFileName).
const char* ToPath(lua_State* _state, int _index);
vector3_c ToVector(lua_State* _state, int _index);
euler_c ToAngles(lua_State* _state, int _index);
int Push(lua_State* _state, float _value);
int Push(lua_State* _state, bool _value);
int Push(lua_State* _state, const char* _text);
int Push(lua_State* _state, const string_c& _text);
int Push(lua_State* _state, const vector3_c& _value);
int Push(lua_State* _state, const euler_c& _value);
// Euler angles stored as vectors (x heading, y pitch, z bank).
euler_c AsAngles(const vector3_c& _value);
vector3_c AsVector(const euler_c& _angles);

// The image paths of a list file: every line trimmed of blanks and tabs,
// empty lines skipped; a name that holds a NUL byte is refused
// (CheckFileName).
std::vector<string_c> ReadListFile(const char* _path);

// The item method: a string argument finds the first item of that name (any
// case), a number n the item at n (0 or below: the first). Pushes its table
// or nothing.
template <class list_t, class push_t>
int PushItem(lua_State* _state, int _index, const list_t& _list, push_t _push)
{
  const size_t count = _list.size();
  if (count == 0) return 0;
  if (lua_type(_state, _index) == LUA_TSTRING) {
    const char* name = lua_tostring(_state, _index);
    for (size_t i = 0; i < count; ++i)
      if (_list[i] != nullptr && _list[i]->name == name) return _push(_state, _list[i]);
    return 0;
  }
  const double position = lua_tonumber(_state, _index);
  if (!(position > 0.0)) return _push(_state, _list[0]);
  if (position >= static_cast<double>(count)) return 0;
  return _push(_state, _list[static_cast<size_t>(position)]);
}

// --- Property methods built from a member: argument 1 the object of the
// class, argument 2 (when given) the new value; the value read back is
// returned.

template <class object_t>
object_t* CheckObject(lua_State* _state, int _index, uint _kind)
{
  if constexpr (std::is_same_v<object_t, material_c>)
    return CheckMaterial(_state, _index);
  else if constexpr (std::is_same_v<object_t, mesh_c>)
    return CheckMesh(_state, _index);
  else
    return static_cast<object_t*>(CheckEntity(_state, _index, _kind));
}

inline void Read(lua_State* _state, int _index, float& _value) { _value = ToFloat(_state, _index); }
inline void Read(lua_State* _state, int _index, vector3_c& _value) { _value = ToVector(_state, _index); }
inline void Read(lua_State* _state, int _index, euler_c& _value) { _value = ToAngles(_state, _index); }
inline void Read(lua_State* _state, int _index, string_c& _value) { _value = ToText(_state, _index); }

template <class> struct setter_argument;
template <class class_t, class argument_t>
struct setter_argument<void (class_t::*)(argument_t)> {
  using type = std::remove_cvref_t<argument_t>;
};

// A field stored directly.
template <class object_t, uint kind, auto field>
int FieldProperty(lua_State* _state)
{
  object_t* object = CheckObject<object_t>(_state, 1, kind);
  if (Has(_state, 2)) Read(_state, 2, object->*field);
  return Push(_state, object->*field);
}

// A number field that keeps at least the minimum. The minimum is a whole
// number: clang 14 takes no floating-point template arguments.
template <class object_t, uint kind, float object_t::*field, int minimum>
int AtLeastProperty(lua_State* _state)
{
  object_t* object = CheckObject<object_t>(_state, 1, kind);
  if (Has(_state, 2)) {
    const float value = ToFloat(_state, 2);
    object->*field = value >= static_cast<float>(minimum) ? value : static_cast<float>(minimum);
  }
  return Push(_state, object->*field);
}

// A value applied through the scene library's setter.
template <class object_t, uint kind, auto setter, auto getter>
int SetterProperty(lua_State* _state)
{
  object_t* object = CheckObject<object_t>(_state, 1, kind);
  if (Has(_state, 2)) {
    typename setter_argument<decltype(setter)>::type value;
    Read(_state, 2, value);
    (object->*setter)(value);
  }
  return Push(_state, (object->*getter)());
}

// A whole number (truncated) applied through the setter.
template <class object_t, uint kind, auto setter, auto getter>
int CountProperty(lua_State* _state)
{
  object_t* object = CheckObject<object_t>(_state, 1, kind);
  if (Has(_state, 2)) {
    const int value = ToInt(_state, 2);
    using value_t = typename setter_argument<decltype(setter)>::type;
    if constexpr (std::is_unsigned_v<value_t>)
      (object->*setter)(static_cast<value_t>(value > 0 ? value : 0));
    else
      (object->*setter)(static_cast<value_t>(value));
  }
  return Push(_state, static_cast<float>((object->*getter)()));
}

// One flag bit, set and cleared through the object's SetFlag.
template <class object_t, uint kind, uint flag>
int FlagProperty(lua_State* _state)
{
  object_t* object = CheckObject<object_t>(_state, 1, kind);
  if (Has(_state, 2)) object->SetFlag(flag, ToBool(_state, 2));
  return Push(_state, (object->GetFlags() & flag) != 0);
}

// A map setter taking one path.
template <class object_t, uint kind, auto setter>
int PathAction(lua_State* _state)
{
  object_t* object = CheckObject<object_t>(_state, 1, kind);
  (object->*setter)(ToPath(_state, 2));
  return 0;
}

} // namespace lua_scene
