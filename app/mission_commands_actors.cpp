// The commands that act on objects that exist: removing them, reading their
// place, their team, events, animations, robots on their track, the
// planes' weapons and steering, and the AI planes' orders.

#include "app/mission_commands.h"

#include "actors/big_plane.h"
#include "actors/plane.h"
#include "actors/plane_ai.h"
#include "actors/robot.h"
#include "app/state_game.h"
#include "scene/null_object.h"
#include "world/game_event.h"
#include "world/game_object.h"
#include "world/gom.h"

// The object stays with the manager until its next update pools it (a
// destruction hook may remove an object whose Hit is still running). The
// pool hands it out again: an event still scheduled for it would reach
// whatever it becomes next.
int CommandRemoveObject(lua_State* _state, mission_c& _mission)
{
  state_game_c& level = *_mission.GetLevel();
  ForEachObject(_state, 1, _mission, [&level](game_object_c& _object) {
    _object.Remove();
    level.RemoveEvents(&_object);
  });
  return 0;
}

int CommandGetPosition(lua_State* _state, mission_c& _mission)
{
  const game_object_c* object = _mission.GetGameObject(GetIntArgument(_state, 1));
  mission_c::PushVector(_state, object != nullptr ? object->GetPosition() : vector3_c(0.0f, 0.0f, 0.0f));
  return 1;
}

int CommandSetIFF(lua_State* _state, mission_c& _mission)
{
  const int team = GetIntArgument(_state, 2);
  ForEachObject(_state, 1, _mission, [team](game_object_c& _object) { _object.SetTeam(team); });
  return 0;
}

// The value counts from three arguments on, the sender only with exactly
// four.
int CommandSendEvent(lua_State* _state, mission_c& _mission)
{
  const int count = lua_gettop(_state);
  game_event_t event;
  event.code = GetIntArgument(_state, 2);
  event.value = count >= 3 ? GetNumberArgument(_state, 3) : 0.0f;
  event.sender = count == 4 ? _mission.GetGameObject(GetIntArgument(_state, 4)) : nullptr;
  ForEachObject(_state, 1, _mission, [&event](game_object_c& _object) { _object.OnEvent(&event); });
  return 0;
}

// One id only: a table reads as id 0, which names nothing.
int CommandTurnOff(lua_State* _state, mission_c& _mission)
{
  if (game_object_c* object = _mission.GetGameObject(GetIntArgument(_state, 1))) {
    game_event_t event;
    event.code = POL1_TURN_OFF;
    object->OnEvent(&event);
  }
  return 0;
}

int CommandResetAnim(lua_State* _state, mission_c& _mission)
{
  const float now = _mission.GetLevel()->GetLevelTime();
  ForEachObject(_state, 1, _mission, [now](game_object_c& _object) {
    if (null_object_c* model = _object.GetModel())
      model->time_offset = now;
  });
  return 0;
}

int CommandEnableWeapon(lua_State* _state, mission_c& _mission)
{
  const class_id_t class_id = GetClassIdArgument(_state, 2);
  const class_id_t param_id = GetClassIdArgument(_state, 3);
  const bool enable = GetFlagArgument(_state, 4);
  ForEachObject(_state, 1, _mission, [&](game_object_c& _object) {
    if (auto* plane = dynamic_cast<game_object_plane_c*>(&_object))
      plane->EnableWeapon(class_id, param_id, enable);
  });
  return 0;
}

int CommandEnableAllWeapons(lua_State* _state, mission_c& _mission)
{
  const bool enable = GetFlagArgument(_state, 2);
  ForEachObject(_state, 1, _mission, [enable](game_object_c& _object) {
    if (auto* plane = dynamic_cast<game_object_plane_c*>(&_object))
      plane->EnableAllWeapons(enable);
  });
  return 0;
}

int CommandSetSecondaryWeapon(lua_State* _state, mission_c& _mission)
{
  const class_id_t class_id = GetClassIdArgument(_state, 2);
  const class_id_t param_id = GetClassIdArgument(_state, 3);
  ForEachObject(_state, 1, _mission, [&](game_object_c& _object) {
    if (auto* plane = dynamic_cast<game_object_plane_c*>(&_object))
      plane->SetSecondaryWeapon(class_id, param_id);
  });
  return 0;
}

int CommandDisableSteering(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->DisableSteering(GetFlagArgument(_state, 1) ? 1 : 0);
  return 0;
}

namespace {

// Calls _order on each AI plane of the ids argument.
template <typename order_t>
void OrderAiPlanes(lua_State* _state, mission_c& _mission, order_t&& _order)
{
  ForEachObject(_state, 1, _mission, [&](game_object_c& _object) {
    if (auto* plane = dynamic_cast<game_object_plane_ai2_c*>(&_object))
      _order(*plane);
  });
}

} // namespace

// Around where the centre object is now.
int CommandPatrolArea(lua_State* _state, mission_c& _mission)
{
  const game_object_c* centre = _mission.GetGameObject(GetIntArgument(_state, 2));
  if (centre == nullptr)
    return 0;
  const vector3_c point = centre->GetPosition();
  const float radius = GetNumberArgument(_state, 3);
  OrderAiPlanes(_state, _mission, [&](game_object_plane_ai2_c& _plane) { _plane.Patrol(point, radius); });
  return 0;
}

int CommandAttackTarget(lua_State* _state, mission_c& _mission)
{
  game_object_c* target = _mission.GetGameObject(GetIntArgument(_state, 2));
  if (target == nullptr)
    return 0;
  OrderAiPlanes(_state, _mission, [target](game_object_plane_ai2_c& _plane) { _plane.Attack(target); });
  return 0;
}

int CommandGuardObject(lua_State* _state, mission_c& _mission)
{
  game_object_c* guarded = _mission.GetGameObject(GetIntArgument(_state, 2));
  if (guarded == nullptr)
    return 0;
  const float distance = GetNumberArgument(_state, 3);
  OrderAiPlanes(_state, _mission, [&](game_object_plane_ai2_c& _plane) { _plane.Guard(guarded, distance); });
  return 0;
}

// The big plane's parts by their names, in the order of their ids; no value
// for any other object.
int CommandGetSubObjects(lua_State* _state, mission_c& _mission)
{
  auto* plane = dynamic_cast<big_plane_c*>(_mission.GetGameObject(GetIntArgument(_state, 1)));
  if (plane == nullptr)
    return 0;
  lua_newtable(_state);
  for (const auto& [part_id, part] : plane->GetSubObjects()) {
    lua_pushstring(_state, part.id_text.GetData());
    lua_pushnumber(_state, part.object_id);
    lua_settable(_state, -3);
  }
  return 1;
}

int CommandSetObjectOnTrack(lua_State* _state, mission_c& _mission)
{
  const float speed = GetNumberArgument(_state, 2);
  ForEachObject(_state, 1, _mission, [speed](game_object_c& _object) {
    if (auto* robot = dynamic_cast<robot_c*>(&_object))
      robot->SetTrackSpeed(speed);
  });
  return 0;
}
