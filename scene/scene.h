#pragma once

#include <cfloat>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "scene/aggregate.h"
#include "scene/ray.h"

class camera_c;
class light_c;
class map_c;
class process_c;
class renderer_c;

// The fog record; in a chunk a block of the mode byte and six floats.
struct fog_t {
  uint8 mode = 0; // 0 linear, 1 exponential, 2 exponential squared
  vector3_c color;
  float start = 0.0f;   // linear: where fog begins
  float end = 0.0f;     // linear: where it is full
  float density = 0.0f; // exponential modes

  // Modes equal, every value within FLT_EPSILON.
  bool operator==(const fog_t& _other) const;
};

// Flags of a scene with a scene-wide meaning, above the group's.
enum scene_flag_e : uint {
  scene_depth_test = 0x04,        // depth cleared and tested; solids sorted near to far
  scene_shadows = 0x40,           // stencil cleared, shadow casters collected and drawn
  scene_looping = 0x10000,        // time past the range wraps around
  scene_clear_background = 0x20000, // the colour is cleared when there is no background map
  scene_wireframe = 0x40000,
  scene_fog = 0x80000,
  scene_glow = 0x100000,          // glow buffer cleared, glow pass run
};

inline constexpr uint scene_initial_flags = aggregate_initial_flags | scene_looping | scene_clear_background;

// The root of a scene graph: a group that adds what a whole picture needs
// (current camera, ambient light, fog, background colour and maps, a
// foreground map, glow, viewport, clip planes, depth-sort weights, a time
// range, processes) and the lists of the frame that Prepare fills and
// Render reads.
//
// The frame runs Clear, Advance and Prepare before the renderer's
// BeginFrame, then Render inside the frame (scene_passes.cpp). The lists of
// the frame hold pointers only: removing a light or an object empties the
// lists that could name it until the next Prepare. The scratch lists of the
// passes belong to each scene. Main thread only.
//
// Saved as chunk "SCNE": the group's body as a block, ambient colour and
// intensity, the fog block, background colour, thirteen floats (foreground
// dissolve, glow intensity, viewport, aspect, clip planes, depth weights,
// time range), sub-chunks "lumi", "refl", "back", "fore" for the maps that
// exist and "cmra" (current camera's item id), then every process's chunk.
//
// Channel table, after the group's: 128-130 ambient colour, 131 ambient
// intensity, 132-134 fog colour, 135 fog start, 136 fog end, 137-139
// background colour, 140 foreground dissolve, 141 glow intensity.
class scene_c : public aggregate_c {
public:
  scene_c(const char* _name, renderer_c* _renderer);
  // The lists of the frame start empty; the current camera follows its
  // item id.
  scene_c(const scene_c& _other);
  scene_c& operator=(const scene_c& _other);
  ~scene_c() override;

  // --- Children: the group's, keeping the current camera and the lists of
  // the frame sound.
  // A scene without a current camera makes the new one current.
  camera_c* AddCamera(camera_c* _camera) override;
  camera_c* RemoveCamera(camera_c* _camera) override;
  light_c* RemoveLight(light_c* _light) override;
  null_object_c* RemoveObject(null_object_c* _object) override;

  // Null clears it; a camera that is not a direct child is refused.
  void SetCurrentCamera(camera_c* _camera);
  camera_c* GetCurrentCamera() const { return current_camera; }

  // --- Maps (owned). A non-empty path makes a still map of the image on the
  // scene's renderer; null or empty leaves none.
  // Not mipmapped, not wrapped.
  void SetBackgroundMap(const char* _path);
  void SetForegroundMap(const char* _path);
  // Mipmapped; wrapping as the map comes.
  void SetGlobalIlluminationMap(const char* _path);
  void SetGlobalReflectionMap(const char* _path);
  map_c* GetBackgroundMap() const { return background_map.get(); }
  map_c* GetForegroundMap() const { return foreground_map.get(); }
  map_c* GetGlobalIlluminationMap() const { return global_illumination_map.get(); }
  map_c* GetGlobalReflectionMap() const { return global_reflection_map.get(); }

  // --- Settings.
  // Width and height clamped to 0 … 1, then x and y so the rectangle stays
  // inside the display.
  void SetViewport(float _x, float _y, float _width, float _height);
  // Each at least FLT_EPSILON; far FLT_MAX means no far plane.
  void SetClipPlanes(float _near, float _far);
  // Each at least 0.
  void SetDepthWeights(float _near_side, float _far_side);
  // The time offset, the range and the looping flag.
  void SetTimeRange(float _time_offset, float _start, float _end, bool _looping);
  // At least FLT_EPSILON.
  void SetAspect(float _aspect);

  float GetViewportX() const { return viewport_x; }
  float GetViewportY() const { return viewport_y; }
  float GetViewportWidth() const { return viewport_width; }
  float GetViewportHeight() const { return viewport_height; }
  float GetAspect() const { return aspect; }
  float GetNearClip() const { return near_clip; }
  float GetFarClip() const { return far_clip; }
  float GetNearDepthWeight() const { return near_depth_weight; }
  float GetFarDepthWeight() const { return far_depth_weight; }
  float GetTimeRangeStart() const { return time_range_start; }
  float GetTimeRangeEnd() const { return time_range_end; }
  // Colour × intensity.
  vector3_c GetEffectiveAmbientColor() const { return ambient_color * ambient_intensity; }

  // --- Processes (owned, in insertion order).
  process_c* AddProcess(process_c* _process);
  process_c* ReadProcess(ifs_file_c& _file);
  process_c* LoadProcess(const char* _path);
  // Unlinked (searched from the end), not destroyed.
  process_c* RemoveProcess(process_c* _process);
  void DeleteProcess(process_c* _process);
  const std::vector<process_c*>& GetProcesses() const { return processes; }

  // --- Frame passes (scene_passes.cpp).
  // Sets the renderer's viewport and clears it as the flags ask.
  void Clear();
  // Local time from the time range, the scene's own channels, optionally
  // the children, then every process; returns the local time.
  float Advance(float _time, bool _animate_children);
  // Processes, placement, projection, lights of the frame, culling into
  // sorted solid and translucent lists, shadow casters.
  void Prepare();
  // Background map, the 3D pass with stencil shadows, glow, foreground map.
  void Render();
  // The picture of _backdrop.Render() then Render(), for a backdrop (a sky)
  // that this scene covers: where the renderer and both scenes allow it,
  // the backdrop is drawn after this scene's solid objects and only where
  // they left the depth clear, else first.
  void RenderOverBackdrop(scene_c& _backdrop);
  // Among the visible objects of the last culling.
  null_object_c* FindNearestVisibleObject(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                          bool _precise, float _max_distance);
  // Through the viewport point (fractions, y downwards) of the current
  // camera.
  null_object_c* Pick(intersection_t& _hit, float _x, float _y, bool _include_translucent, bool _precise,
                      float _max_distance);
  // Sweep and prune over the colliders of the mask, then the exact test of
  // every pair whose boxes overlap; returns the number of records. A
  // collider without a valid box throws std::domain_error.
  uint CollisionTest(std::vector<collision_c>& _collision_array, uint _collision_mask, bool _all_contacts);
  // Inspection passes, not part of the game's frame.
  void DrawBonesPass();
  void DrawBoundingBoxesPass();
  void DrawShadowVolumesPass();
  void DrawLightsPass();

  // The lists of the frame.
  const std::vector<light_c*>& GetFrameLights() const { return frame_lights; }
  const std::vector<null_object_c*>& GetVisibleObjects() const
  {
    DropLeftVisibleObjects();
    return visible_objects;
  }
  const std::vector<null_object_c*>& GetSolidList() const { return solid_list; }
  const std::vector<null_object_c*>& GetTranslucentList() const { return translucent_list; }
  const std::vector<null_object_c*>& GetShadowCasters() const { return shadow_casters; }
  // The first light of the frame that is distant or point, affects diffuse
  // shading and produces shadows, while there are shadow casters.
  const light_c* GetShadowLight() const;

  // --- Overrides.
  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  // The group's, then the maps and processes.
  void SetRenderer(renderer_c* _renderer) override;
  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return scene_channel_count; }

  static constexpr uint ambient_color_channel = 128;
  static constexpr uint ambient_intensity_channel = 131;
  static constexpr uint fog_color_channel = 132;
  static constexpr uint fog_start_channel = 135;
  static constexpr uint fog_end_channel = 136;
  static constexpr uint background_color_channel = 137;
  static constexpr uint foreground_dissolve_channel = 140;
  static constexpr uint glow_intensity_channel = 141;
  static constexpr uint scene_channel_count = 142;

  // A scene file of a registered foreign format, named after the file's
  // title, else an "SCNE" chunk of its version; another version null with
  // the chunk consumed; other data null.
  static scene_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static scene_c* Load(const char* _path, renderer_c* _renderer);

  vector3_c ambient_color;
  float ambient_intensity = 1.0f;
  fog_t fog;
  vector3_c background_color;
  float foreground_dissolve = 0.0f;
  float glow_intensity = 0.0f;

private:
  void CopyFrom(const scene_c& _other);
  void ClearFrameLists();
  void DeleteMembers();
  void ReadBody(ifs_file_c& _body);
  void ReadMember(uint32 _tag, ifs_file_c& _block);
  std::unique_ptr<map_c> MakeMap(const char* _path, bool _mipmapping) const;
  bool CanDrawBackdropLast(const scene_c& _backdrop) const;
  // Render's shadows and translucent pass; closes the 3D pass.
  void DrawShadowsAndTranslucents(const light_c* _shadow_light);
  // Prepare's steps.
  void PrepareLights();
  void CullObjects();
  // The key of a drawable for the depth sort.
  float GetSortKey(const null_object_c& _object) const;
  void SortInto(std::vector<null_object_c*>& _out, const std::vector<null_object_c*>& _candidates,
                bool _descending);

  std::unique_ptr<map_c> global_illumination_map;
  std::unique_ptr<map_c> global_reflection_map;
  std::unique_ptr<map_c> background_map;
  std::unique_ptr<map_c> foreground_map;
  float viewport_x = 0.0f;
  float viewport_y = 0.0f;
  float viewport_width = 1.0f;
  float viewport_height = 1.0f;
  float aspect = 1.0f;
  float near_clip = 1.0f;
  float far_clip = FLT_MAX;
  float near_depth_weight = 0.0f;
  float far_depth_weight = 1.0f;
  float time_range_start = 0.0f;
  float time_range_end = FLT_MAX;
  std::vector<process_c*> processes;
  camera_c* current_camera = nullptr;
  std::vector<light_c*> frame_lights;
  // Objects removed since the last cull leave the visible list in one pass
  // when it is next read, so that emptying a scene stays linear.
  void DropLeftVisibleObjects() const;
  mutable std::vector<null_object_c*> visible_objects;
  mutable std::unordered_set<const null_object_c*> left_visible_objects;
  std::vector<null_object_c*> solid_list;
  std::vector<null_object_c*> translucent_list;
  std::vector<null_object_c*> shadow_casters;
  // Scratch of the culling and the sorts; nothing outlives one call.
  std::vector<null_object_c*> solid_candidates;
  std::vector<null_object_c*> translucent_candidates;
  std::vector<float> sort_keys;
};

// Places items by their float keys into 1024 buckets between the smallest
// and the largest key: linear time, exact up to the buckets, items of one
// bucket in input order (reversed when descending). A key that is not a
// number, or keys that are all equal, fall into bucket 0.
template <typename item_t>
void BucketSort(std::vector<item_t>& _out, const std::vector<item_t>& _items, const std::vector<float>& _keys,
                float _lowest, float _highest, bool _descending);
// The bucket of a key (0 … 1023).
uint GetSortBucket(float _key, float _lowest, float _scale);

template <typename item_t>
void BucketSort(std::vector<item_t>& _out, const std::vector<item_t>& _items, const std::vector<float>& _keys,
                float _lowest, float _highest, bool _descending)
{
  constexpr uint bucket_count = 1024;
  _out.clear();
  if (_items.empty()) return;
  if (_items.size() == 1) {
    _out.push_back(_items.front());
    return;
  }
  const float scale = static_cast<float>(bucket_count - 1) / (_highest - _lowest);
  std::vector<uint> buckets(_items.size());
  std::vector<uint> starts(bucket_count + 1, 0);
  for (size_t k = 0; k < _items.size(); ++k) {
    buckets[k] = GetSortBucket(_keys[k], _lowest, scale);
    ++starts[buckets[k] + 1];
  }
  for (uint b = 1; b <= bucket_count; ++b) starts[b] += starts[b - 1];
  _out.resize(_items.size());
  const size_t last = _items.size() - 1;
  for (size_t k = 0; k < _items.size(); ++k) {
    const size_t position = starts[buckets[k]]++;
    _out[_descending ? last - position : position] = _items[k];
  }
}

// The luminance 0.3 r + 0.59 g + 0.11 b.
float GetLuminance(const vector3_c& _color);
