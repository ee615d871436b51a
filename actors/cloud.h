#pragma once

#include "actors/actor_support.h"
#include "world/game_object.h"

class aggregate_c;

// A decorative cloud: an aggregate of cloud models that the level's
// generated groups place around the camera. It neither collides nor sits in
// the octree and cannot be hit; it fades with the distance and removes
// itself once it has been out of view or far away for a while, so that its
// entry can place it again. It reads no parameter file.
class cloud_c : public game_object_c {
public:
  static constexpr float idle_delay = 3.0f;
  // The children never become wholly opaque.
  static constexpr float min_dissolve = 0.0001f;

  cloud_c() = default;
  // Takes the model out of the world scene and releases it.
  ~cloud_c() override;

  void Update(float _time) override;
  // The model on the first call; every call places and shows it (visible,
  // not ray-testable).
  void Initialize(const creation_params_t& _params) override;
  void Deactivate() override;
  null_object_c* GetModel() override;

  float GetNearDistance() const { return near_distance; }
  const sighting_t& GetSighting() const { return sighting; }

private:
  float near_distance = 100.0f;
  aggregate_c* model = nullptr;
  sighting_t sighting;
  float dissolve_start = 0.0f;
  float dissolve_end = 0.0f;
};
