#pragma once

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/entity.h"
#include "scene/ray.h"

class bounding_box_c;

// The point of view of a scene: an entity whose world transformation places
// the eye, a zoom that sets the field of view, and a perspective projection
// computed each frame from the viewport. Clip space: visible points have
// −w < x ≤ w, −w < y ≤ w and 0 < z ≤ w.
//
// Channel table, after the entity's: 76 zoom.
class camera_c : public entity_c {
public:
  explicit camera_c(const char* _name);
  camera_c(const camera_c& _other) = default;
  camera_c& operator=(const camera_c& _other) = default;
  ~camera_c() override = default;

  // Vertical field of view in radians: 2 × atan2(1, zoom).
  float GetFieldOfView() const;
  // zoom := 1 / tan(fov / 2).
  void SetFieldOfView(float _fov);

  // The projection and the view-projection for a viewport of the size in
  // pixels; _aspect is the extra aspect factor (viewport aspect × display
  // aspect). Near and far not above 0 count as 0; a far plane not beyond
  // the near one, or at FLT_MAX, lies at infinity.
  void CalculateProjection(int _width, int _height, float _aspect, float _near, float _far);
  // A ray from the eye through a point of the viewport in fractions: x from
  // 0 (left) to 1 (right), y from 0 (top) to 1 (bottom), with the extents of
  // the last CalculateProjection. The direction is of unit length.
  ray_t GetPickRay(float _x, float _y) const;
  // The clip flags of a box in an object's space, seen through the object's
  // view transformation and this camera's projection (see clip_box_t).
  uint8 ClipBox(const bounding_box_c& _box, const matrix34_c& _view_transformation, uint8 _parent_flags) const;

  const matrix44_c& GetProjection() const { return projection; }
  // Inverse world transformation × projection.
  const matrix44_c& GetViewProjection() const { return view_projection; }
  // Half-width and half-height of the view window at distance 1.
  float GetHorizontalExtent() const { return horizontal_extent; }
  float GetVerticalExtent() const { return vertical_extent; }

  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return camera_channel_count; }

  // Chunk "CMRA": the entity part and the zoom.
  void Write(ofs_file_c& _file) const;
  void Save(const char* _path) const;
  // A "CMRA" chunk of its version gives a new camera; another version null
  // with the chunk consumed; other data null.
  static camera_c* Read(ifs_file_c& _file);
  // Read over a whole file; null raises file_error_c cause 11.
  static camera_c* Load(const char* _path);

  static constexpr uint zoom_channel = 76;
  static constexpr uint camera_channel_count = 111;

  // 1 / tan(half the vertical field of view).
  float zoom = 3.2f;

private:
  static matrix44_c Identity();

  float horizontal_extent = 0.0f;
  float vertical_extent = 0.0f;
  matrix44_c projection = Identity();
  matrix44_c view_projection = Identity();
};

// A 3×4 transformation as a 4×4 one with the last column (0, 0, 0, 1).
matrix44_c ExtendTransformation(const matrix34_c& _transformation);
