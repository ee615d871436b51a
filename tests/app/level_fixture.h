#pragma once

// A level on the real renderer (headless OpenGL) and the real sound system
// (OpenAL's null device), in a temporary working folder where the test
// writes the level's data: the common parameters, the in-game menus, the
// fade scene and mission scripts. A recording state stands in for "menu".

#include "app_fixture.h"

#include "actors/class_table.h"
#include "app/engine_backends.h"
#include "app/state_game.h"
#include "scene/scene.h"
#include "world/game_object.h"
#include "world/object_factory.h"
#include "support/test_data.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace velmora_test {

// A plain game object of whatever class the mission names, placed where
// the mission asks.
class placed_object_c : public game_object_c {
public:
  void Initialize(const creation_params_t& _params) override
  {
    game_object_c::Initialize(_params);
    SetPosition(_params.position);
    SetOrientation(_params.orientation);
  }
};

inline basic_game_object_c* CreatePlacedObject(const creation_params_t& _params)
{
  auto* object = new placed_object_c();
  object->Init(_params);
  return object;
}

// The classes the level treats by name; a class the program registers
// itself keeps its own entry. The program's classes join first, as they do
// at start-up, so a stand-in never takes the place of one of them whatever
// order the tests run in; "aipl" and "usrp" are the program's.
inline void RegisterLevelClasses()
{
  RegisterGameObjectClasses();
  object_factory_c& factory = object_factory_c::GetInstance();
  for (const char* name : {"robo", "buil", "rckt"}) {
    if (factory.FindClass(MakeClassId(name)) == nullptr)
      factory.RegisterClass(MakeClassId(name), {0, CreatePlacedObject, generation_never});
  }
}

inline constexpr const char* game_area_script = "GameArea({-1000, -1000, -1000}, {1000, 1000, 1000})\n";

class level_fixture : public app_fixture {
protected:
  void SetUp() override
  {
    app_fixture::SetUp();
    RegisterLevelClasses();
    ASSERT_NE(gl_window.Get(), nullptr);
    window = gl_window.Get();
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    backends.create_renderer = CreateFullScreenRenderer;
    backends.create_sound_system = CreateSoundSystem;
    WriteFile("data/common/common_params.txt", "");
    WriteTypes();
    WriteFile("data/menu/all_ingame_menus.txt", "AddMenu Ingame_Main data\\menu\\ingame_main.txt\n");
    WriteFile("data/menu/ingame_main.txt", "");
    WriteFadeScene();
  }

  void TearDown() override
  {
    level.reset();
    states.clear();
    application.reset();
    std::filesystem::current_path(previous);
    app_fixture::TearDown();
  }

  void WriteFile(const std::string& _path, const std::string& _text)
  {
    const std::filesystem::path path = folder.Path() / _path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << _text;
  }

  // The level's type file with the player plane types "ship", "a" and "b"
  // (a plain model, mass 10, an empty parameter text), and whatever the
  // test adds.
  void WriteTypes(const std::string& _more = "")
  {
    std::string text = "type usrp\n";
    for (const char* name : {"ship", "a", "b"}) {
      text += std::string("param ") + name + "\ngeom data\\ship.k7s\nfloat mass 10\nscr data\\ship.txt\n";
    }
    WriteFile("data/common/weapon_params.txt", text + _more);
    WriteFile("data/ship.txt", "");
    null_object_c("ship").Save("data\\ship.k7s");
  }

  // An empty scene in the engine's own format: the reader goes by the
  // contents, not by the name.
  void WriteFadeScene()
  {
    std::filesystem::create_directories(folder.Path() / "data" / "hud");
    scene_c("fade", nullptr).Save("data\\hud\\fade.lws");
  }

  // A HUD definition file whose layers are plain nodes: every marker part,
  // so that it loads, then _extra.
  void WriteHudFile(const std::string& _path, const std::string& _extra = "")
  {
    std::filesystem::create_directories(folder.Path() / "data" / "hud");
    null_object_c("layer").Save("data\\hud\\layer.k7s");
    std::string text;
    for (int kind = 0; kind < 6; ++kind)
      for (int part = 0; part < 5; ++part)
        text += "add_frame data\\hud\\layer.k7s " + std::to_string(kind) + " " + std::to_string(part) + "\n";
    WriteFile(_path, text + _extra);
  }

  // The application with the level state and the stand-in menu state.
  state_game_c& MakeLevel()
  {
    MakeApplication(false);
    level = std::make_unique<state_game_c>(MakeClassId("level"));
    AddState("menu");
    return *level;
  }

  // Writes the script and enters the level with it.
  void EnterLevel(const std::string& _script)
  {
    WriteFile("data/mission.lua", _script);
    application->SwitchState(MakeClassId("level"), "data\\mission.lua");
  }

  test_window_c gl_window{"Level Test", 320, 200, true};
  temp_folder_c folder;
  std::filesystem::path previous;
  std::unique_ptr<state_game_c> level;
};

} // namespace velmora_test
