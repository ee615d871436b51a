// game_object_c: the object parameter file, damage, shield regeneration and
// the light that follows the object.

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "foundation/lua_bridge.h"
#include "foundation/script_loader.h"
#include "scene/light.h"
#include "world/game_object.h"
#include "world/level_services.h"
#include "world/parameter_registry.h"

namespace {

// Values at or below it count as zero in damage and regeneration.
constexpr float zero_threshold = FLT_EPSILON;

// Numbers the object lights of the whole run.
int light_counter = 0;

// Looks the hook up and calls it when it is a function. The lookup runs in
// the protected call too: a mission may give its globals an __index that
// raises (a strict mode), and an error outside a protected call ends the
// program.
int CallDestructionHook(lua_State* _state)
{
  lua_getfield(_state, LUA_GLOBALSINDEX, lua_tostring(_state, 1));
  if (lua_isfunction(_state, -1))
    lua_call(_state, 0, 0);
  return 0;
}

} // namespace

void game_object_c::ReadParameters(const char* _path)
{
  script_loader_c reader(_path);
  while (reader.GetNextCommand() != nullptr)
    reader.RunCommand([&] { ReadParameterCommand(reader); });
}

void game_object_c::ReadParameterCommand(script_loader_c& _reader)
{
  const string_c keyword(_reader.GetCommand());
  if (keyword == "collision_sound") {
    collision_sound.Read(_reader);
  } else if (keyword == "collision_anim") {
    collision_anim.Read(_reader);
  } else if (keyword == "terrain_collision_sound") {
    terrain_collision_sound.Read(_reader);
  } else if (keyword == "terrain_collision_anim") {
    terrain_collision_anim.Read(_reader);
  } else if (keyword == "start_shield") {
    start_shield = shield = _reader.GetFloat(1u);
    shield_loss = start_shield > 0.0f ? 0.0f : 1.0f;
  } else if (keyword == "start_energy") {
    start_energy = energy = _reader.GetFloat(1u);
  } else if (keyword == "shield_growth_rate") {
    shield_growth_rate = _reader.GetFloat(1u);
  } else if (keyword == "has_light") {
    has_light = _reader.GetInt(1u) != 0;
  } else if (keyword == "light_falloff_nominal_distance") {
    light_falloff_nominal_distance = _reader.GetFloat(1u);
  } else if (keyword == "light_color") {
    light_color = _reader.GetColor(1u);
  } else if (keyword == "light_affects_diffuse") {
    light_affects_diffuse = _reader.GetInt(1u) != 0;
  } else if (keyword == "light_affects_specular") {
    light_affects_specular = _reader.GetInt(1u) != 0;
  } else if (keyword == "light_intensity") {
    light_intensity = _reader.GetFloat(1u);
  } else if (keyword == "light_offset") {
    light_offset = _reader.GetVector(1u);
  }
  ReadParameter(_reader, keyword);
}

void game_object_c::LoadParameters(const creation_params_t& _params)
{
  param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  // The set's text lives as long as the registry; copied all the same, as
  // a subclass's key may load further types into the registry.
  const string_c path(set.GetString(param_id_scr));
  ReadParameters(path.GetData());
}

float game_object_c::Damage(float _amount)
{
  const float remainder = shield - _amount;
  if (remainder >= 0.0f) {
    shield = remainder;
  } else {
    energy = std::max(0.0f, energy + remainder);
    shield = 0.0f;
  }
  destruction = 1.0f;
  if (start_energy > zero_threshold)
    destruction = 1.0f - energy / start_energy;
  shield_loss = 1.0f;
  if (start_shield > zero_threshold)
    shield_loss = 1.0f - shield / start_shield;
  if (destruction >= 1.0f && GetLuaState() != nullptr)
    RunDestructionHook();
  return destruction;
}

void game_object_c::RunDestructionHook()
{
  lua_State* state = GetLuaState();
  string_c function("OnDestroyed");
  function += GetName();
  const int top = lua_gettop(state);
  lua_pushcfunction(state, CallDestructionHook);
  lua_pushstring(state, function.GetData());
  // A mission error must not unwind through the game's frames.
  if (CallLuaProtected(state, 1, 0) != lua_status_ok) {
    const char* message = lua_tostring(state, -1);
    const std::string text = std::string(function.GetData()) + ": " + (message != nullptr ? message : "error");
    lua_settop(state, top);
    throw std::runtime_error(text);
  }
  lua_settop(state, top);
}

void game_object_c::RegenerateShield(float _dt)
{
  if (energy <= zero_threshold)
    return;
  shield = std::min(start_shield, shield + shield_growth_rate * _dt);
  shield_loss = 1.0f;
  if (start_shield > zero_threshold)
    shield_loss = 1.0f - shield / start_shield;
}

void game_object_c::UpdateLight()
{
  if (!has_light)
    return;
  if (light == nullptr) {
    level_services_c* services = GetLevelServices();
    if (services == nullptr)
      return;
    char name[32];
    std::snprintf(name, sizeof(name), "objlight_%03d", light_counter);
    light = services->CreateLight(name);
    if (light == nullptr)
      return;
    ++light_counter;
    light->SetType(light_point);
    light->SetColor(light_color);
    light->ClearFlags(light_produce_shadows);
    light->SetFalloffDistance(light_falloff_nominal_distance);
    light->SetFalloff(true, true);
    light->SetIntensity(light_intensity);
  }
  light->position = position;
  light->SetFlag(light_affect_diffuse, light_affects_diffuse);
  light->SetFlag(light_affect_specular, light_affects_specular);
}

void game_object_c::SwitchOffLight()
{
  if (light == nullptr)
    return;
  light->ClearFlags(light_affect_diffuse | light_affect_specular);
}

void game_object_c::SetPosition(const vector3_c& _position)
{
  position = _position;
  if (has_light && light != nullptr) {
    vector3_c turned_offset = light_offset;
    turned_offset.Rotate(orientation);
    light->position = position - turned_offset;
  }
}

void game_object_c::DeleteLight()
{
  if (light == nullptr)
    return;
  if (level_services_c* services = GetLevelServices())
    services->RemoveLight(light);
  delete light;
  light = nullptr;
}
