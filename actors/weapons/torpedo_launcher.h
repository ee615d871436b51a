#pragma once

#include "actors/weapons/weapon.h"

// The launcher of torpedoes (class 'trpd'): each shot drops one torpedo at
// the current muzzle, pointing along it, with the first charging stage's
// types (charging only fills the gauge), and reloads.
class torpedo_launcher_c : public weapon_c {
public:
  // One torpedo when ammunition is left; reloads in every case.
  bool Shoot(float _time) override;
  void OnCharging(float _time, bool _started) override;
};
