#pragma once

#include <memory>
#include <vector>

#include "foundation/vector.h"
#include "image/flare.h"
#include "scene/ray.h"
#include "scene/sprite.h"

// Flags of flares, above those of sprites.
enum flare_flag_e : uint {
  flare_fade_off_screen = 0x10000,       // fades out past the screen edges
  flare_fade_with_distance = 0x20000,    // keeps its size in the world instead of on the screen
  flare_fade_in_fog = 0x80000,           // fades across the scene's fog range
  flare_fade_behind_objects = 0x100000,  // fades as objects cover it (top-level flares only)
};

// What culling a flare needs of the scene it lies in: the clip planes, the
// fog and the nearest-object ray test. The scene class answers through the
// query registered here (it is asked with the scene pointer given to Cull,
// which may be null). Without a registered query a flare sees the planes of
// a new scene (near 1, no far plane), no fog and nothing in the way.
class flare_scene_query_c {
public:
  virtual ~flare_scene_query_c() = default;
  virtual void GetClipPlanes(const scene_c* _scene, float& _near, float& _far) const = 0;
  // True, with the linear fog range, while the scene's fog is on.
  virtual bool GetFogRange(const scene_c* _scene, float& _start, float& _end) const = 0;
  // The distance of the nearest object hit along the ray within the
  // distance (opaque parts only, precise test), FLT_MAX when none.
  virtual float FindNearestHit(scene_c* _scene, const ray_t& _ray, float _max_distance) const = 0;
};

// Installs the query (not owned; null removes it).
void RegisterFlareSceneQuery(const flare_scene_query_c* _query);

// A lens flare: a camera-facing sprite whose size and strength follow its
// distance, its place on the screen, the fog and whatever stands between it
// and the camera, with secondary flares (owned) that line up through the
// centre of the screen. Each Cull places and culls the secondaries after
// the main flare.
//
// Saved as chunk "FLRE": the sprite's body as a block, intensity,
// nominal_distance, distortion_factor and offset, the flare map as
// sub-chunk "colr" when there is one, then the whole "FLRE" chunk of every
// secondary.
//
// Channel table, after the sprite's: 100 intensity.
class flare_c : public sprite_c {
public:
  // Visible, additive and facing the camera, without depth testing.
  static constexpr uint initial_flags = uint{object_visible} | sprite_additive | sprite_face_camera;

  flare_c(const char* _name, renderer_c* _renderer);
  // Copies the flare map and every secondary.
  flare_c(const flare_c& _other);
  flare_c& operator=(const flare_c& _other) = delete;
  ~flare_c() override;

  // The entity's, then keeps the local time for the secondaries.
  float Animate(float _time) override;
  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  // The sprite's, then the flare map's and every secondary's.
  void SetRenderer(renderer_c* _renderer) override;
  // Always the cube.
  const bounding_box_c& GetBoundingBox() const override;
  // The square scaled by the effective scale, turned by the bank, stretched
  // to (distortion_factor × size, size), turned by the camera's world
  // rotation and placed at the world position.
  void CalculateViewTransformation(const camera_c& _camera) override;
  // Refuses the flare outside the clip planes, without visibility, wholly
  // dissolved or outside the frustum; otherwise computes the size, culls
  // the secondaries (depth + 1) and joins the translucent list.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  // The flare map.
  map_c* GetMap() const override;
  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return flare_channel_count; }

  // A still map of a mipmapped, high-quality image texture of the file, not
  // wrapped, as the flare map; none for a null or empty path.
  void SetColorMap(const char* _path);
  // A painted flare texture of _size × _size pixels, not wrapped.
  void SetFlareMap(const flare_def_c& _flare_def, int _size);
  map_c* GetFlareMap() const { return flare_map.get(); }

  // Kept at least FLT_EPSILON.
  void SetNominalDistance(float _distance);
  float GetNominalDistance() const { return nominal_distance; }
  void SetDistortionFactor(float _factor);
  float GetDistortionFactor() const { return distortion_factor; }
  // Of the current frame, set by Cull.
  float GetSize() const { return size; }
  float GetLocalTime() const { return local_time; }

  // Appends the flare, which this flare then owns. Null, this flare itself
  // and a flare already in the list are not taken.
  void AddSecondary(flare_c* _secondary);
  // A new flare of the name in this flare's renderer, appended.
  flare_c* AddSecondary(const char* _name);
  // Takes the flare out of the list without deleting it; null when it is
  // not a secondary of this flare.
  flare_c* RemoveSecondary(flare_c* _secondary);
  void DeleteSecondary(flare_c* _secondary);
  size_t GetSecondaryCount() const { return secondaries.size(); }
  flare_c* GetSecondary(size_t _index) const;
  // The first secondary of the name, or null.
  flare_c* FindSecondary(const char* _name) const;

  // Strength and visibility of the flare (scene, camera, the flare's
  // camera-space position, depth): intensity faded off screen, in fog and
  // behind objects as its flags ask; 0 once it is no longer above 0.
  float CalculateVisibility(scene_c* _scene, const camera_c& _camera, const vector3_c& _position,
                            int _depth) const;

  // An "FLRE" chunk of its version gives a new flare in the renderer;
  // another version gives null with the chunk consumed; other data null.
  // Secondaries nest at most max_nesting levels deep; deeper data raise
  // file_error_c cause 12.
  static flare_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  static flare_c* Load(const char* _path, renderer_c* _renderer);

  static constexpr int max_nesting = 32;
  static constexpr uint intensity_channel = 100;
  static constexpr uint flare_channel_count = 101;

  float intensity = 1.0f;
  // A secondary's place on the line through the screen centre: 1 at the
  // main flare, 0 at the centre.
  float offset = 0.0f;

private:
  static flare_c* Read(ifs_file_c& _file, renderer_c* _renderer, int _nesting);
  void ReadBody(ifs_file_c& _body, int _nesting);
  float CalculateSize(const camera_c& _camera, const vector3_c& _position, float _visibility) const;
  void CullSecondaries(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent,
                       scene_c* _scene, const camera_c& _camera, const vector3_c& _position, float _visibility,
                       int _depth);

  std::unique_ptr<map_c> flare_map;
  float nominal_distance = 1.0f;
  float distortion_factor = 1.0f;
  std::vector<std::unique_ptr<flare_c>> secondaries;
  float size = 1.0f;
  float local_time = 0.0f;
};
