#pragma once

// The mission commands and the argument readers they share. Each command is
// registered by mission_c under its name; it reads its arguments with Lua's
// own conversions (a missing number is 0) and returns how many values it
// pushed.
//
// Files: mission_commands_setup.cpp (the level's look and set-up),
// mission_commands_objects.cpp (creating objects and visuals),
// mission_commands_flow.cpp (waits, talks, timers, messages, the end),
// mission_commands_targets.cpp (target groups and special targets),
// mission_commands_actors.cpp (acting on existing objects and AI planes),
// mission_commands_camera.cpp (the camera and one-shot effects).

#include "app/mission.h"
#include "foundation/lua_bridge.h"
#include "foundation/lua_file_name.h"
#include "world/class_id.h"

#include <stdexcept>
#include <string>

// --- Argument readers.

inline float GetNumberArgument(lua_State* _state, int _index)
{
  return float(lua_tonumber(_state, _index));
}

// Truncated toward zero. A number that no int holds (beyond the int range,
// NaN, infinite) throws the argument error, as a wrong kind does.
int GetIntArgument(lua_State* _state, int _index);

// Any value other than 0 is on.
inline bool GetFlagArgument(lua_State* _state, int _index)
{
  return lua_tonumber(_state, _index) != 0.0;
}

// A string (numbers turn into their text); anything else throws
// std::runtime_error, so no command passes a null name on.
const char* GetStringArgument(lua_State* _state, int _index);

// The class id of a name argument (its first four characters).
class_id_t GetClassIdArgument(lua_State* _state, int _index);

// Throws std::runtime_error naming the argument and what it is.
[[noreturn]] void ThrowArgumentError(lua_State* _state, int _index, const char* _expected);

// A file name: a string argument as GetStringArgument reads it; one that
// holds a NUL byte is refused as an invalid name (ToFileName). The command
// is told to name it (mission_c::NoteCommandFile).
inline const char* GetFileNameArgument(lua_State* _state, int _index)
{
  if (const char* name = ToFileName(_state, _index)) {
    mission_c::NoteCommandFile(_state, name);
    return name;
  }
  ThrowArgumentError(_state, _index, "string");
}

// The number truncated toward zero into _result; false when no int holds
// it.
bool TruncateToInt(double _number, int& _result);

// Calls _action with each id of an ids argument: one number, or the values
// of a table in lua_next order. Anything else throws std::runtime_error.
template <typename action_t>
void ForEachId(lua_State* _state, int _index, action_t&& _action)
{
  if (lua_type(_state, _index) == LUA_TNUMBER) {
    _action(GetIntArgument(_state, _index));
    return;
  }
  if (!lua_istable(_state, _index))
    ThrowArgumentError(_state, _index, "object id or table of ids");
  lua_pushnil(_state);
  while (lua_next(_state, _index) != 0) {
    int id = 0;
    const bool fits = TruncateToInt(lua_tonumber(_state, -1), id);
    lua_pop(_state, 1);
    if (!fits) {
      lua_pop(_state, 1);
      ThrowArgumentError(_state, _index, "table of object ids in the int range");
    }
    _action(id);
  }
}

// Calls _action with each live game object of an ids argument.
template <typename action_t>
void ForEachObject(lua_State* _state, int _index, mission_c& _mission, action_t&& _action)
{
  ForEachId(_state, _index, [&](int _id) {
    if (game_object_c* object = _mission.GetGameObject(_id))
      _action(*object);
  });
}

// --- What the commands make and read (mission_commands_objects.cpp).

// Called while an error of making objects of the class and parameter set
// that the script named is handled: throws it on. A standard error (the
// factory's, the manager's and the registry's end with a bare
// four-character id, in which a blank or cut name hides) gets the request
// after its text, the names quoted as the script gave them; when the class
// has no such parameter set, that is all it says, since the new object
// then reports the first parameter it misses. Other kinds go on as they
// are.
[[noreturn]] void ThrowNamingRequest(const char* _class_name, const char* _param_name);

// Called while an error of reading the scene file is handled: throws it
// on. An error about another file (a template the scene names) or a
// standard error of its reading says first which scene named it; the
// scene's own errors and other kinds go on as they are.
[[noreturn]] void ThrowNamingScene(const char* _scene);

// The level has one player plane at most: the command that made a second
// one throws std::runtime_error "More then one player ships!".
void CheckOnePlayerShip(mission_c& _mission);

// --- The commands, by file.

// mission_commands_setup.cpp
int CommandLockInGameMenu(lua_State* _state, mission_c& _mission);
int CommandMusic(lua_State* _state, mission_c& _mission);
int CommandGameArea(lua_State* _state, mission_c& _mission);
int CommandUserGameArea(lua_State* _state, mission_c& _mission);
int CommandRegisterTypes(lua_State* _state, mission_c& _mission);
int CommandReserveObjects(lua_State* _state, mission_c& _mission);
int CommandCameraParams(lua_State* _state, mission_c& _mission);
int CommandFogParams(lua_State* _state, mission_c& _mission);
int CommandDynamicFog(lua_State* _state, mission_c& _mission);
int CommandSkybox(lua_State* _state, mission_c& _mission);
int CommandSkyboxParams(lua_State* _state, mission_c& _mission);
int CommandPlanet(lua_State* _state, mission_c& _mission);
int CommandStarsEffect(lua_State* _state, mission_c& _mission);
int CommandDustEffect(lua_State* _state, mission_c& _mission);
int CommandPlanetAddSce(lua_State* _state, mission_c& _mission);
int CommandLight(lua_State* _state, mission_c& _mission);
int CommandLight2(lua_State* _state, mission_c& _mission);
int CommandAmbient(lua_State* _state, mission_c& _mission);
int CommandHUD(lua_State* _state, mission_c& _mission);
int CommandLoadingScreen(lua_State* _state, mission_c& _mission);
int CommandLoadingProgress(lua_State* _state, mission_c& _mission);

// mission_commands_objects.cpp
int CommandCreateObject(lua_State* _state, mission_c& _mission);
int CommandCreateObjectsFromSce(lua_State* _state, mission_c& _mission);
int CommandCreateObjectsFromGeometry(lua_State* _state, mission_c& _mission);
int CommandCreateMergedVisual(lua_State* _state, mission_c& _mission);
int CommandCreateVisual(lua_State* _state, mission_c& _mission);
int CommandCreateBackVisual(lua_State* _state, mission_c& _mission);
int CommandLoadSce(lua_State* _state, mission_c& _mission);

// mission_commands_flow.cpp
int CommandTimer(lua_State* _state, mission_c& _mission);
int CommandKillTimer(lua_State* _state, mission_c& _mission);
int CommandWait(lua_State* _state, mission_c& _mission);
int CommandWaitTalk(lua_State* _state, mission_c& _mission);
int CommandTalk(lua_State* _state, mission_c& _mission);
int CommandMessage(lua_State* _state, mission_c& _mission);
int CommandAddCyclicMessage(lua_State* _state, mission_c& _mission);
int CommandRemoveCyclicMessage(lua_State* _state, mission_c& _mission);
int CommandEndMission(lua_State* _state, mission_c& _mission);
int CommandFadeScreen(lua_State* _state, mission_c& _mission);
int CommandExitToMenu(lua_State* _state, mission_c& _mission);

// mission_commands_targets.cpp
int CommandRemoveTarget(lua_State* _state, mission_c& _mission);
int CommandAddTarget(lua_State* _state, mission_c& _mission);
int CommandWaitTarget(lua_State* _state, mission_c& _mission);
int CommandWaitAllTargets(lua_State* _state, mission_c& _mission);
int CommandWaitAnyTarget(lua_State* _state, mission_c& _mission);
int CommandAchivedDistance(lua_State* _state, mission_c& _mission);
int CommandAchived(lua_State* _state, mission_c& _mission);
int CommandAchivedAll(lua_State* _state, mission_c& _mission);
int CommandAchivedAny(lua_State* _state, mission_c& _mission);
int CommandAddSpecialTarget(lua_State* _state, mission_c& _mission);
int CommandRemoveSpecialTarget(lua_State* _state, mission_c& _mission);

// mission_commands_actors.cpp
int CommandRemoveObject(lua_State* _state, mission_c& _mission);
int CommandGetPosition(lua_State* _state, mission_c& _mission);
int CommandGetSubObjects(lua_State* _state, mission_c& _mission);
int CommandSetIFF(lua_State* _state, mission_c& _mission);
int CommandSendEvent(lua_State* _state, mission_c& _mission);
int CommandTurnOff(lua_State* _state, mission_c& _mission);
int CommandResetAnim(lua_State* _state, mission_c& _mission);
int CommandSetObjectOnTrack(lua_State* _state, mission_c& _mission);
int CommandEnableWeapon(lua_State* _state, mission_c& _mission);
int CommandEnableAllWeapons(lua_State* _state, mission_c& _mission);
int CommandSetSecondaryWeapon(lua_State* _state, mission_c& _mission);
int CommandDisableSteering(lua_State* _state, mission_c& _mission);
int CommandPatrolArea(lua_State* _state, mission_c& _mission);
int CommandAttackTarget(lua_State* _state, mission_c& _mission);
int CommandGuardObject(lua_State* _state, mission_c& _mission);

// mission_commands_camera.cpp
int CommandCameraTarget(lua_State* _state, mission_c& _mission);
int CommandCameraRotate(lua_State* _state, mission_c& _mission);
int CommandCameraMove(lua_State* _state, mission_c& _mission);
int CommandCameraReset(lua_State* _state, mission_c& _mission);
int CommandFreeCam(lua_State* _state, mission_c& _mission);
int CommandPlayFX(lua_State* _state, mission_c& _mission);
int CommandPlay3DSound(lua_State* _state, mission_c& _mission);
