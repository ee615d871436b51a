/*
 * Runs a weapon from its parameter file to its shots. Initialize clears the state and reads the
 * charging stages and limits, then Install keeps the carrier's slots that fit. Charge and Fire
 * move one shared state between ready, charging, firing and reloading, and Update returns the two
 * timed states to ready. Subclasses join in through hooks: Shoot inside Fire, OnCharging inside
 * Charge, ReadParameter for each file command. Initialize must come before Install, because it
 * empties the slots.
 */
#include "actors/weapons/weapon.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "actors/actor_support.h"
#include "foundation/script_loader.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/parameter_registry.h"

namespace {

constexpr float degrees_to_radians = 0.017453292519943295f;

} // namespace

weapon_c::~weapon_c()
{
  // The level services hold a plain pointer to the weapon on the loading layer, so it is cleared
  // here or it would dangle. Another weapon registered since then is left in place.
  if (level_services_c* services = GetLevelServices()) {
    if (services->GetLoadingProgressWeapon() == this)
      services->SetLoadingProgressWeapon(nullptr);
  }
}

// Reloading is timed from shot_time and firing from fire_time. Charging has no timer here: it
// lasts until Fire or StartReload changes the state.
void weapon_c::Update(float _time)
{
  if (state == weapon_reloading) {
    if (_time - shot_time >= reload_delay)
      state = weapon_ready;
  } else if (state == weapon_firing) {
    if (_time - fire_time >= firing_duration)
      state = weapon_ready;
  }
}

void weapon_c::Initialize(const creation_params_t& _params)
{
  // A weapon taken from the pool starts idle and uninstalled, as a new one.
  targets.clear();
  state = weapon_ready;
  carrier = nullptr;
  aim_point = vector3_c();
  fire_time = 0.0f;
  shot_time = 0.0f;
  charge_start = -1.0f;
  charge_level = 0.0f;
  slots.clear();
  current_slot = 0;
  param_set_c& set = param_registry_c::GetInstance().GetParamSet(_params.class_id, _params.param_id);
  // Copied: a subclass's key may add types to the registry.
  const string_c path(set.GetString(param_id_scr));
  ReadParameters(path.GetData());
  // Fills up a weapon whose file has no max_ammo command too; the limit then stays as it was
  // before the read.
  ammo = max_ammo;
}

bool weapon_c::Fire(float _time)
{
  if (state == weapon_reloading || !HasAmmo() || !enabled)
    return false;
  // The state and time are set before Shoot, so a Shoot that calls StartReload leaves the weapon
  // reloading instead of having that overwritten. The firing state itself does not refuse a
  // further call.
  state = weapon_firing;
  fire_time = _time;
  const bool result = Shoot(_time);
  // Cleared after Shoot, which can therefore still work out the charged time and stage of this
  // shot.
  charge_start = -1.0f;
  return result;
}

bool weapon_c::Charge(float _time)
{
  // Turning chargeable off blocks a new charge, while one already running may go on.
  if (!chargeable && state != weapon_charging)
    return false;
  if (state == weapon_reloading || state == weapon_firing)
    return true;
  // Without ammunition or when disabled, a running charge is still reported but its level is not
  // brought up to date and OnCharging is not called.
  if (!HasAmmo() || !enabled)
    return state == weapon_charging;
  const bool started = state != weapon_charging;
  if (started) {
    charge_start = _time;
    // The level reads 0 on the first call. From the second call on it includes the first stage's
    // share, as GetChargeFraction counts it.
    charge_level = 0.0f;
  } else {
    UpdateChargeLevel(_time);
  }
  state = weapon_charging;
  OnCharging(_time, started);
  return true;
}

void weapon_c::SetTargets(const std::vector<game_object_c*>&, float) {}
void weapon_c::ReadParameter(script_loader_c&, const string_c&) {}
void weapon_c::OnInstalled(game_object_c*, const std::vector<weapon_slot_t>&) {}

bool weapon_c::Shoot(float)
{
  return true;
}

void weapon_c::OnCharging(float, bool) {}

bool weapon_c::IsSlotCompatible(int _weapon_slot_type, int _slot_type)
{
  if (_slot_type == _weapon_slot_type)
    return true;
  // The bits above the lowest three rank slots: a weapon of a higher rank
  // fits every slot of a lower one.
  return (static_cast<unsigned>(_weapon_slot_type) & ~7u) > (static_cast<unsigned>(_slot_type) & ~7u);
}

void weapon_c::Install(game_object_c* _carrier, const std::vector<weapon_slot_t>& _carrier_slots)
{
  carrier = _carrier;
  slots.clear();
  for (const weapon_slot_t& slot : _carrier_slots) {
    if (IsSlotCompatible(slot_type, slot.type))
      slots.push_back(slot);
  }
  if (slots.empty())
    throw std::runtime_error("Cannot install weapon, no compatible slots found!");
  // Runs last, so a subclass finds its fitting slots already stored; it is handed the carrier's
  // full list, not the filtered one.
  OnInstalled(_carrier, _carrier_slots);
}

void weapon_c::ReadParameters(const char* _path)
{
  // Stages are appended and their durations summed while reading, so both start from nothing or a
  // second read would add to the first.
  charging_stages.clear();
  total_charge_time = 0.0f;
  script_loader_c reader(_path);
  while (reader.GetNextCommand() != nullptr) {
    reader.RunCommand([&] {
      const string_c keyword(reader.GetCommand());
      // The base goes first, so a subclass handling the same keyword sees the base's value and can
      // replace it.
      ReadBaseParameter(reader, keyword);
      ReadParameter(reader, keyword);
    });
  }
  // Every shot takes its type from a stage and the reload delay is the
  // first stage's: a file without them cannot make a working weapon.
  if (charging_stages.empty())
    throw std::runtime_error(std::string("Weapon file without a charging stage: ") + _path);
  reload_delay = charging_stages.front().duration;
}

void weapon_c::ReadBaseParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "field_of_fire_angle") {
    field_of_fire = _reader.GetFloat(1u) * degrees_to_radians;
  } else if (_keyword == "has_loading_progress") {
    if (level_services_c* services = GetLevelServices())
      services->SetLoadingProgressWeapon(this);
  } else if (_keyword == "range") {
    range = _reader.GetFloat(1u);
  } else if (_keyword == "charging_stage") {
    charging_stage_t stage;
    stage.duration = _reader.GetFloat(1u);
    // Parameter 1 is the duration; the types follow from parameter 2 up to the first one missing.
    for (uint i = 2; _reader.FindParameter(i) != nullptr; ++i)
      stage.types.push_back(MakeClassId(_reader.FindParameter(i)));
    if (stage.types.empty())
      throw std::runtime_error("Charging stage without a projectile type");
    total_charge_time += stage.duration;
    charging_stages.push_back(std::move(stage));
  } else if (_keyword == "slot_type") {
    slot_type = _reader.GetInt(1u);
  } else if (_keyword == "hud_cursor_id") {
    hud_cursor_id = _reader.GetInt(1u);
  } else if (_keyword == "max_ammo") {
    // A number of any form, taken whole. One past the int range would be
    // undefined to convert: a count beyond it is the nearest there is, and
    // fires as any count other than 0 does. One that is no number is none.
    const double count = _reader.GetFloat(1u);
    max_ammo = ammo = std::isnan(count)            ? 0
                      : count >= double(INT_MAX) ? INT_MAX
                      : count <= double(INT_MIN) ? INT_MIN
                                                 : static_cast<int>(count);
  } else if (_keyword == "hud_weapon_state_layers_id") {
    hud_weapon_state_layers_id = _reader.GetInt(1u);
  }
}

weapon_c* weapon_c::CreateFromCommand(script_loader_c& _reader, const char* _carrier)
{
  level_services_c* services = GetLevelServices();
  gom_c* gom = services != nullptr ? services->GetGameObjectManager() : nullptr;
  if (gom == nullptr)
    throw std::runtime_error(std::string(_carrier) + ": no game-object manager for \"add_weapon\"");
  object_desc_t desc;
  desc.class_id = MakeClassId(_reader.GetParameter(1u));
  desc.param_id = MakeClassId(_reader.GetParameter(2u));
  return dynamic_cast<weapon_c*>(gom->GetGameObject(gom->AddGameObject(desc, 0)));
}

void weapon_c::CollectWeaponSlots(null_object_c* _model, int _type, const string_c& _name,
                                  std::vector<weapon_slot_t>& _out)
{
  if (_model == nullptr)
    return;
  if (auto* aggregate = dynamic_cast<aggregate_c*>(_model)) {
    const unsigned length = _name.GetLength();
    for (null_object_c* object : aggregate->GetObjects()) {
      if (object != nullptr && object->name.Left(length) == _name)
        _out.push_back({_type, object, object->name, false});
    }
  } else if (dynamic_cast<geom_object_c*>(_model) != nullptr) {
    // A single geometry object is taken whatever its name, and marked as the whole model so that
    // it can be found again in another model.
    _out.push_back({_type, _model, _model->name, true});
  }
}

float weapon_c::ReadProjectileSpeed(class_id_t _class, class_id_t _param)
{
  return param_registry_c::GetInstance().GetParamSet(_class, _param).GetFloat(MakeClassId("spee"));
}

void weapon_c::StartReload(float _time)
{
  shot_time = _time;
  charge_level = 0.0f;
  charge_start = -1.0f;
  state = weapon_reloading;
}

float weapon_c::GetFirstStageDuration() const
{
  return charging_stages.empty() ? 0.0f : charging_stages.front().duration;
}

float weapon_c::GetChargedTime(float _time) const
{
  // A negative start means no charge is running and a time before the start counts as 0, so the
  // result is at least the first stage's duration.
  const float elapsed = charge_start >= 0.0f ? std::max(0.0f, _time - charge_start) : 0.0f;
  return elapsed + GetFirstStageDuration();
}

float weapon_c::GetChargeFraction(float _time) const
{
  // Nothing to charge counts as fully charged.
  if (total_charge_time <= 0.0f)
    return 1.0f;
  return std::min(1.0f, GetChargedTime(_time) / total_charge_time);
}

float weapon_c::UpdateChargeLevel(float _time)
{
  charge_level = GetChargeFraction(_time);
  return charge_level;
}

// With stages of 1, 2 and 3 s, the charged time starts at 1 s, which is stage 0. After 2 s of
// charging it is 3 s: the sums 1 and 3 are reached, 6 is not, so the count is 2 and the stage is
// 1.
int weapon_c::GetChargingStage(float _time) const
{
  if (charging_stages.size() < 2)
    return 0;
  const float charged = GetChargedTime(_time);
  float sum = 0.0f;
  int count = 0;
  for (const charging_stage_t& stage : charging_stages) {
    sum += stage.duration;
    if (sum > charged)
      break;
    ++count;
  }
  return count >= 1 ? count - 1 : 0;
}

class_id_t weapon_c::NextType(charging_stage_t& _stage)
{
  if (_stage.types.empty())
    throw std::runtime_error("Charging stage without a projectile type");
  // The remainder keeps the index inside the list. With two types and next at 1, the second type
  // is returned and next goes back to 0.
  const class_id_t type = _stage.types[size_t(_stage.next) % _stage.types.size()];
  _stage.next = static_cast<int>((size_t(_stage.next) + 1) % _stage.types.size());
  return type;
}

weapon_slot_t& weapon_c::GetCurrentSlot()
{
  if (slots.empty())
    throw std::logic_error("weapon_c::GetCurrentSlot() without installed slots");
  // A weapon installed anew into fewer slots keeps its index.
  if (current_slot < 0 || static_cast<size_t>(current_slot) >= slots.size())
    current_slot = 0;
  return slots[size_t(current_slot)];
}

void weapon_c::NextSlot()
{
  if (slots.empty())
    return;
  // With three slots, index 2 goes on to 0. A negative index counts as 0 and so moves to 1.
  current_slot = static_cast<int>((static_cast<size_t>(std::max(current_slot, 0)) + 1) % slots.size());
}

void weapon_c::MoveSlotsTo(null_object_c* _model)
{
  MoveWeaponSlots(slots, _model);
}

bool weapon_c::GetMuzzle(vector3_c& _position, vector3_c& _direction)
{
  // Tested first because GetCurrentSlot throws when there are no slots.
  if (slots.empty())
    return false;
  const weapon_slot_t& slot = GetCurrentSlot();
  if (slot.node == nullptr)
    return false;
  const matrix34_c& world = slot.node->GetWorldTransformation();
  _position = world.GetTranslation();
  if (HasAimPoint()) {
    _direction = aim_point - _position;
  } else {
    const float* forward = slot.node->GetWorldRotation().m[2];
    _direction = vector3_c(forward[0], forward[1], forward[2]);
  }
  _direction.Normalize();
  return true;
}

bool weapon_c::HasAimPoint() const
{
  // The world origin stands for no aim point, so a point within FLT_EPSILON of it on all three
  // axes is not aimed at.
  return std::fabs(aim_point.x) >= FLT_EPSILON || std::fabs(aim_point.y) >= FLT_EPSILON ||
         std::fabs(aim_point.z) >= FLT_EPSILON;
}

void weapon_c::SetAmmo(int _count)
{
  // Limited from above only; zero and negative counts are stored as given.
  ammo = std::min(_count, max_ammo);
}

void weapon_c::SpendShot()
{
  if (!HasUnlimitedAmmo() && ammo != INT_MIN)
    SetAmmo(ammo - 1);
}

float weapon_c::GetAmmoFraction() const
{
  if (HasUnlimitedAmmo())
    return 1.0f;
  return max_ammo != 0 ? static_cast<float>(ammo) / static_cast<float>(max_ammo) : 0.0f;
}

bool weapon_c::CanFire() const
{
  // The same conditions under which Fire accepts a shot; the two must change together.
  return state != weapon_reloading && HasAmmo() && enabled;
}

float weapon_c::GetReloadProgress(float _time) const
{
  if (state != weapon_reloading)
    return 1.0f;
  // A delay of zero would divide by zero below, so it counts as finished.
  if (reload_delay <= 0.0f)
    return 1.0f;
  return std::min(1.0f, (_time - shot_time) / reload_delay);
}

float weapon_c::GetChargeGauge(float _time) const
{
  if (!HasAmmo() || !enabled)
    return 0.0f;
  if (state == weapon_charging)
    return GetChargeFraction(_time);
  if (total_charge_time <= 0.0f)
    return GetReloadProgress(_time);
  // The gauge refills only to the first stage's share, where a new charge begins. With a first
  // stage of 1 s out of 6 s, a half-done reload shows 1/12 and a finished one 1/6.
  return GetReloadProgress(_time) * GetFirstStageDuration() / total_charge_time;
}
