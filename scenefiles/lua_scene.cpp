/*
 * Lets Lua scripts, such as the comment scripts of objects and materials, work on scene objects.
 * The Push functions record a C++ object in a per-state binding and give the script a table with
 * its address and methods; the Check functions go the other way and accept a table only if its
 * address is recorded with the classes asked for. Objects a script takes out of the graph belong
 * to the binding until Claim releases them or the state closes. RunCommentScript runs a text in a
 * fresh state with the object as the global "this" and returns the error text, empty on success.
 */
#include "scenefiles/lua_scene.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <typeinfo>
#include <unordered_map>

#include "foundation/lua_math.h"
#include "foundation/lua_sandbox.h"
#include "foundation/usage_record.h"
#include "scene/aggregate.h"
#include "scene/anim_sprite.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/lua_limits.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "scenefiles/lua_scene_support.h"

using namespace lua_scene;

namespace {

// What a Lua state knows of the scene objects its scripts were handed: each
// recorded object with its classes, and the objects taken out of the graph,
// owned here until a script puts them back. Lives in a full userdata of the
// state, so closing the state destroys it.
class binding_state_c {
public:
  // kinds is a set of kind_ bits. Of the three pointers the one that matches the kinds is set and
  // the others stay null, so the class test in CheckEntry must pass before a pointer is used.
  struct entry_t {
    uint kinds = 0;
    entity_c* entity = nullptr;
    material_c* material = nullptr;
    mesh_c* mesh = nullptr;
  };

  std::unordered_map<const void*, entry_t> objects;
  std::unordered_map<const void*, std::unique_ptr<entity_c>> detached_entities;
  std::unordered_map<const void*, std::unique_ptr<material_c>> detached_materials;
  std::unordered_map<const void*, std::unique_ptr<mesh_c>> detached_meshes;
  // The object the running comment belongs to.
  const void* root = nullptr;
};

// Only the address matters: as a light userdata it is a registry key that no other code can hit by
// chance.
char binding_key;

// The __gc handler. Lua frees the userdata's memory itself but runs no C++ destructor, so it is
// called in place here; it frees the maps and deletes the objects still in the detached pools.
int CollectBinding(lua_State* _state)
{
  static_cast<binding_state_c*>(lua_touserdata(_state, 1))->~binding_state_c();
  return 0;
}

binding_state_c& GetBinding(lua_State* _state)
{
  lua_pushlightuserdata(_state, &binding_key);
  lua_rawget(_state, LUA_REGISTRYINDEX);
  auto* binding = static_cast<binding_state_c*>(lua_touserdata(_state, -1));
  lua_pop(_state, 1);
  if (binding != nullptr) return *binding;
  void* memory = lua_newuserdata(_state, sizeof(binding_state_c));
  // Constructed before the metatable with __gc is attached, so the collector can never run the
  // destructor on raw memory.
  binding = new (memory) binding_state_c;
  lua_newtable(_state);
  lua_pushcfunction(_state, CollectBinding);
  lua_setfield(_state, -2, "__gc");
  lua_setmetatable(_state, -2);
  lua_pushlightuserdata(_state, &binding_key);
  lua_insert(_state, -2);
  lua_rawset(_state, LUA_REGISTRYINDEX);
  return *binding;
}

// dynamic_cast to void gives the start of the complete object, so one object has one key whichever
// base class pointer it is reached through. Without it a pointer to a second base could miss the
// recorded entry. A null pointer stays null.
template <class object_t>
const void* Identity(const object_t* _object)
{
  return dynamic_cast<const void*>(_object);
}

// The run-time class name: the most derived class without a leading
// "class " or "struct ", a trailing "*" and a trailing "_c".
std::string ClassName(const std::type_info& _type)
{
  int status = 0;
  // With no buffer given, __cxa_demangle allocates the result with malloc, hence the std::free
  // below, which also accepts the null of a failure.
  char* demangled = abi::__cxa_demangle(_type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : _type.name();
  std::free(demangled);
  for (const char* prefix : {"class ", "struct "})
    if (name.rfind(prefix, 0) == 0) name.erase(0, std::char_traits<char>::length(prefix));
  while (!name.empty() && (name.back() == ' ' || name.back() == '*')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  // geom_object_c becomes geom_object; the length test keeps a name that is just "_c" from
  // becoming empty.
  if (name.size() > 2 && name.compare(name.size() - 2, 2, "_c") == 0) name.resize(name.size() - 2);
  return name;
}

// Expects the object table on top of the stack; pushing a closure moves it to -2. The group ends
// at the entry with a null name.
void Install(lua_State* _state, const method_t* _group)
{
  for (const method_t* method = _group; method->name != nullptr; ++method) {
    lua_pushcclosure(_state, method->function, 0);
    lua_setfield(_state, -2, method->name);
  }
}

// The method groups of an object table, in installation order.
struct groups_t {
  const method_t* groups[16] = {};
  int count = 0;

  groups_t(std::initializer_list<const method_t*> _groups)
  {
    for (const method_t* group : _groups) Add(group);
  }
  void Add(const method_t* _group)
  {
    // Groups beyond the sixteenth are dropped without notice. PushSceneObject can add at most 14,
    // the two basic ones and twelve by class, so a larger set needs a larger array.
    if (count < static_cast<int>(std::size(groups))) groups[count++] = _group;
  }
};

// Records the object and pushes its table with the groups, later groups
// replacing earlier methods of the same name. Nothing with a destructor
// lives across the Lua calls, which raise (longjmp) when memory runs out.
int PushTable(lua_State* _state, const void* _key, const binding_state_c::entry_t& _entry,
              const std::type_info& _type, const groups_t& _groups)
{
  char class_name[128];
  {
    const std::string name = ClassName(_type);
    std::snprintf(class_name, sizeof class_name, "%s", name.c_str());
  }
  GetBinding(_state).objects[_key] = _entry;
  lua_newtable(_state);
  lua_pushlightuserdata(_state, const_cast<void*>(_key));
  lua_setfield(_state, -2, "this");
  lua_pushstring(_state, class_name);
  lua_setfield(_state, -2, "class");
  for (int k = 0; k < _groups.count; ++k) Install(_state, _groups.groups[k]);
  return 1;
}

// Names the highest bit set, so the order of the names must follow the order of the kind_ bits. A
// mask of 7 has bits 0 to 2: 7 >> 1 is 3 and 7 >> 2 is 1, but 7 >> 3 is 0, which gives
// "aggregate". An empty mask gives "scene".
const char* KindName(uint _kind)
{
  static constexpr const char* names[] = {
      "entity",  "null_object", "aggregate", "scene", "geom_object", "sprite", "anim_sprite",
      "flare",   "emitter",     "trail",     "sky_box", "terrain",   "water",  "forest",
      "camera",  "light",       "bone",      "material", "mesh"};
  for (uint bit = 0; bit < std::size(names); ++bit)
    if ((_kind & (1u << bit)) != 0 && (_kind >> (bit + 1)) == 0) return names[bit];
  return "scene";
}

// The entry of the object table at the index, checked for the classes.
const binding_state_c::entry_t& CheckEntry(lua_State* _state, int _index, uint _kind)
{
  char message[256];
  const int position = _index;
  // Made absolute because the push below would shift a relative index: with three values on the
  // stack, -1 becomes 3. Messages still show the index as passed in.
  if (_index < 0) _index = lua_gettop(_state) + _index + 1;
  if (!lua_istable(_state, _index)) {
    std::snprintf(message, sizeof message, "argument %d: %s object expected", position, KindName(_kind));
    throw script_error_c(message);
  }
  lua_pushstring(_state, "this");
  // A raw read, so a metatable on the script's table cannot run code or supply the value.
  lua_rawget(_state, _index);
  const void* pointer = lua_type(_state, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(_state, -1) : nullptr;
  lua_pop(_state, 1);
  const binding_state_c& binding = GetBinding(_state);
  const auto entry = binding.objects.find(pointer);
  if (pointer == nullptr || entry == binding.objects.end()) {
    std::snprintf(message, sizeof message, "argument %d: %s object expected (not an object of this script)",
                  position, KindName(_kind));
    throw script_error_c(message);
  }
  // Every requested bit must be present, not just one: asking for entity and light refuses a
  // camera, which has only the entity bit of the two.
  if ((entry->second.kinds & _kind) != _kind) {
    std::snprintf(message, sizeof message, "argument %d: %s object expected, got %s", position,
                  KindName(_kind), KindName(entry->second.kinds));
    throw script_error_c(message);
  }
  return entry->second;
}

// Whether the target is the node or lies in its subtree (group children,
// secondary flares, terrain patches, a geometry object's members).
bool Contains(const null_object_c* _node, const void* _target)
{
  if (_node == nullptr) return false;
  if (Identity(_node) == _target) return true;
  // The class tests follow one another without else, so a node of several classes has all its
  // parts searched. Cameras and lights are compared but not descended into.
  if (const auto* group = dynamic_cast<const aggregate_c*>(_node)) {
    for (const camera_c* camera : group->GetCameras())
      if (Identity(camera) == _target) return true;
    for (const light_c* light : group->GetLights())
      if (Identity(light) == _target) return true;
    for (const null_object_c* object : group->GetObjects())
      if (Contains(object, _target)) return true;
  }
  if (const auto* flare = dynamic_cast<const flare_c*>(_node))
    for (size_t i = 0; i < flare->GetSecondaryCount(); ++i)
      if (Contains(flare->GetSecondary(i), _target)) return true;
  if (const auto* terrain = dynamic_cast<const terrain_c*>(_node)) {
    if (terrain->GetMesh() != nullptr && Identity(terrain->GetMesh()) == _target) return true;
    for (int i = 0; i < terrain_c::child_count; ++i)
      if (Contains(terrain->GetQuad(static_cast<uint32>(i)), _target)) return true;
  }
  if (const auto* geometry = dynamic_cast<const geom_object_c*>(_node)) {
    for (int i = 0; i < geometry->GetMeshCount(); ++i)
      if (Identity(geometry->GetMesh(i)) == _target) return true;
    for (int i = 0; i < geometry->GetMaterialCount(); ++i)
      if (Identity(geometry->GetMaterial(i)) == _target) return true;
    for (int i = 0; i < geometry->GetBoneCount(); ++i)
      if (Identity(geometry->GetBone(i)) == _target) return true;
  }
  return false;
}

// Ownership passes to the pool at this point: the object is deleted with the state unless Claim
// releases it first, so no one else may still own it.
template <class object_t>
void Take(std::unordered_map<const void*, std::unique_ptr<object_t>>& _pool, object_t* _object)
{
  _pool.emplace(Identity(_object), std::unique_ptr<object_t>(_object));
}

} // namespace

// --- Pushing.

int PushSceneObject(lua_State* _state, null_object_c* _object)
{
  if (_object == nullptr) return 0;
  binding_state_c::entry_t entry;
  entry.kinds = kind_entity | kind_null_object;
  entry.entity = _object;
  groups_t groups{entity_methods, null_object_methods};
  const auto add = [&](bool _member, uint _kind, const method_t* _group) {
    if (!_member) return;
    entry.kinds |= _kind;
    groups.Add(_group);
  };
  // The casts are tested independently, so an object can collect several groups. Their order
  // matters: a later group replaces methods of the same name, so base classes must come before the
  // classes derived from them.
  add(dynamic_cast<aggregate_c*>(_object) != nullptr, kind_aggregate, aggregate_methods);
  add(dynamic_cast<scene_c*>(_object) != nullptr, kind_scene, scene_methods);
  add(dynamic_cast<geom_object_c*>(_object) != nullptr, kind_geom_object, geom_object_methods);
  add(dynamic_cast<sprite_c*>(_object) != nullptr, kind_sprite, sprite_methods);
  add(dynamic_cast<anim_sprite_c*>(_object) != nullptr, kind_anim_sprite, anim_sprite_methods);
  add(dynamic_cast<flare_c*>(_object) != nullptr, kind_flare, flare_methods);
  add(dynamic_cast<emitter_c*>(_object) != nullptr, kind_emitter, emitter_methods);
  add(dynamic_cast<trail_c*>(_object) != nullptr, kind_trail, trail_methods);
  add(dynamic_cast<sky_box_c*>(_object) != nullptr, kind_sky_box, sky_box_methods);
  add(dynamic_cast<terrain_c*>(_object) != nullptr, kind_terrain, terrain_methods);
  add(dynamic_cast<water_c*>(_object) != nullptr, kind_water, water_methods);
  add(dynamic_cast<forest_c*>(_object) != nullptr, kind_forest, forest_methods);
  return PushTable(_state, Identity(_object), entry, typeid(*_object), groups);
}

int PushEntity(lua_State* _state, entity_c* _entity)
{
  if (auto* camera = dynamic_cast<camera_c*>(_entity)) return PushCamera(_state, camera);
  if (auto* light = dynamic_cast<light_c*>(_entity)) return PushLight(_state, light);
  if (auto* object = dynamic_cast<null_object_c*>(_entity)) return PushSceneObject(_state, object);
  return 0;
}

int lua_scene::PushAnyEntity(lua_State* _state, entity_c* _entity)
{
  if (auto* bone = dynamic_cast<bone_c*>(_entity)) return PushBone(_state, bone);
  return PushEntity(_state, _entity);
}

int PushCamera(lua_State* _state, camera_c* _camera)
{
  if (_camera == nullptr) return 0;
  binding_state_c::entry_t entry{kind_entity | kind_camera, _camera, nullptr, nullptr};
  return PushTable(_state, Identity(_camera), entry, typeid(*_camera), {entity_methods, camera_methods});
}

int PushLight(lua_State* _state, light_c* _light)
{
  if (_light == nullptr) return 0;
  binding_state_c::entry_t entry{kind_entity | kind_light, _light, nullptr, nullptr};
  return PushTable(_state, Identity(_light), entry, typeid(*_light), {entity_methods, light_methods});
}

int PushBone(lua_State* _state, bone_c* _bone)
{
  if (_bone == nullptr) return 0;
  binding_state_c::entry_t entry{kind_entity | kind_bone, _bone, nullptr, nullptr};
  return PushTable(_state, Identity(_bone), entry, typeid(*_bone), {entity_methods, bone_methods});
}

int PushMaterial(lua_State* _state, material_c* _material)
{
  if (_material == nullptr) return 0;
  // No kind_entity here, so CheckEntity refuses a material's table rather than returning its null
  // entity pointer.
  binding_state_c::entry_t entry{kind_material, nullptr, _material, nullptr};
  return PushTable(_state, Identity(_material), entry, typeid(*_material), {material_methods});
}

int PushMesh(lua_State* _state, mesh_c* _mesh)
{
  if (_mesh == nullptr) return 0;
  binding_state_c::entry_t entry{kind_mesh, nullptr, nullptr, _mesh};
  return PushTable(_state, Identity(_mesh), entry, typeid(*_mesh), {mesh_methods});
}

// Returns the address stored in the table without looking it up in the binding, so it identifies
// an object but does not prove its class. Null stands for a non-table or a "this" of another type.
void* GetThis(lua_State* _state, int _index)
{
  if (!lua_istable(_state, _index)) return nullptr;
  lua_getfield(_state, _index, "this");
  void* pointer = lua_type(_state, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(_state, -1) : nullptr;
  lua_pop(_state, 1);
  return pointer;
}

// --- Taking objects back.

entity_c* lua_scene::CheckEntity(lua_State* _state, int _index, uint _kind)
{
  return CheckEntry(_state, _index, _kind | kind_entity).entity;
}

material_c* lua_scene::CheckMaterial(lua_State* _state, int _index)
{
  return CheckEntry(_state, _index, kind_material).material;
}

mesh_c* lua_scene::CheckMesh(lua_State* _state, int _index)
{
  return CheckEntry(_state, _index, kind_mesh).mesh;
}

// --- Ownership.

void lua_scene::CheckDetachable(lua_State* _state, const void* _object)
{
  const binding_state_c& binding = GetBinding(_state);
  bool holds_root = binding.root != nullptr && _object == binding.root;
  // An object that is not the root itself may still hold it, as a geometry object holds the
  // material whose comment is running; taking it out would put the script's own object into a
  // detached pool. With no root nothing is refused.
  if (!holds_root && binding.root != nullptr) {
    const auto entry = binding.objects.find(_object);
    // kind_null_object is set only by PushSceneObject, which stores a null_object_c, so the
    // static_cast below holds.
    if (entry != binding.objects.end() && (entry->second.kinds & kind_null_object) != 0)
      holds_root = Contains(static_cast<null_object_c*>(entry->second.entity), binding.root);
  }
  if (holds_root) throw script_error_c("a script cannot take out the object it runs on");
}

void lua_scene::Detach(lua_State* _state, entity_c* _entity)
{
  Take(GetBinding(_state).detached_entities, _entity);
}

void lua_scene::Detach(lua_State* _state, material_c* _material)
{
  Take(GetBinding(_state).detached_materials, _material);
}

void lua_scene::Detach(lua_State* _state, mesh_c* _mesh)
{
  Take(GetBinding(_state).detached_meshes, _mesh);
}

// Ends the binding's ownership so that the object can go back into the graph. The unique_ptr is
// released before its entry is erased, otherwise erasing would delete the object. An object found
// in no pool still has another owner, hence the error.
void lua_scene::Claim(lua_State* _state, const void* _object, const char* _what)
{
  binding_state_c& binding = GetBinding(_state);
  const auto release = [&](auto& _pool) {
    const auto found = _pool.find(_object);
    if (found == _pool.end()) return false;
    (void)found->second.release();
    _pool.erase(found);
    return true;
  };
  if (release(binding.detached_entities) || release(binding.detached_materials) ||
      release(binding.detached_meshes))
    return;
  char message[256];
  std::snprintf(message, sizeof message, "%s already belongs to the scene; remove or detach it first", _what);
  throw script_error_c(message);
}

// Looks for the container within the node to be inserted, the node itself included, because such
// an insertion would close a circle in the graph that Contains would follow without end.
void lua_scene::CheckNotInside(const null_object_c* _container, const null_object_c* _node)
{
  if (Contains(_node, Identity(_container)))
    throw script_error_c("an object cannot be put into itself or its own parts");
}

// --- Comment scripts.

namespace {

// The material takes precedence when both pointers are set; with neither, the script's "this" is
// nil. The name serves the error messages.
struct comment_run_t {
  entity_c* entity = nullptr;
  material_c* material = nullptr;
  std::string name;
};

// Opened through lua_cpcall with the run as its light userdata.
int SetUpCommentState(lua_State* _state)
{
  auto* run = static_cast<comment_run_t*>(lua_touserdata(_state, 1));
  lua_settop(_state, 0);
  RegisterMathLibrary(_state);
  binding_state_c& binding = GetBinding(_state);
  const int pushed =
      run->material != nullptr ? PushMaterial(_state, run->material) : PushAnyEntity(_state, run->entity);
  // lua_setfield takes a value from the stack, so an object that pushed nothing needs a nil in its
  // place.
  if (pushed == 0) lua_pushnil(_state);
  lua_setfield(_state, LUA_GLOBALSINDEX, "this");
  binding.root = run->material != nullptr ? Identity(run->material)
                                          : (run->entity != nullptr ? Identity(run->entity) : nullptr);
  return 0;
}

std::string TakeMessage(lua_State* _state)
{
  std::string text = lua_sandbox_c::PopErrorText(_state, "unknown Lua error");
  lua_settop(_state, 0);
  return text;
}

// Runs setup, loading and the call as one chain: the first failure skips the rest, and every path
// past the test of OpenState's result reaches lua_close.
std::string RunComment(const char* _text, comment_run_t& _run)
{
  const std::string script = MakeCommentScript(_text);
  // The comments of one file share its Lua's memory total and load budget.
  const std::shared_ptr<model_lua_c> lua = model_lua_c::ForNewCode();
  lua_State* state = lua->GetSandbox().OpenState();
  if (state == nullptr) return "not enough memory";
  std::string error;
  // lua_cpcall runs the setup in protected mode, so running out of memory there comes back as a
  // status instead of ending in Lua's panic function.
  if (lua_cpcall(state, Protected<SetUpCommentState>, &_run) != 0) {
    error = TakeMessage(state);
  } else if (lua->GetSandbox().LoadText(state, script.data(), script.size(), script.c_str()) != lua_status_ok) {
    error = TakeMessage(state);
  } else if (lua->Call(state, 0, 0, model_lua_c::budget_e::load, "comment script of \"" + _run.name + "\"",
                       comment_instruction_budget, comment_time_budget) != lua_status_ok) {
    error = TakeMessage(state);
  }
  // Closing destroys the objects the script took out of the graph.
  lua_close(state);
  if (!error.empty()) lua->TellCommentFailure(_run.name, error);
  return error;
}

} // namespace

// A comment may start with the bare method call: "Foo()" becomes "this:Foo()", while "this:Foo()"
// is kept as it is. Only the start of the text is completed, so later statements need their own
// "this:". Null is treated as empty and gives just "this:".
std::string MakeCommentScript(const char* _text)
{
  if (_text == nullptr) _text = "";
  if (strncasecmp(_text, "this:", 5) == 0) return _text;
  return std::string("this:") + _text;
}

namespace {

// A failed script's error reaches only the renderer's log: the record names
// it apart, so that a run that looks for failures can find them.
std::string CountCommentRun(std::string _error)
{
  usage_record_c::Count("reader", _error.empty() ? "comment script" : "comment script failed");
  return _error;
}

} // namespace

std::string RunCommentScript(const char* _text, entity_c* _object)
{
  comment_run_t run;
  run.entity = _object;
  // A null object is allowed: the name stays empty and SetUpCommentState gives the script a nil.
  if (_object != nullptr) run.name = _object->name.GetStdString();
  return CountCommentRun(RunComment(_text, run));
}

std::string RunCommentScript(const char* _text, material_c* _material)
{
  comment_run_t run;
  run.material = _material;
  if (_material != nullptr) run.name = _material->name.GetStdString();
  return CountCommentRun(RunComment(_text, run));
}
