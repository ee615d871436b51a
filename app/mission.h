#pragma once

#include "foundation/bad_allocation.h"
#include "foundation/lua_bridge.h"
#include "foundation/lua_sandbox.h"
#include "foundation/memory_ceiling.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/footprint.h"

#include <cstddef>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct lua_State;
class game_object_c;
class gom_c;
class level_place_c;
class scene_c;
class scene_document_c;
class state_game_c;

// The level's mission: a Lua script run as a coroutine in a Lua state of its
// own, with the mission commands registered as globals. The script's first
// run (inside the constructor) builds the level; from then on it sleeps in
// waits that Tick ends by resuming it. Between resumes the mission runs the
// script's timers, repeats its cyclic messages, decides its target groups
// once a second, keeps its special targets and feeds the dynamic fog.
//
// Each command is a C closure whose upvalues are the mission and the
// command's name (for its argument errors, however it was called); commands go
// through RunCommand, so an exception a command throws ends the resume and
// is thrown on, with its own type, by the constructor or Tick that resumed
// the script. The commands live in mission_commands_*.cpp.
//
// A timer function runs in a coroutine of its own: it may wait like the
// script (it is then resumed by Tick once its wait ends) and its errors are
// thrown on like the script's. The first run and each level frame have a
// budget of Lua instructions and of time, the time spent inside the
// commands included; a script or timer that runs past it without waiting
// is a mission error, whatever it catches: once the budget is spent every
// further instruction fails. Each coroutine start and resume is charged to
// the budget as well, so that no coroutine runs unseen by it. Over a run of
// frames the script may take only a share of the time (beyond a margin
// that a slow frame fits in), so that no script freezes the game with
// frames that each stay within their own budget. Time is the game's own
// (frame_watch_c::GetGameClock), which other programs that keep the
// machine busy do not make pass. The Lua state has a memory
// limit; a script that runs past it is out of memory (bad_allocation_c,
// with where the script was). While the mission lives the whole game is
// held under the game's memory ceiling (memory_ceiling_c): a command that
// takes the game past it (counted or resident, read after each command), or
// whose Lua or files are refused by it, ends the
// mission with memory_ceiling_error_c, with where the script was and the
// command; the level's frames check it too (frame_memory_c). A timer added while the timers run is first
// due in the next frame. The script gets the commands, the base library
// without what reads files, compiles unbudgeted or installs finalizers, and
// the math library; its print writes a bounded amount (see Print). The
// script file must be text: precompiled Lua is refused. An error object
// that is no string ends the mission with a text made of it, after the
// line that raised it when the object has no text of its own; the texts of
// errors are bounded (their start and " [...]"). The budget's error says
// where the script was and which command ran when the budget ran out.
class mission_c : private lua_call_watcher_i {
public:
  using command_body_t = int (*)(lua_State* _state, mission_c& _mission);

  struct target_group_t {
    int kind = 0;
    // The centre object of a kind 1 group, 0 otherwise.
    int centre = 0;
    std::vector<int> ids;
    bool achieved = false;
  };

  struct cyclic_message_t {
    string_c text;
    vector2_c position;
    vector3_c color;
    float duration = 0.0f;
    float period = 0.0f;
    float last_shown = 0.0f;
    int handle = 0;
  };

  struct mission_timer_t {
    // The global Lua function called.
    string_c name;
    float period = 0.0f;
    float due = 0.0f;
  };

  // Opens the state with the base and math libraries, registers the
  // commands, loads the script through the file shell and resumes it once.
  // A missing script throws file_error_c; a syntax or run-time error
  // std::runtime_error with Lua's message; Lua out of memory
  // script_out_of_memory_c (a bad_allocation_c).
  mission_c(const char* _script, state_game_c* _level);
  // Closes the Lua state and deletes the scene documents; the objects the
  // script made stay with the game-object manager.
  ~mission_c();
  mission_c(const mission_c&) = delete;
  mission_c& operator=(const mission_c&) = delete;

  // One level frame at the level time: dynamic fog, cyclic messages, timers,
  // target groups (once a second), the end of a talk wait, then the script
  // once its wait has ended.
  void Tick(float _time);

  // What one run of the script may take (the first run, or one level
  // frame with its timers): Lua instructions, and seconds of the game's
  // own time for each kind of run. Far more than any mission needs; the harnesses that play
  // many scripts lower them.
  //
  // Over the frames after the first run, the script (its frames and the
  // calls from outside between them) may take play_share of the time,
  // and play_margin_seconds more than that: a frame that takes long (one
  // that loads a scene) fits in the margin, which the time the game spends
  // outside the script fills again; a script that takes most of every
  // frame empties it and ends the mission. A share of 1 or more sets no
  // such bound.
  struct run_limits_t {
    long instructions = 0;
    double setup_seconds = 0.0;
    double frame_seconds = 0.0;
    double play_share = 0.5;
    double play_margin_seconds = 10.0;
  };
  static run_limits_t GetRunLimits();
  static void SetRunLimits(const run_limits_t& _limits);

  // -1 until the script ends the mission with a result.
  int GetResult() const { return result; }
  const std::vector<game_object_c*>& GetSpecialTargets() const { return special_targets; }
  state_game_c* GetLevel() const { return level; }
  gom_c* GetGameObjectManager() const;
  lua_State* GetLuaState() const { return state; }
  bool IsWaiting() const { return script.waiting; }
  bool IsWaitingForTalk() const { return script.waiting_for_talk; }
  float GetWakeTime() const { return script.wake_time; }
  const std::vector<mission_timer_t>& GetTimers() const { return timers; }
  const std::list<cyclic_message_t>& GetCyclicMessages() const { return cyclic_messages; }
  const std::map<int, target_group_t>& GetTargetGroups() const { return target_groups; }
  const std::vector<std::unique_ptr<scene_document_c>>& GetSceneDocuments() const { return scene_documents; }
  scene_c* GetLoadingScene() const { return loading.scene.get(); }
  float GetLoadingStepsDone() const { return loading_done; }

  // --- For the commands (mission_commands.h has the argument readers).
  // The mission of the running command (its first upvalue).
  static mission_c& FromUpvalue(lua_State* _state);
  // Runs the body; an exception becomes a Lua error carrying its text and
  // is kept to be thrown on once the resume returns. Its text then begins
  // with where the script called the command ("data\x.lua:12: ") and,
  // unless it names the command already, the command ("CreateObject: "),
  // and is bounded; a standard error or file_error_c keeps its kind (and
  // its file and cause), other kinds keep their texts. The error is not the
  // script's to catch: pcall, xpcall and coroutine.resume raise it again
  // (xpcall without running its handler), so that it ends the run where
  // the command failed, as it would if the command had thrown through the
  // interpreter, and nothing the script does afterwards can stand in its
  // place.
  static int RunCommand(lua_State* _state, command_body_t _body);
  // The name of the running command (its second upvalue); "?" outside one.
  // The text lives as long as the command.
  static const char* GetCommandName(lua_State* _state);
  // The running command names the file (for the watchdog's text).
  static void NoteCommandFile(lua_State* _state, const char* _file);
  // Table arguments {x, y, z}; a missing element reads as 0, an argument
  // that is no table throws std::runtime_error.
  static vector3_c GetVectorArgument(lua_State* _state, int _index);
  // Components 0 … 255 in the script, 0 … 1 here.
  static vector3_c GetColorArgument(lua_State* _state, int _index);
  // Degrees in the script, radians here.
  static vector3_c GetAnglesArgument(lua_State* _state, int _index);
  static vector2_c GetVector2Argument(lua_State* _state, int _index);
  // Pushes a new table {x, y, z}.
  static void PushVector(lua_State* _state, const vector3_c& _vector);
  // Whether the global of the name (read raw) is a function written in C.
  static bool NamesCFunction(lua_State* _state, const char* _name);

  // The live game object of the id; null for an id naming nothing, an
  // object that is no game object or one already removed.
  game_object_c* GetGameObject(int _id) const;

  // Suspend the running coroutine until the level time has advanced by
  // the seconds, or until no talk plays and then the delay has passed.
  int Wait(lua_State* _state, float _seconds);
  int WaitTalk(lua_State* _state, float _delay);
  // Stores the result and suspends the script for good.
  int EndMission(lua_State* _state, int _result);

  // Due first one period from now; names may repeat. A mission holds a
  // bounded number of timers, with names of a bounded length in all; one
  // more throws std::runtime_error. Each record is charged to the
  // footprint (footprint_error_c past its bound) until it is killed; the
  // same holds for cyclic messages, target groups and special-target
  // marks until they are removed or, marks, pruned.
  void AddTimer(const char* _name, float _period);
  // The first timer of the name, ignoring case.
  void KillTimer(const char* _name);

  // What the commands make or keep on the script's behalf outside the Lua
  // state, weighed in bytes for the whole mission (the list of what each
  // command keeps is in mission_footprint.h). Unbounded by default: the
  // game's memory ceiling measures what the game holds and ends the
  // mission; the harnesses that play many scripts may set a bound.
  footprint_c& GetFootprint() const { return *footprint; }
  // Shared with what may end after the mission (effects).
  const std::shared_ptr<footprint_c>& GetFootprintShare() const { return footprint; }
  static size_t GetFootprintBound();
  static void SetFootprintBound(size_t _bytes);
  // Throws std::runtime_error for a message text longer than a message
  // may be; the command names itself in the text.
  static void CheckMessageText(const char* _command, const char* _text);

  // Shown at once and then every period; the handle comes from a counter
  // of the whole run. A mission holds a bounded number of them; one more
  // throws std::runtime_error.
  int AddCyclicMessage(const char* _text, const vector2_c& _position, const vector3_c& _color, float _duration,
                       float _period);
  // Every cyclic message of the handle.
  void RemoveCyclicMessage(int _handle);

  // The new group's handle, or 0 (nothing stored) without ids. The groups
  // of a mission hold a bounded number of ids in all; more throw
  // std::runtime_error.
  int AddTarget(int _kind, std::vector<int> _ids, int _centre);
  void RemoveTarget(int _handle);
  // As the last check decided; true for a handle naming no group.
  bool IsAchieved(int _handle) const;
  // Marks the object (twice when added twice). A mission marks a bounded
  // number at a time; one more throws std::runtime_error.
  void AddSpecialTarget(game_object_c* _object, int _id);
  // Its first mark leaves.
  void RemoveSpecialTarget(game_object_c* _object);

  // The object whose height drives the level's dynamic fog (id naming
  // nothing: none), with the heights of factor 0 and factor 1.
  void SetDynamicFogObject(int _id, float _low, float _high);
  // The fog factor of the height, 0 at the low height and 1 at the high
  // one, clamped to 0 … 1. Equal heights make it a step there.
  static float GetFogFactor(float _height, float _low, float _high);

  // The loading scene with its expected number of steps, drawn twice.
  void SetLoadingScreen(std::unique_ptr<scene_c> _scene, float _expected_steps);
  // One step more, drawn twice when there is a loading scene.
  void AddLoadingProgress();
  // One frame of the loading scene; nothing without one. Nothing expected
  // shows the scene as done.
  void RenderLoadingScreen();

  // Kept until the mission ends; walk paths are looked up in them. The
  // command charges them to the footprint.
  void AddSceneDocument(std::unique_ptr<scene_document_c> _document);

private:
  // The main script or a timer run as a coroutine, with its wait.
  struct script_thread_t {
    lua_State* thread = nullptr;
    // Anchors the thread in the registry while it lives.
    int reference = -1;
    bool waiting = false;
    bool waiting_for_talk = false;
    // The wake time; while waiting for talk, the delay after the talk.
    float wake_time = 0.0f;
  };

  void Load(const char* _script);
  // The first run under the level's start: its time left, and a stop.
  void WatchLevelStart();
  // A fresh budget for the first run or a level frame.
  void BeginRun(double _wall_seconds);
  // The run's wall time ends after the seconds, or earlier where the share
  // of play is spent.
  void SetRunDeadline(double _now, double _seconds);
  // The error of a spent budget, saying what ran when it was spent.
  std::string GetOverBudgetText(lua_State* _thread) const;
  // Notes where the script was, and the command it ran when given, as the
  // budget was found spent; the first note of a run stands.
  void NoteSpent(lua_State* _state, const char* _command);
  // Pops the error object of the thread and makes a text of it: a string
  // or number as it stands; else its __tostring's answer (run under the
  // run's budget) or, failing that, what kind of value it is, after the
  // place that raised it when one is given ("data\x.lua:12").
  std::string PopErrorText(lua_State* _thread, const std::string& _where);
  // The error of a thread that ran out of memory, with where it was: the
  // game's memory ceiling's when it refused something since _refusals.
  static void ThrowOutOfMemory(lua_State* _thread, size_t _refusals);
  // Resumes the thread and throws what a command or Lua reported.
  void Resume(lua_State* _thread);
  // A call into the state from outside the mission (a game object's
  // destruction hook). Inside a run it is part of the run; between runs the
  // calls of one frame share a budget of their own, whose wall time counts
  // only while they run, under the memory limit.
  lua_status_e CallWatched(lua_State* _state, int _arguments, int _results, int _error_handler) override;
  void RegisterCommands();
  // The script's pcall, xpcall and coroutine.resume over the library's
  // own, which let a command's error through (see RunCommand).
  void GuardCatchers();
  // The function of upvalue 2 called with the arguments; its results, or,
  // when it caught a command's error, that error raised again.
  static int CatchGuarded(lua_State* _state);
  // xpcall whose handler is not run for a command's error.
  static int XpcallGuarded(lua_State* _state);
  // The handler of upvalue 2 for an error of the script's own; a command's
  // error is handed on as it is.
  static int HandleUnlessCommandError(lua_State* _state);
  // The record of the running coroutine; the script's for a coroutine the
  // script made itself.
  script_thread_t& FindThread(lua_State* _state);
  void ShowCyclicMessages(float _time);
  void RunTimers(float _time);
  void RunTimer(const string_c& _name);
  void CheckTargets(float _time);
  void DecideTarget(target_group_t& _group) const;
  // Drops the marks of objects destroyed or gone, with their charge.
  void PruneSpecialTargets();
  // Charges what a command keeps in the mission, in the command's name.
  void ChargeKept(const char* _command, size_t _bytes);
  void EndTalkWait(script_thread_t& _thread, float _time);
  // Resumes each waiting timer whose wait has ended; drops finished ones.
  void ResumeTimers(float _time);
  // lua_yield at the end of a waiting command.
  int Yield(lua_State* _state);

  // The game's memory is held under its ceiling while the mission lives
  // (memory_ceiling_c::GetGameLimits, its counted part less what the process
  // holds uncounted as the mission starts): set before anything the mission
  // loads, lifted after all of it has gone.
  memory_ceiling_c::scope_c ceiling;
  // The script's limits: its state's memory (while the script runs, not
  // inside a command), each run's budget with coroutines charged to it, its
  // share of play, text-only loading and print, bounded: a line of at most
  // 4 KiB and 1 MiB in all, past which the mission notes once that its
  // output stops and plays on. Print is the modder's aid, read by no one
  // else: a mission that plays right must not fail because it talked a lot.
  lua_sandbox_c sandbox;

  // The loading scene lives for the first run only; its charge goes with
  // it.
  struct loading_screen_t {
    std::unique_ptr<scene_c> scene;
    footprint_charge_c charge;
  };
  loading_screen_t loading;
  float loading_done = 0.0f;
  float loading_expected = 0.0f;
  std::map<int, target_group_t> target_groups;
  int next_target_handle = 1;
  float next_target_check = 0.0f;
  // The objects and, at the same index, their ids: a removed object may
  // come back from the pool under a new id.
  std::vector<game_object_c*> special_targets;
  std::vector<int> special_target_ids;
  std::list<cyclic_message_t> cyclic_messages;
  int result = -1;
  script_thread_t script;
  std::list<script_thread_t> timer_threads;
  std::vector<std::unique_ptr<scene_document_c>> scene_documents;
  int fog_object = 0;
  float fog_low = 0.0f;
  float fog_high = 0.0f;
  state_game_c* level;
  // The level's, where the commands tell which runs.
  level_place_c& place;
  lua_State* state = nullptr;
  std::vector<mission_timer_t> timers;
  std::exception_ptr command_error;
  // The command running when the budget was spent, if any, and where the
  // script called it ("mission.lua:12").
  std::string spent_in_command;
  // The end of the error of a first run that the level's start's time
  // ended; whether a stop was asked for during the first run.
  std::string start_overrun_text;
  bool stop_asked = false;
  // Whether the calls from outside have begun a budget in this frame, and
  // the wall time it has left.
  bool outside_budget_open = false;
  double outside_time_left = 0.0;
  // Bytes of the timers' names.
  size_t timer_name_bytes = 0;
  // The ids of all target groups.
  size_t target_ids = 0;
  std::shared_ptr<footprint_c> footprint;
  // The timers RunTimers goes through: the index it is at and the end of
  // those that were there when it began (KillTimer moves both).
  std::ptrdiff_t timer_index = 0;
  std::ptrdiff_t timer_end = 0;
};

// Lua out of memory in a mission: bad allocation, with where the script was.
class script_out_of_memory_c : public bad_allocation_c {
public:
  explicit script_out_of_memory_c(const char* _where);
  const char* what() const noexcept override { return text; }

private:
  char text[256];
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
