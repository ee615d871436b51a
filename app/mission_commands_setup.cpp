// The commands that set the level up: game area, types and reserves, the
// camera's lens, fog, sky, planet, stars, dust, lights, HUD, music and the
// loading screen.

#include "app/mission_commands.h"

#include "app/application.h"
#include "app/mission_footprint.h"
#include "app/planet.h"
#include "app/state_game.h"
#include "foundation/memory_ceiling.h"
#include "scene/aggregate.h"
#include "scene/node_bytes.h"
#include "scene/scene.h"
#include "scenefiles/scene_document.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"
#include "world/game_camera.h"
#include "world/gom.h"
#include "world/parameter_registry.h"

#include <algorithm>
#include <cfloat>

namespace {

constexpr int sky_box_faces = 6;
// A reserve is a few dozen objects; a count beyond this is a runaway
// script, which would take the machine's memory.
constexpr int reserve_limit = 10000;

// The planet with what PlanetAddSce added to it: all of it goes when the
// planet is replaced.
constexpr const char* planet_account = "planet";

renderer_c* GetRenderer(mission_c& _mission)
{
  return _mission.GetLevel()->GetOwner()->GetRenderer();
}

void AskForDust(const char* _file, float _interval, float _time)
{
  engine_services_c* services = GetEngineServices();
  if (services == nullptr)
    return;
  // Each effect is a copy of the cache's model: once the model is cached,
  // a copy is weighed by what it takes (its keys too, which no estimate
  // of its nodes sees).
  services->ReleaseObject(services->LoadObject(_file, true));
  const size_t before = memory_ceiling_c::GetHeld();
  null_object_c* copy = services->LoadObject(_file, true);
  const size_t after = memory_ceiling_c::GetHeld();
  const size_t bytes = after - std::min(after, before);
  // A scene plays for its own time range, as an effect of it does.
  if (const auto* scene = dynamic_cast<const scene_c*>(copy))
    _time = scene->GetTimeRangeEnd() - scene->GetTimeRangeStart();
  services->ReleaseObject(copy);
  size_t live = effects_manager_c::most_effects;
  if (_interval > 0.0f && _time >= 0.0f && double(_time) / double(_interval) + 1.0 < double(live))
    live = size_t(double(_time) / double(_interval)) + 1;
  memory_ceiling_c::AskFor(live, bytes);
}

} // namespace

int CommandLockInGameMenu(lua_State*, mission_c& _mission)
{
  _mission.GetLevel()->LockInGameMenu(true);
  return 0;
}

int CommandMusic(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->GetOwner()->PlayMusic(GetFileNameArgument(_state, 1), GetNumberArgument(_state, 2),
                                             GetNumberArgument(_state, 3));
  return 0;
}

int CommandGameArea(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->GameArea(mission_c::GetVectorArgument(_state, 1), mission_c::GetVectorArgument(_state, 2));
  return 0;
}

int CommandUserGameArea(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->SetUserGameArea(mission_c::GetVectorArgument(_state, 1),
                                       mission_c::GetVectorArgument(_state, 2));
  return 0;
}

int CommandRegisterTypes(lua_State* _state, mission_c&)
{
  param_registry_c::GetInstance().LoadTypes(GetFileNameArgument(_state, 1));
  return 0;
}

int CommandReserveObjects(lua_State* _state, mission_c& _mission)
{
  const char* class_name = GetStringArgument(_state, 1);
  const char* param_name = GetStringArgument(_state, 2);
  const int count = GetIntArgument(_state, 3);
  if (count > reserve_limit)
    ThrowArgumentError(_state, 3, "count of at most 10000");
  const command_footprint_c footprint(_state, _mission);
  try {
    _mission.GetGameObjectManager()->ReserveObjects(MakeClassId(class_name), MakeClassId(param_name), count);
  } catch (...) {
    ThrowNamingRequest(class_name, param_name);
  }
  return 0;
}

// The third number has no use.
int CommandCameraParams(lua_State* _state, mission_c& _mission)
{
  state_game_c& level = *_mission.GetLevel();
  if (game_camera_c* camera = level.GetGameCamera())
    camera->zoom = GetNumberArgument(_state, 1);
  if (scene_c* world = level.GetWorldScene())
    world->SetClipPlanes(std::max(GetNumberArgument(_state, 2), FLT_EPSILON), world->GetFarClip());
  return 0;
}

int CommandFogParams(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->SetFog(true, mission_c::GetColorArgument(_state, 1), GetNumberArgument(_state, 2),
                              GetNumberArgument(_state, 3));
  return 0;
}

int CommandDynamicFog(lua_State* _state, mission_c& _mission)
{
  const vector3_c low_color = mission_c::GetColorArgument(_state, 4);
  const vector3_c high_color = mission_c::GetColorArgument(_state, 5);
  const vector2_c low_range = mission_c::GetVector2Argument(_state, 6);
  const vector2_c high_range = mission_c::GetVector2Argument(_state, 7);
  _mission.SetDynamicFogObject(GetIntArgument(_state, 1), GetNumberArgument(_state, 2), GetNumberArgument(_state, 3));
  state_game_c& level = *_mission.GetLevel();
  level.SetDynamicFog(low_color, high_color, low_range, high_range);
  level.EnableDynamicFog(true);
  return 0;
}

int CommandSkybox(lua_State* _state, mission_c& _mission)
{
  const int face = GetIntArgument(_state, 1);
  const char* file = GetFileNameArgument(_state, 2);
  if (face >= 0 && face < sky_box_faces)
    _mission.GetLevel()->SetSkyboxMap(face, file);
  return 0;
}

int CommandSkyboxParams(lua_State* _state, mission_c& _mission)
{
  state_game_c& level = *_mission.GetLevel();
  const vector3_c position = mission_c::GetVectorArgument(_state, 2);
  const vector3_c rotation = mission_c::GetAnglesArgument(_state, 3);
  level.SetSkyZoom(GetNumberArgument(_state, 1));
  level.SetSkyboxPosition(position);
  level.SetSkyboxRotation(rotation);
  return 0;
}

// What was added to the planet goes with it.
int CommandPlanet(lua_State* _state, mission_c& _mission)
{
  state_game_c& level = *_mission.GetLevel();
  level.SetPlanet(GetFileNameArgument(_state, 1));
  command_footprint_c(_state, _mission).Get().Replace(planet_account, EstimateNodeBytes(level.GetPlanet()));
  return 0;
}

int CommandStarsEffect(lua_State* _state, mission_c& _mission)
{
  state_game_c& level = *_mission.GetLevel();
  level.SetStarsEffect(GetFileNameArgument(_state, 1), GetNumberArgument(_state, 2));
  command_footprint_c(_state, _mission).Get().Replace("stars", EstimateNodeBytes(level.GetStarObject()));
  return 0;
}

// The dust plays its model as an effect every interval while the camera's
// target flies low, each for the effect's time, in frames where no command
// runs: the model is read here, so that a file that does not load ends this
// command, and what the dust's effects would hold at once asks the ceiling.
int CommandDustEffect(lua_State* _state, mission_c& _mission)
{
  const char* file = GetFileNameArgument(_state, 1);
  const float interval = GetNumberArgument(_state, 4);
  const float time = GetNumberArgument(_state, 5);
  if (*file != '\0')
    AskForDust(file, interval, time);
  _mission.GetLevel()->SetDustEffect(file, GetNumberArgument(_state, 2), GetNumberArgument(_state, 3), interval,
                                     time);
  return 0;
}

// Without a planet that is a group the document is read and dropped.
int CommandPlanetAddSce(lua_State* _state, mission_c& _mission)
{
  const char* file = GetFileNameArgument(_state, 1);
  scene_document_c document;
  try {
    LoadPlanetAddition(document, file, GetRenderer(_mission));
  } catch (...) {
    ThrowNamingScene(file);
  }
  if (aggregate_c* planet = _mission.GetLevel()->GetPlanet()) {
    // The document's visuals stay with the planet; the rest goes with the
    // document.
    command_footprint_c(_state, _mission).Get().Add(planet_account, EstimateDocumentBytes(document));
    document.AddToAggregate(*planet);
    planet->CalculateWorldTransformation(nullptr);
  }
  return 0;
}

int CommandLight(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->SetLight(mission_c::GetColorArgument(_state, 1), GetNumberArgument(_state, 2),
                                mission_c::GetAnglesArgument(_state, 3));
  return 0;
}

int CommandLight2(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->SetLight2(mission_c::GetColorArgument(_state, 1), GetNumberArgument(_state, 2),
                                 mission_c::GetAnglesArgument(_state, 3));
  return 0;
}

int CommandAmbient(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->SetAmbient(mission_c::GetColorArgument(_state, 1), GetNumberArgument(_state, 2));
  return 0;
}

int CommandHUD(lua_State* _state, mission_c& _mission)
{
  _mission.GetLevel()->LoadHud(GetFileNameArgument(_state, 1));
  return 0;
}

int CommandLoadingScreen(lua_State* _state, mission_c& _mission)
{
  std::unique_ptr<scene_c> scene(scene_c::Load(GetFileNameArgument(_state, 1), GetRenderer(_mission)));
  _mission.SetLoadingScreen(std::move(scene), GetNumberArgument(_state, 2));
  return 0;
}

int CommandLoadingProgress(lua_State*, mission_c& _mission)
{
  _mission.AddLoadingProgress();
  return 0;
}
