#include "scene/shadow_volume.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>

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

// A cube of the grid of FLT_EPSILON-wide cells: positions that match lie in
// the same or neighbouring cells. Coordinates too large for the grid (where
// floats are far coarser than the tolerance anyway) share the outermost
// cells, which only widens the search.
struct cell_t {
  int64 x, y, z;
  bool operator==(const cell_t& _other) const = default;
};

struct cell_hash_t {
  size_t operator()(const cell_t& _cell) const
  {
    const std::hash<int64> hash;
    return hash(_cell.x) ^ (hash(_cell.y) * 0x9E3779B97F4A7C15ull) ^ (hash(_cell.z) * 0xC2B2AE3D27D4EB4Full);
  }
};

int64 CellCoordinate(float _value)
{
  constexpr double limit = 4.0e18;
  return static_cast<int64>(std::floor(std::clamp(static_cast<double>(_value) / FLT_EPSILON, -limit, limit)));
}

// False for a position with a NaN, which matches nothing.
bool GetCell(const vector3_c& _position, cell_t& _cell)
{
  if (std::isnan(_position.x) || std::isnan(_position.y) || std::isnan(_position.z)) return false;
  _cell = {CellCoordinate(_position.x), CellCoordinate(_position.y), CellCoordinate(_position.z)};
  return true;
}

using cell_map_t = std::unordered_map<cell_t, std::vector<uint32>, cell_hash_t>;

// The face triangles after _face that have a corner near one of its own.
void FindNeighbours(const cell_map_t& _cells, const std::vector<vertex_t>& _vertices, const triangle_t& _triangle,
                    uint32 _face, std::vector<uint32>& _neighbours)
{
  _neighbours.clear();
  for (const uint32 corner : {_triangle.a, _triangle.b, _triangle.c}) {
    cell_t centre;
    if (!GetCell(_vertices[corner].position, centre)) continue;
    for (int64 dx = -1; dx <= 1; ++dx)
      for (int64 dy = -1; dy <= 1; ++dy)
        for (int64 dz = -1; dz <= 1; ++dz) {
          const auto found = _cells.find({centre.x + dx, centre.y + dy, centre.z + dz});
          if (found == _cells.end()) continue;
          for (const uint32 other : found->second)
            if (other > _face) _neighbours.push_back(other);
        }
  }
  std::sort(_neighbours.begin(), _neighbours.end());
  _neighbours.erase(std::unique(_neighbours.begin(), _neighbours.end()), _neighbours.end());
}

// Pairs the face triangles i < j in ascending order, edge by edge in edge
// order. Only triangles sharing a corner position can share an edge, so
// each face is paired with those alone, found through the cell grid; the
// result is that of pairing every two faces.
void AppendEdgeQuads(triangle_set_c& _volume)
{
  const auto face_count = static_cast<uint32>(_volume.triangles.size());
  const std::vector<vertex_t>& vertices = _volume.vertices;
  cell_map_t cells;
  for (uint32 face = 0; face < face_count; ++face) {
    const triangle_t& triangle = _volume.triangles[face];
    for (const uint32 corner : {triangle.a, triangle.b, triangle.c}) {
      cell_t cell;
      if (!GetCell(vertices[corner].position, cell)) continue;
      std::vector<uint32>& faces = cells[cell];
      if (faces.empty() || faces.back() != face) faces.push_back(face);
    }
  }

  std::vector<uint32> neighbours;
  for (uint32 i = 0; i < face_count; ++i) {
    // Copied: appending may move the triangles.
    const triangle_t face = _volume.triangles[i];
    FindNeighbours(cells, vertices, face, i, neighbours);
    for (const uint32 j : neighbours)
      for (int edge_i = 0; edge_i < 3; ++edge_i) {
        const edge_t ei = GetTriangleEdge(face, edge_i);
        const uint32 g = ei.first, o = ei.second;
        // An edge whose ends lie at one position bounds no side of the
        // volume, whatever it meets; bridging it would only add
        // triangles without area (many, for a collapsed mesh).
        if (SamePosition(vertices[g].position, vertices[o].position)) continue;
        for (int edge_j = 0; edge_j < 3; ++edge_j) {
          const edge_t ej = GetTriangleEdge(_volume.triangles[j], edge_j);
          const uint32 m = ej.first, l = ej.second;
          if (!SamePosition(vertices[l].position, vertices[g].position) ||
              !SamePosition(vertices[m].position, vertices[o].position))
            continue;
          _volume.triangles.push_back({o, g, m});
          _volume.triangles.push_back({l, m, g});
        }
      }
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
