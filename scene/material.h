#pragma once

#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scene/channel.h"
#include "scene/foreign_reader.h"
#include "scene/map.h"
#include "scene/name.h"

class renderer_c;
class material_c;

enum material_flag_e : uint {
  material_double_sided = 0x1,
  material_smoothing = 0x2,
  material_additive = 0x4,
  material_vertex_color = 0x8,
  material_lighting = 0x10,  // set in a new material
  material_point_scale = 0x20,
  material_glow = 0x40,
  material_alpha_blending = 0x80,
};

// Reads the surface of a LightWave object (IFF form "LWOB").
using foreign_material_reader_c = foreign_reader_c<material_c>;

// How a surface of a geometry object looks: base colour, light response,
// transparency, reflectivity, bump strength, point size, alpha-test
// threshold, two colour-map layers, a reflection map, a bump map and eight
// switches. The renderer turns them into render states.
//
// The maps are owned and hold their textures in the material's renderer
// (not owned); copies get copies of the maps.
//
// Channel table: 4 time offset, 8-10 color, 11 luminosity, 12 diffusion,
// 13-15 shine_color, 16 shininess, 17 specularity, 18 transparency,
// 19 reflectivity, 20 bumpiness, 21 point_size, 22 alpha_threshold.
class material_c : public name_c, public channel_animation_c {
public:
  static constexpr uint color_map_layers = 2;

  material_c(const char* _name, renderer_c* _renderer);
  material_c(const material_c& _other);
  material_c& operator=(const material_c& _other);
  ~material_c() override;

  // Hands the renderer to every map, then keeps it.
  void SetRenderer(renderer_c* _renderer);
  renderer_c* GetRenderer() const { return renderer; }

  // Layers 0 and 1 only (others are ignored). A non-empty path gives a still
  // map of a mipmapped image texture of the file; an empty or null path
  // leaves the layer without a map. The layer's previous map is deleted.
  void SetColorMap(uint _layer, const char* _path);
  // The layer becomes a sequence of mipmapped image textures of the paths,
  // or has no map for an empty list.
  void SetColorSequence(uint _layer, const std::vector<string_c>& _paths, int _first_frame, float _frame_rate,
                        bool _looping, bool _ping_pong);
  void SetReflectionMap(const char* _path);
  // A bump texture of the file.
  void SetBumpMap(const char* _path);

  // The map of the layer, null for none or a layer beyond 1.
  map_c* GetColorMap(uint _layer) const;
  map_c* GetReflectionMap() const { return reflection_map.get(); }
  map_c* GetBumpMap() const { return bump_map.get(); }

  uint GetFlags() const { return flags; }
  void SetFlags(uint _mask) { flags |= _mask; }
  void ClearFlags(uint _mask) { flags &= ~_mask; }
  void SetFlag(uint _mask, bool _on) { _on ? SetFlags(_mask) : ClearFlags(_mask); }

  // Neither additive nor alpha-blended, and transparency not above 0: the
  // solid pass draws it.
  bool IsOpaque() const;
  bool IsTransparent() const { return transparency > 0.0f; }

  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return material_channel_count; }

  // Chunk "MTRL": name, controllers, the values, the flags, then a
  // sub-chunk per map ("col0", "col1", "refl", "bump").
  void Write(ofs_file_c& _file) const;
  void Save(const char* _path) const;
  // A LightWave object the registered foreign reader recognises, or a
  // "MTRL" chunk of its version, gives a material named "(Unnamed)" until
  // its own name is read; another version null with the chunk consumed;
  // other data null.
  static material_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static material_c* Load(const char* _path, renderer_c* _renderer);
  // Installs the reader of LightWave objects (not owned; null removes it).
  static void SetForeignReader(const foreign_material_reader_c* _reader);

  static constexpr uint color_channel = 8;
  static constexpr uint shine_color_channel = 13;
  static constexpr uint material_channel_count = 29;

  vector3_c color;
  float luminosity = 0.0f;
  float diffusion = 0.0f;
  vector3_c shine_color;
  float shininess = 0.0f;
  float specularity = 0.0f;
  // Above 0 makes the material translucent.
  float transparency = 0.0f;
  float reflectivity = 0.0f;
  float bumpiness = 0.0f;
  float point_size = 0.005f;
  float alpha_threshold = 0.0f;

private:
  // The map of a role (0, 1 colour layers, 2 reflection, 3 bump).
  std::unique_ptr<map_c>& MapOfRole(int _role);
  const std::unique_ptr<map_c>& MapOfRole(int _role) const;
  void CopyMaps(const material_c& _other);
  void ReadBody(ifs_file_c& _body);

  std::unique_ptr<map_c> color_maps[color_map_layers];
  std::unique_ptr<map_c> reflection_map;
  std::unique_ptr<map_c> bump_map;
  renderer_c* renderer;
  uint flags = material_lighting;
};
