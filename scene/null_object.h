#pragma once

#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/bounding_box.h"
#include "scene/entity.h"
#include "scene/ray.h"

class camera_c;
class renderer_c;
class scene_c;

// The low bits of the flags word mean the same in every drawable class;
// higher bits belong to each class.
enum object_flag_e : uint {
  object_visible = 0x01,            // drawn; Cull of every class refuses an object without it
  object_ray_testable = 0x02,       // found by FindNearestIntersection
  object_depth_test = 0x04,         // depth-tested when the scene also tests depth
  object_distance_dissolve = 0x08,  // fades with the distance from the camera
  object_affected_by_fog = 0x10,
  object_shadow_casting = 0x40,     // casts stencil shadows
};

// The drawable scene node: an entity with a flags word, a dissolve (0 opaque
// … 1 invisible) with an optional fade by camera distance, the view
// transformation and clip flags of the current frame, a collision mask and
// the virtual operations the frame passes call. A plain null object draws
// nothing and serves as a placeholder or pivot.
//
// Channel table, after the entity's: 76 dissolve, 77 distance dissolve
// start, 78 distance dissolve end.
class null_object_c : public entity_c {
public:
  explicit null_object_c(const char* _name);
  null_object_c(const null_object_c& _other);
  null_object_c& operator=(const null_object_c& _other) = default;
  ~null_object_c() override = default;

  // A new object of the object's own class, copied from it.
  virtual null_object_c* Clone() const;
  // Writes the Write output into a new file at the path.
  virtual void Save(const char* _path) const;
  // Chunk "NULL": the entity part, dissolve, the distance dissolve range,
  // the collision mask and the flags.
  virtual void Write(ofs_file_c& _file) const;
  // Classes holding device resources move them to the new renderer.
  virtual void SetRenderer(renderer_c* _renderer);
  virtual void SetFlags(uint _mask);
  virtual void ClearFlags(uint _mask);
  // In local space; a plain node has the empty box.
  virtual const bounding_box_c& GetBoundingBox() const;
  // View := world × inverse camera world, kept when this object and the
  // camera are both frozen.
  virtual void CalculateViewTransformation(const camera_c& _camera);
  virtual const matrix34_c& GetViewTransformation() const { return view_transformation; }
  // A visible drawable appends itself to one or both lists, stores its clip
  // flags and answers true; _depth counts the group levels above it. A
  // plain node is never drawn.
  virtual bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent,
                    scene_c* _scene, const camera_c& _camera, uint _clip_flags, int _depth);
  virtual bool CollectShadowCasters(std::vector<null_object_c*>& _casters, const camera_c& _camera);
  virtual bool CollectColliders(std::vector<null_object_c*>& _colliders, uint _collision_mask);
  // Contacts found with the other object.
  virtual uint DetectCollision(std::vector<collision_c>& _collision_array, null_object_c* _object,
                               bool _all_contacts);
  virtual bool FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                       bool _precise, float _max_distance);
  // Pass 0 solid, 1 translucent.
  virtual void Draw(int _pass);
  virtual void DrawShadowVolume();
  virtual void DrawShadowVolumeDebug();
  virtual void DrawBones();
  virtual void DrawBoundingBox();

  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return null_object_channel_count; }

  void SetFlag(uint _mask, bool _on);
  void ClearAllFlags();
  uint GetFlags() const { return flags; }
  // The property "visible": flag 0x01, then flag 0x02.
  void SetVisibility(bool _visible, bool _ray_testable);

  // Not wholly inside the frustum, so the renderer must clip it.
  bool NeedsClipping() const;
  uint GetClipFlags() const { return clip_flags; }
  void SetClipFlags(uint _clip_flags) { clip_flags = _clip_flags; }

  // Values not above 0 become 0; the flag is not touched.
  void SetDistanceDissolve(float _start, float _end);
  float GetDistanceDissolveStart() const { return distance_dissolve_start; }
  float GetDistanceDissolveEnd() const { return distance_dissolve_end; }
  // 0 … 1 across the distance range from the camera; 0 without the flag or
  // with a range whose start is not below its end.
  float GetDistanceFactor() const;
  // The dissolve combined with the distance fade when it is on.
  float GetTotalDissolve() const;
  vector3_c GetViewPosition() const { return view_transformation.GetTranslation(); }

  // Any drawable: a "NULL" chunk of its version; another version gives null
  // with the chunk consumed, other data null. Only _index 0 reads chunks.
  static null_object_c* Read(ifs_file_c& _file, renderer_c* _renderer, int _index);
  // Read over a whole file; null raises file_error_c cause 11.
  static null_object_c* Load(const char* _path, renderer_c* _renderer, int _index);

  static constexpr uint dissolve_channel = 76;
  static constexpr uint distance_dissolve_start_channel = 77;
  static constexpr uint distance_dissolve_end_channel = 78;
  static constexpr uint null_object_channel_count = 94;

  // 0 opaque … 1 invisible: at 1 or more neither drawn nor ray-tested.
  float dissolve = 0.0f;
  // Bits matched against the mask of a collision test.
  uint collision_mask = 0;

protected:
  // The body every subclass's body begins with, as a block of its own.
  void WriteNullObjectPart(ofs_file_c& _file) const;
  void ReadNullObjectPart(ifs_file_c& _file);

  matrix34_c view_transformation = IdentityTransformation();

private:
  static matrix34_c IdentityTransformation();
  // A "NULL" chunk, the last kind the reader tries.
  static null_object_c* ReadPlain(ifs_file_c& _file);
  void WriteBody(ofs_file_c& _body) const;
  void ReadBody(ifs_file_c& _body);

  float distance_dissolve_start = FLT_MAX;
  float distance_dissolve_end = FLT_MAX;
  uint clip_flags = 0;
  uint flags = 0;
};

// View := the node's world transformation × the camera's inverse one, unless
// both carry the entity flag `frozen`.
void UpdateViewTransformation(matrix34_c& _view, const entity_c& _node, const entity_c& _camera);
