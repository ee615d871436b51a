#include "app/mission.h"

#include "app/state_game.h"
#include "foundation/ifs_file.h"
#include "foundation/lua_bridge.h"
#include "world/game_object.h"
#include "world/gom.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

constexpr float degrees_to_radians = 0.017453292f;

// --- Commands.

int CommandWait(lua_State* _state, mission_c& _mission)
{
  return _mission.Wait(_state, float(lua_tonumber(_state, 1)));
}

int CommandEndMission(lua_State* _state, mission_c& _mission)
{
  return _mission.EndMission(_state, int(lua_tonumber(_state, 1)));
}

int CommandGameArea(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->GameArea(mission_c::GetVectorArgument(_state, 1), mission_c::GetVectorArgument(_state, 2));
  return 0;
}

int CommandUserGameArea(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->SetUserGameArea(mission_c::GetVectorArgument(_state, 1),
                                       mission_c::GetVectorArgument(_state, 2));
  return 0;
}

int CommandCreateObject(lua_State* _state, mission_c& _mission)
{
  object_desc_t desc;
  const char* class_name = lua_tostring(_state, 1);
  const char* param_name = lua_tostring(_state, 2);
  desc.class_id = MakeClassId(class_name != nullptr ? class_name : "");
  desc.param_id = MakeClassId(param_name != nullptr ? param_name : "");
  desc.position = mission_c::GetVectorArgument(_state, 3);
  const vector3_c angles = mission_c::GetAnglesArgument(_state, 4);
  desc.orientation = euler_c(angles.x, angles.y, angles.z);
  const float scale = float(lua_tonumber(_state, 5));
  desc.scale = scale == 0.0f ? 1.0f : scale;
  const int id = _mission.GetLevel()->GetGameObjectManager()->AddGameObject(desc, 0);
  lua_pushnumber(_state, id);
  return 1;
}

template <mission_c::command_body_t body>
int Dispatch(lua_State* _state)
{
  return mission_c::RunCommand(_state, body);
}

const struct {
  const char* name;
  lua_CFunction function;
} commands[] = {
    {"Wait", Dispatch<CommandWait>},
    {"GameArea", Dispatch<CommandGameArea>},
    {"UserGameArea", Dispatch<CommandUserGameArea>},
    {"CreateObject", Dispatch<CommandCreateObject>},
    {"EndMission", Dispatch<CommandEndMission>},
};

// lua_load's reader: the file's remaining bytes in pieces of at most 512.
struct script_reader_t {
  ifs_file_c* file;
  char buffer[512];
};

const char* ReadScriptPiece(lua_State*, void* _data, size_t* _size)
{
  auto* reader = static_cast<script_reader_t*>(_data);
  *_size = reader->file->Read(reader->buffer, sizeof(reader->buffer));
  return *_size > 0 ? reader->buffer : nullptr;
}

std::string PopMessage(lua_State* _state)
{
  const char* text = lua_tostring(_state, -1);
  std::string message = text != nullptr ? text : "";
  lua_pop(_state, 1);
  return message;
}

} // namespace

mission_c::mission_c(const char* _script, state_game_c* _level) : level(_level)
{
  state = luaL_newstate();
  if (state == nullptr)
    throw std::bad_alloc();
  try {
    OpenBaseLibrary(state);
    OpenMathLibrary(state);
    RegisterCommands();
    thread = lua_newthread(state);
    // Anchored in the registry for the state's lifetime.
    luaL_ref(state, LUA_REGISTRYINDEX);
    Load(_script);
    Resume();
  } catch (...) {
    lua_close(state);
    throw;
  }
}

mission_c::~mission_c()
{
  lua_close(state);
}

void mission_c::RegisterCommands()
{
  for (const auto& command : commands) {
    lua_pushstring(state, command.name);
    lua_pushlightuserdata(state, this);
    lua_pushcclosure(state, command.function, 1);
    lua_settable(state, LUA_GLOBALSINDEX);
  }
}

void mission_c::Load(const char* _script)
{
  ifs_file_c file(_script);
  script_reader_t reader{&file, {}};
  const lua_status_e status = ToLuaStatus(lua_load(thread, ReadScriptPiece, &reader, _script));
  if (status == lua_status_memory_error)
    throw std::bad_alloc();
  if (status != lua_status_ok)
    throw std::runtime_error(PopMessage(thread));
}

void mission_c::Resume()
{
  const lua_status_e status = ResumeLua(thread, 0);
  if (command_error) {
    std::exception_ptr error = command_error;
    command_error = nullptr;
    std::rethrow_exception(error);
  }
  if (status == lua_status_memory_error)
    throw std::bad_alloc();
  if (status != lua_status_ok)
    throw std::runtime_error(PopMessage(thread));
}

void mission_c::Tick(float _time)
{
  if (fog_object != nullptr)
    level->SetDynamicFogFactor(GetFogFactor(fog_object->GetPosition().y, fog_low, fog_high));
  if (waiting && _time >= wake_time) {
    waiting = false;
    Resume();
  }
}

void mission_c::SetDynamicFogObject(game_object_c* _object, float _low, float _high)
{
  fog_object = _object;
  fog_low = _low;
  fog_high = _high;
}

float mission_c::GetFogFactor(float _height, float _low, float _high)
{
  if (_high == _low)
    return _height >= _high ? 1.0f : 0.0f;
  return std::clamp((_height - _low) / (_high - _low), 0.0f, 1.0f);
}

mission_c& mission_c::FromUpvalue(lua_State* _state)
{
  return *static_cast<mission_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
}

int mission_c::RunCommand(lua_State* _state, command_body_t _body)
{
  mission_c& mission = FromUpvalue(_state);
  // Lua unwinds by long jumps: the error is raised once nothing here needs
  // destroying.
  char message[512];
  try {
    return _body(_state, mission);
  } catch (const std::exception& _error) {
    std::strncpy(message, _error.what(), sizeof(message) - 1);
    message[sizeof(message) - 1] = '\0';
    mission.command_error = std::current_exception();
  }
  lua_pushstring(_state, message);
  return lua_error(_state);
}

vector3_c mission_c::GetVectorArgument(lua_State* _state, int _index)
{
  float values[3];
  for (int k = 0; k < 3; ++k) {
    lua_pushnumber(_state, k + 1);
    lua_gettable(_state, _index);
    values[k] = float(lua_tonumber(_state, -1));
    lua_pop(_state, 1);
  }
  return vector3_c(values[0], values[1], values[2]);
}

vector3_c mission_c::GetAnglesArgument(lua_State* _state, int _index)
{
  return GetVectorArgument(_state, _index) * degrees_to_radians;
}

int mission_c::Wait(lua_State* _state, float _seconds)
{
  waiting = true;
  wake_time = level->GetLevelTime() + _seconds;
  return lua_yield(_state, 0);
}

int mission_c::EndMission(lua_State* _state, int _result)
{
  result = _result;
  return lua_yield(_state, 0);
}

// --- mission_manager_c

void mission_manager_c::Create(const char* _script)
{
  mission.reset();
  mission = std::make_unique<mission_c>(_script, level);
}

void mission_manager_c::Tick(float _time)
{
  if (mission)
    mission->Tick(_time);
}

int mission_manager_c::GetResult() const
{
  return mission ? mission->GetResult() : -1;
}

const std::vector<game_object_c*>& mission_manager_c::GetSpecialTargets() const
{
  static const std::vector<game_object_c*> none;
  return mission ? mission->GetSpecialTargets() : none;
}
