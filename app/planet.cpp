/*
 * Reads model files and the scene document a mission adds, and readies ground geometry for play.
 * The tiling code lays a grid over the geometry's box in x and z and builds a small mesh for each
 * cell from copied triangles, leaving the source unchanged. Ray test preparation walks a tree of
 * nodes down to its terrain patches.
 */
#include "app/planet.h"

#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/text_buffer.h"
#include "scene/aggregate.h"
#include "scene/terrain.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/null_object.h"
#include "scenefiles/object_document.h"
#include "scenefiles/scene_document.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool IsParameterObjectFile(const char* _file)
{
  const size_t length = std::strlen(_file);
  // The name must be longer than the ending: "hut.OP" has 6 characters and is compared from offset
  // 3, while a bare ".op" does not count.
  return length > 3 && CompareFoldedText(_file + length - 3, ".op") == 0;
}

} // namespace

null_object_c* LoadModelFile(const char* _file, renderer_c* _renderer)
{
  if (!IsParameterObjectFile(_file))
    return null_object_c::Load(_file, _renderer, 0);
  // The document owns its model and goes with this call; the caller keeps
  // a copy.
  object_document_c document;
  const null_object_c* model = document.Load(_file, _renderer);
  if (model == nullptr)
    throw file_error_c(_file, file_error_c::cause_does_not_exist);
  return model->Clone();
}

void LoadPlanetAddition(scene_document_c& _document, const char* _file, renderer_c* _renderer)
{
  // A null name becomes an empty one, so both calls below get a real string.
  const char* file = _file != nullptr ? _file : "";
  // The file shell's own answer for a file it cannot open, before the
  // document reader puts its own words on it.
  QueryFileSize(file);
  _document.Load(file, _renderer);
}

namespace {

bool IsInside(const vector3_c& _point, float _x0, float _x1, float _z0, float _z1)
{
  // Both borders count as inside, so a vertex lying exactly on the line between two tiles belongs
  // to both.
  return _point.x >= _x0 && _point.x <= _x1 && _point.z >= _z0 && _point.z <= _z1;
}

// The tile of column _column and row _row, or null when no triangle of the
// current mesh touches it.
geom_object_c* MakeTile(const geom_object_c& _geometry, int _column, int _row, float _x0, float _x1, float _z0,
                        float _z1, float _visibility_range, renderer_c* _renderer)
{
  const mesh_c* source = _geometry.GetCurrentMesh();
  const geometry_def_c& source_geometry = source->GetGeometry();
  geometry_def_c geometry(source_geometry.name.GetData());
  geometry.format = source_geometry.format;
  std::vector<uint> source_sets;
  for (size_t k = 0; k < source_geometry.primitive_sets.size(); ++k) {
    // Only triangle sets are cut; a set of another kind appears in no tile.
    const auto* set = dynamic_cast<const triangle_set_c*>(source_geometry.primitive_sets[k].get());
    if (set == nullptr)
      continue;
    auto tile_set = std::make_shared<triangle_set_c>();
    const uint32 count = uint32(set->vertices.size());
    for (const triangle_t& triangle : set->triangles) {
      // A triangle that names a vertex beyond the set's own is dropped, as reading it would run
      // past the array.
      if (triangle.a >= count || triangle.b >= count || triangle.c >= count)
        continue;
      const vertex_t& a = set->vertices[triangle.a];
      const vertex_t& b = set->vertices[triangle.b];
      const vertex_t& c = set->vertices[triangle.c];
      // Triangles are not clipped. One with vertices in two tiles is copied whole into both, so
      // neighbouring tiles overlap along their border.
      if (!IsInside(a.position, _x0, _x1, _z0, _z1) && !IsInside(b.position, _x0, _x1, _z0, _z1) &&
          !IsInside(c.position, _x0, _x1, _z0, _z1))
        continue;
      // Each triangle brings its own three vertices, shared with no other, so no index table is
      // needed: the second triangle of a set gets 3, 4 and 5.
      const uint32 first = uint32(tile_set->vertices.size());
      tile_set->vertices.push_back(a);
      tile_set->vertices.push_back(b);
      tile_set->vertices.push_back(c);
      tile_set->triangles.push_back({first, first + 1, first + 2});
    }
    if (tile_set->triangles.empty())
      continue;
    geometry.primitive_sets.push_back(std::move(tile_set));
    // Left-out sets shift the numbering. If only source sets 0 and 2 reach this tile, source_sets
    // is {0, 2}, and the tile's set 1 takes the material of source set 2.
    source_sets.push_back(uint(k));
  }
  if (geometry.primitive_sets.empty())
    return nullptr;

  char name[64];
  std::snprintf(name, sizeof(name), "Tile %dx%d", _column, _row);
  auto tile = std::make_unique<geom_object_c>(name, _renderer);
  mesh_c* mesh = tile->CreateMesh(source->name.GetData(), geometry);
  mesh->lod_distance = _visibility_range > 0.0f ? _visibility_range : 0.0f;
  for (size_t k = 0; k < source_sets.size(); ++k) {
    const material_c* material = source->GetMaterial(source_sets[k]);
    if (material == nullptr)
      continue;
    // A copy is made for each set, even where two source sets share one material.
    material_c* copy = tile->AddMaterial(new material_c(*material));
    tile->SetMeshMaterial(mesh, uint(k), copy);
  }
  return tile.release();
}

} // namespace

aggregate_c* SplitIntoTiles(const geom_object_c& _geometry, int _count, float _visibility_range,
                            renderer_c* _renderer)
{
  auto tiles = std::make_unique<aggregate_c>(_geometry.name.GetData(), _renderer);
  // Without a mesh or a positive count the result is an empty group, not null; this also keeps
  // zero out of the divisions below.
  if (_geometry.GetCurrentMesh() == nullptr || _count <= 0)
    return tiles.release();
  const bounding_box_c& box = _geometry.GetBoundingBox();
  const float width = (box.max.x - box.min.x) / float(_count);
  const float depth = (box.max.z - box.min.z) / float(_count);
  for (int row = 0; row < _count; ++row) {
    // Rows count down from the largest z and columns up from the smallest x. With z from 0 to 100
    // and 4 tiles a side, row 0 covers 75 to 100 and row 3 covers 0 to 25.
    const float z1 = box.max.z - depth * float(row);
    const float z0 = z1 - depth;
    for (int column = 0; column < _count; ++column) {
      const float x0 = box.min.x + width * float(column);
      const float x1 = x0 + width;
      if (geom_object_c* tile = MakeTile(_geometry, column, row, x0, x1, z0, z1, _visibility_range, _renderer))
        tiles->AddObject(tile);
    }
  }
  return tiles.release();
}

void PrepareGroundRayTests(null_object_c& _ground)
{
  if (auto* terrain = dynamic_cast<terrain_c*>(&_ground))
    terrain->PrepareRayTests();
  // Groups may hold groups, so each member goes through the same function again.
  if (auto* group = dynamic_cast<aggregate_c*>(&_ground))
    for (null_object_c* member : group->GetObjects())
      if (member != nullptr)
        PrepareGroundRayTests(*member);
}
