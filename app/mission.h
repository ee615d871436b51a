#pragma once

#include "foundation/vector.h"

#include <exception>
#include <memory>
#include <vector>

struct lua_State;
class game_object_c;
class state_game_c;

// The level's mission: a Lua script run as a coroutine in a Lua state of its
// own, with the mission commands registered as globals. The script's first
// run (inside the constructor) builds the level; from then on it sleeps in
// waits that Tick ends by resuming it.
//
// Each command is a C closure whose one upvalue is the mission; commands go
// through RunCommand, so an exception a command throws ends the resume and
// is thrown on, with its own type, by the constructor or Tick that resumed
// the script.
class mission_c {
public:
  using command_body_t = int (*)(lua_State* _state, mission_c& _mission);

  // Opens the state with the base and math libraries, registers the
  // commands, loads the script through the file shell and resumes it once.
  // A missing script throws file_error_c; a syntax or run-time error
  // std::runtime_error with Lua's message; Lua out of memory
  // std::bad_alloc.
  mission_c(const char* _script, state_game_c* _level);
  ~mission_c();
  mission_c(const mission_c&) = delete;
  mission_c& operator=(const mission_c&) = delete;

  // One level frame: resumes the script once its wait has ended.
  void Tick(float _time);

  // -1 until the script ends the mission with a result.
  int GetResult() const { return result; }
  const std::vector<game_object_c*>& GetSpecialTargets() const { return special_targets; }
  state_game_c* GetLevel() const { return level; }
  lua_State* GetLuaState() const { return state; }
  bool IsWaiting() const { return waiting; }
  float GetWakeTime() const { return wake_time; }

  // --- For the commands.
  // The mission of the running command (its first upvalue).
  static mission_c& FromUpvalue(lua_State* _state);
  // Runs the body; an exception becomes a Lua error carrying its text and
  // is kept to be thrown on once the resume returns.
  static int RunCommand(lua_State* _state, command_body_t _body);
  // Table arguments {x, y, z}; a missing element reads as 0.
  static vector3_c GetVectorArgument(lua_State* _state, int _index);
  // Degrees in the script, radians here.
  static vector3_c GetAnglesArgument(lua_State* _state, int _index);
  // Suspends the script until the level time has advanced by the seconds.
  int Wait(lua_State* _state, float _seconds);
  // Stores the result and suspends the script for good.
  int EndMission(lua_State* _state, int _result);
  // The object whose height drives the level's dynamic fog (null: none),
  // with the heights of factor 0 and factor 1.
  void SetDynamicFogObject(game_object_c* _object, float _low, float _high);

  // The fog factor of the height, 0 at the low height and 1 at the high
  // one, clamped to 0 … 1. Equal heights make it a step there.
  static float GetFogFactor(float _height, float _low, float _high);

private:
  void Load(const char* _script);
  // Resumes the script and throws what a command or Lua reported.
  void Resume();
  void RegisterCommands();

  state_game_c* level;
  lua_State* state = nullptr;
  lua_State* thread = nullptr;
  int result = -1;
  bool waiting = false;
  float wake_time = 0.0f;
  std::vector<game_object_c*> special_targets;
  game_object_c* fog_object = nullptr;
  float fog_low = 0.0f;
  float fog_high = 0.0f;
  std::exception_ptr command_error;
};

// The level state's holder of its current mission.
class mission_manager_c {
public:
  explicit mission_manager_c(state_game_c* _level) : level(_level) {}

  // Replaces the mission by a new one of the script; when that throws, the
  // holder keeps none.
  void Create(const char* _script);
  void Clear() { mission.reset(); }
  void Tick(float _time);
  // -1 without a mission.
  int GetResult() const;
  const std::vector<game_object_c*>& GetSpecialTargets() const;
  mission_c* GetMission() const { return mission.get(); }

private:
  state_game_c* level;
  std::unique_ptr<mission_c> mission;
};
