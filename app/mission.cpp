#include "app/mission.h"

#include "app/entry.h"
#include "app/frame_watch.h"
#include "app/hud.h"
#include "app/mission_commands.h"
#include "app/mission_footprint.h"
#include "app/state_game.h"
#include "foundation/bad_allocation.h"
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "menu/menu_rect.h"
#include "platform/clock.h"
#include "platform/window/window.h"
#include "scene/lua_limits.h"
#include "scene/node_bytes.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scenefiles/scene_document.h"
#include "world/footprint.h"
#include "world/game_object.h"
#include "world/gom.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr float degrees_to_radians = 0.017453292f;

// Target groups are decided this often, in level seconds.
constexpr float target_check_interval = 1.0f;
// A kind 1 group is achieved when one of its objects comes nearer to the
// centre than this (squared).
constexpr float target_reach_squared = 10000.0f;

// What a target group keeps: its record and its ids.
size_t TargetGroupBytes(size_t _ids)
{
  return kept_record_bytes + _ids * sizeof(int);
}

// The loading scene's animation runs over this many seconds while the
// steps come in.
constexpr float loading_animation_length = 8.0f;

// Lua instructions between two looks at the budget: few enough that a run
// of instructions that each copy megabytes cannot hide long between looks.
constexpr int instruction_slice = 100;

// What a run may take by default. The first run loads the level's files and
// may take long. Once the mission has started, a run is one level frame's
// script and timers, which correct missions get through in milliseconds:
// 0.4 s (twice that in the slow builds, still under a second) is far more
// than they need on a loaded machine, and no run may freeze the game for a
// second.
mission_c::run_limits_t run_limits{50'000'000, 60.0, std::min(0.4 * build_slowdown, 0.8), 0.5, 10.0};

// How often a long first run reads the system's events for a closed
// window: the game ends within a moment of it, as at any other time.
constexpr double window_look_seconds = 0.25;

constexpr const char* over_budget_message = "the mission script ran too long without waiting";
constexpr const char* over_play_share_message =
    "the mission script took more than its share of the game's time over the last frames";

// What print writes: a line of a modder's debugging output is far shorter,
// a mission's far less; a string of megabytes printed in a loop is not.
constexpr size_t most_print_line_bytes = 4096;
constexpr size_t most_output_bytes = 1u << 20;
constexpr size_t most_error_text_bytes = lua_sandbox_c::most_error_text_bytes;

// What a mission's timers may hold: far more than a mission uses, far less
// than a timer that adds copies of itself would take.
constexpr size_t most_timers = 1024;
constexpr size_t most_timer_name_bytes = 1u << 20;
// Runs of timer functions that wait at the same time.
constexpr size_t most_waiting_timer_runs = 1024;

// What a mission's commands may keep for it: far more than a mission
// shows, marks or loads, far less than a script that adds them in a loop
// would take from the machine. Target groups are walked once a second, and
// special targets marked on the HUD every frame.
constexpr size_t most_cyclic_messages = 1024;
constexpr size_t longest_message_text = 1024;
constexpr size_t most_target_ids = 65536;
constexpr size_t most_special_targets = 4096;

// What a mission's commands make and keep is weighed in bytes to say which
// command kept what; the game's memory ceiling, which measures what the
// game holds, bounds it. Harnesses set a bound of their own.
size_t footprint_bound = SIZE_MAX;

// What the Lua state may hold while the script runs: far more than any
// mission keeps, far less than a script that grows a string or a table
// without end would take from the machine.
constexpr size_t lua_memory_limit = 64u << 20;

const vector2_c timer_message_position(0.2f, 0.8f);
const vector3_c timer_message_color(1.0f, 1.0f, 1.0f);
constexpr float timer_message_duration = 10.0f;

template <mission_c::command_body_t body>
int Dispatch(lua_State* _state)
{
  return mission_c::RunCommand(_state, body);
}

struct command_entry_t {
  const char* name;
  lua_CFunction function;
};

#define MISSION_COMMAND(name) {#name, Dispatch<Command##name>}

const command_entry_t commands[] = {
    MISSION_COMMAND(LockInGameMenu),
    MISSION_COMMAND(Timer),
    MISSION_COMMAND(KillTimer),
    MISSION_COMMAND(Wait),
    MISSION_COMMAND(WaitTalk),
    MISSION_COMMAND(Music),
    MISSION_COMMAND(GameArea),
    MISSION_COMMAND(UserGameArea),
    MISSION_COMMAND(RegisterTypes),
    MISSION_COMMAND(ReserveObjects),
    MISSION_COMMAND(CameraParams),
    MISSION_COMMAND(FogParams),
    MISSION_COMMAND(DynamicFog),
    MISSION_COMMAND(Skybox),
    MISSION_COMMAND(SkyboxParams),
    MISSION_COMMAND(Planet),
    MISSION_COMMAND(StarsEffect),
    MISSION_COMMAND(DustEffect),
    MISSION_COMMAND(PlanetAddSce),
    MISSION_COMMAND(Light),
    MISSION_COMMAND(Light2),
    MISSION_COMMAND(Ambient),
    MISSION_COMMAND(RemoveObject),
    MISSION_COMMAND(CreateObject),
    MISSION_COMMAND(CreateObjectsFromSce),
    MISSION_COMMAND(CreateObjectsFromGeometry),
    MISSION_COMMAND(CreateMergedVisual),
    MISSION_COMMAND(CreateVisual),
    MISSION_COMMAND(CreateBackVisual),
    MISSION_COMMAND(LoadSce),
    MISSION_COMMAND(CameraTarget),
    MISSION_COMMAND(CameraRotate),
    MISSION_COMMAND(CameraMove),
    MISSION_COMMAND(CameraReset),
    MISSION_COMMAND(Talk),
    MISSION_COMMAND(Message),
    MISSION_COMMAND(AddCyclicMessage),
    MISSION_COMMAND(RemoveCyclicMessage),
    MISSION_COMMAND(ResetAnim),
    MISSION_COMMAND(RemoveTarget),
    MISSION_COMMAND(AddTarget),
    MISSION_COMMAND(WaitTarget),
    MISSION_COMMAND(WaitAllTargets),
    MISSION_COMMAND(WaitAnyTarget),
    MISSION_COMMAND(AchivedDistance),
    MISSION_COMMAND(Achived),
    MISSION_COMMAND(AchivedAll),
    MISSION_COMMAND(AchivedAny),
    MISSION_COMMAND(SetObjectOnTrack),
    MISSION_COMMAND(SetIFF),
    MISSION_COMMAND(AddSpecialTarget),
    MISSION_COMMAND(RemoveSpecialTarget),
    MISSION_COMMAND(SendEvent),
    MISSION_COMMAND(TurnOff),
    MISSION_COMMAND(DisableSteering),
    MISSION_COMMAND(FreeCam),
    MISSION_COMMAND(EndMission),
    MISSION_COMMAND(EnableWeapon),
    MISSION_COMMAND(EnableAllWeapons),
    MISSION_COMMAND(SetSecondaryWeapon),
    MISSION_COMMAND(GetSubObjects),
    MISSION_COMMAND(PlayFX),
    MISSION_COMMAND(Play3DSound),
    MISSION_COMMAND(HUD),
    MISSION_COMMAND(GetPosition),
    MISSION_COMMAND(PatrolArea),
    MISSION_COMMAND(AttackTarget),
    MISSION_COMMAND(GuardObject),
    MISSION_COMMAND(FadeScreen),
    MISSION_COMMAND(ExitToMenu),
    MISSION_COMMAND(LoadingProgress),
    MISSION_COMMAND(LoadingScreen),
};

#undef MISSION_COMMAND

static_assert(std::size(commands) == 72);

// The cyclic-message handles count on across missions.
int next_message_handle = 0;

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

// Whether the text begins with a place in a script ("data\\x.lua:12:").
bool BeginsWithPlace(const std::string& _text)
{
  const size_t colon = _text.find(':');
  if (colon == 0 || colon == std::string::npos)
    return false;
  size_t end = colon + 1;
  while (end < _text.size() && _text[end] >= '0' && _text[end] <= '9')
    ++end;
  return end > colon + 1 && end < _text.size() && _text[end] == ':';
}

} // namespace

mission_c::mission_c(const char* _script, state_game_c* _level)
    : ceiling(memory_ceiling_c::GetGameLimits()),
      // The budgets count the game's own time, as the level's frames do: a
      // machine kept busy by other programs ends no run.
      sandbox("the mission script", lua_memory_limit, instruction_slice, &_level->GetFrameWatch().GetGameClock()),
      level(_level), place(_level->GetFrameWatch().GetPlace()),
      footprint(std::make_shared<footprint_c>(footprint_bound))
{
  // The counted ceiling leaves room for what the driver and the C libraries
  // hold uncounted, so that the counted check, which names the command,
  // trips before the resident one.
  memory_ceiling_c::HoldUnderUncounted();
  sandbox.SetBudgetMessages(over_budget_message, over_budget_message);
  sandbox.SetOutput(stdout, most_print_line_bytes, most_output_bytes);
  sandbox.SetShare(run_limits.play_share, run_limits.play_margin_seconds);
  // The state is watched from here on; the threads made in it inherit the
  // hook.
  state = sandbox.OpenState();
  if (state == nullptr)
    throw bad_allocation_c();
  try {
    sandbox.OpenScriptLibraries(state);
    OpenMathLibrary(state);
    RegisterCommands();
    GuardCatchers();
    SetLuaCallWatcher(state, this);
    script.thread = lua_newthread(state);
    script.reference = luaL_ref(state, LUA_REGISTRYINDEX);
    loading = {};
    Load(_script);
    BeginRun(run_limits.setup_seconds);
    WatchLevelStart();
    Resume(script.thread);
    sandbox.SetStopCheck(nullptr, std::string());
    loading = {};
    // The first run (which loads the level) has a budget of its own; the
    // share of play counts from here.
    sandbox.StartShare();
  } catch (...) {
    lua_close(state);
    throw;
  }
}

mission_c::~mission_c()
{
  lua_close(state);
  scene_documents.clear();
  timers.clear();
  cyclic_messages.clear();
  special_targets.clear();
  special_target_ids.clear();
  target_groups.clear();
}

void mission_c::RegisterCommands()
{
  for (const command_entry_t& command : commands) {
    lua_pushstring(state, command.name);
    lua_pushlightuserdata(state, this);
    lua_pushstring(state, command.name);
    lua_pushcclosure(state, command.function, 2);
    lua_settable(state, LUA_GLOBALSINDEX);
  }
}

void mission_c::GuardCatchers()
{
  // Each guard has the mission as its first upvalue, as the commands do,
  // and the library's function as its second.
  const auto guard = [this](lua_CFunction _guard) {
    lua_pushlightuserdata(state, this);
    lua_insert(state, -2);
    lua_pushcclosure(state, _guard, 2);
  };
  const std::pair<const char*, lua_CFunction> globals[] = {{"pcall", CatchGuarded}, {"xpcall", XpcallGuarded}};
  for (const auto& [name, function] : globals) {
    lua_getfield(state, LUA_GLOBALSINDEX, name);
    guard(function);
    lua_setfield(state, LUA_GLOBALSINDEX, name);
  }
  lua_getfield(state, LUA_GLOBALSINDEX, "coroutine");
  lua_getfield(state, -1, "resume");
  guard(CatchGuarded);
  lua_setfield(state, -2, "resume");
  lua_pop(state, 1);
}

int mission_c::CatchGuarded(lua_State* _state)
{
  const mission_c& mission = FromUpvalue(_state);
  lua_pushvalue(_state, lua_upvalueindex(2));
  lua_insert(_state, 1);
  lua_call(_state, lua_gettop(_state) - 1, LUA_MULTRET);
  // Caught: false and the error, which goes on as it came.
  if (mission.command_error && lua_gettop(_state) >= 2 && lua_toboolean(_state, 1) == 0) {
    lua_settop(_state, 2);
    return lua_error(_state);
  }
  return lua_gettop(_state);
}

int mission_c::XpcallGuarded(lua_State* _state)
{
  // Without a handler the library's own refusal stands.
  if (lua_gettop(_state) >= 2) {
    lua_pushvalue(_state, lua_upvalueindex(1));
    lua_pushvalue(_state, 2);
    lua_pushcclosure(_state, HandleUnlessCommandError, 2);
    lua_replace(_state, 2);
  }
  return CatchGuarded(_state);
}

int mission_c::HandleUnlessCommandError(lua_State* _state)
{
  if (FromUpvalue(_state).command_error) {
    lua_settop(_state, 1);
    return 1;
  }
  lua_pushvalue(_state, lua_upvalueindex(2));
  lua_insert(_state, 1);
  lua_call(_state, lua_gettop(_state) - 1, LUA_MULTRET);
  return lua_gettop(_state);
}

void mission_c::Load(const char* _script)
{
  ifs_file_c file(_script);
  script_reader_t reader{&file, {}};
  // "@" makes Lua begin its messages with the path itself.
  const std::string chunk_name = std::string("@") + _script;
  const lua_status_e status = sandbox.LoadText(script.thread, ReadScriptPiece, &reader, chunk_name.c_str());
  if (status == lua_status_memory_error) {
    lua_pop(script.thread, 1);
    throw script_out_of_memory_c(_script);
  }
  if (status != lua_status_ok)
    throw std::runtime_error(PopErrorText(script.thread, std::string()));
}

void mission_c::WatchLevelStart()
{
  // The level shows no frame until its start is over: the first run ends
  // where the start runs out of time, with the place and the command.
  const double left = level->GetFrameWatch().GetStartSecondsLeft();
  if (left <= run_limits.setup_seconds) {
    start_overrun_text = frame_watch_c::DescribeStartOverrun(frame_watch_c::GetLimits().long_frame_seconds);
    sandbox.SetDeadline(sandbox.Now(), std::max(0.0, left), start_overrun_text.c_str());
  }
  // Nor does the loop read the system's events meanwhile: the run looks
  // for a stop itself, and now and then for a closed window.
  double next_look = sandbox.Now() + window_look_seconds;
  sandbox.SetStopCheck(
      [this, next_look](double _now) mutable {
        if (!stop_asked && _now >= next_look) {
          next_look = _now + window_look_seconds;
          PumpWindowEvents();
          stop_asked = IsCloseQueued();
        }
        stop_asked = stop_asked || IsStopRequested();
        return stop_asked;
      },
      "the game was asked to stop");
}

mission_c::run_limits_t mission_c::GetRunLimits()
{
  return run_limits;
}

void mission_c::SetRunLimits(const run_limits_t& _limits)
{
  run_limits = _limits;
}

size_t mission_c::GetFootprintBound()
{
  return footprint_bound;
}

void mission_c::SetFootprintBound(size_t _bytes)
{
  footprint_bound = _bytes;
}

void mission_c::BeginRun(double _wall_seconds)
{
  sandbox.BeginRun(run_limits.instructions, _wall_seconds);
  spent_in_command.clear();
}

void mission_c::SetRunDeadline(double _now, double _seconds)
{
  const double allowance = sandbox.GetShareAllowance(_now);
  if (allowance < _seconds)
    sandbox.SetDeadline(_now, std::max(0.0, allowance), over_play_share_message);
  else
    sandbox.SetDeadline(_now, _seconds);
}

std::string mission_c::GetOverBudgetText(lua_State* _thread) const
{
  std::string text = spent_in_command;
  if (text.empty()) {
    // The thread that ran then (a coroutine the script resumed) says where;
    // the thread resumed here may have gone on and ended since.
    const std::string where = !sandbox.GetSpentPlace().empty() ? sandbox.GetSpentPlace() : WhereInLua(_thread);
    if (!where.empty())
      text = where + ": ";
  }
  return text + sandbox.GetSpentMessage();
}

void mission_c::Resume(lua_State* _thread)
{
  const size_t refusals = memory_ceiling_c::GetRefusals();
  sandbox.SetRunning(true);
  sandbox.LimitMemory(true);
  const lua_status_e status = ResumeLua(_thread, 0);
  sandbox.LimitMemory(false);
  // A run too short for the hook to look (a few instructions around a
  // slow call) is measured as it ends; one that failed says why itself.
  if (status == lua_status_ok)
    sandbox.IsOverBudget();
  sandbox.SetRunning(false);
  // The player who closed the window waits for nothing else.
  if (stop_asked)
    throw stop_asked_c();
  if (command_error) {
    std::exception_ptr error = command_error;
    command_error = nullptr;
    std::rethrow_exception(error);
  }
  // Whatever the script made of the budget's error, its run is over.
  if (sandbox.IsSpent())
    throw std::runtime_error(GetOverBudgetText(_thread));
  if (status == lua_status_memory_error)
    ThrowOutOfMemory(_thread, refusals);
  // A thread that failed keeps its calls: an error object with no text of
  // its own is told with the place that raised it, and so is a text that
  // came without one (Lua's own errors raised inside a C function, such as
  // a yield from a metamethod, or error(text, 0)).
  if (status != lua_status_ok) {
    const std::string where = WhereInLua(_thread);
    std::string text = PopErrorText(_thread, where);
    if (!where.empty() && !BeginsWithPlace(text))
      text = lua_sandbox_c::BoundText(where + ": " + text, most_error_text_bytes);
    throw std::runtime_error(text);
  }
}

void mission_c::ThrowOutOfMemory(lua_State* _thread, size_t _refusals)
{
  // A thread that failed keeps its calls: the innermost one of the script
  // says where it was.
  const std::string where = WhereInLua(_thread);
  if (memory_ceiling_c::GetRefusals() != _refusals) {
    try {
      memory_ceiling_c::Check(_refusals);
    } catch (const memory_ceiling_error_c& _error) {
      throw memory_ceiling_error_c(where.c_str(), _error.GetReason());
    }
  }
  throw script_out_of_memory_c(where.empty() ? "the mission script" : where.c_str());
}

std::string mission_c::PopErrorText(lua_State* _thread, const std::string& _where)
{
  const int type = lua_type(_thread, -1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER)
    return lua_sandbox_c::PopErrorText(_thread, "");
  std::string text = (_where.empty() ? std::string() : _where + ": ") + "error object is a " +
                     lua_typename(_thread, type) + " value";
  if (lua_checkstack(state, 4) == 0) {
    lua_pop(_thread, 1);
    return text;
  }
  // A thread that failed runs nothing more: its __tostring runs in the
  // state's main thread.
  lua_xmove(_thread, state, 1);
  if (luaL_getmetafield(state, -1, "__tostring") == 0) {
    lua_pop(state, 1);
    return text;
  }
  lua_insert(state, -2);
  const bool was_running = sandbox.IsRunning();
  const bool was_limited = sandbox.IsMemoryLimited();
  sandbox.SetRunning(true);
  sandbox.LimitMemory(true);
  const int status = lua_pcall(state, 1, 1, 0);
  sandbox.LimitMemory(was_limited);
  sandbox.SetRunning(was_running);
  // Whatever a command inside it threw, the error being told is the
  // script's own.
  command_error = nullptr;
  if (status == 0 && lua_isstring(state, -1))
    return lua_sandbox_c::PopErrorText(state, text.c_str());
  lua_pop(state, 1);
  return text + " (its __tostring gave no text)";
}

lua_status_e mission_c::CallWatched(lua_State* _state, int _arguments, int _results, int _error_handler)
{
  // Inside a run (a command destroyed the object) the run's budget holds;
  // the command had lifted the memory limit for its own pushes.
  if (sandbox.IsRunning()) {
    const bool limited = sandbox.IsMemoryLimited();
    sandbox.LimitMemory(true);
    const int status = lua_pcall(_state, _arguments, _results, _error_handler);
    sandbox.LimitMemory(limited);
    return ToLuaStatus(status);
  }
  const double start = sandbox.Now();
  if (!outside_budget_open) {
    BeginRun(run_limits.frame_seconds);
    outside_budget_open = true;
    outside_time_left = run_limits.frame_seconds;
  }
  SetRunDeadline(start, outside_time_left);
  const int base = lua_gettop(_state) - _arguments - 1;
  sandbox.SetRunning(true);
  sandbox.LimitMemory(true);
  int status = lua_pcall(_state, _arguments, _results, _error_handler);
  sandbox.LimitMemory(false);
  if (status == 0)
    sandbox.IsOverBudget();
  sandbox.SetRunning(false);
  outside_time_left -= sandbox.Now() - start;
  sandbox.ChargeShare(start);
  // A command's error has its text on the stack already; nothing resumes
  // to throw it.
  command_error = nullptr;
  if (sandbox.IsSpent() && status != LUA_ERRMEM) {
    // Whatever the code made of the budget's error, the place comes from
    // where it ran when the budget was spent.
    lua_settop(_state, base);
    lua_pushstring(_state, GetOverBudgetText(_state).c_str());
    status = LUA_ERRRUN;
  } else if (status != 0 && status != LUA_ERRMEM) {
    // The caller reads the text of the error, bounded. The protected call
    // has unwound the calls that raised it: no place is known.
    const std::string text = PopErrorText(_state, std::string());
    lua_pushstring(_state, text.c_str());
  }
  return ToLuaStatus(status);
}

void mission_c::Tick(float _time)
{
  const double start = sandbox.Now();
  BeginRun(run_limits.frame_seconds);
  SetRunDeadline(start, run_limits.frame_seconds);
  outside_budget_open = false;
  if (fog_object != 0) {
    if (game_object_c* object = GetGameObject(fog_object))
      level->SetDynamicFogFactor(GetFogFactor(object->GetPosition().y, fog_low, fog_high));
  }
  ShowCyclicMessages(_time);
  RunTimers(_time);
  CheckTargets(_time);
  EndTalkWait(script, _time);
  if (script.waiting && _time >= script.wake_time) {
    script.waiting = false;
    // Only a suspended script can go on: one that failed to yield (a wait
    // inside a protected call) has already gone on by itself.
    if (lua_status(script.thread) == LUA_YIELD)
      Resume(script.thread);
  }
  ResumeTimers(_time);
  sandbox.ChargeShare(start);
}

void mission_c::ShowCyclicMessages(float _time)
{
  hud_c* hud = level->GetHud();
  for (cyclic_message_t& message : cyclic_messages) {
    if (message.last_shown + message.period > _time)
      continue;
    if (hud != nullptr)
      hud->ShowMessage(message.text.GetData(), message.position, message.color, message.duration);
    message.last_shown = _time;
  }
}

void mission_c::RunTimers(float _time)
{
  // A timer may add or kill timers. Those it adds wait for the next frame:
  // one that adds itself again without a period would otherwise run again
  // and again within this frame, each call a fresh resume with a fresh
  // budget.
  struct scan_t {
    mission_c& mission;
    ~scan_t() { mission.timer_end = 0; }
  } scan{*this};
  timer_end = std::ptrdiff_t(timers.size());
  for (timer_index = 0; timer_index < timer_end; ++timer_index) {
    mission_timer_t& timer = timers[size_t(timer_index)];
    if (timer.due > _time)
      continue;
    // Each run that waits keeps a coroutine: a timer that waits longer
    // than its period piles them up.
    if (timer_threads.size() >= most_waiting_timer_runs)
      throw std::runtime_error("too many timer functions are waiting at once");
    timer.due += timer.period;
    const string_c name = timer.name;
    RunTimer(name);
  }
}

namespace {

// What StartTimerThread found for a timer's name, and the coroutine it made.
struct timer_start_t {
  const char* name = nullptr;
  int type = LUA_TNIL;
  bool c_function = false;
  lua_State* thread = nullptr;
  int reference = LUA_NOREF;
};

// Run by lua_cpcall: Lua's errors here (out of memory) are caught.
int StartTimerThread(lua_State* _state)
{
  auto& start = *static_cast<timer_start_t*>(lua_touserdata(_state, 1));
  // Raw: a metamethod of the globals would run script code here.
  lua_pushstring(_state, start.name);
  lua_rawget(_state, LUA_GLOBALSINDEX);
  start.type = lua_type(_state, -1);
  start.c_function = lua_iscfunction(_state, -1) != 0;
  if (start.type != LUA_TFUNCTION || start.c_function)
    return 0;
  lua_State* thread = lua_newthread(_state);
  start.reference = luaL_ref(_state, LUA_REGISTRYINDEX);
  start.thread = thread;
  lua_xmove(_state, thread, 1);
  return 0;
}

} // namespace

bool mission_c::NamesCFunction(lua_State* _state, const char* _name)
{
  lua_pushstring(_state, _name);
  lua_rawget(_state, LUA_GLOBALSINDEX);
  const bool c_function = lua_iscfunction(_state, -1) != 0;
  lua_pop(_state, 1);
  return c_function;
}

void mission_c::RunTimer(const string_c& _name)
{
  timer_start_t start;
  start.name = _name.GetData();
  sandbox.LimitMemory(true);
  const int status = lua_cpcall(state, StartTimerThread, &start);
  sandbox.LimitMemory(false);
  if (status != 0) {
    lua_pop(state, 1);
    const std::string where = "starting the timer \"" + std::string(_name.GetData()).substr(0, 100) + "\"";
    throw script_out_of_memory_c(where.c_str());
  }
  if (start.c_function)
    throw std::runtime_error("bad argument #1 to 'Timer' (Lua function expected, got C function)");
  if (start.type != LUA_TFUNCTION) {
    char text[300];
    std::snprintf(text, sizeof(text), "Timer \"%s\" not found.", _name.GetData());
    if (hud_c* hud = level->GetHud())
      hud->ShowMessage(text, timer_message_position, timer_message_color, timer_message_duration);
    return;
  }
  script_thread_t& timer = timer_threads.emplace_back();
  timer.thread = start.thread;
  timer.reference = start.reference;
  try {
    Resume(timer.thread);
  } catch (...) {
    luaL_unref(state, LUA_REGISTRYINDEX, timer.reference);
    timer_threads.pop_back();
    throw;
  }
  if (!timer.waiting && !timer.waiting_for_talk) {
    luaL_unref(state, LUA_REGISTRYINDEX, timer.reference);
    timer_threads.pop_back();
  }
}

void mission_c::ResumeTimers(float _time)
{
  for (auto it = timer_threads.begin(); it != timer_threads.end();) {
    script_thread_t& timer = *it;
    EndTalkWait(timer, _time);
    if (timer.waiting && _time >= timer.wake_time) {
      timer.waiting = false;
      try {
        if (lua_status(timer.thread) == LUA_YIELD)
          Resume(timer.thread);
      } catch (...) {
        luaL_unref(state, LUA_REGISTRYINDEX, timer.reference);
        timer_threads.erase(it);
        throw;
      }
    }
    if (timer.waiting || timer.waiting_for_talk) {
      ++it;
      continue;
    }
    luaL_unref(state, LUA_REGISTRYINDEX, timer.reference);
    it = timer_threads.erase(it);
  }
}

void mission_c::EndTalkWait(script_thread_t& _thread, float _time)
{
  if (!_thread.waiting_for_talk || level->GetTalkSound() != nullptr)
    return;
  _thread.waiting_for_talk = false;
  _thread.waiting = true;
  _thread.wake_time = _time + _thread.wake_time;
}

void mission_c::CheckTargets(float _time)
{
  if (next_target_check > _time)
    return;
  for (auto& [handle, group] : target_groups)
    DecideTarget(group);
  PruneSpecialTargets();
  next_target_check = _time + target_check_interval;
}

void mission_c::DecideTarget(target_group_t& _group) const
{
  const auto is_down = [](const game_object_c* _object) { return _object == nullptr || _object->IsDestroyed(); };
  if (_group.kind == 0) {
    _group.achieved = std::all_of(_group.ids.begin(), _group.ids.end(),
                                  [&](int _id) { return is_down(GetGameObject(_id)); });
    return;
  }
  if (_group.kind != 1 || _group.achieved)
    return;
  const game_object_c* centre = GetGameObject(_group.centre);
  if (is_down(centre)) {
    _group.achieved = true;
    return;
  }
  for (int id : _group.ids) {
    const game_object_c* object = GetGameObject(id);
    if (is_down(object) || (object->GetPosition() - centre->GetPosition()).LengthSquared() < target_reach_squared) {
      _group.achieved = true;
      return;
    }
  }
}

void mission_c::PruneSpecialTargets()
{
  size_t kept = 0;
  for (size_t k = 0; k < special_targets.size(); ++k) {
    game_object_c* object = special_targets[k];
    // A removed object may already be back from the pool under a new id.
    if (GetGameObject(special_target_ids[k]) != object || object->IsDestroyed()) {
      footprint->Release(special_target_bytes);
      continue;
    }
    special_targets[kept] = object;
    special_target_ids[kept] = special_target_ids[k];
    ++kept;
  }
  special_targets.resize(kept);
  special_target_ids.resize(kept);
}

// --- What the commands use.

gom_c* mission_c::GetGameObjectManager() const
{
  return level->GetGameObjectManager();
}

game_object_c* mission_c::GetGameObject(int _id) const
{
  auto* object = dynamic_cast<game_object_c*>(level->GetGameObjectManager()->GetGameObject(_id));
  return object != nullptr && !object->IsRemoved() ? object : nullptr;
}

mission_c& mission_c::FromUpvalue(lua_State* _state)
{
  return *static_cast<mission_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
}

namespace {

std::exception_ptr RemakeError(std::exception_ptr _error, const std::string& _text)
{
  try {
    std::rethrow_exception(_error);
  } catch (const file_error_c& _file_error) {
    // The file and the cause stay what the caller reads.
    return std::make_exception_ptr(file_error_c(_file_error.path, _file_error.GetCause(), _text.c_str()));
  } catch (const memory_ceiling_error_c&) {
    // The text names the command already.
    return std::make_exception_ptr(memory_ceiling_error_c(nullptr, _text.c_str()));
  } catch (const std::bad_alloc&) {
    // Memory errors keep their kind and their text.
  } catch (const std::exception&) {
    // Nothing past the mission's run reads any other kind: every other
    // error says where in the script it happened.
    return std::make_exception_ptr(std::runtime_error(_text));
  } catch (...) {
  }
  return _error;
}

// The text of a command's error as the script's author needs it: where
// the script called the command and, unless the text names it already,
// which command.
std::string PlaceCommandError(lua_State* _state, const char* _command, const char* _text)
{
  std::string text;
  const std::string where = WhereInLua(_state);
  if (!where.empty())
    text = where + ": ";
  const std::string command = _command;
  const bool names_command = std::strncmp(_text, (command + ":").c_str(), command.size() + 1) == 0 ||
                             std::strstr(_text, ("'" + command + "'").c_str()) != nullptr;
  if (!names_command)
    text += command + ": ";
  return text + _text;
}

} // namespace

void mission_c::NoteSpent(lua_State* _state, const char* _command)
{
  if (!spent_in_command.empty() || !sandbox.GetSpentPlace().empty())
    return;
  const std::string where = WhereInLua(_state);
  if (!where.empty())
    spent_in_command = where + ": ";
  if (_command != nullptr)
    spent_in_command += std::string(_command) + ": ";
}

int mission_c::RunCommand(lua_State* _state, command_body_t _body)
{
  mission_c& mission = FromUpvalue(_state);
  lua_sandbox_c& sandbox = mission.sandbox;
  // Lua unwinds by long jumps: the error is raised once nothing here needs
  // destroying.
  char message[most_error_text_bytes + 16];
  // A command's own pushes are few and bounded; an allocation failing in
  // the middle of one would leave it by a long jump past its destructors.
  const bool limited = sandbox.IsMemoryLimited();
  // A spent budget refuses commands too: a command called straight from C
  // (pcall(Planet, ...)) runs no instruction that the hook would see.
  if (sandbox.IsRunning() && sandbox.IsOverBudget()) {
    mission.NoteSpent(_state, nullptr);
    return luaL_error(_state, "%s", sandbox.GetSpentMessage());
  }
  sandbox.LimitMemory(false);
  // The watchdog names the command that holds the main thread, and where
  // the script called it.
  char where[128];
  WriteWhereInLua(_state, where, sizeof(where));
  mission.place.BeginCommand(GetCommandName(_state), where);
  // What the command made counts against the game's ceiling as it returns:
  // many small blocks pass it without one large one that it refuses, and
  // the driver's and the libraries' memory shows only in the resident size.
  // The memory is looked at before the time: a command that took both too
  // long and too much ends with the memory.
  const size_t refusals = memory_ceiling_c::GetRefusals();
  bool body_returned = false;
  try {
    const int results = _body(_state, mission);
    body_returned = true;
    mission.place.EndCommand();
    memory_ceiling_c::Check(refusals);
    memory_ceiling_c::CheckResident();
    sandbox.LimitMemory(limited);
    // The time a command takes is the script's: a loop of slow commands
    // runs few instructions. A command that yields (results < 0) is past
    // raising; the resume it ends sees the budget spent.
    if (sandbox.IsRunning() && sandbox.IsOverBudget() && results >= 0) {
      mission.NoteSpent(_state, GetCommandName(_state));
      return luaL_error(_state, "%s", sandbox.GetSpentMessage());
    }
    return results;
  } catch (const std::exception& _error) {
    sandbox.LimitMemory(limited);
    // Ended already when the body returned; a second end is harmless only
    // where no outer command runs, so it is told once.
    if (!body_returned)
      mission.place.EndCommand();
    // A command that failed because the ceiling refused something (a
    // model's Lua out of memory) ends with the ceiling's error.
    std::exception_ptr error = std::current_exception();
    std::string what = _error.what();
    try {
      if (dynamic_cast<const memory_ceiling_error_c*>(&_error) != nullptr)
        throw;
      memory_ceiling_c::Check(refusals);
      memory_ceiling_c::CheckResident();
    } catch (const memory_ceiling_error_c& _ceiling_error) {
      // With the file it was read from, where that is known.
      what = _ceiling_error.what();
      error = std::current_exception();
    }
    const std::string text =
        lua_sandbox_c::BoundText(PlaceCommandError(_state, GetCommandName(_state), what.c_str()), most_error_text_bytes);
    std::memcpy(message, text.c_str(), text.size() + 1);
    mission.command_error = RemakeError(error, text);
  }
  lua_pushstring(_state, message);
  return lua_error(_state);
}

vector3_c mission_c::GetVectorArgument(lua_State* _state, int _index)
{
  if (!lua_istable(_state, _index))
    ThrowArgumentError(_state, _index, "table");
  // Raw: a metamethod would run script code inside the command.
  float values[3];
  for (int k = 0; k < 3; ++k) {
    lua_rawgeti(_state, _index, k + 1);
    values[k] = float(lua_tonumber(_state, -1));
    lua_pop(_state, 1);
  }
  return vector3_c(values[0], values[1], values[2]);
}

vector3_c mission_c::GetColorArgument(lua_State* _state, int _index)
{
  return GetVectorArgument(_state, _index) * (1.0f / 255.0f);
}

vector3_c mission_c::GetAnglesArgument(lua_State* _state, int _index)
{
  return GetVectorArgument(_state, _index) * degrees_to_radians;
}

vector2_c mission_c::GetVector2Argument(lua_State* _state, int _index)
{
  const vector3_c values = GetVectorArgument(_state, _index);
  return vector2_c(values.x, values.y);
}

void mission_c::PushVector(lua_State* _state, const vector3_c& _vector)
{
  lua_newtable(_state);
  const float values[3] = {_vector.x, _vector.y, _vector.z};
  for (int k = 0; k < 3; ++k) {
    lua_pushnumber(_state, k + 1);
    lua_pushnumber(_state, values[k]);
    lua_settable(_state, -3);
  }
}

mission_c::script_thread_t& mission_c::FindThread(lua_State* _state)
{
  for (script_thread_t& timer : timer_threads) {
    if (timer.thread == _state)
      return timer;
  }
  return script;
}

int mission_c::Wait(lua_State* _state, float _seconds)
{
  script_thread_t& thread = FindThread(_state);
  thread.waiting = true;
  thread.wake_time = level->GetLevelTime() + _seconds;
  return Yield(_state);
}

int mission_c::WaitTalk(lua_State* _state, float _delay)
{
  script_thread_t& thread = FindThread(_state);
  thread.waiting_for_talk = true;
  thread.wake_time = _delay;
  return Yield(_state);
}

int mission_c::EndMission(lua_State* _state, int _result)
{
  result = _result;
  return Yield(_state);
}

int mission_c::Yield(lua_State* _state)
{
  // A yield that cannot be made (inside pcall or a metamethod) raises an
  // error by a long jump, and the script goes on under its own limit.
  sandbox.LimitMemory(sandbox.IsRunning());
  return lua_yield(_state, 0);
}

void mission_c::ChargeKept(const char* _command, size_t _bytes)
{
  const footprint_c::charger_scope_c charger(*footprint, _command);
  footprint->Charge(_bytes);
}

void mission_c::AddTimer(const char* _name, float _period)
{
  const size_t length = std::strlen(_name);
  if (timers.size() >= most_timers || length > most_timer_name_bytes - timer_name_bytes)
    throw std::runtime_error("Timer: too many timers (a mission holds at most 1024, with names of 1 MiB in all)");
  ChargeKept("Timer", kept_record_bytes + length);
  timers.push_back({string_c(_name), _period, level->GetLevelTime() + _period});
  timer_name_bytes += length;
}

void mission_c::KillTimer(const char* _name)
{
  const auto found = std::find_if(timers.begin(), timers.end(),
                                  [_name](const mission_timer_t& _timer) { return _timer.name == _name; });
  if (found == timers.end())
    return;
  // Inside RunTimers: the timers behind the killed one move one place up.
  timer_name_bytes -= found->name.GetLength();
  footprint->Release(kept_record_bytes + found->name.GetLength());
  const std::ptrdiff_t index = found - timers.begin();
  if (index < timer_end) {
    --timer_end;
    if (index <= timer_index)
      --timer_index;
  }
  timers.erase(found);
}

void mission_c::CheckMessageText(const char* _command, const char* _text)
{
  if (std::strlen(_text) <= longest_message_text)
    return;
  throw std::runtime_error(std::string(_command) + ": text too long (a message has at most 1024 bytes)");
}

int mission_c::AddCyclicMessage(const char* _text, const vector2_c& _position, const vector3_c& _color,
                                float _duration, float _period)
{
  CheckMessageText("AddCyclicMessage", _text);
  if (cyclic_messages.size() >= most_cyclic_messages)
    throw std::runtime_error("AddCyclicMessage: too many cyclic messages (a mission holds at most 1024)");
  ChargeKept("AddCyclicMessage", kept_record_bytes + std::strlen(_text));
  const int handle = next_message_handle++;
  const float now = level->GetLevelTime();
  cyclic_messages.push_back({string_c(_text), _position, _color, _duration, _period, now, handle});
  if (hud_c* hud = level->GetHud())
    hud->ShowMessage(_text, _position, _color, _duration);
  return handle;
}

void mission_c::RemoveCyclicMessage(int _handle)
{
  cyclic_messages.remove_if([this, _handle](const cyclic_message_t& _message) {
    if (_message.handle != _handle)
      return false;
    footprint->Release(kept_record_bytes + _message.text.GetLength());
    return true;
  });
}

int mission_c::AddTarget(int _kind, std::vector<int> _ids, int _centre)
{
  if (_ids.empty())
    return 0;
  if (_ids.size() > most_target_ids - target_ids)
    throw std::runtime_error("AddTarget: too many target ids (the groups of a mission hold at most 65536)");
  const size_t count = _ids.size();
  ChargeKept("AddTarget", TargetGroupBytes(count));
  const int handle = next_target_handle++;
  if (target_groups.try_emplace(handle, target_group_t{_kind, _kind == 1 ? _centre : 0, std::move(_ids), false})
          .second)
    target_ids += count;
  else
    footprint->Release(TargetGroupBytes(count));
  return handle;
}

void mission_c::RemoveTarget(int _handle)
{
  const auto found = target_groups.find(_handle);
  if (found == target_groups.end())
    return;
  target_ids -= found->second.ids.size();
  footprint->Release(TargetGroupBytes(found->second.ids.size()));
  target_groups.erase(found);
}

bool mission_c::IsAchieved(int _handle) const
{
  const auto found = target_groups.find(_handle);
  return found == target_groups.end() || found->second.achieved;
}

void mission_c::AddSpecialTarget(game_object_c* _object, int _id)
{
  if (special_targets.size() >= most_special_targets)
    throw std::runtime_error("AddSpecialTarget: too many special targets (a mission marks at most 4096)");
  ChargeKept("AddSpecialTarget", special_target_bytes);
  special_targets.push_back(_object);
  special_target_ids.push_back(_id);
}

void mission_c::RemoveSpecialTarget(game_object_c* _object)
{
  const auto found = std::find(special_targets.begin(), special_targets.end(), _object);
  if (found == special_targets.end())
    return;
  special_target_ids.erase(special_target_ids.begin() + (found - special_targets.begin()));
  special_targets.erase(found);
  footprint->Release(special_target_bytes);
}

void mission_c::SetDynamicFogObject(int _id, float _low, float _high)
{
  fog_object = GetGameObject(_id) != nullptr ? _id : 0;
  fog_low = _low;
  fog_high = _high;
}

float mission_c::GetFogFactor(float _height, float _low, float _high)
{
  if (_high == _low)
    return _height >= _high ? 1.0f : 0.0f;
  return std::clamp((_height - _low) / (_high - _low), 0.0f, 1.0f);
}

void mission_c::SetLoadingScreen(std::unique_ptr<scene_c> _scene, float _expected_steps)
{
  // The scene before gives back its charge first: one is kept at a time.
  loading = {};
  const footprint_c::charger_scope_c charger(*footprint, "LoadingScreen");
  loading.charge = footprint_charge_c(footprint, EstimateNodeBytes(_scene.get()));
  // A screen made for 4:3, stretched over the display as the menus are.
  if (_scene)
    _scene->SetAspect(_scene->GetAspect() * GetScreenStretch(_scene->GetRenderer()));
  loading.scene = std::move(_scene);
  loading_done = 0.0f;
  loading_expected = _expected_steps;
  RenderLoadingScreen();
  RenderLoadingScreen();
}

void mission_c::AddLoadingProgress()
{
  loading_done += 1.0f;
  if (!loading.scene)
    return;
  RenderLoadingScreen();
  RenderLoadingScreen();
}

void mission_c::RenderLoadingScreen()
{
  if (!loading.scene)
    return;
  // Nothing expected: the loading is as good as done.
  const float share = loading_expected > 0.0f ? std::min(1.0f, loading_done / loading_expected) : 1.0f;
  // Each picture of the loading is a frame of its own, inside one of the
  // application's.
  model_lua_c::BeginFrame();
  loading.scene->Advance(loading_animation_length * share, true);
  loading.scene->Prepare();
  renderer_c* renderer = loading.scene->GetRenderer();
  if (renderer == nullptr)
    return;
  renderer->SetRelativeViewport(0.0f, 0.0f, 1.0f, 1.0f, renderer->GetViewportAspect());
  renderer->Clear(vector3_c(0.0f, 0.0f, 0.0f), 0, true, true, true, false);
  renderer->BeginFrame();
  loading.scene->Render();
  renderer->EndFrame();
  renderer->Swap();
}

void mission_c::AddSceneDocument(std::unique_ptr<scene_document_c> _document)
{
  scene_documents.push_back(std::move(_document));
}

// --- The argument readers of the commands.

void mission_c::NoteCommandFile(lua_State* _state, const char* _file)
{
  FromUpvalue(_state).place.NameFile(_file);
}

const char* mission_c::GetCommandName(lua_State* _state)
{
  // The running function's upvalue, read through the call record: safe in
  // any function, a command or not.
  lua_Debug call;
  if (lua_getstack(_state, 0, &call) == 0 || lua_getinfo(_state, "f", &call) == 0)
    return "?";
  const char* name = nullptr;
  if (lua_iscfunction(_state, -1) && lua_getupvalue(_state, -1, 2) != nullptr) {
    // The closure keeps the string alive after the pop.
    name = lua_type(_state, -1) == LUA_TSTRING ? lua_tostring(_state, -1) : nullptr;
    lua_pop(_state, 1);
  }
  lua_pop(_state, 1);
  return name != nullptr ? name : "?";
}

void ThrowArgumentError(lua_State* _state, int _index, const char* _expected)
{
  char text[200];
  std::snprintf(text, sizeof(text), "bad argument #%d to '%s' (%s expected, got %s)", _index,
                mission_c::GetCommandName(_state), _expected, lua_typename(_state, lua_type(_state, _index)));
  throw std::runtime_error(text);
}

bool TruncateToInt(double _number, int& _result)
{
  const double truncated = std::trunc(_number);
  // NaN fails both comparisons.
  if (!(truncated >= double(INT_MIN) && truncated <= double(INT_MAX)))
    return false;
  _result = int(truncated);
  return true;
}

int GetIntArgument(lua_State* _state, int _index)
{
  int value = 0;
  if (!TruncateToInt(lua_tonumber(_state, _index), value))
    ThrowArgumentError(_state, _index, "number in the int range");
  return value;
}

const char* GetStringArgument(lua_State* _state, int _index)
{
  const char* text = lua_isstring(_state, _index) ? lua_tostring(_state, _index) : nullptr;
  if (text == nullptr)
    ThrowArgumentError(_state, _index, "string");
  return text;
}

class_id_t GetClassIdArgument(lua_State* _state, int _index)
{
  return MakeClassId(GetStringArgument(_state, _index));
}

script_out_of_memory_c::script_out_of_memory_c(const char* _where)
{
  std::snprintf(text, sizeof(text), "%s: bad allocation (the mission script ran out of memory)", _where);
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
