#pragma once

#include <vector>

#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/class_id.h"
#include "world/game_object.h"

class null_object_c;
class script_loader_c;

enum weapon_state_e : int {
  weapon_ready = 0,
  weapon_reloading = 1, // after a shot, for the reload delay
  weapon_charging = 2,
  weapon_firing = 3,    // for the firing duration
};

// One stage of charging: how long it lasts and the parameter sets of the
// projectiles it fires, handed out in turn.
struct charging_stage_t {
  float duration = 0.0f;
  int next = 0;
  std::vector<class_id_t> types;
};

// One weapon slot of a carrier: its type and the node of the carrier's
// model where projectiles start (translation row: muzzle position; third
// row of the world rotation: muzzle direction). The node is not owned.
// The carrier may show another model later (a wreck, the same model again
// from the pool): the node's name, or that the slot is the whole of a
// single-geometry model, finds its place there (MoveWeaponSlots).
struct weapon_slot_t {
  int type = 0;
  null_object_c* node = nullptr;
  string_c name;
  bool whole_model = false;
};

// The base of every weapon. A weapon is a game object without place, model
// or body: the game-object manager makes it from its class id and parameter
// set, a carrier installs it into the fitting ones of its slots, hands it
// an aim point and targets, and calls Fire and Charge; the manager updates
// it. The base keeps the firing state machine, the ammunition, the charging
// stages and the slots; Shoot of each subclass makes the projectiles.
//
// Times are absolute level times.
class weapon_c : public basic_game_object_c {
public:
  // Marks unlimited ammunition in max_ammo.
  static constexpr int unlimited_ammo = 999;

  weapon_c() = default;
  // A weapon the level still shows on the loading layer is taken off it.
  ~weapon_c() override;

  // The state machine's timers: reloading and firing end after their delays.
  void Update(float _time) override;
  // Reads the parameter file named by the parameter set's `scr `.
  void Initialize(const creation_params_t& _params) override;

  // Refused (false, nothing changes) while reloading, without ammunition or
  // when disabled; otherwise firing starts, Shoot runs and any charge ends.
  virtual bool Fire(float _time);
  // Starts or continues a charge; true while the weapon is busy or charging.
  virtual bool Charge(float _time);
  // Candidates are ignored here.
  virtual void SetTargets(const std::vector<game_object_c*>& _candidates, float _time);
  // Offered every command of the parameter file, those of the base too.
  virtual void ReadParameter(script_loader_c& _reader, const string_c& _keyword);
  virtual void OnInstalled(game_object_c* _carrier, const std::vector<weapon_slot_t>& _slots);
  // Makes the projectiles; true here.
  virtual bool Shoot(float _time);
  // Each Charge that is not refused calls it; _started on the first.
  virtual void OnCharging(float _time, bool _started);

  // Keeps the carrier's fitting slots in its order; without one throws
  // std::runtime_error "Cannot install weapon, no compatible slots found!".
  // The current slot index is kept.
  void Install(game_object_c* _carrier, const std::vector<weapon_slot_t>& _carrier_slots);
  // Whether a slot of that type takes a weapon of this slot type.
  static bool IsSlotCompatible(int _weapon_slot_type, int _slot_type);
  // The charging stages anew, then the file's keys. A file without a stage,
  // or with a stage naming no parameter set, throws std::runtime_error.
  void ReadParameters(const char* _path);
  // Appends the slots of a carrier's model: every object of an aggregate
  // whose name begins with _name (case ignored), or a single geometry
  // object itself; nothing for anything else.
  static void CollectWeaponSlots(null_object_c* _model, int _type, const string_c& _name,
                                 std::vector<weapon_slot_t>& _out);
  // A carrier's "add_weapon class set": the weapon made through the level's
  // game-object manager (null when that object is no weapon); without a
  // manager std::runtime_error names the carrier.
  static weapon_c* CreateFromCommand(script_loader_c& _reader, const char* _carrier);

  void StartReload(float _time);
  float UpdateChargeLevel(float _time);
  // The stage the current charge has reached; 0 with fewer than two stages.
  int GetChargingStage(float _time) const;
  // The stage's next parameter set; the stage moves on to the one after.
  static class_id_t NextType(charging_stage_t& _stage);
  charging_stage_t& GetStage(int _index) { return charging_stages[size_t(_index)]; }
  const std::vector<charging_stage_t>& GetChargingStages() const { return charging_stages; }

  // The current slot (its index wrapped into the slots installed); every
  // shot moves to the next.
  weapon_slot_t& GetCurrentSlot();
  void NextSlot();
  void SetCurrentSlot(int _index) { current_slot = _index; }
  int GetCurrentSlotIndex() const { return current_slot; }
  const std::vector<weapon_slot_t>& GetSlots() const { return slots; }
  // The carrier shows _model now: every slot moves to its place there
  // (MoveWeaponSlots); one that _model lacks stays, without a muzzle.
  void MoveSlotsTo(null_object_c* _model);
  // The current slot's muzzle: position and unit direction (towards the aim
  // point when there is one, else along the node's forward axis). False
  // without a slot.
  bool GetMuzzle(vector3_c& _position, vector3_c& _direction);

  void SetAimPoint(const vector3_c& _point) { aim_point = _point; }
  const vector3_c& GetAimPoint() const { return aim_point; }
  bool HasAimPoint() const;

  const std::vector<game_object_c*>& GetTargets() const { return targets; }
  bool IsTargetBound() const { return target_bound; }
  game_object_c* GetCarrier() const { return carrier; }
  weapon_state_e GetState() const { return state; }
  bool IsEnabled() const { return enabled; }
  void SetEnabled(bool _enabled) { enabled = _enabled; }
  float GetProjectileSpeed() const { return projectile_speed; }
  void SetProjectileSpeed(float _speed) { projectile_speed = _speed; }
  float GetChargeLevel() const { return charge_level; }
  void SetChargeable(bool _chargeable) { chargeable = _chargeable; }
  float GetRange() const { return range; }
  float GetFieldOfFire() const { return field_of_fire; }
  int GetHudCursorId() const { return hud_cursor_id; }
  int GetHudStateLayersId() const { return hud_weapon_state_layers_id; }
  float GetReloadDelay() const { return reload_delay; }
  float GetTotalChargeTime() const { return total_charge_time; }
  int GetSlotType() const { return slot_type; }

  int GetAmmo() const { return ammo; }
  int GetMaxAmmo() const { return max_ammo; }
  bool HasUnlimitedAmmo() const { return max_ammo == unlimited_ammo; }
  bool HasAmmo() const { return HasUnlimitedAmmo() || ammo != 0; }
  void SetAmmo(int _count);
  // The HUD's ammunition gauge: 1 when unlimited.
  float GetAmmoFraction() const;

  // Not reloading, with ammunition and enabled.
  bool CanFire() const;
  // 1 unless reloading.
  float GetReloadProgress(float _time) const;
  // The HUD's charging gauge: the charge while charging, else the reload
  // progress refilling up to the first stage's share.
  float GetChargeGauge(float _time) const;

protected:
  // The 'spee' of a projectile's parameter set.
  static float ReadProjectileSpeed(class_id_t _class, class_id_t _param);
  // Every shot's cost, nothing when unlimited. A negative count fires too
  // and keeps falling down to the lowest int, where it stays: one lower
  // would wrap round to the most there is.
  void SpendShot();

  std::vector<game_object_c*> targets;
  bool target_bound = false;
  weapon_state_e state = weapon_ready;
  bool enabled = true;
  game_object_c* carrier = nullptr;
  vector3_c aim_point;
  float range = 400.0f;
  float reload_delay = 0.1f;
  float firing_duration = 0.05f;
  float fire_time = 0.0f;
  float shot_time = 0.0f;
  int max_ammo = unlimited_ammo;
  int ammo = unlimited_ammo;
  std::vector<charging_stage_t> charging_stages;
  float charge_start = -1.0f; // negative: no charge running
  float total_charge_time = 0.0f;
  float charge_level = 0.0f;
  bool chargeable = true;
  int slot_type = 0;
  std::vector<weapon_slot_t> slots;
  int current_slot = 0;
  float field_of_fire = 1.5707964f;
  float projectile_speed = 0.0f;
  int hud_cursor_id = 3;
  int hud_weapon_state_layers_id = 0;

private:
  // The charge time since its start plus the first stage's duration (the
  // first stage counts as charged at once).
  float GetChargedTime(float _time) const;
  float GetFirstStageDuration() const;
  float GetChargeFraction(float _time) const;
  void ReadBaseParameter(script_loader_c& _reader, const string_c& _keyword);
};
