// The commands that create game objects (one by one, from an editor scene,
// from the vertices of a geometry) and decorative visuals, and that load
// editor scenes into the world.

#include "app/mission_commands.h"

#include "actors/big_plane.h"
#include "actors/robot.h"
#include "app/application.h"
#include "app/mission_footprint.h"
#include "app/settings.h"
#include "app/state_game.h"
#include "app/system.h"
#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/node_bytes.h"
#include "scene/forest.h"
#include "scene/water.h"
#include "scene/scene.h"
#include "scenefiles/scene_document.h"
#include "scenefiles/walk_path.h"
#include "world/game_object.h"
#include "world/gom.h"
#include "world/object_desc.h"
#include "world/object_factory.h"
#include "world/parameter_registry.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The table CreateObjectsFromSce returns names this many objects at most.
constexpr size_t named_objects_limit = 64;
// Below this graphic detail the editor scenes' forests are left out.
constexpr float forest_detail = 0.5f;

// The walk path that a record's parameter "path" names in the scenes the
// mission loaded, or null.
walk_path_c* FindWalkPath(const mission_c& _mission, const scene_object_t& _record)
{
  for (const std::unique_ptr<parameter_c>& parameter : _record.parameters) {
    if (parameter->name != "path" || parameter->GetType() != parameter_type_string)
      continue;
    const std::string& name = static_cast<const parameter_string_c&>(*parameter).value;
    for (const std::unique_ptr<scene_document_c>& document : _mission.GetSceneDocuments()) {
      parameter_object_c* object = document->FindParameterObject(name.c_str());
      if (object != nullptr && object->GetType() == parameter_object_walk_path)
        return static_cast<walk_path_c*>(object);
    }
    return nullptr;
  }
  return nullptr;
}

// The class and parameter-set names of a template file: the first four and
// the next four characters of its name.
std::pair<std::string, std::string> GetTemplateNames(const string_c& _file)
{
  std::string name = _file.GetData();
  const size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos)
    name.erase(0, slash + 1);
  return {name.substr(0, 4), name.size() > 4 ? name.substr(4, 4) : std::string()};
}

// A file name in an error: far longer than any the game's data has, far
// shorter than the error's text may be.
constexpr size_t longest_shown_name = 256;

// The class of the player's plane.
constexpr class_id_t player_ship_class = MakeClassId("usrp");

// What a request names of a class or a parameter set: the name as the
// script gave it, far longer than any the game's types have.
constexpr size_t longest_shown_id_name = 64;

std::string QuoteName(const char* _name)
{
  return "'" + lua_sandbox_c::BoundText(_name, longest_shown_id_name) + "'";
}

system_c* GetSystem(mission_c& _mission)
{
  return _mission.GetLevel()->GetOwner()->GetSystem();
}

// A visual of the file, not shared through the cache, placed and scaled.
// The arguments are read first: a bad one must not leave the visual
// loaded and owned by no one.
null_object_c* LoadVisual(lua_State* _state, mission_c& _mission)
{
  const char* file = GetFileNameArgument(_state, 1);
  const vector3_c position = mission_c::GetVectorArgument(_state, 2);
  const float scale = GetNumberArgument(_state, 3);
  command_footprint_c footprint(_state, _mission);
  null_object_c* visual = GetSystem(_mission)->LoadObject(file, false);
  try {
    footprint.Get().Charge(EstimateNodeBytes(visual));
  } catch (...) {
    GetSystem(_mission)->ReleaseObject(visual);
    throw;
  }
  visual->position = position;
  visual->scale = vector3_c(scale, scale, scale);
  return visual;
}

} // namespace

void ThrowNamingRequest(const char* _class_name, const char* _param_name)
{
  try {
    throw;
  } catch (const std::runtime_error& _error) {
    if (typeid(_error) != typeid(std::runtime_error))
      throw;
    const class_id_t class_id = MakeClassId(_class_name);
    const std::string class_name = QuoteName(_class_name);
    const std::string param_name = QuoteName(_param_name);
    // The new object reports the first parameter it misses, which names
    // some parameter of the game's, not what the script asked for.
    if (object_factory_c::GetInstance().FindClass(class_id) != nullptr &&
        !param_registry_c::GetInstance().HoldsParamSet(class_id, MakeClassId(_param_name)))
      throw std::runtime_error("class " + class_name + " has no parameter set " + param_name);
    throw std::runtime_error(std::string(_error.what()) + " (class " + class_name + ", parameter set " + param_name +
                             ")");
  }
}

void ThrowNamingScene(const char* _scene)
{
  const std::string named_by = "scene \"" + lua_sandbox_c::BoundText(_scene, longest_shown_name) + "\": ";
  try {
    throw;
  } catch (const file_error_c& _error) {
    // The file shell names the scene as given or from the current folder.
    if (_error.path == path_c(_scene) || _error.path == MakeFullPath(_scene))
      throw;
    throw file_error_c(_error.path, _error.GetCause(), (named_by + _error.what()).c_str());
  } catch (const std::runtime_error& _error) {
    if (typeid(_error) != typeid(std::runtime_error))
      throw;
    throw std::runtime_error(named_by + _error.what());
  }
}

void CheckOnePlayerShip(mission_c& _mission)
{
  std::vector<int> ids;
  if (_mission.GetGameObjectManager()->GetGameObjectIds(player_ship_class, ids) > 1)
    throw std::runtime_error("More then one player ships!");
}

int CommandCreateObject(lua_State* _state, mission_c& _mission)
{
  object_desc_t desc;
  const char* class_name = GetStringArgument(_state, 1);
  const char* param_name = GetStringArgument(_state, 2);
  desc.class_id = MakeClassId(class_name);
  desc.param_id = MakeClassId(param_name);
  desc.position = mission_c::GetVectorArgument(_state, 3);
  const vector3_c angles = mission_c::GetAnglesArgument(_state, 4);
  desc.orientation = euler_c(angles.x, angles.y, angles.z);
  const float scale = GetNumberArgument(_state, 5);
  desc.scale = scale == 0.0f ? 1.0f : scale;
  const command_footprint_c footprint(_state, _mission);
  int id = 0;
  try {
    id = _mission.GetGameObjectManager()->AddGameObject(desc, 0);
  } catch (...) {
    ThrowNamingRequest(class_name, param_name);
  }
  if (desc.class_id == player_ship_class)
    CheckOnePlayerShip(_mission);
  lua_pushnumber(_state, id);
  return 1;
}

int CommandCreateObjectsFromSce(lua_State* _state, mission_c& _mission)
{
  const char* file = GetFileNameArgument(_state, 1);
  scene_object_list_c list;
  list.Load(file);
  const command_footprint_c footprint(_state, _mission);
  gom_c& gom = *_mission.GetGameObjectManager();
  std::vector<std::pair<const string_c*, int>> named;
  for (const scene_object_t& record : list.objects) {
    if (record.template_index < 0 || size_t(record.template_index) >= list.templates.size())
      throw file_error_c(file, file_error_c::cause_invalid_data);
    walk_path_c* path = FindWalkPath(_mission, record);
    const auto [class_name, param_name] = GetTemplateNames(list.templates[size_t(record.template_index)]);
    const class_id_t class_id = MakeClassId(class_name.c_str());
    const class_id_t param_id = MakeClassId(param_name.c_str());
    object_desc_t desc;
    desc.class_id = class_id;
    desc.param_id = param_id;
    desc.position = record.position;
    desc.orientation = record.rotation;
    desc.scale = 1.0f;
    int id = 0;
    try {
      id = gom.AddGameObject(desc, 0);
    } catch (...) {
      ThrowNamingRequest(class_name.c_str(), param_name.c_str());
    }
    if (class_id == player_ship_class)
      CheckOnePlayerShip(_mission);
    // Entries of a generated group come into being only when looked up.
    if (basic_game_object_c* object = id > 0 ? gom.GetGameObject(id) : nullptr) {
      if (path != nullptr) {
        if (auto* robot = dynamic_cast<robot_c*>(object))
          robot->SetWalkPath(path);
        else if (auto* plane = dynamic_cast<big_plane_c*>(object))
          plane->SetPath(path);
      }
      object->SetName(record.name);
      object->SetLuaState(_mission.GetLuaState());
    }
    if (named.size() < named_objects_limit)
      named.emplace_back(&record.name, id);
  }
  if (named.empty())
    return 0;
  lua_newtable(_state);
  for (const auto& [name, id] : named) {
    lua_pushstring(_state, name->GetData());
    lua_pushnumber(_state, id);
    lua_settable(_state, -3);
  }
  return 1;
}

int CommandCreateObjectsFromGeometry(lua_State* _state, mission_c& _mission)
{
  const char* file = GetFileNameArgument(_state, 1);
  const vector3_c position = mission_c::GetVectorArgument(_state, 2);
  const vector3_c angles = mission_c::GetAnglesArgument(_state, 3);
  const vector3_c direction(euler_c(angles.x, angles.y, angles.z));
  // Charged object by object: a geometry of many vertices stops at the
  // bound, not after it.
  const command_footprint_c footprint(_state, _mission);
  CreateObjectsFromGeometryHelper(_mission.GetGameObjectManager(), file, position, direction,
                                  GetNumberArgument(_state, 4), GetNumberArgument(_state, 5));
  CheckOnePlayerShip(_mission);
  return 0;
}

int CommandCreateMergedVisual(lua_State* _state, mission_c& _mission)
{
  std::unique_ptr<null_object_c> visual(GetSystem(_mission)->LoadObject(GetFileNameArgument(_state, 1), false));
  state_game_c& level = *_mission.GetLevel();
  auto* group = dynamic_cast<aggregate_c*>(visual.get());
  command_footprint_c(_state, _mission).Get().Charge(EstimateNodeBytes(visual.get()));
  if (group == nullptr) {
    level.AddObject(visual.release());
    return 0;
  }
  const std::vector<null_object_c*> children = group->GetObjects().ToVector();
  for (null_object_c* child : children) {
    group->RemoveObject(child);
    level.AddObject(child);
  }
  return 0;
}

int CommandCreateVisual(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->AddObject(LoadVisual(_state, _mission));
  return 0;
}

int CommandCreateBackVisual(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->AddSkyObject(LoadVisual(_state, _mission));
  return 0;
}

int CommandLoadSce(lua_State* _state, mission_c& _mission)
{
  state_game_c& level = *_mission.GetLevel();
  const char* file = GetFileNameArgument(_state, 1);
  auto document = std::make_unique<scene_document_c>();
  try {
    document->Load(file, level.GetOwner()->GetRenderer());
  } catch (...) {
    ThrowNamingScene(file);
  }
  if (level.GetOwner()->GetSettings()->options.graphic_detail < forest_detail)
    document->forests.clear();
  command_footprint_c(_state, _mission).Get().Charge(EstimateDocumentBytes(*document));
  if (scene_c* world = level.GetWorldScene())
    document->AddToAggregate(*world);
  for (const std::unique_ptr<water_object_c>& water : document->waters) {
    if (water->visual != nullptr)
      level.AddRayTestObject(water->visual);
  }
  // A forest's meshes would be made where it is first drawn, in a frame:
  // they are made here, so that what they take, the driver's copies too,
  // is this command's.
  for (const std::unique_ptr<forest_object_c>& forest : document->forests) {
    if (forest->visual != nullptr) {
      forest->visual->RebuildMeshes();
      level.AddPrewarmPoint(forest->visual);
    }
  }
  _mission.AddSceneDocument(std::move(document));
  return 0;
}
