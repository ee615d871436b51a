#pragma once

#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scenefiles/parameter_object.h"

// A particle emitter placed in a scene document (type 2, "Emitter"); its
// visual is an emitter_c made when it loads, placed by position and
// rotation only. Dissolve and the velocity, angle and lifetime ranges are
// animated by envelopes after the nine placement envelopes.
//
// Records after the base's: "paco", "expl", "erfr", "addi", "pasS", "pasE",
// "pacS", "pacE", "vemi", "vemx", "anmi", "anmx", "radi", "limi", "limx",
// "grav", "txtr", "diss", "dete", "camf", "cosy", "seTa", "paRo", "miSp",
// "maSp". "Affected by fog" is not stored.
class emitter_object_c : public parameter_object_c {
public:
  void OnEnvelopeChanged(int _index) override;
  // A copy of the visual, the position and the rotation; no settings.
  std::unique_ptr<parameter_object_c> Clone() override;
  void CreateEnvelopes() override;
  // Position and rotation only, then the seven extra envelopes.
  void BindEnvelopes(entity_c& _target) const override;
  int GetType() const override { return parameter_object_emitter; }
  const char* GetTypeName() const override { return "Emitter"; }
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer) override;
  void ExchangeParameters(parameter_list_t& _list, bool _apply) override;
  void ApplyParameters() override;

  float particle_count = 10.0f;
  bool explosion = false;
  float eruption_frequency = 10.0f;
  bool additive = false;
  float particle_size_start = 1.0f;
  float particle_size_end = 1.0f;
  vector3_c particle_color_start;
  vector3_c particle_color_end;
  float velocity_min = 0.0f;
  float velocity_max = 0.0f;
  float angle_min = 0.0f;
  float angle_max = 0.0f;
  float emission_radius = 0.0f;
  float lifetime_min = 0.5f;
  float lifetime_max = 1.0f;
  vector3_c gravity;
  float dissolve = 0.0f;
  bool depth_test = true;
  bool affected_by_fog = true;
  string_c texture;
  bool local_coordinates = false;
  bool facing_camera = true;
  bool self_targeting = false;
  euler_c particle_rotation;
  euler_c minimum_spin;
  euler_c maximum_spin;
};

// The particle count an emitter gets: rounded to the nearest integer, none
// for a count that is not above 0.
uint32 RoundParticleCount(float _count);
