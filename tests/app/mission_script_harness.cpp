#include "mission_script_harness.h"
#include "support/disk_tree.h"

#include "actors/class_table.h"
#include "headless_backends.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "world/class_id.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>

namespace velmora_test {

namespace {

// Every mission command.
const char* const command_names[] = {
    "LockInGameMenu", "Timer", "KillTimer", "Wait", "WaitTalk", "Music", "GameArea", "UserGameArea",
    "RegisterTypes", "ReserveObjects", "CameraParams", "FogParams", "DynamicFog", "Skybox", "SkyboxParams",
    "Planet", "StarsEffect", "DustEffect", "PlanetAddSce", "Light", "Light2", "Ambient", "RemoveObject",
    "CreateObject", "CreateObjectsFromSce", "CreateObjectsFromGeometry", "CreateMergedVisual", "CreateVisual",
    "CreateBackVisual", "LoadSce", "CameraTarget", "CameraRotate", "CameraMove", "CameraReset", "Talk", "Message",
    "AddCyclicMessage", "RemoveCyclicMessage", "ResetAnim", "RemoveTarget", "AddTarget", "WaitTarget",
    "WaitAllTargets", "WaitAnyTarget", "AchivedDistance", "Achived", "AchivedAll", "AchivedAny",
    "SetObjectOnTrack", "SetIFF", "AddSpecialTarget", "RemoveSpecialTarget", "SendEvent", "TurnOff",
    "DisableSteering", "FreeCam", "EndMission", "EnableWeapon", "EnableAllWeapons", "SetSecondaryWeapon",
    "GetSubObjects", "PlayFX", "Play3DSound", "HUD", "GetPosition", "PatrolArea", "AttackTarget", "GuardObject",
    "FadeScreen", "ExitToMenu", "LoadingProgress", "LoadingScreen",
};
static_assert(std::size(command_names) == 72);

// Numbers at the edges of what the commands convert: the int range, the
// float range, NaN and the infinities, and the small values scripts use.
const char* const numbers[] = {
    "0",      "1",     "-1",    "2",          "0.5",    "5",     "6",     "100",     "255",     "1000",
    "2^31",   "-2^31", "2^31 - 1", "-2^31 - 1", "2^32",  "2^53",  "1e30",  "-1e30",   "1e300",   "-1e300",
    "0/0",    "1/0",   "-1/0",  "1e-30",      "-0.0",   "0.25",  "3",     "-100",    "2^63",    "1e39",
};

// Names of files there are and are not, class and type names, timer
// names and texts that look like format strings.
const std::string strings[] = {
    "''",
    "'x'",
    "'usrp'",
    "'ship'",
    "'robo'",
    "'mech'",
    "'bigp'",
    "'bomb'",
    "'hbmb'",
    "'aipl'",
    "'ai'",
    "'T1'",
    "'T2'",
    "'Missing'",
    "'data\\\\ship.k7s'",
    "'data\\\\hud.txt'",
    "'data\\\\loading.k7s'",
    "'data\\\\hud\\\\fade.lws'",
    "'data\\\\missing.k7s'",
    "'data\\\\common\\\\weapon_params.txt'",
    "'data'",
    "'%s%n%d%s'",
    "'muzzle'",
    "'\\0\\255'",
    "'" + std::string(600, 'w') + "'",
    // The demo data's object documents, type files and the names in them.
    "'data\\\\world\\\\valley.sce'",
    "'data\\\\world\\\\routes.sce'",
    "'data\\\\world\\\\lake_units.sce'",
    "'data\\\\world\\\\ground.k7s'",
    "'data\\\\common\\\\lake_types.txt'",
    "'data\\\\common\\\\demo_types.txt'",
    "'bomber'",
    "'north robot 1'",
    "'west robot'",
    "'bomber route'",
    "'north patrol'",
};

// The tables the commands read as vectors, colours, angles, pairs and ids.
const char* const tables[] = {
    "{}",
    "{1, 2, 3}",
    "{0, 0, 0}",
    "{255, 255, 255}",
    "{0.5, 0.5}",
    "{1e30, 0/0, 1/0}",
    "{-1e30, 2^31, -1/0}",
    "{'a', 'b', 'c'}",
    "{{}, {}, {}}",
    "{x = 1, y = 2}",
    "{1000, 1000, 1000}",
    "{-1000, -1000, -1000}",
    "{o1, o2, o3}",
    "{o1, 2^31}",
    "{o1, o1, o1}",
    "{v1, v2}",
    "setmetatable({}, {__index = function() error('trapped') end})",
    "setmetatable({}, {__index = function() Wait(1) end})",
};

const char* const timer_periods[] = {"0", "-1", "0.1", "0.5", "0/0", "1/0", "-1/0", "1e30", "0.25", "-1e30"};
const char* const waits[] = {"0", "0.25", "1", "-1", "0/0", "1/0", "1e30", "0.5"};
const char* const creatable[] = {
    "'usrp', 'ship'", "'robo', 'mech'", "'bigp', 'bomb'", "'bigp', 'hbmb'", "'aipl', 'ai'", "'none', 'x'", "'buil', 'hull'",
};

constexpr int most_statements = 48;
constexpr int most_depth = 2;

// Writes a script from the bytes, one choice per byte; the bytes running
// out choose 0 from then on.
class script_writer_c {
public:
  script_writer_c(const uint8_t* _data, size_t _size) : data(_data), size(_size) {}

  std::string Write()
  {
    std::string script = "GameArea({-2000, -2000, -2000}, {2000, 2000, 2000})\n";
    for (int k = 0; k < most_statements && at < size; ++k)
      script += Statement(0) + "\n";
    return script;
  }

private:
  unsigned Next() { return at < size ? data[at++] : 0u; }

  template <typename entry_t, size_t count>
  std::string Pick(const entry_t (&_list)[count])
  {
    return std::string(_list[Next() % count]);
  }

  std::string Value(int _depth)
  {
    switch (Next() % 12) {
    case 0:
    case 1:
    case 2:
      return Pick(numbers);
    case 3:
    case 4:
      return Pick(strings);
    case 5:
    case 6:
      return Pick(tables);
    case 7: {
      const char* const names[] = {"v1", "v2", "v3", "o1", "o2", "o3", "n", "i", "big", "big .. big"};
      return Pick(names);
    }
    case 8: {
      const char* const others[] = {"nil", "true", "false", "function() end", "coroutine.create(function() end)"};
      return Pick(others);
    }
    case 9:
      if (_depth < most_depth)
        return "{" + Value(_depth + 1) + ", " + Value(_depth + 1) + ", " + Value(_depth + 1) + "}";
      return "{}";
    case 10:
      if (_depth < most_depth)
        return Call(_depth + 1);
      return "nil";
    default:
      return std::to_string(int(Next()) - 16);
    }
  }

  // A command with 0 … 7 arguments.
  std::string Arguments(int _depth)
  {
    std::string text;
    const unsigned count = Next() % 8;
    for (unsigned k = 0; k < count; ++k)
      text += (k > 0 ? ", " : "") + Value(_depth);
    return text;
  }

  std::string Call(int _depth)
  {
    const std::string name = Pick(command_names);
    return name + "(" + Arguments(_depth) + ")";
  }

  std::string Statement(int _depth)
  {
    switch (Next() % 12) {
    case 0:
    case 1:
      return Call(_depth);
    case 2: {
      const char* const results[] = {"v1", "v2", "v3"};
      return Pick(results) + " = " + Call(_depth);
    }
    case 3: {
      const std::string name = Pick(command_names);
      const std::string arguments = Arguments(_depth);
      return "pcall(" + name + (arguments.empty() ? "" : ", " + arguments) + ")";
    }
    case 4:
      return (Next() % 4 == 0 ? "WaitTalk(" : "Wait(") + Pick(waits) + ")";
    case 5:
      if (_depth == 0) {
        const std::string name = Next() % 2 == 0 ? "T1" : "T2";
        const std::string body = Statement(_depth + 1) + " " + Statement(_depth + 1);
        return "function " + name + "() n = n + 1 " + body + " end Timer('" + name + "', " + Pick(timer_periods) +
               ")";
      }
      return "KillTimer(" + Pick(strings) + ")";
    case 6:
      if (_depth < most_depth)
        return "for i = 1, " + std::to_string(Next() % 6) + " do " + Statement(_depth + 1) + " end";
      return "n = n + 1";
    case 7: {
      const char* const objects[] = {"o1", "o2", "o3"};
      return Pick(objects) + " = CreateObject(" + Pick(creatable) + ", {" + std::to_string(int(Next()) * 4 - 512) +
             ", 0, " + std::to_string(int(Next()) * 4 - 512) + "}, {0, 0, 0})";
    }
    case 8:
      return "if Achived(" + Value(_depth) + ") then " + Statement(most_depth) + " end";
    case 9:
      return Escape(_depth);
    case 10:
      return Demo(_depth);
    default:
      return "n = (n or 0) + 1";
    }
  }

  // What a script may try to get out of its limits: finalizers, reading
  // and compiling code, loops without end that catch their own errors,
  // error handlers and coroutines that run.
  std::string Escape(int _depth)
  {
    const std::string inner = _depth < most_depth ? Statement(_depth + 1) : "n = n + 1";
    const std::string other = _depth < most_depth ? Statement(_depth + 1) : "n = n - 1";
    switch (Next() % 10) {
    case 0:
      return "p = newproxy(true) getmetatable(p).__gc = function() " + inner + " end p = nil";
    case 1: {
      const char* const loaders[] = {"dofile()", "dofile('data\\mission.lua')", "loadfile('data\\mission.lua')()",
                                     "load(function() return nil end)", "loadstring('n = n + 1')()",
                                     "collectgarbage('collect')", "gcinfo()"};
      return Pick(loaders);
    }
    case 2: {
      const char* const loops[] = {"while true do end", "while true do pcall(function() while true do end end) end",
                                   "while true do pcall(GetPosition, 0) end", "repeat n = n + 1 until false"};
      // Rare: each one runs the whole budget of its run.
      return Next() % 8 == 0 ? Pick(loops) : "n = n + 1";
    }
    case 3:
      return "xpcall(function() " + inner + " end, function(e) " + other + " return e end)";
    case 4:
      return "xpcall(function() error('x') end, function() while n < 1e5 do n = n + 1 end end)";
    case 5:
      return "co = coroutine.wrap(function() " + inner + " coroutine.yield() " + other +
             " end) pcall(co) pcall(co) pcall(co)";
    case 6:
      return "co = coroutine.create(function() Wait(0.25) " + inner + " end) coroutine.resume(co)";
    case 7:
      return "function " + std::string(Next() % 2 == 0 ? "T1" : "T2") + "() Timer('T1', " + Pick(timer_periods) +
             ") Timer('T2', " + Pick(timer_periods) + ") end";
    case 8:
      return "Timer(" + Pick(std::array<const char*, 4>{"'Wait'", "'GetPosition'", "big", "'print'"}) + ", " +
             Pick(timer_periods) + ")";
    default:
      return "big = big .. big";
    }
  }

  // The demo data: its types, its object documents loaded as scenery and as
  // objects, the objects they name (whose destruction hooks the script
  // defines) and the routes they follow.
  std::string Demo(int _depth)
  {
    const std::string inner = _depth < most_depth ? Statement(_depth + 1) : "n = n + 1";
    const char* const units[] = {"bomber", "north robot 1", "north robot 2", "west robot"};
    switch (Next() % 6) {
    case 0:
      return Pick(std::array<const char*, 3>{"RegisterTypes('data\\\\common\\\\lake_types.txt')",
                                             "RegisterTypes('data\\\\common\\\\demo_types.txt')",
                                             "RegisterTypes('data\\\\common\\\\shore_types.txt')"});
    case 1:
      return Pick(std::array<const char*, 4>{"LoadSce('data\\\\world\\\\valley.sce')",
                                             "LoadSce('data\\\\world\\\\routes.sce')",
                                             "PlanetAddSce('data\\\\world\\\\valley.sce')",
                                             "Planet('data\\\\world\\\\ground.k7s')"});
    case 2:
      return "units = CreateObjectsFromSce('data\\\\world\\\\lake_units.sce') or {}";
    case 3:
      return "o" + std::to_string(1 + Next() % 3) + " = (units or {})['" + Pick(units) + "']";
    case 4:
      return "_G['OnDestroyed" + Pick(units) + "'] = function() " + inner + " end";
    default:
      return "SetObjectOnTrack(" + Pick(std::array<const char*, 3>{"o1", "o2", "units"}) + ", " + Value(_depth) + ")";
    }
  }

  template <typename entry_t, size_t count>
  std::string Pick(const std::array<entry_t, count>& _list)
  {
    return std::string(_list[Next() % count]);
  }

  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

// A state that does nothing: where the level returns to.
class idle_state_c : public app_state_c {
public:
  using app_state_c::app_state_c;
};

// Level seconds the harness plays at most, in frames of this length: long
// enough for timers that copy themselves to pile up.
constexpr int played_frames = 48;
constexpr float frame_seconds = 0.25f;
constexpr int settling_frames = 2;

} // namespace

std::string GenerateMissionScript(const uint8_t* _data, size_t _size)
{
  // A script written out (the kept reproducers): played as it stands.
  if (_size >= 2 && _data[0] == '-' && _data[1] == '-')
    return std::string(reinterpret_cast<const char*>(_data), _size);
  // Globals that every script may read before it sets them; big is a
  // string of 64 KiB that the script may double.
  return "n = 0\nbig = 'b' for k = 1, 16 do big = big .. big end\n" + script_writer_c(_data, _size).Write();
}

namespace {

// The current folder for as long as it lives.
class current_folder_c {
public:
  explicit current_folder_c(const std::filesystem::path& _folder) : previous(std::filesystem::current_path())
  {
    std::filesystem::current_path(_folder);
  }
  ~current_folder_c()
  {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
  }
  current_folder_c(const current_folder_c&) = delete;
  current_folder_c& operator=(const current_folder_c&) = delete;

private:
  std::filesystem::path previous;
};

} // namespace

mission_harness_c::headless_drivers_t::headless_drivers_t()
{
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
}

mission_harness_c::mission_harness_c(const mission_c::run_limits_t& _limits) : limits(mission_c::GetRunLimits())
{
  mission_c::SetRunLimits(_limits);
  const current_folder_c inside(folder.Path());
  RegisterGameObjectClasses();
  WriteData();
  backends = MakeHeadlessBackends(renderer);
  application_creation_t creation;
  creation.window = window.Get();
  creation.initially_paused = false;
  creation.backends = &backends;
  application = std::make_unique<application_c>(creation);
  level = std::make_unique<state_game_c>(MakeClassId("level"));
  menu = std::make_unique<idle_state_c>(MakeClassId("menu"));
  application->SwitchState(MakeClassId("menu"), nullptr);
}

mission_harness_c::~mission_harness_c()
{
  const current_folder_c inside(folder.Path());
  level.reset();
  menu.reset();
  application.reset();
  mission_c::SetRunLimits(limits);
}

void mission_harness_c::WriteFile(const std::string& _path, const std::string& _text)
{
  const std::filesystem::path path = folder.Path() / _path;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << _text;
}

// The level's own files, and models, a scene and a HUD definition that the
// scripts may name. Every model is a plain node. The big plane type is
// "bigp" "hbmb": the demo's types have a "bigp" "bomb" of their own.
void mission_harness_c::WriteData()
{
  WriteFile("data/common/common_params.txt", "");
  WriteFile("data/menu/all_ingame_menus.txt", "AddMenu Ingame_Main data\\menu\\ingame_main.txt\n");
  WriteFile("data/menu/ingame_main.txt", "");
  WriteFile("data/ship.txt", "");
  WriteFile("data/bomb.txt", "add_subobject buil_ding hull\nadd_subobject buil_ding hull engi\n");
  WriteFile("data/common/weapon_params.txt", "type usrp\nparam ship\ngeom data\\ship.k7s\nfloat mass 10\nscr data\\ship.txt\n"
                                             "type aipl\nparam ai\ngeom data\\ship.k7s\nfloat mass 10\nscr data\\ship.txt\n"
                                             "type robo_t\nparam mech\ngeom data\\ship.k7s\nscr data\\ship.txt\n"
                                             "type buil_ding\nparam hull\ngeom data\\ship.k7s\nscr data\\ship.txt\n"
                                             "type bigp\nparam hbmb\nscr data\\bomb.txt\n");
  std::string hud;
  for (int kind = 0; kind < 6; ++kind) {
    for (int part = 0; part < 5; ++part)
      hud += "add_frame data\\hud\\layer.k7s " + std::to_string(kind) + " " + std::to_string(part) + "\n";
  }
  WriteFile("data/hud.txt", hud);
  std::filesystem::create_directories(folder.Path() / "data" / "hud");
  null_object_c("ship").Save("data\\ship.k7s");
  null_object_c("layer").Save("data\\hud\\layer.k7s");
  scene_c("fade", nullptr).Save("data\\hud\\fade.lws");
  scene_c("loading", nullptr).Save("data\\loading.k7s");
  LinkDemoData();
}

// The demo data the build generates into the checkout's data tree (object
// documents, models, textures and the types they name), linked beside the
// harness's own files and never written through: where the harness has a
// file or folder of its own, it keeps it, and the demo's type file takes
// the name "demo_types.txt". Not generated yet: the scripts that name it
// get their file errors.
void mission_harness_c::LinkDemoData()
{
  namespace fs = std::filesystem;
  const fs::path demo = CheckoutFolder() / "data";
  if (!fs::exists(demo / "world") || !fs::exists(demo / "objects"))
    return;
  const fs::path data = folder.Path() / "data";
  for (const fs::directory_entry& entry : fs::directory_iterator(demo)) {
    const fs::path target = data / entry.path().filename();
    if (entry.path().filename() == "common") {
      for (const fs::directory_entry& file : fs::directory_iterator(entry.path())) {
        if (!fs::exists(target / file.path().filename()))
          CopyIntoTree(file.path(), target / file.path().filename());
      }
      CopyIntoTree(entry.path() / "weapon_params.txt", target / "demo_types.txt");
    } else if (!fs::exists(target)) {
      CopyIntoTree(entry.path(), target);
    }
  }
}

std::string mission_harness_c::Play(const std::string& _script)
{
  const current_folder_c inside(folder.Path());
  WriteFile("data/mission.lua", _script);
  if (renderer != nullptr)
    renderer->ClearCalls();
  std::string error;
  try {
    application->SwitchState(MakeClassId("level"), "data\\mission.lua");
    // The first frames settle the level clock at 0. A level that has been
    // left is not ticked again.
    for (int frame = -settling_frames; frame <= played_frames && application->GetCurrentState() == level.get();
         ++frame)
      level->Tick(float(std::max(frame, 0)) * frame_seconds);
  } catch (const std::exception& _error) {
    error = _error.what();
  }
  application->SwitchState(MakeClassId("menu"), nullptr);
  return error;
}

} // namespace velmora_test
