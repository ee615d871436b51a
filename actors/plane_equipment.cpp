/*
 * Fits out a plane from its script commands and keeps the fitted parts working in flight.
 * ReadParameter handles one keyword per call and stores nodes, weapons, sounds, collision bodies
 * and the shadow in the plane's fields; the Update methods then turn those fields into motion,
 * sound and shadow flags. Order matters in the script: slots are collected before the weapons that
 * use them, and a sound layer comes before its intervals. Part nodes point into the current model,
 * so MoveEquipmentTo has to find them again whenever the model is exchanged.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "actors/actor_support.h"
#include "actors/plane.h"
#include "foundation/script_loader.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "world/collision_body.h"
#include "world/collision_manager.h"
#include "world/effect.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/sound_emitter.h"

namespace {

// The position in this table is the index into ailerons, and UpdateAilerons picks the control
// input by that index, so the order must match the aileron constants.
const char* const aileron_keys[game_object_plane_c::aileron_count] = {"ailerons_left", "ailerons_right",
                                                                      "ailerons_tail", "ailerons_fin"};

euler_c AnglesOf(const vector3_c& _v)
{
  return euler_c(_v.x, _v.y, _v.z);
}

euler_c Scaled(const euler_c& _e, float _k)
{
  return euler_c(_e.heading * _k, _e.pitch * _k, _e.bank * _k);
}

// The shadow volume reaches this far from the plane: far enough for the
// ground below a low flight, short enough not to streak across the level.
constexpr float shadow_volume_length = 100.0f;
// Shadows belong to the higher graphic details.
constexpr float shadow_detail = 0.5f;

} // namespace

void game_object_plane_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "weapon_slot") {
    AddWeaponSlot(_reader.GetInt(1u), string_c(_reader.GetParameter(2u)));
  } else if (_keyword == "add_weapon") {
    // The weapon is installed with the slots collected so far; a weapon_slot command that follows
    // comes too late for that call.
    InstallWeapon(weapon_c::CreateFromCommand(_reader, "game_object_plane_c"));
  } else if (_keyword == "collision_segment") {
    collision_segments.push_back({_reader.GetVector(1u), _reader.GetVector(2u)});
  } else if (_keyword == "add_sound_layer") {
    sound_params_with_file_c params;
    params.Read(_reader);
    const vector3_c offset = _reader.GetVector("position_offset", vector3_c());
    sound_layers.push_back(std::make_unique<sound_emitter_c>(params, offset));
    // Grows together with sound_layers, so that one index serves both.
    layer_kinds.push_back(0);
  } else if (_keyword == "sound_layer_interval") {
    // Without a layer the keys would belong to nothing.
    if (sound_layers.empty())
      throw command_error_c("sound_layer_interval", "",
                            std::string("No sound layer before the interval in ").append(type_file.GetData()).c_str());
    // The key goes to the layer added last, so intervals must directly follow their own layer in
    // the script.
    sound_layers.back()->AddKey(_reader.GetFloat(1u), _reader.GetFloat(2u), _reader.GetFloat(3u));
  } else if (_keyword == "explosion_anim") {
    // The first command with a file wins and later ones are ignored; the sound, the collision
    // models and the destroyed model below follow the same rule.
    if (explosion_anim.file.GetLength() == 0)
      explosion_anim.Read(_reader);
  } else if (_keyword == "explosion_snd" || _keyword == "explosion_sound") {
    if (explosion_sound.file.GetLength() == 0)
      explosion_sound.Read(_reader);
  } else if (_keyword == "collision_model") {
    if (collision_bodies[0] == nullptr)
      BuildCollisionBody(_reader.GetParameter(1u), 0);
  } else if (_keyword == "destr_coll_model") {
    // Index 1 holds the body for the destroyed plane, index 0 the one for the intact plane.
    if (collision_bodies[1] == nullptr)
      BuildCollisionBody(_reader.GetParameter(1u), 1);
  } else if (_keyword == "destroyed_model") {
    if (model_files[1].GetLength() == 0)
      model_files[1] = _reader.GetParameter(1u);
  } else if (_keyword == "shadow_model") {
    SetShadowModel(_reader.GetParameter(1u));
  } else if (_keyword == "max_speed") {
    max_speed = _reader.GetFloat(1u);
  } else if (_keyword == "min_speed") {
    min_speed = _reader.GetFloat(1u);
  }

  if (_keyword == "set_airscrew") {
    airscrew_nodes[0] = FindModelNode(_reader.GetParameter(1u));
    airscrew_nodes[1] = FindModelNode(_reader.GetParameter(2u));
    airscrew_rate_min = _reader.GetFloat(3u);
    airscrew_rate_max = _reader.GetFloat(4u);
    // UpdateAirscrew uses both nodes without testing them, so one missing name switches the whole
    // airscrew off.
    airscrew_enabled = airscrew_nodes[0] != nullptr && airscrew_nodes[1] != nullptr;
  }
  for (int i = 0; i < aileron_count; ++i) {
    if (_keyword == aileron_keys[i]) {
      ailerons[i].node = FindModelNode(_reader.GetParameter(1u));
      ailerons[i].negative = AnglesOf(_reader.GetVector(2u));
      ailerons[i].positive = AnglesOf(_reader.GetVector(3u));
    }
  }
  // Worked out anew after each keyword, and true only once all four surfaces have a node. A plane
  // that names three of them moves none.
  ailerons_enabled = std::all_of(std::begin(ailerons), std::end(ailerons),
                                 [](const aileron_t& _aileron) { return _aileron.node != nullptr; });
}

// The first weapon becomes the primary and the second the secondary; further ones are only reached
// through the weapons list.
void game_object_plane_c::InstallWeapon(weapon_c* _weapon)
{
  if (_weapon == nullptr)
    return;
  _weapon->Install(this, weapon_slots);
  weapons.push_back(_weapon);
  if (primary_weapon == nullptr)
    primary_weapon = _weapon;
  else if (secondary_weapon == nullptr)
    secondary_weapon = _weapon;
}

void game_object_plane_c::AddWeaponSlot(int _type, const string_c& _name)
{
  weapon_c::CollectWeaponSlots(model, _type, _name, weapon_slots);
}

null_object_c* game_object_plane_c::FindModelNode(const char* _name) const
{
  return FindModelChild(model, _name);
}

void game_object_plane_c::MoveEquipmentTo(null_object_c* _next)
{
  // The current model is released next: nothing may keep a node of it.
  auto moved = [this, _next](null_object_c* _node) -> null_object_c* {
    if (_node == nullptr)
      return nullptr;
    // A part that is the whole single-geometry model stays the whole model.
    if (_node == model)
      return _next;
    // Parts are matched by name, which is read from the old node, so the old model must still
    // exist during this call.
    return FindModelChild(_next, _node->name.GetData());
  };
  for (null_object_c*& node : airscrew_nodes)
    node = moved(node);
  // The new model may lack some parts, a wreck for instance; their nodes are then null and the
  // animation has to stop.
  airscrew_enabled = airscrew_nodes[0] != nullptr && airscrew_nodes[1] != nullptr;
  for (aileron_t& aileron : ailerons)
    aileron.node = moved(aileron.node);
  ailerons_enabled = std::all_of(std::begin(ailerons), std::end(ailerons),
                                 [](const aileron_t& _aileron) { return _aileron.node != nullptr; });
  if (shadow_model != nullptr) {
    if (level_services_c* services = GetLevelServices())
      services->SetObjectParent(shadow_model, _next);
  }
}

void game_object_plane_c::EnableWeapon(class_id_t _class, class_id_t _param, bool _enable)
{
  for (weapon_c* weapon : weapons) {
    if (weapon->GetClassId() == _class && weapon->GetParamId() == _param)
      weapon->SetEnabled(_enable);
  }
}

void game_object_plane_c::EnableAllWeapons(bool _enable)
{
  for (weapon_c* weapon : weapons)
    weapon->SetEnabled(_enable);
}

// Takes the first enabled weapon that matches both ids. Without a match the present choice stays.
void game_object_plane_c::SetSecondaryWeapon(class_id_t _class, class_id_t _param)
{
  for (weapon_c* weapon : weapons) {
    if (weapon->GetClassId() == _class && weapon->GetParamId() == _param && weapon->IsEnabled()) {
      secondary_weapon = weapon;
      return;
    }
  }
}

void game_object_plane_c::NextSecondaryWeapon()
{
  StepSecondaryWeapon(1);
}

void game_object_plane_c::PreviousSecondaryWeapon()
{
  StepSecondaryWeapon(-1);
}

void game_object_plane_c::StepSecondaryWeapon(int _step)
{
  const auto found = std::find(weapons.begin(), weapons.end(), secondary_weapon);
  if (secondary_weapon == nullptr || found == weapons.end())
    throw std::runtime_error("Fatal error, secondary weapon not found!");
  const int count = int(weapons.size());
  const int start = int(found - weapons.begin());
  // Adding count keeps the index from going negative: with three weapons, a step of -1 from 0
  // gives (0 - 1 + 3) % 3 = 2. The walk ends on returning to the start, so with no other candidate
  // the selection is unchanged.
  for (int j = (start + _step + count) % count; j != start; j = (j + _step + count) % count) {
    weapon_c* weapon = weapons[size_t(j)];
    // Only enabled weapons with more than one charging stage can be stepped to.
    if (weapon->GetChargingStages().size() > 1 && weapon->IsEnabled()) {
      secondary_weapon = weapon;
      return;
    }
  }
}

// The caller makes sure the entry at this index is still null, because a body already there would
// be overwritten, not freed. If the loaded object is not geometry, the entry stays null.
void game_object_plane_c::BuildCollisionBody(const char* _file, int _index)
{
  engine_services_c* engine = GetEngineServices();
  collision_manager_c* collisions = GetLevelServices() != nullptr ? GetLevelServices()->GetCollisionManager() : nullptr;
  if (engine == nullptr)
    return;
  null_object_c* master = nullptr;
  null_object_c* copy = engine->LoadObject(_file, true, &master);
  if (auto* geometry = dynamic_cast<geom_object_c*>(copy)) {
    auto body = std::make_unique<collision_body_c>(this);
    // Keyed by the cache's master, which lives as long as the level: every
    // plane of that file shares one model.
    body->BuildModel(master, geometry, collisions != nullptr ? collisions->GetContext() : nullptr);
    collision_bodies[_index] = body.release();
  }
  // The copy is needed only while the body is built, and is given back whether or not that
  // happened.
  engine->ReleaseObject(copy);
}

void game_object_plane_c::SetShadowModel(const char* _file)
{
  engine_services_c* engine = GetEngineServices();
  if (shadow_model != nullptr || engine == nullptr)
    return;
  geom_object_c* shadow = engine->LoadGeomObject(_file, true);
  shadow_model = shadow;
  if (level_services_c* services = GetLevelServices()) {
    services->AddObject(shadow);
    services->SetObjectParent(shadow, model);
  }
  // The shadow model itself is not drawn; whether it casts is decided by its flag in
  // UpdateShadowCasting.
  shadow->SetVisibility(false, false);
  shadow->shadow_depth = shadow_volume_length;
  UpdateShadowCasting();
}

void game_object_plane_c::UpdateShadowCasting()
{
  if (shadow_model == nullptr)
    return;
  level_services_c* services = GetLevelServices();
  // Strictly greater: a graphic detail of exactly 0.5 casts no shadow, nor does a plane without
  // level services.
  if (services != nullptr && services->GetGraphicDetail() > shadow_detail)
    shadow_model->SetFlags(object_shadow_casting);
  else
    shadow_model->ClearFlags(object_shadow_casting);
}

void game_object_plane_c::UpdateSoundLayers(float _x)
{
  for (const std::unique_ptr<sound_emitter_c>& layer : sound_layers) {
    layer->SetPosition(position);
    layer->SetVelocity(velocity);
    layer->Update(_x);
  }
}

void game_object_plane_c::UpdateAirscrew(float _dt, float _speed)
{
  if (!airscrew_enabled)
    return;
  // Linear between the two rates: with speeds 100 to 300 and rates 10 to 30, a speed of 200 gives
  // 10 + 0.5 * 20 = 20. The result is not clamped, so speeds outside the limits carry on along the
  // same line.
  const float rate = airscrew_rate_min + (1.0f - (max_speed - _speed) / (max_speed - min_speed)) *
                                             (airscrew_rate_max - airscrew_rate_min);
  euler_c angles = airscrew_nodes[0]->rotation;
  angles.bank += rate * _dt;
  // Both nodes get the same angle, so the swap between them shows no jump.
  airscrew_nodes[0]->rotation = angles;
  airscrew_nodes[1]->rotation = angles;
  // Node 0 is shown at rest with the engine off, node 1 as soon as the plane moves or the engine
  // runs.
  const bool spinning = _speed > 0.0f || engine_running != 0.0f;
  airscrew_nodes[0]->SetVisibility(!spinning, false);
  airscrew_nodes[1]->SetVisibility(spinning, false);
}

void game_object_plane_c::UpdateAilerons()
{
  if (!ailerons_enabled)
    return;
  for (int i = 0; i < aileron_count; ++i) {
    // Only the tail surfaces follow the pitch input; the wings and the fin follow the roll.
    const float v = i == aileron_tail ? pitch_input : roll_input;
    // The rotation is set, not added to, so a centred input returns the surface to zero. An input
    // of -0.5 gives half of the negative angles; the sign is turned so that the factor stays
    // positive.
    ailerons[i].node->rotation = v < 0.0f ? Scaled(ailerons[i].negative, -v) : Scaled(ailerons[i].positive, v);
  }
}
