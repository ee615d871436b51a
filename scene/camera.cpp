/*
 * Turns a zoom and a viewport into the extents and matrices used to project, pick and cull.
 * CalculateProjection stores them; GetPickRay then reads the extents and ClipBox the projection,
 * so both answer for its last call. A zoom changed by SetFieldOfView or through its channel
 * reaches them only at the next CalculateProjection.
 */
#include "scene/camera.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "scene/bounding_box.h"
#include "scene/chunk.h"

camera_c::camera_c(const char* _name) : entity_c(_name) {}

float camera_c::GetFieldOfView() const
{
  // atan2 takes a zoom of 0 without a division and gives π; a zoom of 1 gives π/2.
  return 2.0f * std::atan2(1.0f, zoom);
}

void camera_c::SetFieldOfView(float _fov)
{
  zoom = 1.0f / std::tan(_fov * 0.5f);
}

void camera_c::CalculateProjection(int _width, int _height, float _aspect, float _near, float _far)
{
  horizontal_extent = (static_cast<float>(_width) * 0.5f * _aspect) / (static_cast<float>(_height) * 0.5f * zoom);
  vertical_extent = 1.0f / zoom;

  const float n = _near > 0.0f ? _near : 0.0f;
  const float f = _far > 0.0f ? _far : 0.0f;
  // Depth runs from 0 at the near plane to w at the far one: n = 1 and f = 101 give q = 1.01 and r
  // = −1.01, so z = 1 becomes 0 and z = 101 stays 101, its own w. With far at infinity depth is z
  // − n, which never exceeds w.
  float q = 1.0f;
  float r = -n;
  if (n < f && f < FLT_MAX) {
    q = f / (f - n);
    r = -n * f / (f - n);
  }

  projection = matrix44_c();
  projection.m[0][0] = 1.0f / horizontal_extent;
  projection.m[1][1] = 1.0f / vertical_extent;
  projection.m[2][2] = q;
  projection.m[2][3] = 1.0f;
  projection.m[3][2] = r;
  view_projection.SetProduct(ExtendTransformation(GetInverseWorldTransformation()), projection);
}

ray_t camera_c::GetPickRay(float _x, float _y) const
{
  ray_t ray;
  ray.origin = GetWorldTransformation().GetTranslation();
  // The fractions grow downward, so y changes sign: (0, 0) gives (−horizontal, +vertical, 1) and
  // (0.5, 0.5) the view axis (0, 0, 1).
  const vector3_c window((2.0f * _x - 1.0f) * horizontal_extent, (1.0f - 2.0f * _y) * vertical_extent, 1.0f);
  ray.direction = window * GetWorldRotation();
  ray.direction.NormalizeExactly();
  return ray;
}

uint8 camera_c::ClipBox(const bounding_box_c& _box, const matrix34_c& _view_transformation,
                        uint8 _parent_flags) const
{
  if (_parent_flags == clip_inside) return clip_inside;
  clip_box_t corners(_box);
  corners.Transform(ExtendTransformation(_view_transformation) * projection);
  return corners.GetClipFlags(_parent_flags);
}

float* camera_c::GetChannel(uint _index)
{
  return _index == zoom_channel ? &zoom : entity_c::GetChannel(_index);
}

void camera_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteEntityPart(body);
  body << zoom;
  WriteChunk(_file, camera_chunk, body);
}

void camera_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  Write(file);
}

camera_c* camera_c::Read(ifs_file_c& _file)
{
  ifs_file_c body;
  if (OpenChunk(_file, camera_chunk, body) != chunk_open_e::opened) return nullptr;
  auto camera = std::make_unique<camera_c>(unnamed_object_name);
  camera->ReadEntityPart(body);
  body >> camera->zoom;
  return camera.release();
}

camera_c* camera_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}

matrix44_c camera_c::Identity()
{
  matrix44_c identity;
  identity.SetIdentity();
  return identity;
}

matrix44_c ExtendTransformation(const matrix34_c& _transformation)
{
  matrix44_c result;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) result.m[row][column] = _transformation.m[row][column];
    // This column carries w through unchanged, so a product with a projection stays correct.
    result.m[row][3] = row == 3 ? 1.0f : 0.0f;
  }
  return result;
}
