#pragma once

#include "foundation/string.h"
#include "image/flare.h"
#include "scenefiles/parameter_object.h"

// A lens flare placed in a scene document (type 4, "Flare"); its visual is
// a flare_c made when it loads. It keeps a whole flare definition of the
// image library, from which it can paint its texture instead of loading
// one. Intensity and dissolve are animated by envelopes after the nine
// placement envelopes.
//
// Records after the base's: "addi", "alTh", "afBF", "txtr", "faOS", "faWD",
// "faIF", "faBO", "glBO", "noDi", "diFa", "inte", "diss", "geTe", "teSi",
// "liWO", "seOF", "fiIL", then the "flDe" chunk with the definition as the
// image library writes it.
class flare_object_c : public parameter_object_c {
public:
  // Generated textures are at most this many pixels a side: the size comes
  // from files and property sheets.
  static constexpr int max_texture_size = 512;

  void OnEnvelopeChanged(int _index) override;
  // A copy of the visual and the placement; no settings.
  std::unique_ptr<parameter_object_c> Clone() override;
  void CreateEnvelopes() override;
  void BindEnvelopes(entity_c& _target) const override;
  int GetType() const override { return parameter_object_flare; }
  const char* GetTypeName() const override { return "Flare"; }
  // A definition that does not fit its chunk switches texture generation
  // off and keeps the definition's defaults.
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer) override;
  void ExchangeParameters(parameter_list_t& _list, bool _apply) override;
  // With generate_texture and a texture size above 0 the flare map is
  // painted from the definition in memory (nothing is written to the data
  // tree); otherwise a texture file, when named, is loaded.
  void ApplyParameters() override;

  flare_def_c flare_def;
  bool additive = false;
  bool affected_by_fog = true;
  bool fade_off_screen = false;
  bool fade_with_distance = false;
  bool fade_in_fog = false;
  bool fade_behind_objects = false;
  bool glow_behind_objects = false;
  float nominal_distance = 0.0f;
  float distortion_factor = 0.0f;
  float intensity = 0.0f;
  float dissolve = 0.0f;
  float alpha_threshold = 0.0f;
  bool generate_texture = false;
  int texture_size = 128;
  float link_offset = 0.0f;
  bool link_with_others = false;
  bool first_in_link = false;
  string_c texture;

private:
  void ExchangeDefinition(CChunkSaver& _saver);
  void ExchangeDefinitionParameters(parameter_list_t& _list, bool _apply);
};
