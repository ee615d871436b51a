#pragma once

#include "foundation/euler.h"
#include "foundation/vector.h"

#include <vector>

class game_object_c;

// What the actors hand the level's head-up display every frame: the player
// plane's gauges, place and sight, the state of its secondary weapon and
// the targets to mark. The level's HUD implements it; actors reach it
// through level_services_c::GetHudFeed (null while there is no HUD).
class hud_feed_c {
public:
  virtual ~hud_feed_c() = default;

  // Gauges 0 … 1.
  virtual void SetEnergy(float _value) = 0;
  virtual void SetShield(float _value) = 0;
  virtual void SetSpeed(float _value) = 0;
  virtual void SetBoost(float _value) = 0;
  // The plane's position (y is its altitude) and its heading, pitch and
  // bank.
  virtual void SetPlaneVectors(const vector3_c& _position, const euler_c& _rotation) = 0;
  // Only the sight of that slot is shown; a slot the HUD does not have
  // hides every sight.
  virtual void SetSightLayer(int _slot) = 0;
  // The gauges of the weapon of that index (its "hud_weapon_state_layers_id")
  // and its charging sounds; an index beyond the HUD's weapon layers is
  // ignored.
  virtual void UpdateChargingLayers(float _time, float _ammo, float _charge, int _weapon) = 0;
  // The weapon's charging stage, without a sound.
  virtual void SetWeaponStateLayer(int _weapon, float _charge) = 0;
  // No weapon shown, every charging gauge empty.
  virtual void ResetChargingLayers(float _time) = 0;
  // Markers on the objects, off-screen arrows for those outside the view.
  virtual void ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float _time) = 0;
  // Markers in the style of the slot (a weapon's "hud_cursor_id") on the
  // live targets a weapon holds; nothing off screen.
  virtual void ShowWeaponTargetMarkers(const std::vector<game_object_c*>& _objects, int _slot) = 0;
};
