#pragma once

// A level whose mission the test writes, with its clock settled so that the
// test names level times directly, and the classes the mission tests
// create: "evnt" objects write down the events they get, "mdlo" objects
// carry a model with an attachment point "muzzle".

#include "level_fixture.h"

#include "app/hud.h"
#include "app/mission.h"
#include "foundation/lua_bridge.h"
#include "scene/null_object.h"
#include "world/gom.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velmora_test {

class event_recording_object_c : public placed_object_c {
public:
  void Initialize(const creation_params_t& _params) override
  {
    placed_object_c::Initialize(_params);
    scale = _params.scale;
  }
  void OnEvent(const game_event_t* _event) override { events.push_back(*_event); }

  std::vector<game_event_t> events;
  float scale = 0.0f;
};

class model_object_c : public placed_object_c {
public:
  ~model_object_c() override
  {
    if (level_services_c* services = GetLevelServices(); services != nullptr && model)
      services->RemoveObject(model.get());
  }

  void Initialize(const creation_params_t& _params) override
  {
    placed_object_c::Initialize(_params);
    if (!model) {
      model = std::make_unique<null_object_c>("model");
      attachment_points.push_back({string_c("muzzle"), vector3_c(0.0f, 0.0f, 5.0f), euler_c(0.0f, 1.0f, 0.0f)});
    }
    model->position = _params.position;
    model->rotation = _params.orientation;
    model->CalculateWorldTransformation(nullptr);
  }

  null_object_c* GetModel() override { return model.get(); }

  std::unique_ptr<null_object_c> model;
};

inline void RegisterMissionTestClasses()
{
  object_factory_c& factory = object_factory_c::GetInstance();
  if (factory.FindClass(MakeClassId("evnt")) == nullptr)
    factory.RegisterClass(MakeClassId("evnt"), {0, CreateGameObject<event_recording_object_c>, generation_never});
  if (factory.FindClass(MakeClassId("mdlo")) == nullptr)
    factory.RegisterClass(MakeClassId("mdlo"), {0, CreateGameObject<model_object_c>, generation_never});
}

class mission_fixture : public level_fixture {
protected:
  // Where the settled level clock starts, in application seconds: at 0 the
  // level times are exactly the application times.
  static constexpr float start_time = 0.0f;

  void SetUp() override
  {
    level_fixture::SetUp();
    RegisterMissionTestClasses();
  }

  // Enters a level with the game area and the script, then lets the first
  // frames restart the level clock at 0.
  mission_c& Start(const std::string& _script)
  {
    if (!level)
      MakeLevel();
    if (application->GetCurrentState() == level.get())
      application->SwitchState(MakeClassId("menu"), nullptr);
    EnterLevel(std::string(game_area_script) + _script);
    for (int frame = 0; frame < 5; ++frame)
      level->Tick(start_time);
    return Mission();
  }

  mission_c& Mission() { return *level->GetMissionManager().GetMission(); }

  // The type file "data\actors.txt" with the program's own actors: a robot
  // type "mech", and a big plane type "bomb" of two building parts "hull",
  // the second with the part id "engi". Every model is a plain node.
  void WriteActorTypes()
  {
    null_object_c("robot").Save("data\\robot.k7s");
    WriteFile("data/robot.txt", "");
    WriteFile("data/hull.txt", "");
    WriteFile("data/bomb.txt", "add_subobject buil_ding hull\nadd_subobject buil_ding hull engi\n");
    WriteFile("data/actors.txt", "type robo_t\nparam mech\ngeom data\\robot.k7s\nscr data\\robot.txt\n"
                                 "type buil_ding\nparam hull\ngeom data\\robot.k7s\nscr data\\hull.txt\n"
                                 "type bigp\nparam bomb\nscr data\\bomb.txt\n");
  }

  // One level frame at the level time (frames step at most 0.2 s).
  // Nothing once the level has been left.
  void Frame(float _level_time)
  {
    if (application->GetCurrentState() == level.get())
      level->Tick(start_time + _level_time);
  }

  // Frames every 0.1 s from the level's time up to the level time.
  void RunUntil(float _level_time)
  {
    for (float t = level->GetLevelTime() + 0.1f; t < _level_time; t += 0.1f)
      Frame(t);
    Frame(_level_time);
  }

  lua_State* Lua() { return Mission().GetLuaState(); }

  // Runs more of the script now, outside the coroutine (commands that do
  // not wait).
  void RunNow(const std::string& _code)
  {
    ASSERT_EQ(luaL_loadbuffer(Lua(), _code.data(), _code.size(), "run"), 0);
    if (lua_pcall(Lua(), 0, 0, 0) != 0) {
      ADD_FAILURE() << lua_tostring(Lua(), -1);
      lua_pop(Lua(), 1);
    }
  }

  double Number(const char* _global)
  {
    lua_getfield(Lua(), LUA_GLOBALSINDEX, _global);
    const double value = lua_tonumber(Lua(), -1);
    lua_pop(Lua(), 1);
    return value;
  }

  bool IsNil(const char* _global)
  {
    lua_getfield(Lua(), LUA_GLOBALSINDEX, _global);
    const bool nil = lua_isnil(Lua(), -1);
    lua_pop(Lua(), 1);
    return nil;
  }

  game_object_c* Object(const char* _global)
  {
    return dynamic_cast<game_object_c*>(level->GetGameObjectManager()->GetGameObject(int(Number(_global))));
  }

  std::vector<std::string> Messages()
  {
    std::vector<std::string> texts;
    for (const hud_message_t& message : level->GetHud()->GetMessages())
      texts.emplace_back(message.text.GetData());
    return texts;
  }

  long CountMessages(const char* _text)
  {
    const std::vector<std::string> texts = Messages();
    return std::count(texts.begin(), texts.end(), _text);
  }

  // The error text of starting the script; empty when it starts.
  std::string StartError(const std::string& _script)
  {
    try {
      Start(_script);
    } catch (const std::exception& _error) {
      return _error.what();
    }
    return "";
  }
};

} // namespace velmora_test
