#pragma once

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/vector.h"
#include "scene/entity.h"
#include "scene/foreign_reader.h"

class camera_c;
class light_c;

enum light_flag_e : uint {
  light_distant = 0x01,
  light_point = 0x02,
  light_spot = 0x04,
  light_affect_diffuse = 0x08,
  light_affect_specular = 0x10,
  light_linear_falloff = 0x20,   // "distance"
  light_squared_falloff = 0x40,  // "distance^2"
  light_produce_shadows = 0x80,
  light_types = light_distant | light_point | light_spot,
};

// A distant light that affects diffuse and specular shading.
inline constexpr uint light_initial_flags = light_distant | light_affect_diffuse | light_affect_specular;

// Reads the light block of a LightWave scene.
using foreign_light_reader_c = foreign_reader_c<light_c>;

// A scene light: an entity with a colour and intensity, a type (distant,
// point or spot), an optional fall-off with distance, a spot cone, the
// shading it affects and its stencil-shadow settings. Not a drawable node.
//
// Every operation keeps the flags sound: exactly one type bit (distant wins
// over point, point over spot, none left becomes distant) and never both
// fall-off bits (linear wins).
//
// Channel table, after the entity's: 76-78 colour, 79 intensity,
// 80 fall-off distance, 81 cone angle, 82 cone edge angle, 83-85 shadow
// colour, 86 shadow intensity.
class light_c : public entity_c {
public:
  explicit light_c(const char* _name);
  light_c(const light_c& _other) = default;
  light_c& operator=(const light_c& _other) = default;
  ~light_c() override = default;

  const vector3_c& GetColor() const { return color; }
  void SetColor(const vector3_c& _color) { color = _color; }
  float GetIntensity() const { return intensity; }
  void SetIntensity(float _intensity) { intensity = _intensity; }
  float GetFalloffDistance() const { return falloff_distance; }
  void SetFalloffDistance(float _distance) { falloff_distance = _distance; }
  float GetConeAngle() const { return cone_angle; }
  void SetConeAngle(float _angle) { cone_angle = _angle; }
  float GetConeEdgeAngle() const { return cone_edge_angle; }
  void SetConeEdgeAngle(float _angle) { cone_edge_angle = _angle; }
  const vector3_c& GetShadowColor() const { return shadow_color; }
  void SetShadowColor(const vector3_c& _color) { shadow_color = _color; }
  float GetShadowIntensity() const { return shadow_intensity; }
  void SetShadowIntensity(float _intensity) { shadow_intensity = _intensity; }
  const matrix34_c& GetViewTransformation() const { return view_transformation; }

  uint GetFlags() const { return flags; }
  void SetFlags(uint _mask);
  void ClearFlags(uint _mask);
  void SetFlag(uint _mask, bool _on);
  // The three type bits become the low three bits of the argument: 1
  // distant, 2 point, 4 spot.
  void SetType(uint _type);
  uint GetType() const { return flags & light_types; }
  // A distant light never falls off.
  void SetFalloff(bool _on, bool _squared);
  bool HasFalloff() const;
  bool HasLinearFalloff() const;
  bool HasSquaredFalloff() const;

  // Colour × intensity.
  vector3_c GetEffectiveColor() const;
  // View := world × inverse camera world, kept when the light and the
  // camera are both frozen.
  void CalculateViewTransformation(const camera_c& _camera);

  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return light_channel_count; }

  // Chunk "LGHT": the entity part, colour, intensity, fall-off distance,
  // cone angles, shadow colour and intensity and the flags.
  void Write(ofs_file_c& _file) const;
  void Save(const char* _path) const;
  // A file the registered foreign reader recognises gives a light named
  // after the file's title; else a "LGHT" chunk of its version gives a new
  // light; another version null with the chunk consumed; other data null.
  static light_c* Read(ifs_file_c& _file);
  // Read over a whole file; null raises file_error_c cause 11.
  static light_c* Load(const char* _path);
  // Installs the reader of lights in foreign files (not owned; null removes
  // it).
  static void SetForeignReader(const foreign_light_reader_c* _reader);

  static constexpr uint color_channel = 76;
  static constexpr uint intensity_channel = 79;
  static constexpr uint falloff_distance_channel = 80;
  static constexpr uint cone_angle_channel = 81;
  static constexpr uint cone_edge_angle_channel = 82;
  static constexpr uint shadow_color_channel = 83;
  static constexpr uint shadow_intensity_channel = 86;
  static constexpr uint light_channel_count = 100;

private:
  // Applies the type and fall-off rules after a change of the bits.
  void KeepFlagsSound();

  vector3_c color;
  float intensity = 1.0f;
  float falloff_distance = 0.0f;
  float cone_angle = 0.0f;
  float cone_edge_angle = 0.0f;
  vector3_c shadow_color;
  float shadow_intensity = 1.0f;
  matrix34_c view_transformation;
  uint flags = light_initial_flags;
};
