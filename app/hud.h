#pragma once

#include "foundation/string.h"
#include "foundation/vector.h"

#include <vector>

class game_object_c;
class renderer_c;

// The level's head-up display as the level state drives it: one per level,
// made while the level loads, begun and ticked every level frame and drawn
// after the world. The definition file of the mission ("HUD") fills its
// layers.
//
// This is the level's side of the display: what it is told (definition
// files, talk faces, messages, target markers) is kept, and drawing is left
// to the display's own elements as they come.
class hud_c {
public:
  explicit hud_c(renderer_c* _renderer);
  ~hud_c();
  hud_c(const hud_c&) = delete;
  hud_c& operator=(const hud_c&) = delete;

  // The definition file's layers join the display.
  void Load(const char* _file);
  int GetLayerCount() const { return int(definitions.size()); }
  void SelectSightLayer(int _layer) { sight_layer = _layer; }
  int GetSightLayer() const { return sight_layer; }

  void BeginFrame();
  void ShowTargetMarkers(const std::vector<game_object_c*>& _targets);
  // Face index from 0; the value is the talk's own.
  void ShowTalkFace(int _face, float _value);
  void ShowMessage(const char* _text, const vector2_c& _position, const vector3_c& _color, float _duration);
  void Tick(float _time);
  void Render();

  // The player plane's feed, every frame: gauges 0 … 1, the plane's place
  // and turn (heading, pitch, bank), its sight, the charging layers of its
  // secondary weapon and the targets that weapon holds.
  void SetEnergy(float _value) { energy = _value; }
  void SetShield(float _value) { shield = _value; }
  void SetSpeed(float _value) { speed = _value; }
  void SetPlaneVectors(const vector3_c& _position, const vector3_c& _rotation)
  {
    plane_position = _position;
    plane_rotation = _rotation;
  }
  void SetSightLayer(int _layer) { sight_layer = _layer; }
  void UpdateChargingLayers(float _time, float _ammo, float _charge, int _weapon);
  void ResetChargingLayers(float _time);
  void ShowWeaponTargetMarkers(const std::vector<game_object_c*>& _targets, int _slot);
  float GetEnergy() const { return energy; }
  float GetShield() const { return shield; }
  float GetSpeed() const { return speed; }
  const vector3_c& GetPlanePosition() const { return plane_position; }
  const vector3_c& GetPlaneRotation() const { return plane_rotation; }
  int GetChargingWeapon() const { return charging_weapon; }
  float GetChargingAmmo() const { return charging_ammo; }
  size_t GetWeaponTargetMarkerCount() const { return weapon_target_markers; }

  int GetTalkFace() const { return talk_face; }
  const std::vector<string_c>& GetMessages() const { return messages; }
  size_t GetTargetMarkerCount() const { return target_markers; }

private:
  renderer_c* renderer;
  std::vector<string_c> definitions;
  int sight_layer = 0;
  int talk_face = -1;
  float talk_value = 0.0f;
  std::vector<string_c> messages;
  size_t target_markers = 0;
  float time = 0.0f;
  float energy = 1.0f;
  float shield = 1.0f;
  float speed = 0.0f;
  vector3_c plane_position;
  vector3_c plane_rotation;
  // The weapon whose charging layers show, −1 after a reset.
  int charging_weapon = -1;
  float charging_ammo = 0.0f;
  float charging_gauge = 0.0f;
  size_t weapon_target_markers = 0;
};
