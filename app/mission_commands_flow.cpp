// The commands of the script's course: waits, talks, timers, messages, the
// fade and the two ends of a mission.

#include "app/mission_commands.h"

#include "app/application.h"
#include "app/hud.h"
#include "app/player.h"
#include "app/state_game.h"
#include "scene/scene.h"

// The timer's function is run as a coroutine, which Lua allows of Lua
// functions only. A name with no function yet is fine: the script may
// define it later.
int CommandTimer(lua_State* _state, mission_c& _mission)
{
  const char* name = GetStringArgument(_state, 1);
  // Tested before the timer is added, so a refused name leaves no timer behind.
  if (mission_c::NamesCFunction(_state, name))
    throw std::runtime_error("bad argument #1 to 'Timer' (Lua function expected, got C function)");
  _mission.AddTimer(name, GetNumberArgument(_state, 2));
  return 0;
}

int CommandKillTimer(lua_State* _state, mission_c& _mission)
{
  _mission.KillTimer(GetStringArgument(_state, 1));
  return 0;
}

int CommandWait(lua_State* _state, mission_c& _mission)
{
  // The result of Wait is handed to Lua as it is. A C function suspends its coroutine through its
  // return value, so a fixed 0 here could turn a wait into a plain return.
  return _mission.Wait(_state, GetNumberArgument(_state, 1));
}

int CommandWaitTalk(lua_State* _state, mission_c& _mission)
{
  // The delay is optional: a missing argument, nil or a table counts as 0 instead of being read as
  // a number. Lua's test also accepts numeric strings, so "1.5" passes as a number.
  const float delay = lua_isnumber(_state, 1) ? GetNumberArgument(_state, 1) : 0.0f;
  return _mission.WaitTalk(_state, delay);
}

int CommandTalk(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->Talk(GetIntArgument(_state, 1), GetFileNameArgument(_state, 2), GetNumberArgument(_state, 3));
  return 0;
}

int CommandMessage(lua_State* _state, mission_c& _mission)
{
  // The count must match exactly; extra arguments are refused as well as missing ones, before any
  // is read.
  if (lua_gettop(_state) != 4)
    throw std::runtime_error("CommandMessage expects 4 arguments");
  const char* text = GetStringArgument(_state, 1);
  // Checked ahead of the HUD lookup, so an unfit text is reported even in a level that has no HUD
  // to show it.
  mission_c::CheckMessageText("Message", text);
  const vector2_c position = mission_c::GetVector2Argument(_state, 2);
  const vector3_c color = mission_c::GetColorArgument(_state, 3);
  if (hud_c* hud = _mission.GetLevel()->GetHud())
    hud->ShowMessage(text, position, color, GetNumberArgument(_state, 4));
  return 0;
}

int CommandAddCyclicMessage(lua_State* _state, mission_c& _mission)
{
  if (lua_gettop(_state) != 5)
    throw std::runtime_error("CommandAddCyclicMessage expects 5 arguments");
  const char* text = GetStringArgument(_state, 1);
  const vector2_c position = mission_c::GetVector2Argument(_state, 2);
  const vector3_c color = mission_c::GetColorArgument(_state, 3);
  const float duration = GetNumberArgument(_state, 4);
  const float period = GetNumberArgument(_state, 5);
  // The number returned is the handle that RemoveCyclicMessage takes; a script that drops it has
  // nothing to name this message by later.
  lua_pushnumber(_state, _mission.AddCyclicMessage(text, position, color, duration, period));
  return 1;
}

int CommandRemoveCyclicMessage(lua_State* _state, mission_c& _mission)
{
  if (lua_gettop(_state) != 1)
    throw std::runtime_error("CommandRemoveCyclicMessage expects 1 argument (msg handle)");
  _mission.RemoveCyclicMessage(GetIntArgument(_state, 1));
  return 0;
}

int CommandEndMission(lua_State* _state, mission_c& _mission)
{
  // As with the waits, the mission's own return value decides what Lua does next, so it is passed
  // on untouched.
  return _mission.EndMission(_state, GetIntArgument(_state, 1));
}

int CommandFadeScreen(lua_State*, mission_c& _mission)
{
  scene_c* fade = _mission.GetLevel()->GetFadeScene();
  if (fade == nullptr)
    return 0;
  // Sets the fade's time range anew from the current application time, which starts it over. Start
  // and end are the scene's own, and the looping flag is read back and passed along because the
  // call takes it afresh; leaving it out would lose a looping fade's setting.
  fade->SetTimeRange(_mission.GetLevel()->GetApplicationTime(), fade->GetTimeRangeStart(), fade->GetTimeRangeEnd(),
                     (fade->GetFlags() & scene_looping) != 0);
  return 0;
}

// Only a result of 0 (or none) completes the career's mission.
int CommandExitToMenu(lua_State* _state, mission_c& _mission)
{
  state_game_c& level = *_mission.GetLevel();
  // With 0 the career records the mission before the exit is requested; with 1 or -1, say, the
  // progress stays as it was and only the exit follows.
  if (GetNumberArgument(_state, 1) == 0.0f)
    level.GetOwner()->GetProgress().MissionCompleted();
  level.RequestExitToMenu();
  return 0;
}
