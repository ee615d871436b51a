#pragma once

#include "foundation/string.h"
#include "scenefiles/parameter_object.h"

// A sprite placed in a scene document (type 3, "Sprite"); its visual is a
// sprite_c made when it loads. The dissolve is animated by an envelope
// after the nine placement envelopes.
//
// Records after the base's: "addi", "alTh", "txtr", "dete", "diss", "camf",
// "albl". "Affected by fog" is not stored.
class sprite_object_c : public parameter_object_c {
public:
  void OnEnvelopeChanged(int _index) override;
  // A copy of the visual and the placement; no settings.
  std::unique_ptr<parameter_object_c> Clone() override;
  void CreateEnvelopes() override;
  void BindEnvelopes(entity_c& _target) const override;
  int GetType() const override { return parameter_object_sprite; }
  const char* GetTypeName() const override { return "Sprite"; }
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer) override;
  void ExchangeParameters(parameter_list_t& _list, bool _apply) override;
  void ApplyParameters() override;

  bool additive = false;
  float alpha_threshold = 0.0f;
  bool affected_by_fog = true;
  bool depth_test = true;
  float dissolve = 0.0f;
  string_c texture;
  bool facing_camera = true;
  bool alpha_blending = true;
};
