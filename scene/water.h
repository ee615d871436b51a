#pragma once

#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/vector.h"
#include "image/image.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"

class map_c;
class mesh_c;
class renderer_c;

// Flags of water surfaces, above those every drawable shares.
enum water_flag_e : uint {
  water_fixed = 0x1000,         // a square lake instead of the open sea under the camera
  water_mesh_stale = 0x4000,    // RebuildMesh: the grid's shape changed
};

// A water surface: a flat grid in the local XZ plane whose vertices carry a
// fade towards the rim; the renderer's vertex shader moves three sine waves
// over it, reflects an environment map and lays a caustic sequence on it,
// so the grid is built once per change and never touched while it animates.
//
// Fixed (flag water_fixed): a square lake of side `extent` around the
// origin, with an optional grey-scale geography map (grid × grid pixels,
// non-zero = water) that decides where vertices are made. Otherwise an open
// sea: a disc of radius `visibility_range` that moves with the camera's x
// and z; such water must stand at world x = z = 0.
//
// Saved as chunk "WATR": the null object's body as a block, the box,
// extent, visibility range, border, grid, the wave amplitudes, lengths and
// velocities, caustic scale and intensity, then the geography map as a BMP
// image in sub-chunk "geog", the maps as "refl" and "caus", and the mesh's
// own "MESH" chunk.
class water_c : public null_object_c {
public:
  static constexpr uint initial_flags =
      uint{object_visible} | object_ray_testable | object_depth_test | object_affected_by_fog;
  static constexpr uint wave_count = 3;
  // Grid cells per side at most: the grid's vertex arrays grow with the
  // square of it, and the grid comes from files and scripts.
  static constexpr int max_grid = 1024;

  water_c(const char* _name, renderer_c* _renderer);
  water_c(const water_c& _other);
  water_c& operator=(const water_c& _other) = delete;
  ~water_c() override;

  null_object_c* Clone() const override;
  float Animate(float _time) override;
  // The entity's, then std::domain_error for a scaled water or an open sea
  // away from world x = z = 0.
  void CalculateWorldTransformation(const entity_c* _parent) override;
  // The open sea is centred under the camera.
  void CalculateViewTransformation(const camera_c& _camera) override;
  const bounding_box_c& GetBoundingBox() const override { return bounding_box; }
  void SetRenderer(renderer_c* _renderer) override;
  void Draw(int _pass) override;
  void DrawBoundingBox() override;
  // Rebuilds the grid when needed; joins the translucent list.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  // Without precision the box entry; with it the plane y = 0 (inside the
  // lake and on a water pixel when fixed).
  bool FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent, bool _precise,
                               float _max_distance) override;
  // Rebuilds a stale grid first.
  void Write(ofs_file_c& _file) const override;

  // (−d, −h, −d) … (d, h, d): h the sum of the amplitudes, d half the
  // extent when fixed, else 1e8.
  void UpdateBoundingBox();
  // Only while water_mesh_stale is set.
  void RebuildMesh();

  bool IsFixed() const { return (GetFlags() & water_fixed) != 0; }
  void Fix();
  void Unfix();
  // Values not above 0 become 0.
  void SetExtent(float _extent);
  float GetExtent() const { return extent; }
  void SetVisibilityRange(float _range);
  float GetVisibilityRange() const { return visibility_range; }
  // Clamped to 0 … 0.5.
  void SetBorder(float _border);
  float GetBorder() const { return border; }
  // Clamped to 0 … max_grid; drops the geography map.
  void SetGrid(int32 _grid);
  int32 GetGrid() const { return grid; }
  // A grey-scale copy scaled to a square of the smaller side, which becomes
  // the grid.
  void SetGeographyMap(const image_c& _image);
  const image_c& GetGeographyMap() const { return geography_map; }
  // The geography map when it holds one grey byte per grid cell; the lake
  // is otherwise all water.
  const uint8* GetGeographyPixels() const;

  // Waves above 2 are ignored (getters answer 0 or the zero vector).
  void SetWaveAmplitude(uint32 _wave, float _amplitude);
  float GetWaveAmplitude(uint32 _wave) const;
  void SetWaveLength(uint32 _wave, float _length);
  float GetWaveLength(uint32 _wave) const;
  void SetWaveVelocity(uint32 _wave, const vector3_c& _velocity);
  vector3_c GetWaveVelocity(uint32 _wave) const;

  // A still map of a mipmapped texture of the file; none for a null or
  // empty path.
  void SetReflectionMap(const char* _path);
  map_c* GetReflectionMap() const { return reflection_map.get(); }
  // A looping sequence of the files at the rate; none for an empty list.
  void SetCausticMap(const std::vector<const char*>& _paths, float _rate);
  map_c* GetCausticMap() const { return caustic_map.get(); }
  void SetCausticScale(float _scale);
  float GetCausticScale() const { return caustic_scale; }
  // Clamped to 0 … 1.
  void SetCausticIntensity(float _intensity);
  float GetCausticIntensity() const { return caustic_intensity; }

  mesh_c* GetMesh() const { return mesh.get(); }
  float GetLocalTime() const { return local_time; }
  renderer_c* GetRenderer() const { return renderer; }

  static water_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  static water_c* Load(const char* _path, renderer_c* _renderer);

private:
  void ReadBody(ifs_file_c& _body);
  void BuildGrid();

  bounding_box_c bounding_box;
  float extent = 0.0f;
  float visibility_range = FLT_MAX;
  float border = 0.05f;
  int32 grid = 0;
  image_c geography_map;
  float wave_amplitudes[wave_count] = {0.0f, 0.0f, 0.0f};
  float wave_lengths[wave_count] = {1.0f, 1.0f, 1.0f};
  vector3_c wave_velocities[wave_count];
  std::unique_ptr<mesh_c> mesh;
  std::unique_ptr<map_c> reflection_map;
  std::unique_ptr<map_c> caustic_map;
  float caustic_scale = 0.0f;
  float caustic_intensity = 0.0f;
  float local_time = 0.0f;
  renderer_c* renderer;
};
