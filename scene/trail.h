#pragma once

#include <cfloat>
#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "scene/bounding_box.h"
#include "scene/effect_parts.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/null_object.h"

class camera_c;
class renderer_c;
class scene_c;

// The trail's own flags, above the low bits every drawable shares.
enum trail_flag_e : uint {
  trail_additive = 0x1000,
  trail_rebuild = 0x10000,  // the ribbon meshes are rebuilt at the next use
};

// A fading ribbon left behind a moving node (smoke or light behind a plane
// or a rocket). Each time the node has moved `measurement` since the last
// recorded row a new cross-section is recorded; two ribbons cross at right
// angles, ribbon 0 spread sideways, ribbon 1 upwards. The head row follows
// the node between records; the renderer's trail shader places its edges at
// the current cross points and fades every row by its recording time.
//
// Row r of each ribbon mesh is vertices 2r (first edge) and 2r+1 (second
// edge) of a triangle strip: position the edge point when recorded, normal
// (time the row became head, 0 for a recorded row or 1/2 for the head
// row's edges, 0 for the row a ribbon starts with else 1), texture set 0
// (u 0/1 across, v alternating 0/1 by row).
//
// A trail may be moved and turned, never scaled. Rows are recorded only
// while it is in view.
//
// Saved as chunk "TRAL": the null-object part as a block, the box, segment
// count, segment size, lifetime, measurement, and the colour map in a
// "colr" sub-chunk. The recorded rows are not stored.
class trail_c : public null_object_c {
public:
  // Visible, depth-tested, fogged; not found by ray tests.
  static constexpr uint initial_flags = uint{object_visible} | object_depth_test | object_affected_by_fog;

  trail_c(const char* _name, renderer_c* _renderer);
  trail_c(const trail_c& _other);
  trail_c& operator=(const trail_c& _other) = delete;
  ~trail_c() override;

  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  // The trail's clock grows by every forward step of the local time; a step
  // back keeps it and empties the ribbon at the next record. Returns the
  // clock.
  float Animate(float _time) override;
  // The entity's computation; a scaled result raises std::domain_error.
  void CalculateWorldTransformation(const entity_c* _parent) override;
  void SetRenderer(renderer_c* _renderer) override;
  const bounding_box_c& GetBoundingBox() const override { return bounding_box; }
  // Refuses an invisible, dissolved or empty trail and one wholly outside
  // the frustum; otherwise records and joins the translucent list.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  // The renderer's DrawTrail with both meshes, their cross points and the
  // time, whichever pass.
  void Draw(int _pass) override;
  void DrawBoundingBox() override;

  // A different count is stored (at most max_effect_elements), resizes the
  // box and rebuilds the meshes at their next use; the same does nothing.
  void SetSegmentCount(uint32 _count);
  uint32 GetSegmentCount() const { return segment_count; }
  // Values not above 0 become 0; resizes the box.
  void SetSegmentSize(float _size);
  float GetSegmentSize() const { return segment_size; }
  // Values not above FLT_EPSILON become FLT_EPSILON.
  void SetLifetime(float _lifetime);
  float GetLifetime() const { return lifetime; }
  // Values not above FLT_EPSILON become FLT_EPSILON; resizes the box.
  void SetMeasurement(float _measurement);
  float GetMeasurement() const { return measurement; }
  // A mipmapped still map of the file, clamped; none for a null or empty
  // path.
  void SetColorMap(const char* _path);
  map_c* GetColorMap() const { return color_map.get(); }

  const mesh_c* GetMesh(uint _ribbon) const { return _ribbon < 2 ? meshes[_ribbon].get() : nullptr; }
  // Ribbon 0 left and right, ribbon 1 upper and lower, in world space.
  const vector3_c* GetCrossPoints() const { return cross_points; }
  int GetHeadRow() const { return head_row; }
  float GetTime() const { return clock.time; }
  renderer_c* GetRenderer() const { return renderer; }

  // A "TRAL" chunk of its version gives a new trail in the renderer;
  // another version gives null with the chunk consumed; other data null. A
  // segment count above max_effect_elements raises file_error_c cause 12.
  static trail_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static trail_c* Load(const char* _path, renderer_c* _renderer);

private:
  void UpdateBoundingBox();
  void RebuildMeshes();
  void UpdateCrossPoints();
  void Record();
  // Drops rows from the start of a full ribbon.
  void DropRows();
  void SetRow(uint _row, float _v, float _time, float _first_mark, float _second_mark, float _started);
  void WriteBody(ofs_file_c& _body) const;
  void ReadBody(ifs_file_c& _body);

  bounding_box_c bounding_box;
  std::unique_ptr<mesh_c> meshes[2];
  uint32 segment_count = 0;
  float segment_size = 1.0f;
  float lifetime = 0.0f;
  float measurement = 0.0f;
  std::unique_ptr<map_c> color_map;
  renderer_c* renderer;
  effect_clock_t clock;
  float last_record_time = -FLT_MAX;
  int32 head_row = -1;
  vector3_c last_point = vector3_c(0.0f, 0.0f, 0.0f);
  bool restart = true;
  vector3_c cross_points[4] = {};
};
