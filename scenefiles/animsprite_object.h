#pragma once

#include "foundation/string.h"
#include "scenefiles/parameter_object.h"

// A sprite with an image sequence placed in a scene document (type 5,
// "AnimSprite"); its visual is an anim_sprite_c made when it loads. The
// texture names the frames joined by "|". The dissolve is animated by an
// envelope after the nine placement envelopes.
//
// Records after the base's: "txtr", "filt", "diss", "dete", "offs", "mfps",
// "loop", "bidi", "addi", "camf", "albl".
class animsprite_object_c : public parameter_object_c {
public:
  void OnEnvelopeChanged(int _index) override;
  // A copy of the visual and the placement; no settings.
  std::unique_ptr<parameter_object_c> Clone() override;
  void CreateEnvelopes() override;
  void BindEnvelopes(entity_c& _target) const override;
  int GetType() const override { return parameter_object_animsprite; }
  const char* GetTypeName() const override { return "AnimSprite"; }
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer) override;
  void ExchangeParameters(parameter_list_t& _list, bool _apply) override;
  void ApplyParameters() override;

  bool additive = false;
  float dissolve = 0.0f;
  bool filtering = true;
  int offset = 0;
  float frames_per_second = 15.0f;
  bool looping = false;
  bool bidirectional = false;
  bool depth_test = true;
  string_c texture;
  bool facing_camera = true;
  bool alpha_blending = true;
};
