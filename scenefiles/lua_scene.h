#pragma once

#include <string>

#include "foundation/lua_bridge.h"

class bone_c;
class camera_c;
class entity_c;
class light_c;
class material_c;
class mesh_c;
class null_object_c;

// The Lua scene binding: scene-library objects handed to scripts as object
// tables. An object table is a new table with "this" (a light userdata: the
// object's address), "class" (the run-time class name without its "_c",
// e.g. "geom_object") and one native method per field, called as
// obj:name(...). Methods follow one convention: a property applies the
// arguments given and returns the value read back; an action returns
// nothing; a count returns a number; an item method takes a zero-based
// position (0 or below: the first) or a name (any letter case) and returns
// the item's table, or nothing.
//
// Tables do not own their objects. Every object the binding hands out is
// recorded in the Lua state with its classes; an object taken back (as
// argument 1 or as an argument such as add_object's) must be a recorded
// object of the class the method needs, else the method raises a Lua
// error. Objects a script takes out of the scene graph (remove_*, detach_*)
// belong to the Lua state until the script puts them into the graph again
// (add_*, attach_*); only such detached objects can be added, so no object
// gets two owners. Detached objects are destroyed when the state is closed.
// The object a comment script runs on cannot be detached.
//
// Errors of the scene library (C++ exceptions) become Lua errors raised
// after the C++ frames are gone; Lua errors never cross C++ frames that own
// resources. Main thread only.

// Each pushes one object table, or nothing for null (the result is the
// count pushed). PushEntity dispatches: a camera to PushCamera, a light to
// PushLight, a drawable to PushSceneObject; any other entity (a bone too)
// pushes nothing.
int PushSceneObject(lua_State* _state, null_object_c* _object);
int PushEntity(lua_State* _state, entity_c* _entity);
int PushCamera(lua_State* _state, camera_c* _camera);
int PushLight(lua_State* _state, light_c* _light);
int PushBone(lua_State* _state, bone_c* _bone);
int PushMaterial(lua_State* _state, material_c* _material);
int PushMesh(lua_State* _state, mesh_c* _mesh);

// The "this" of the object table at the index, or null when the value is no
// table or has no light userdata "this". Unchecked: methods take their
// objects through the binding's class check instead.
void* GetThis(lua_State* _state, int _index);

// VM instructions a comment script may run; past them it stops with a Lua
// error naming the object it runs on. A comment takes a few dozen; the
// budget only stops one that never ends, which would hang the level load.
inline constexpr int comment_instruction_budget = 1000000;
// Wall time a comment script may run: past it, it stops as past its
// instructions. Its instructions can copy long texts, each one taking time.
// The comments of one file share the memory total and the load budget of
// the file's Lua (model_lua_c).
inline constexpr double comment_time_budget = 2.0;

// Runs a comment of a model or scene file as a script: "this:" is put in
// front unless the text begins so (in any letter case), then the text runs
// in a fresh Lua state holding the math globals and the global "this", the
// object's table, within the instruction and memory budgets. Returns the
// empty string on success, else the Lua error text (load or run), which is
// also told on the terminal. No error escapes as an exception.
std::string RunCommentScript(const char* _text, entity_c* _object);
std::string RunCommentScript(const char* _text, material_c* _material);

// The comment with "this:" put in front unless it begins so.
std::string MakeCommentScript(const char* _text);
