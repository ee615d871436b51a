#pragma once

#include <memory>
#include <vector>

#include "actors/actor_support.h"
#include "actors/weapons/weapon.h"
#include "foundation/euler.h"
#include "foundation/matrix.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/anim_params.h"
#include "world/game_object.h"
#include "world/sound_params.h"

class collision_body_c;
class null_object_c;

// Everything that stands on the ground and can be shot at: houses, bunkers,
// towers, gun emplacements, and the parts a big plane carries. It shows its
// normal model until destroyed and its destroyed model afterwards, collides
// through bodies built from two further model files, and when it carries
// weapons in slots of its model it scans for enemies, turns its gun layer
// and fires (building_turret.cpp).
//
// The object's position is the model's origin moved to the centre of the
// model's box in the building's orientation (GetModelOffset).
//
// A negative creation scale makes a building that is loaded but neither
// placed, nor in the octree, the collision system or the scheduler.
class building_c : public game_object_c {
public:
  // Buildings of this energy or more never react to hits.
  static constexpr float indestructible_energy = 100000.0f;
  // A turret holds fire this long after a STOP_SHOOTING event and at the
  // start of the level.
  static constexpr float hold_fire_time = 2.5f;
  // Out of view, or farther than the near distance, for longer than this,
  // a building does neither turret work nor fade.
  static constexpr float idle_delay = 3.0f;
  static constexpr float fade_duration = 1.5f;

  // Takes the next target number; target kind 2.
  building_c();
  // Leaves the world, detaches the effects, releases the model and deletes
  // both bodies. The installed weapons belong to the game-object manager.
  ~building_c() override;

  void Update(float _time) override;
  void Initialize(const creation_params_t& _params) override;
  // Hides the model and leaves the scheduler, the collision system and the
  // octree; a fading 'pol1' building becomes opaque again.
  void Deactivate() override;
  void Preload(int _count) override;
  // The object at the position plus the model offset, the model at the
  // position given.
  void SetPosition(const vector3_c& _position) override;
  void SetOrientation(const euler_c& _orientation) override;
  bool IntersectRay(float& _distance, const ray_t& _ray, bool _include_translucent, bool _precise,
                    float _range) override;
  void Hit(const vector3_c& _point, float _damage, game_object_c* _source) override;
  void OnEvent(const game_event_t* _event) override;
  null_object_c* GetModel() override { return model; }
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;

  // 1 normal, 2 destroyed. Nothing but the mass and the model's place
  // change when the kind stays.
  void SetModelKind(int _kind);
  int GetModelKind() const { return model_kind; }
  // Installs into the building's slot table and keeps the weapon.
  void InstallWeapon(weapon_c* _weapon);

  // Set by the big plane that carries the building; the first part of a
  // big plane stands for the whole of it.
  void SetOwner(bool _owner_is_target, game_object_c* _owner);
  game_object_c* GetOwner() const { return owner; }
  bool IsOwnerTarget() const { return owner_is_target; }

  // --- Turret (building_turret.cpp).
  // Binds slots and gun layers to the normal model and re-installs the
  // weapons there.
  void BuildGunLayers();
  // No gun layers and no slot nodes: the wreck turns and aims nothing.
  void ForgetGunLayers();
  // The enemies in the scan box, handed to every weapon.
  void ScanTargets();
  void UpdateTurrets(float _time, float _dt);
  void AimGunLayers(float _dt);
  void AimGunLayer(int _layer, float _dt);
  void FireWeapon(float _time, float _dt, weapon_c* _weapon, int _index);
  void CheckSlotTarget(int _slot, weapon_c* _weapon);
  void ChooseSlotTarget(int _slot, weapon_c* _weapon);

  const vector3_c& GetModelOffset() const { return model_offset; }
  const string_c& GetModelFile() const { return model_file; }
  const string_c& GetDestroyedModelFile() const { return destroyed_model_file; }
  const string_c& GetCollisionModelFile() const { return collision_model_file; }
  const string_c& GetDestroyedCollisionModelFile() const { return destroyed_collision_model_file; }
  collision_body_c* GetNormalBody() const { return normal_body.get(); }
  collision_body_c* GetDestroyedBody() const { return destroyed_body.get(); }
  const std::vector<weapon_c*>& GetWeapons() const { return weapons; }
  const std::vector<game_object_c*>& GetTargets() const { return targets; }
  const std::vector<null_object_c*>& GetGunLayers() const { return gun_layers; }
  const std::vector<null_object_c*>& GetSlotNodes() const { return slot_nodes; }
  const std::vector<game_object_c*>& GetSlotTargets() const { return slot_targets; }
  std::vector<game_object_c*>& GetSlotTargets() { return slot_targets; }
  std::vector<int>& GetSlotCursors() { return slot_cursors; }
  const std::vector<string_c>& GetGunLayerNames() const { return gun_layer_names; }
  float GetScanningRadius() const { return scanning_radius; }
  float GetDetectionCosine() const { return detection_cosine; }
  float GetRotationSpeed() const { return rotation_speed; }
  float GetMaxHeadingDelta() const { return max_heading_delta; }
  float GetNearDistance() const { return near_distance; }
  const sighting_t& GetSighting() const { return sighting; }
  bool IsTurningOff() const { return turning_off; }
  bool CanMove() const { return can_move; }
  const attachment_point_t* GetAttachmentPoint(size_t _index) const
  {
    return _index < attachment_points.size() ? &attachment_points[_index] : nullptr;
  }

private:
  void LoadType(const creation_params_t& _params);
  // A body for the collision model file, placed by the body transform: the
  // model's vertices relative to the model offset of _centre (the box
  // centre of the visual model shown with it). Null when the file holds no
  // geometry object or there is no collision system.
  std::unique_ptr<collision_body_c> BuildCollisionBody(const string_c& _file, const vector3_c& _centre);
  // The unrotated box centre of a model file, through the cache.
  static vector3_c GetModelCentre(const char* _file);
  // The object's body becomes _body (may be null); the one shown before is
  // unregistered and handed back to its owner, the building.
  void ShowBody(collision_body_c* _body, bool _register);
  void LeaveWorld();
  bool IsPol1() const;
  void RecordSlots(int _type, const string_c& _name);

  string_c model_file;
  string_c destroyed_model_file;
  vector3_c model_offset;
  // Unrotated box centres of the normal and the destroyed visual model.
  vector3_c normal_centre;
  vector3_c destroyed_centre;
  string_c collision_model_file;
  string_c destroyed_collision_model_file;
  std::unique_ptr<collision_body_c> normal_body;
  std::unique_ptr<collision_body_c> destroyed_body;
  sound_params_with_file_c explosion_sound;
  anim_params_c explosion_anim;
  sound_params_with_file_c hit_sound;
  anim_params_c hit_anim;
  float near_distance = 100.0f;
  sighting_t sighting;
  int model_kind = 0;
  null_object_c* model = nullptr;
  float scanning_radius = 200.0f;
  float stop_shooting_time = 0.0f;
  float last_update_time = 0.0f;

  std::vector<weapon_c*> weapons;
  std::vector<weapon_slot_t> slot_table;
  std::vector<int> slot_types;
  std::vector<string_c> slot_names;
  std::vector<int> slot_cursors;
  std::vector<game_object_c*> targets;
  std::vector<string_c> gun_layer_names;
  std::vector<null_object_c*> gun_layers;
  std::vector<euler_c> gun_rest;
  std::vector<matrix33_c> gun_current;
  bool has_named_gun_layers = false;
  std::vector<null_object_c*> slot_nodes;
  std::vector<int> slot_layers;
  std::vector<game_object_c*> slot_targets;
  float detection_cosine = -0.3f;
  float max_heading_delta = 0.0f;
  float max_pitch_delta_up = 0.0f;
  float max_pitch_delta_down = 0.0f;
  float rotation_speed = 0.0f;
  bool can_move = false;

  game_object_c* owner = nullptr;
  bool owner_is_target = false;
  bool turning_off = false;
  float turn_off_start = 0.0f;
};
