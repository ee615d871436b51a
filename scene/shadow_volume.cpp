#include "scene/shadow_volume.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "foundation/math_functions.h"
#include "foundation/string.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"

namespace {

bool SamePosition(const vector3_c& _a, const vector3_c& _b)
{
  return std::fabs(_a.x - _b.x) < FLT_EPSILON && std::fabs(_a.y - _b.y) < FLT_EPSILON &&
         std::fabs(_a.z - _b.z) < FLT_EPSILON;
}

vector3_c FaceNormal(const vector3_c& _a, const vector3_c& _b, const vector3_c& _c)
{
  vector3_c normal = (_b - _a).Cross(_c - _a);
  // A triangle without area keeps the zero normal.
  const float factor = FastInvSqrt(normal.LengthSquared());
  if (factor <= FLT_MAX) normal *= factor;
  return normal;
}

void AppendFaces(triangle_set_c& _volume, const triangle_set_c& _source)
{
  const size_t vertex_count = _source.vertices.size();
  for (const triangle_t& triangle : _source.triangles) {
    if (triangle.a >= vertex_count || triangle.b >= vertex_count || triangle.c >= vertex_count) continue;
    const vector3_c& a = _source.vertices[triangle.a].position;
    const vector3_c& b = _source.vertices[triangle.b].position;
    const vector3_c& c = _source.vertices[triangle.c].position;
    const vector3_c normal = FaceNormal(a, b, c);
    const auto first = static_cast<uint32>(_volume.vertices.size());
    for (const vector3_c* position : {&a, &b, &c}) {
      vertex_t vertex;
      vertex.position = *position;
      vertex.normal = normal;
      _volume.vertices.push_back(vertex);
    }
    _volume.triangles.push_back({first, first + 1, first + 2});
  }
}

void AppendEdgeQuads(triangle_set_c& _volume)
{
  const size_t face_count = _volume.triangles.size();
  const std::vector<vertex_t>& vertices = _volume.vertices;
  for (size_t i = 0; i < face_count; ++i)
    for (size_t j = i + 1; j < face_count; ++j)
      for (int edge_i = 0; edge_i < 3; ++edge_i)
        for (int edge_j = 0; edge_j < 3; ++edge_j) {
          // The face triangles lie at the front and are not moved by the
          // appending, but the vector may be: read them by index.
          const edge_t ei = GetTriangleEdge(_volume.triangles[i], edge_i);
          const edge_t ej = GetTriangleEdge(_volume.triangles[j], edge_j);
          const uint32 g = ei.first, o = ei.second, m = ej.first, l = ej.second;
          if (!SamePosition(vertices[l].position, vertices[g].position) ||
              !SamePosition(vertices[m].position, vertices[o].position))
            continue;
          _volume.triangles.push_back({o, g, m});
          _volume.triangles.push_back({l, m, g});
        }
}

} // namespace

edge_t GetTriangleEdge(const triangle_t& _triangle, int _edge)
{
  const auto a = static_cast<int32>(_triangle.a);
  const auto b = static_cast<int32>(_triangle.b);
  const auto c = static_cast<int32>(_triangle.c);
  switch (_edge) {
  case 0: return {a, b};
  case 1: return {b, c};
  default: return {c, a};
  }
}

geometry_def_c MakeShadowVolumeGeometry(const char* _object_name, const std::vector<mesh_c*>& _meshes)
{
  geometry_def_c geometry(Format("%s:Shadow Volume", _object_name != nullptr ? _object_name : "").GetData());
  geometry.format.has_position = true;
  geometry.format.has_normal = true;
  geometry.vertex_shader = true;
  auto volume = std::make_shared<triangle_set_c>();
  for (const mesh_c* mesh : _meshes)
    for (const primitive_set_ptr_c& set : mesh->GetGeometry().primitive_sets)
      if (const auto* triangles = dynamic_cast<const triangle_set_c*>(set.get())) AppendFaces(*volume, *triangles);
  AppendEdgeQuads(*volume);
  geometry.primitive_sets.push_back(volume);
  return geometry;
}

void geom_object_c::BuildShadowVolume()
{
  if (!HasFlag(geom_object_shadow_volume_stale)) return;
  shadow_volume.reset();
  if (HasFlag(object_shadow_casting)) {
    const geometry_def_c geometry = MakeShadowVolumeGeometry(name.GetData(), meshes);
    if (!static_cast<const triangle_set_c&>(*geometry.primitive_sets.front()).triangles.empty())
      shadow_volume = std::make_unique<mesh_c>(geometry.name.GetData(), geometry, renderer);
  }
  ClearFlags(geom_object_shadow_volume_stale);
}
