// The commands of target groups (decided by the mission once a second) and
// of the special targets the HUD marks.

#include "app/mission_commands.h"

#include "app/state_game.h"
#include "scene/camera.h"
#include "world/game_object.h"
#include "world/gom.h"

#include <vector>

int CommandRemoveTarget(lua_State* _state, mission_c& _mission)
{
  _mission.RemoveTarget(GetIntArgument(_state, 1));
  return 0;
}

// The ids are not looked up here: the checks find out what became of them.
int CommandAddTarget(lua_State* _state, mission_c& _mission)
{
  const int kind = GetIntArgument(_state, 1);
  std::vector<int> ids;
  ForEachId(_state, 2, [&ids](int _id) { ids.push_back(_id); });
  const int centre = kind == 1 ? GetIntArgument(_state, 3) : 0;
  lua_pushnumber(_state, _mission.AddTarget(kind, std::move(ids), centre));
  return 1;
}

// Registered for the scripts that call them; waiting for targets is done
// with Wait and Achived.
int CommandWaitTarget(lua_State*, mission_c&)
{
  return 0;
}

int CommandWaitAllTargets(lua_State*, mission_c&)
{
  return 0;
}

int CommandWaitAnyTarget(lua_State*, mission_c&)
{
  return 0;
}

int CommandAchivedAll(lua_State*, mission_c&)
{
  return 0;
}

int CommandAchivedAny(lua_State*, mission_c&)
{
  return 0;
}

// Whether a robot still standing is strictly nearer to the camera than the
// distance.
int CommandAchivedDistance(lua_State* _state, mission_c& _mission)
{
  const float distance = GetNumberArgument(_state, 1);
  bool near = false;
  const camera_c* camera = distance > 0.0f ? _mission.GetLevel()->GetCameraObject() : nullptr;
  if (camera != nullptr) {
    std::vector<game_object_c*> robots;
    _mission.GetGameObjectManager()->GetGameObjectsOfClass(MakeClassId("robo"), robots);
    for (const game_object_c* robot : robots) {
      if (robot == nullptr || robot->IsRemoved() || robot->IsDestroyed())
        continue;
      if ((robot->GetPosition() - camera->position).LengthSquared() < distance * distance) {
        near = true;
        break;
      }
    }
  }
  lua_pushboolean(_state, near);
  return 1;
}

int CommandAchived(lua_State* _state, mission_c& _mission)
{
  lua_pushboolean(_state, _mission.IsAchieved(GetIntArgument(_state, 1)));
  return 1;
}

int CommandAddSpecialTarget(lua_State* _state, mission_c& _mission)
{
  const int kind = GetIntArgument(_state, 2);
  ForEachId(_state, 1, [&](int _id) {
    if (game_object_c* object = _mission.GetGameObject(_id)) {
      object->SetTargetKind(kind);
      _mission.AddSpecialTarget(object, _id);
    }
  });
  return 0;
}

int CommandRemoveSpecialTarget(lua_State* _state, mission_c& _mission)
{
  const int kind = GetIntArgument(_state, 2);
  ForEachObject(_state, 1, _mission, [&](game_object_c& _object) {
    _object.SetTargetKind(kind);
    _mission.RemoveSpecialTarget(&_object);
  });
  return 0;
}
