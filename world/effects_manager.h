#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "foundation/types.h"
#include "foundation/vector.h"

class anim_params_c;
class effect_c;
class footprint_c;
class sound_params_with_file_c;
class sound_source_c;

// Plays the level's one-shot 3D sounds and its animation effects: decides
// whether one is worth starting (a file named, near enough to the camera,
// few enough sounds running), starts it and keeps it until it ends. The
// level makes one per level, sets the sound limit from its common
// parameters and calls Tick once per frame with the level time.
//
// Sounds and scene objects come from the engine services, the camera and
// the world scene from the level services.
class effects_manager_c {
public:
  effects_manager_c() = default;
  // Releases every live sound and removes and deletes every live effect.
  ~effects_manager_c();
  effects_manager_c(const effects_manager_c&) = delete;

  // Live effects at most: the level's effects last seconds and number a
  // few hundred at the busiest; a lifetime set without end (the level's
  // dust, with the time a mission gives it) must not pile them up for ever.
  static constexpr size_t most_effects = 4096;
  effects_manager_c& operator=(const effects_manager_c&) = delete;

  // Up to _limit + 1 sounds are live at a time.
  void SetMaxSounds(uint _limit) { sound_limit = _limit; }
  uint GetMaxSounds() const { return sound_limit; }

  // A started source, still owned by the manager; null without a sound
  // system or file, with more than the limit of sounds live, or when the
  // camera is not strictly within the block's cut distance of the place.
  sound_source_c* PlaySound(const sound_params_with_file_c& _params, const vector3_c& _position,
                            const vector3_c& _velocity);
  // A started effect, still owned by the manager; null without a file,
  // without engine services, farther than 400 units from the camera
  // unless the block has high priority, or with most_effects live. With a footprint, the effect's
  // object is charged to it, weighed by its model, until the effect ends;
  // a charge past the bound throws footprint_error_c and starts nothing.
  effect_c* PlayEffect(const anim_params_c& _params, const vector3_c& _position, const vector3_c& _velocity,
                       std::shared_ptr<footprint_c> _footprint = nullptr);

  // UpdateSounds, then UpdateEffects.
  void Tick(float _time);
  // Serves every sound and releases those that stopped playing.
  void UpdateSounds();
  // Steps every effect and removes those whose time has passed.
  void UpdateEffects(float _time);

  const std::vector<sound_source_c*>& GetSounds() const { return sounds; }
  const std::vector<effect_c*>& GetEffects() const { return effects; }

private:
  std::vector<sound_source_c*> sounds;
  std::vector<effect_c*> effects;
  uint sound_limit = ~0u;
};

// The world position of the level's scene camera; the origin when there is
// no level or no camera yet.
vector3_c GetLevelCameraPosition();
