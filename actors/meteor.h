#pragma once

#include "actors/actor_support.h"
#include "world/anim_params.h"
#include "world/collision_manager.h"
#include "world/game_object.h"
#include "world/sound_params.h"

class geom_object_c;

// A rock drifting in the sky that can be shot to pieces or rammed. The
// level's generated groups make meteors where their entries come into view;
// a meteor removes itself once it has been out of view or far away for a
// while, and a destroyed one disables its entry so that it stays gone.
// Collisions push it, spin it and take its control for a while: out of
// control it tumbles, otherwise it drifts and slows until it rests.
class meteor_c : public game_object_c, public collision_spin_receiver_c {
public:
  static constexpr float default_mass = 170000000.0f;
  // Out of view, or far, for longer than this, the meteor goes.
  static constexpr float idle_delay = 3.0f;
  // Nearer than this to the camera the meteor collides; farther than the
  // second it does not (between them it keeps what it did).
  static constexpr float collision_near = 300.0f;
  static constexpr float collision_far = 400.0f;
  // Drifting ends when the squared speed falls to this.
  static constexpr float rest_speed_squared = 0.1f;

  // Mass default_mass until the parameter set's 'mass' replaces it; takes
  // the next target number.
  meteor_c();
  // Takes the model out of the world scene and releases it.
  ~meteor_c() override;

  void Update(float _time) override;
  void Initialize(const creation_params_t& _params) override;
  // Hides the model, leaves the collision system and the octree, regains
  // control and forgets its generated-group entry.
  void Deactivate() override;
  void Preload(int _count) override;
  void SetPosition(const vector3_c& _position) override;
  void SetOrientation(const euler_c& _orientation) override;
  // Damage; destroyed, the meteor explodes, disables its entry and goes.
  void Hit(const vector3_c& _point, float _damage, game_object_c* _source) override;
  void OnEvent(const game_event_t*) override {}
  null_object_c* GetModel() override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;
  // Back to where the last SetPosition found it.
  void RestorePosition() override;
  // The body moves while control is lost.
  void LoseControl(float _duration) override;
  void RegainControl() override;

  void SetCollisionSpin(float _heading_rate, float _pitch_rate) override;

  float GetHeadingRate() const { return heading_rate; }
  float GetPitchRate() const { return pitch_rate; }
  float GetNearDistance() const { return near_distance; }
  const sighting_t& GetSighting() const { return sighting; }

private:
  void LoadType(const creation_params_t& _params);
  void SetBodyStatic(bool _static);

  float near_distance = 100.0f;
  geom_object_c* model = nullptr;
  float dissolve_start = 0.0f;
  float dissolve_end = 0.0f;
  sighting_t sighting;
  vector3_c previous_position;
  float last_update_time = 0.0f;
  float heading_rate = 0.0f;
  float pitch_rate = 0.0f;
  sound_params_with_file_c explosion_sound;
  anim_params_c explosion_anim;
};
