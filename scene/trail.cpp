/*
 * Records the path of a moving node as two crossed triangle strips and hands them to the renderer.
 * Animate advances the clock; Cull then rebuilds the meshes if needed, computes the current cross
 * points, records a row when the node has moved far enough and queues the trail for Draw. The
 * steps share head_row (-1 for an empty ribbon), last_point and cross_points, so their order in
 * Cull matters. Setters and ReadBody only raise trail_rebuild, and the meshes are replaced at the
 * next use.
 */
#include "scene/trail.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/euler.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/primitive_set.h"
#include "scene/special_object.h"
#include "scene/renderer.h"

namespace {

std::vector<vertex_t>& VerticesOf(const std::unique_ptr<mesh_c>& _mesh)
{
  return _mesh->GetGeometry().primitive_sets.front()->vertices;
}

float NotBelowEpsilon(float _value)
{
  // Written so that a NaN also fails the comparison and gives FLT_EPSILON.
  return _value > FLT_EPSILON ? _value : FLT_EPSILON;
}

} // namespace

trail_c::trail_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  // trail_rebuild is not needed yet: with no segments there are no meshes to build.
  null_object_c::SetFlags(initial_flags);
}

trail_c::trail_c(const trail_c& _other)
    : null_object_c(_other), bounding_box(_other.bounding_box), segment_count(_other.segment_count),
      segment_size(_other.segment_size), lifetime(_other.lifetime), measurement(_other.measurement),
      color_map(CloneEffectMap(_other.color_map)), renderer(_other.renderer), clock(_other.clock),
      last_record_time(_other.last_record_time), head_row(_other.head_row), last_point(_other.last_point),
      restart(_other.restart)
{
  // Each trail owns its mesh objects. The head row, clock and last point are copied too, so the
  // copy carries on from the same state.
  for (int ribbon = 0; ribbon < 2; ++ribbon)
    if (_other.meshes[ribbon] != nullptr) meshes[ribbon] = std::make_unique<mesh_c>(*_other.meshes[ribbon]);
  std::copy(std::begin(_other.cross_points), std::end(_other.cross_points), cross_points);
}

trail_c::~trail_c() = default;

null_object_c* trail_c::Clone() const
{
  return new trail_c(*this);
}

float trail_c::Animate(float _time)
{
  if (!clock.Advance(null_object_c::Animate(_time))) {
    // Makes the time since the last record look longer than a lifetime, so Record empties the
    // ribbon. The restart flag then moves last_point to the node's current position, so the jump
    // is not measured as travel.
    last_record_time = -FLT_MAX;
    restart = true;
  }
  return clock.time;
}

void trail_c::CalculateWorldTransformation(const entity_c* _parent)
{
  null_object_c::CalculateWorldTransformation(_parent);
  // Record measures movement in world units, while the segment size and the box are local; a scale
  // would make them disagree.
  RefuseScaled(*this, "trail");
}

void trail_c::SetRenderer(renderer_c* _renderer)
{
  for (auto& mesh : meshes)
    if (mesh != nullptr) mesh->SetRenderer(_renderer);
  if (color_map != nullptr) color_map->SetRenderer(_renderer);
  renderer = _renderer;
}

bool trail_c::Cull(std::vector<null_object_c*>&, std::vector<null_object_c*>& _translucent, scene_c*,
                   const camera_c& _camera, uint _clip_flags, int)
{
  // Cleared first, so a trail refused by any of the returns below keeps no flags from an earlier
  // frame.
  SetClipFlags(0);
  // The negated comparison also refuses a NaN dissolve.
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f)) return false;
  RebuildMeshes();
  if (meshes[0] == nullptr || meshes[1] == nullptr) return false;
  null_object_c::CalculateViewTransformation(_camera);
  if (!(GetTotalDissolve() < 1.0f)) return false;
  const uint clip_flags = _camera.ClipBox(bounding_box, GetViewTransformation(), static_cast<uint8>(_clip_flags));
  if (clip_flags == 0) return false;
  // Has to run before Record, which moves last_point to the node; the direction of travel is taken
  // from the old last_point.
  UpdateCrossPoints();
  Record();
  _translucent.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

void trail_c::Draw(int)
{
  // Cross points 0 and 1 belong to ribbon 0, 2 and 3 to ribbon 1. They are passed apart from the
  // meshes because the head row moves on between records.
  if (renderer != nullptr)
    renderer->DrawTrail(*this, meshes[0].get(), &cross_points[0], meshes[1].get(), &cross_points[2], clock.time);
}

void trail_c::DrawBoundingBox()
{
  if (renderer != nullptr)
    renderer->DrawBox(bounding_box, vector3_c(0.5f, 0.75f, 0.75f), 0.75f, GetViewTransformation());
}

void trail_c::SetSegmentCount(uint32 _count)
{
  // Limited before the comparison, so asking again for more than the maximum changes nothing and
  // keeps the recorded rows.
  _count = std::min(_count, max_effect_elements);
  if (_count == segment_count) return;
  segment_count = _count;
  UpdateBoundingBox();
  null_object_c::SetFlags(trail_rebuild);
}

void trail_c::SetSegmentSize(float _size)
{
  segment_size = _size > 0.0f ? _size : 0.0f;
  UpdateBoundingBox();
}

void trail_c::SetLifetime(float _lifetime)
{
  lifetime = NotBelowEpsilon(_lifetime);
}

void trail_c::SetMeasurement(float _measurement)
{
  measurement = NotBelowEpsilon(_measurement);
  UpdateBoundingBox();
}

void trail_c::SetColorMap(const char* _path)
{
  color_map = MakeEffectMap(_path, renderer);
}

void trail_c::UpdateBoundingBox()
{
  // A cube around the node, as the ribbon may run off in any direction. With 10 segments,
  // measurement 2 and segment size 1 the reach is 20.5.
  const float reach = static_cast<float>(segment_count) * measurement + segment_size * 0.5f;
  bounding_box.Set(vector3_c(-reach, -reach, -reach), vector3_c(reach, reach, reach));
}

void trail_c::RebuildMeshes()
{
  if ((GetFlags() & trail_rebuild) == 0) return;
  meshes[0].reset();
  meshes[1].reset();
  // Without segments both meshes stay null, which Cull and Record take as nothing to do.
  if (segment_count != 0) {
    for (auto& mesh : meshes) {
      geometry_def_c geometry = MakeEffectGeometry(name.GetData(), 1);
      // One row more than there are segments, two vertices each: 10 segments need 22 vertices.
      geometry.primitive_sets.front()->vertices.resize(2 * static_cast<size_t>(segment_count) + 2);
      mesh = std::make_unique<mesh_c>(name.GetData(), geometry, renderer);
    }
  }
  head_row = -1;
  // Lowered last, so a rebuild that throws is tried again at the next use.
  null_object_c::ClearFlags(trail_rebuild);
}

void trail_c::UpdateCrossPoints()
{
  const matrix34_c& world = GetWorldTransformation();
  // At the last recorded point there is no direction of travel, so the earlier cross points are
  // kept.
  if (world.GetTranslation() == last_point) return;
  // The last point in the node's own space, negated, points from there to the node, which is the
  // direction of travel.
  const vector3_c direction = -(last_point * GetInverseWorldTransformation());
  const euler_c angles(direction);
  vector3_c sideways(segment_size * 0.5f, 0.0f, 0.0f);
  sideways.Rotate(1, angles.heading);
  vector3_c upwards(0.0f, segment_size * 0.5f, 0.0f);
  upwards.Rotate(0, angles.pitch);
  // The order fits the index 2 * ribbon + edge used in SetRow. The points are stored in world
  // space, so recorded rows stay behind when the node moves on.
  const vector3_c local[4] = {sideways, -sideways, upwards, -upwards};
  TransformVectors(cross_points, local, 4, world);
}

void trail_c::SetRow(uint _row, float _v, float _time, float _first_mark, float _second_mark, float _started)
{
  for (int ribbon = 0; ribbon < 2; ++ribbon) {
    std::vector<vertex_t>& vertices = VerticesOf(meshes[ribbon]);
    for (uint edge = 0; edge < 2; ++edge) {
      // Row 3, edge 1 is vertex 7. The caller must have sized the vertices to hold the row.
      vertex_t& vertex = vertices[2 * _row + edge];
      vertex.position = cross_points[2 * ribbon + edge];
      vertex.normal = vector3_c(_time, edge == 0 ? _first_mark : _second_mark, _started);
      vertex.texture_coordinates[0] = vector2_c(static_cast<float>(edge), _v);
    }
  }
}

void trail_c::DropRows()
{
  const float time = clock.time;
  const std::vector<vertex_t>& first = VerticesOf(meshes[0]);
  uint32 faded = 0;
  // Counts the rows at the start that have outlived the lifetime. The head row's first mark of 1
  // ends the count, so the head is never dropped. Ribbon 0 is enough to look at, since SetRow
  // gives both ribbons the same times.
  while (faded <= segment_count && first[2 * faded].normal.y == 0.0f &&
         time - first[2 * faded].normal.x >= lifetime)
    ++faded;
  // At least one row goes even if none has faded, to make room for the new head.
  const uint32 shift = std::max<uint32>(faded, 1);
  for (auto& mesh : meshes) {
    std::vector<vertex_t>& vertices = VerticesOf(mesh);
    // Copying towards the front is valid for overlapping ranges. With 4 segments and a shift of 2,
    // vertices 4 to 9 move to 0 to 5 and the head goes from row 4 to row 2.
    std::copy(vertices.begin() + 2 * shift, vertices.end(), vertices.begin());
  }
  head_row -= static_cast<int32>(shift);
}

void trail_c::Record()
{
  RebuildMeshes();
  if (meshes[0] == nullptr || meshes[1] == nullptr) return;
  const vector3_c position = GetWorldTransformation().GetTranslation();
  if (restart) {
    last_point = position;
    restart = false;
  }
  const float time = clock.time;
  // Tested before the distance, so a trail that rests for a whole lifetime is emptied even though
  // it records nothing.
  if (time - last_record_time >= lifetime) head_row = -1;
  if ((position - last_point).Length() < measurement) return;
  last_point = position;
  const size_t full = 2 * static_cast<size_t>(segment_count) + 2;
  // The previous record trimmed the meshes to the rows in use; the full size is needed again
  // before rows are moved or added.
  for (auto& mesh : meshes) VerticesOf(mesh).resize(full);

  if (head_row >= static_cast<int32>(segment_count)) DropRows();
  if (head_row < 0) {
    // An empty ribbon needs a fixed starting row, so its first record writes two rows: this one
    // and the head.
    SetRow(0, 0.0f, time, 0.0f, 0.0f, 0.0f);
    head_row = 0;
  } else {
    for (int ribbon = 0; ribbon < 2; ++ribbon) {
      std::vector<vertex_t>& vertices = VerticesOf(meshes[ribbon]);
      for (uint edge = 0; edge < 2; ++edge) {
        // Fixes the old head at the current cross points and clears its edge marks, making it a
        // recorded row. Its time stays the moment it became the head.
        vertex_t& vertex = vertices[2 * head_row + edge];
        vertex.position = cross_points[2 * ribbon + edge];
        vertex.normal.y = 0.0f;
      }
    }
  }
  ++head_row;
  // The new head starts on the row just fixed; marks 1 and 2 tell its two edges apart.
  SetRow(static_cast<uint>(head_row), (head_row & 1) != 0 ? 1.0f : 0.0f, time, 1.0f, 2.0f, 1.0f);
  for (auto& mesh : meshes) {
    // Leaves only rows in use, so stale vertices behind the head are not part of the strip: head
    // row 1 gives 4 vertices.
    VerticesOf(mesh).resize(2 * static_cast<size_t>(head_row) + 2);
    mesh->UpdateGeometry();
  }
  last_record_time = time;
}

void trail_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteBody(body);
  WriteChunk(_file, trail_chunk, body);
}

void trail_c::WriteBody(ofs_file_c& _body) const
{
  // ReadBody takes the values in this same order.
  WriteNullObjectPart(_body);
  _body << bounding_box.min.x << bounding_box.min.y << bounding_box.min.z;
  _body << bounding_box.max.x << bounding_box.max.y << bounding_box.max.z;
  _body << segment_count << segment_size << lifetime << measurement;
  WriteEffectMap(_body, color_map.get());
}

void trail_c::ReadBody(ifs_file_c& _body)
{
  ReadNullObjectPart(_body);
  _body >> bounding_box.min.x >> bounding_box.min.y >> bounding_box.min.z;
  _body >> bounding_box.max.x >> bounding_box.max.y >> bounding_box.max.z;
  segment_count = ReadEffectElementCount(_body, segment_count);
  _body >> segment_size >> lifetime >> measurement;
  ReadEffectSubChunks(_body, color_map, renderer);
  // The count was set without SetSegmentCount, so the rebuild has to be requested here.
  null_object_c::SetFlags(trail_rebuild);
}

trail_c* trail_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, trail_chunk, body) != chunk_open_e::opened) return nullptr;
  // Held by a unique_ptr so that the trail is freed if ReadBody throws; on success the caller owns
  // it.
  auto trail = std::make_unique<trail_c>(unnamed_object_name, _renderer);
  trail->ReadBody(body);
  return trail.release();
}

trail_c* trail_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}
