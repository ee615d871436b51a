/*
 * Keeps a quadtree of ground patches, chooses by camera distance which of them to draw, finds
 * where rays hit them, and saves and loads the tree. Changing a mesh or a child slot through a
 * patch's methods only sets terrain_box_stale; UpdateBoundingBox does the work later, and culling
 * and ray tests call it before they use the box. A child's world transformation is rewritten by
 * its parent, relative to the patch alone while boxes are gathered and relative to the world while
 * culling or testing rays. Each descent therefore places a child just before using it.
 */
#include "scene/terrain.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/local_ray.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/name.h"
#include "scene/primitive_set.h"
#include "scene/renderer.h"
#include "scene/special_object.h"
#include "scene/texture_def.h"
#include "scene/triangle_tree.h"

namespace {

// The position in this table is the map's index, used both for writing and for matching tags on
// reading, so the two maps may come in either order in a file.
constexpr uint32 map_tags[terrain_c::map_count] = {ChunkTag("col0"), ChunkTag("col1")};


} // namespace

terrain_c::terrain_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  SetFlags(initial_flags);
}

// The ray tree is not copied: it describes the source's mesh, and the copy builds one over its own
// mesh when a precise ray test needs it.
terrain_c::terrain_c(const terrain_c& _other)
    : null_object_c(_other), extent(_other.extent), bounding_box(_other.bounding_box),
      accuracy(_other.accuracy), local_time(_other.local_time), renderer(_other.renderer)
{
  if (_other.mesh != nullptr) mesh = std::make_unique<mesh_c>(*_other.mesh);
  for (int i = 0; i < map_count; ++i) color_maps[i] = CloneOwnedMap(_other.color_maps[i]);
  for (int i = 0; i < child_count; ++i)
    if (_other.children[i] != nullptr) children[i] = std::make_unique<terrain_c>(*_other.children[i]);
}

// Defined here, where the map, mesh and triangle tree types are complete, because the header only
// declares them and unique_ptr needs the full type to delete.
terrain_c::~terrain_c() = default;

null_object_c* terrain_c::Clone() const
{
  return new terrain_c(*this);
}

float terrain_c::Animate(float _time)
{
  local_time = null_object_c::Animate(_time);
  return local_time;
}

void terrain_c::CalculateWorldTransformation(const entity_c* _parent)
{
  null_object_c::CalculateWorldTransformation(_parent);
  // Checked after the base has worked out the transformation. NeedsRefinement measures in patch
  // space, which agrees with world distance only at unit scale. PlaceChild also comes through
  // here, so a scaled child raises the error as soon as its parent updates its box.
  RefuseScaled(*this, "terrain");
}

const bounding_box_c& terrain_c::GetBoundingBox() const
{
  // The box is derived data; asking for it brings it up to date.
  const_cast<terrain_c*>(this)->UpdateBoundingBox();
  return bounding_box;
}

void terrain_c::SetRenderer(renderer_c* _renderer)
{
  if (mesh != nullptr) mesh->SetRenderer(_renderer);
  for (const std::unique_ptr<map_c>& map : color_maps)
    if (map != nullptr) map->SetRenderer(_renderer);
  for (const std::unique_ptr<terrain_c>& child : children)
    if (child != nullptr) child->SetRenderer(_renderer);
  renderer = _renderer;
}

void terrain_c::Draw(int)
{
  if (renderer != nullptr) renderer->DrawTerrain(*this);
}

void terrain_c::DrawBoundingBox()
{
  DrawInspectionBox(renderer, bounding_box, GetViewTransformation());
}

void terrain_c::UpdateBoundingBox()
{
  if ((GetFlags() & terrain_box_stale) == 0) return;
  // The tree may describe a mesh that has been replaced, so it goes whenever the box is worked out
  // again.
  ray_tree.reset();
  bounding_box_c box;
  if (mesh != nullptr)
    for (const primitive_set_ptr_c& set : mesh->GetGeometry().primitive_sets)
      if (set != nullptr)
        for (const vertex_t& vertex : set->vertices) box.SetUnion(box, bounding_box_c(vertex.position, vertex.position));
  for (const std::unique_ptr<terrain_c>& child : children) {
    if (child == nullptr) continue;
    // With no parent the child's world transformation is just its placement within this patch,
    // which is the space the box is in. A child box from 0 to 50 in x, placed at x = 50, adds 50
    // to 100 here. The child's real world transformation is overwritten, so later descents must
    // place it again.
    PlaceChild(*child, nullptr);
    bounding_box_c child_box = child->GetBoundingBox();
    child_box.Transform(child->GetWorldTransformation());
    box.SetUnion(box, child_box);
  }
  bounding_box = box;
  // Cleared last: if placing a child throws, the flag stays set and the next call starts over.
  ClearFlags(terrain_box_stale);
}

bool terrain_c::NeedsRefinement(const camera_c& _camera)
{
  // The children replace the patch as a whole, so a missing one would leave a hole. Cull also
  // relies on this test when it uses the four children without checking for null.
  if (!HasAllChildren()) return false;
  UpdateBoundingBox();
  // The camera is brought into patch space because the box is kept there.
  const vector3_c camera = _camera.GetWorldTransformation().GetTranslation() * GetInverseWorldTransformation();
  const float distance = (bounding_box.GetNearestPoint(camera) - camera).Length();
  const vector3_c sides = bounding_box.max - bounding_box.min;
  // With a largest side of 100 and accuracy 0.1 the limit is 10: a camera 8 away gives 12.5 and
  // refines, one 20 away gives 5 and keeps the patch.
  const float side = std::max(sides.x, std::max(sides.y, sides.z));
  // Inside the box the quotient is infinite; an undefined one (0 / 0 or
  // NaN) keeps the patch.
  return side / distance > 1.0f / accuracy;
}

bool terrain_c::Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent,
                     scene_c* _scene, const camera_c& _camera, uint _clip_flags, int _depth)
{
  SetClipFlags(0);
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f) || mesh == nullptr) return false;
  UpdateBoundingBox();
  CalculateViewTransformation(_camera);
  const uint clip_flags = _camera.ClipBox(bounding_box, GetViewTransformation(), static_cast<uint8>(_clip_flags));
  if (clip_flags == 0) return false;
  // From here the patch itself is not listed, even if all its children refuse. They inherit the
  // clip flags just found for this patch, not those passed in.
  if (NeedsRefinement(_camera)) {
    bool any = false;
    for (const std::unique_ptr<terrain_c>& child : children) {
      PlaceChild(*child, this);
      if (child->Cull(_solid, _translucent, _scene, _camera, clip_flags, _depth + 1)) any = true;
    }
    if (any) SetClipFlags(clip_flags);
    return any;
  }
  _solid.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

bool terrain_c::FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                        bool _precise, float _max_distance)
{
  if ((GetFlags() & object_ray_testable) == 0 || !(dissolve < 1.0f) || mesh == nullptr) return false;
  UpdateBoundingBox();
  local_ray_t reach;
  if (!ReachBox(reach, _ray, _max_distance, bounding_box, *this)) return false;
  const matrix34_c& world = GetWorldTransformation();
  const ray_t& local = reach.ray;
  if (!_precise) {
    SetLocalHit(_hit, this, local.origin + local.direction * reach.box_distance, vector3_c(0.0f, 0.0f, 0.0f),
                _ray, world);
    return true;
  }

  // The descent does not look at the camera or the accuracy, so a precise hit may lie on a finer
  // patch than the one drawn.
  if (HasAllChildren()) {
    intersection_t nearest;
    for (const std::unique_ptr<terrain_c>& child : children) {
      PlaceChild(*child, this);
      intersection_t candidate;
      // Distances run along the same world ray, so hits from different children compare directly;
      // at equal distance the lower slot wins. The hit names the child that was struck, not this
      // patch.
      if (child->FindNearestIntersection(candidate, _ray, _include_translucent, true, _max_distance) &&
          candidate.distance < nearest.distance)
        nearest = candidate;
    }
    if (!(nearest.distance < _max_distance)) return false;
    _hit = nearest;
    return true;
  }

  float nearest = FLT_MAX;
  vector3_c normal;
  const vertex_t* corners[3] = {};
  if (!GetRayTree().FindNearestIntersection(nearest, normal, corners, local, false, reach.limit)) return false;
  const vector3_c point = local.origin + local.direction * nearest;
  // Both ends of the normal are transformed and subtracted, so the translation drops out and only
  // the turn remains. With a pure shift of (5, 0, 0), point (1, 0, 0) and normal (0, 0, 1) give
  // (6, 0, 1) − (6, 0, 0) = (0, 0, 1).
  vector3_c world_normal = (point + normal) * world - point * world;
  world_normal.NormalizeExactly();
  SetLocalHit(_hit, this, point, world_normal, _ray, world);
  for (int i = 0; i < 3; ++i) _hit.corners[i] = corners[i];
  return true;
}

const triangle_tree_c& terrain_c::GetRayTree()
{
  // Callers must have checked that there is a mesh. The returned reference lasts only until the
  // tree is rebuilt or UpdateBoundingBox drops it.
  const std::vector<primitive_set_ptr_c>& sets = mesh->GetGeometry().primitive_sets;
  if (ray_tree == nullptr || !ray_tree->Describes(sets)) ray_tree = std::make_unique<triangle_tree_c>(sets);
  return *ray_tree;
}

void terrain_c::PrepareRayTests()
{
  // Must come first: a stale box would make the next ray test drop the tree that is built here.
  UpdateBoundingBox();
  if (mesh == nullptr) return;
  if (!HasAllChildren()) {
    GetRayTree();
    return;
  }
  // A patch with four children passes precise tests on to them, so it needs no tree of its own.
  for (const std::unique_ptr<terrain_c>& child : children) child->PrepareRayTests();
}

bool terrain_c::HasRayTree() const
{
  // While the flag is set the tree does not count, since the next box update discards it.
  return mesh != nullptr && ray_tree != nullptr && (GetFlags() & terrain_box_stale) == 0 &&
         ray_tree->Describes(mesh->GetGeometry().primitive_sets);
}

void terrain_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteNullObjectPart(body);
  // GetBoundingBox brings the box up to date before it is stored. ReadBody takes these three
  // values in the same order.
  body << GetBoundingBox() << extent << accuracy;
  if (mesh != nullptr) mesh->Write(body);
  for (int i = 0; i < map_count; ++i) WriteMapSubChunk(body, map_tags[i], color_maps[i]);
  for (const std::unique_ptr<terrain_c>& child : children)
    if (child != nullptr) child->Write(body);
  WriteChunk(_file, terrain_chunk, body);
}

void terrain_c::AttachMesh(mesh_c* _mesh)
{
  mesh.reset(_mesh);
  SetFlags(terrain_box_stale);
}

void terrain_c::DetachMesh()
{
  mesh.reset();
  SetFlags(terrain_box_stale);
}

mesh_c* terrain_c::ReleaseMesh()
{
  // Releasing from a patch without a mesh changes nothing, so the box stays valid.
  if (mesh != nullptr) SetFlags(terrain_box_stale);
  return mesh.release();
}

void terrain_c::SetColorMap(uint32 _index, const char* _path)
{
  if (_index >= map_count) return;
  if (_path == nullptr || *_path == '\0') {
    color_maps[_index].reset();
    return;
  }
  // The old map is deleted only once the new one exists, so a failure while making it leaves the
  // old one in place.
  color_maps[_index] = std::make_unique<still_map_c>(texture_def_c(_path, true, false), renderer);
}

map_c* terrain_c::GetColorMap(uint32 _index) const
{
  return _index < map_count ? color_maps[_index].get() : nullptr;
}

void terrain_c::AttachQuad(uint32 _index, terrain_c* _child)
{
  // A slot out of range, or the patch itself, is not taken: the caller
  // keeps what it offered.
  if (_index >= child_count || _child == this) return;
  children[_index].reset(_child);
  SetFlags(terrain_box_stale);
}

void terrain_c::DetachQuad(uint32 _index)
{
  if (_index >= child_count) return;
  children[_index].reset();
  SetFlags(terrain_box_stale);
}

terrain_c* terrain_c::ReleaseQuad(uint32 _index)
{
  if (_index >= child_count || children[_index] == nullptr) return nullptr;
  SetFlags(terrain_box_stale);
  return children[_index].release();
}

terrain_c* terrain_c::GetQuad(uint32 _index) const
{
  return _index < child_count ? children[_index].get() : nullptr;
}

void terrain_c::SetAccuracy(float _accuracy)
{
  // Written as a negation so that a value that is not a number also ends at FLT_EPSILON. The lower
  // bound keeps 1 / accuracy finite in NeedsRefinement.
  if (!(_accuracy > FLT_EPSILON))
    accuracy = FLT_EPSILON;
  else if (_accuracy >= 1.0f)
    accuracy = 1.0f;
  else
    accuracy = _accuracy;
  // Reaches only the children present now; one attached later keeps its own accuracy until the
  // next call.
  for (const std::unique_ptr<terrain_c>& child : children)
    if (child != nullptr) child->SetAccuracy(accuracy);
}

bool terrain_c::HasAllChildren() const
{
  for (const std::unique_ptr<terrain_c>& child : children)
    if (child == nullptr) return false;
  return true;
}

void terrain_c::PlaceChild(terrain_c& _child, const entity_c* _parent) const
{
  // Animation comes first so that the transformation is worked out from the child's state at this
  // time.
  _child.Animate(local_time);
  _child.CalculateWorldTransformation(_parent);
}

terrain_c* terrain_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  return Read(_file, _renderer, 0);
}

terrain_c* terrain_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

terrain_c* terrain_c::Read(ifs_file_c& _file, renderer_c* _renderer, int _nesting)
{
  ifs_file_c body;
  if (OpenChunk(_file, terrain_chunk, body) != chunk_open_e::opened) return nullptr;
  // The outermost patch has nesting 0, so 32 is still accepted and 33 throws. The test follows the
  // opening of the chunk, so only an actual patch can trigger it.
  if (_nesting > max_nesting) throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data);
  auto terrain = std::make_unique<terrain_c>(unnamed_object_name, _renderer);
  terrain->ReadBody(body, _nesting);
  return terrain.release();
}

void terrain_c::ReadBody(ifs_file_c& _body, int _nesting)
{
  ReadNullObjectPart(_body);
  // The stored box is only a copy; it is derived again from what follows.
  bounding_box_c stored;
  float read_accuracy = accuracy;
  _body >> stored >> extent >> read_accuracy;
  accuracy = read_accuracy;
  // Children fill the slots in file order, and empty slots are not written: children saved from
  // slots 1 and 3 come back in 0 and 1.
  int next_child = 0;
  for (;;) {
    // The start position tells two kinds of null apart. If the position moved, the chunk was
    // consumed without a result, as with a patch of another version, and the loop goes on to the
    // next; if not, the data is of another kind and the next reader tries it.
    const uint start = _body.GetPosition();
    if (std::unique_ptr<mesh_c> read_mesh(mesh_c::Read(_body, renderer)); read_mesh != nullptr) {
      mesh = std::move(read_mesh);
      continue;
    }
    if (_body.GetPosition() != start) continue;
    if (std::unique_ptr<terrain_c> child(Read(_body, renderer, _nesting + 1)); child != nullptr) {
      // Children beyond the four slots have nowhere to go and are dropped.
      if (next_child < child_count) children[next_child++] = std::move(child);
      continue;
    }
    if (_body.GetPosition() != start) continue;
    uint32 tag;
    ifs_file_c block;
    // Ends the loop once none of the three readers finds anything. A sub-chunk with another tag is
    // read and ignored.
    if (!ReadSubChunk(_body, tag, block)) break;
    for (int i = 0; i < map_count; ++i)
      if (tag == map_tags[i]) ReadMapSubChunk(block, renderer, color_maps[i]);
  }
  SetFlags(terrain_box_stale);
}
