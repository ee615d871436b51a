#pragma once

#include "actors/weapons/weapon.h"

// The gun of plasma balls: one bullet of its configured bullet class per
// shot, and a charge that only fills the gauge until the carrier fires.
class plasma_gun_c : public weapon_c {
public:
  // Also takes the bullets' speed from the first stage's next type.
  void Initialize(const creation_params_t& _params) override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;
  // One bullet from the current slot, then the reload.
  bool Shoot(float _time) override;
  void OnCharging(float _time, bool _started) override;

  class_id_t GetBulletType() const { return bullet_type; }

private:
  class_id_t bullet_type = MakeClassId("bull");
};
