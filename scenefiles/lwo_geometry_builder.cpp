#include <algorithm>
#include <memory>

#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwo_geometry.h"

namespace {

bool Smoothed(const lwo2_polygon_t& _polygon)
{
  return _polygon.surface != nullptr && (_polygon.surface->material.GetFlags() & material_smoothing) != 0;
}

vector3_c Normalized(vector3_c _vector)
{
  return _vector.Normalize();
}

// A corner as a vertex; morph targets carry positions and normals only.
vertex_t MakeVertex(const lwo2_polygon_t& _polygon, int _corner, const std::vector<vector3_c>& _points, bool _full,
                    bool _texture_coordinates)
{
  vertex_t vertex;
  const uint32 point = _polygon.vertices[_corner];
  if (point < _points.size()) vertex.position = _points[point];
  vertex.normal = _polygon.vertex_normals[_corner];
  if (!_full) return vertex;
  for (int slot = 0; slot < 3; ++slot) vertex.blend_weights[slot] = _polygon.weights[slot][_corner];
  for (int slot = 0; slot < 4; ++slot) vertex.blend_indices[slot] = static_cast<uint8>(_polygon.weight_maps[slot][_corner]);
  vertex.color = _polygon.colors[_corner];
  if (_texture_coordinates)
    for (int set = 0; set < 3; ++set) vertex.texture_coordinates[set] = _polygon.uvs[set][_corner];
  return vertex;
}

} // namespace

bool ComputePolygonNormals(const std::vector<vector3_c>& _points, std::vector<lwo2_polygon_t>& _polygons)
{
  bool all_found = true;
  std::vector<char> valid(_polygons.size(), 0);
  for (size_t p = 0; p < _polygons.size(); ++p) {
    lwo2_polygon_t& polygon = _polygons[p];
    bool inside = true;
    for (int corner = 0; corner < polygon.count; ++corner) inside = inside && polygon.vertices[corner] < _points.size();
    if (!inside) {
      all_found = false;
      continue;
    }
    valid[p] = 1;
    const uint32* v = polygon.vertices;
    switch (polygon.count) {
    case 1:
      polygon.normal = Normalized(_points[v[0]]);
      polygon.vertex_normals[0] = polygon.normal;
      break;
    case 2:
      polygon.normal = Normalized((_points[v[0]] + _points[v[1]]) * 0.5f);
      if (Smoothed(polygon)) {
        polygon.vertex_normals[0] = Normalized(_points[v[0]]);
        polygon.vertex_normals[1] = Normalized(_points[v[1]]);
      } else {
        polygon.vertex_normals[0] = polygon.vertex_normals[1] = polygon.normal;
      }
      break;
    case 3:
      polygon.normal = Normalized((_points[v[1]] - _points[v[0]]).Cross(_points[v[2]] - _points[v[0]]));
      break;
    default:
      break;
    }
  }

  // The triangles at each point, as (triangle, corner) in triangle order,
  // so every corner sums exactly the triangles that share its point.
  std::vector<uint32> start(_points.size() + 1, 0);
  for (size_t p = 0; p < _polygons.size(); ++p)
    if (valid[p] && _polygons[p].count == 3)
      for (int corner = 0; corner < 3; ++corner) ++start[_polygons[p].vertices[corner] + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<uint32> at_point(start.back());
  std::vector<uint32> fill(start.begin(), start.end() - 1);
  for (size_t p = 0; p < _polygons.size(); ++p)
    if (valid[p] && _polygons[p].count == 3)
      for (int corner = 0; corner < 3; ++corner) at_point[fill[_polygons[p].vertices[corner]]++] = uint32(p);

  for (size_t p = 0; p < _polygons.size(); ++p) {
    lwo2_polygon_t& polygon = _polygons[p];
    if (polygon.count != 3) continue;
    if (!valid[p] || !Smoothed(polygon)) {
      for (vector3_c& normal : polygon.vertex_normals) normal = polygon.normal;
      continue;
    }
    const float limit = polygon.surface->smoothing_cosine;
    for (int corner = 0; corner < 3; ++corner) {
      const uint32 point = polygon.vertices[corner];
      vector3_c sum;
      // A triangle that uses the point twice is listed twice and counts twice.
      for (uint32 i = start[point]; i < start[point + 1]; ++i) {
        const lwo2_polygon_t& other = _polygons[at_point[i]];
        if (other.smoothing_group != polygon.smoothing_group) continue;
        if (other.normal.Dot(polygon.normal) >= limit) sum += other.normal;
      }
      polygon.vertex_normals[corner] = sum.Normalize();
    }
  }
  return all_found;
}

void ResetSurfaceMaterial(material_c& _material)
{
  _material.color = vector3_c(0.78431f, 0.78431f, 0.78431f);
  _material.luminosity = 0.0f;
  _material.diffusion = 1.0f;
  _material.shine_color = vector3_c(1.0f, 1.0f, 1.0f);
  _material.shininess = 64.0f;
  _material.specularity = 0.0f;
  _material.transparency = 0.0f;
  _material.reflectivity = 0.0f;
  _material.bumpiness = 1.0f;
  _material.ClearFlags(material_double_sided | material_smoothing | material_additive);
  _material.SetColorMap(0, nullptr);
  _material.SetColorMap(1, nullptr);
  _material.SetReflectionMap(nullptr);
  _material.SetBumpMap(nullptr);
}

material_c* MakeSetMaterial(const material_c& _surface_material, int _kind)
{
  auto material = std::make_unique<material_c>(_surface_material);
  if (_kind == 1) {
    material->SetBumpMap(nullptr);
    material->SetReflectionMap(nullptr);
    material->SetColorMap(1, nullptr);
    material->ClearFlags(material_smoothing);
    material->SetFlags(material_double_sided);
  } else if (_kind == 2) {
    material->SetBumpMap(nullptr);
    material->SetReflectionMap(nullptr);
    material->SetColorMap(0, nullptr);
    material->SetColorMap(1, nullptr);
    material->SetFlags(material_double_sided);
  }
  return material.release();
}

void AppendSurfaceSets(geometry_def_c& _geometry, const lwo2_surface_t& _surface,
                       const std::vector<lwo2_polygon_t>& _polygons, const std::vector<vector3_c>& _points,
                       geom_object_c* _object, std::vector<material_c*>* _materials)
{
  const bool full = _object != nullptr;
  auto add_material = [&](int _kind) {
    if (!full) return;
    material_c* material = _object->AddMaterial(MakeSetMaterial(_surface.material, _kind));
    if (_materials != nullptr) _materials->push_back(material);
  };
  auto of_surface = [&](const lwo2_polygon_t& _polygon, int _count) {
    return _polygon.surface == &_surface && _polygon.count == _count;
  };

  if (_surface.point_count > 0) {
    auto set = std::make_shared<point_set_c>();
    for (const lwo2_polygon_t& polygon : _polygons) {
      if (!of_surface(polygon, 1)) continue;
      set->indices.push_back(static_cast<uint32>(set->vertices.size()));
      set->vertices.push_back(MakeVertex(polygon, 0, _points, full, false));
    }
    _geometry.primitive_sets.push_back(set);
    add_material(1);
  }
  if (_surface.line_count > 0) {
    auto set = std::make_shared<line_set_c>();
    for (const lwo2_polygon_t& polygon : _polygons) {
      if (!of_surface(polygon, 2)) continue;
      const uint32 first = static_cast<uint32>(set->vertices.size());
      set->lines.push_back({first, first + 1});
      for (int corner = 0; corner < 2; ++corner) set->vertices.push_back(MakeVertex(polygon, corner, _points, full, false));
    }
    _geometry.primitive_sets.push_back(set);
    add_material(2);
  }
  if (_surface.triangle_count > 0) {
    auto set = std::make_shared<triangle_set_c>();
    for (const lwo2_polygon_t& polygon : _polygons) {
      if (!of_surface(polygon, 3)) continue;
      const uint32 first = static_cast<uint32>(set->vertices.size());
      set->triangles.push_back({first, first + 1, first + 2});
      for (int corner = 0; corner < 3; ++corner) set->vertices.push_back(MakeVertex(polygon, corner, _points, full, true));
    }
    _geometry.primitive_sets.push_back(set);
    add_material(3);
    if (full) {
      const int sets = std::min(_surface.coordinate_set_count, 3);
      for (int i = 0; i < sets; ++i)
        if (_surface.uv_map_names[i].GetLength() == 0) set->ProjectTextureCoordinates(uint(i), _surface.projections[i]);
      _geometry.format.texture_set_count = std::max<uint32>(_geometry.format.texture_set_count, uint32(sets));
    }
  }
}

lwo2_reader_c::warning_t lwo2_reader_c::BuildMeshes(geom_object_c* _object, renderer_c* _renderer)
{
  warning_t warning;
  auto note = [&warning](const warning_t& _found) {
    if (!_found.empty()) warning = _found;
  };
  std::vector<vector3_c>& points = point_nodes.front().points;
  std::vector<lwo2_polygon_t>& polygons = polygon_nodes.front().polygons;
  const bool has_morphs = point_nodes.size() > 1;
  const string_c prefix = Format("%s:%s:", _object->name.GetData(), layer_name.GetData());
  const uint32 weight_map_count = static_cast<uint32>(std::min<size_t>(weight_maps.size(), 255));

  int most = 0;
  note(ResolveWeights(polygons, points, most));
  geometry_def_c geometry((prefix + "(Base)").GetData());
  const uint32 blend_weights = most > 1 ? uint32(most - 1) : uint32(most);
  geometry.format = render_op_t(true, blend_weights, blend_weights == 0 ? 0 : blend_weights + 1, true, false, 0);
  geometry.morph = has_morphs;
  geometry.weight_map_count = weight_map_count;
  geometry.weld = !has_morphs;

  std::vector<material_c*> materials;
  for (lwo2_surface_t& surface : surfaces) {
    if (!surface.IsUsed()) continue;
    note(ResolveTextureCoordinates(points, polygons, surface));
    note(ResolveColors(points, polygons, surface));
    AppendSurfaceSets(geometry, surface, polygons, points, _object, &materials);
    if (surface.vertex_color_map.GetLength() != 0) geometry.format.has_color = true;
  }
  mesh_c* mesh = _object->AddMesh(new mesh_c("(Base)", geometry, _renderer));
  for (size_t j = 0; j < materials.size(); ++j) _object->SetMeshMaterial(mesh, uint(j), materials[j]);
  for (uint32 k = 0; k < weight_map_count; ++k) mesh->SetWeightMapName(k, weight_maps[k].name.GetData());

  auto target_polygons = std::next(polygon_nodes.begin());
  for (auto target_points = std::next(point_nodes.begin()); target_points != point_nodes.end();
       ++target_points, ++target_polygons) {
    geometry_def_c target((prefix + target_points->name).GetData());
    target.format = render_op_t(true, 0, 0, true, false, 0);
    target.morph = true;
    for (const lwo2_surface_t& surface : surfaces)
      if (surface.IsUsed()) AppendSurfaceSets(target, surface, target_polygons->polygons, target_points->points, nullptr, nullptr);
    _object->AddMesh(new mesh_c(target_points->name.GetData(), target, _renderer));
  }
  return warning;
}
