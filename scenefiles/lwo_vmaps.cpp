#include <algorithm>
#include <cfloat>
#include <unordered_map>

#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwo_geometry.h"

namespace {

// The map of that name in the list, made and appended when new.
lwo2_vertex_map_t& FindOrAddMap(std::vector<lwo2_vertex_map_t>& _maps, const char* _name)
{
  for (lwo2_vertex_map_t& map : _maps)
    if (map.name == _name) return map;
  lwo2_vertex_map_t& map = _maps.emplace_back();
  map.name = _name;
  return map;
}

const lwo2_vertex_map_t* FindMap(const std::vector<lwo2_vertex_map_t>& _maps, const string_c& _name)
{
  for (const lwo2_vertex_map_t& map : _maps)
    if (map.name == _name) return &map;
  return nullptr;
}

uint8 ColorByte(float _value)
{
  const float scaled = _value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8>(scaled);
}

bgra_c ColorOf(const lwo2_vmap_entry_t& _entry)
{
  return bgra_c(ColorByte(_entry.values[0]), ColorByte(_entry.values[1]), ColorByte(_entry.values[2]),
                ColorByte(_entry.values[3]));
}

// Spreads a per-point value over the corners of the surface's faces, then
// lets the discontinuous entries of the map override single corners.
// _set (table value, polygon, corner) writes a corner.
template <typename value_t, typename convert_t, typename set_t>
std::string ResolveCornerValues(const lwo2_vertex_map_t& _map, const std::vector<vector3_c>& _points,
                                std::vector<lwo2_polygon_t>& _polygons, const lwo2_surface_t& _surface,
                                convert_t&& _convert, set_t&& _set)
{
  std::string warning;
  std::vector<value_t> table(_points.size());
  for (const lwo2_vmap_entry_t& entry : _map.continuous) {
    if (entry.point >= table.size()) {
      warning = "Point not found!";
      continue;
    }
    table[entry.point] = _convert(entry);
  }
  for (lwo2_polygon_t& polygon : _polygons) {
    if (polygon.surface != &_surface) continue;
    for (int corner = 0; corner < polygon.count; ++corner)
      _set(polygon.vertices[corner] < table.size() ? table[polygon.vertices[corner]] : value_t(), polygon, corner);
  }
  for (const lwo2_vmap_entry_t& entry : _map.discontinuous) {
    if (entry.point >= _points.size() || entry.polygon >= _polygons.size()) {
      warning = "Polygon not found!";
      continue;
    }
    lwo2_polygon_t& polygon = _polygons[entry.polygon];
    if (polygon.surface != &_surface) continue;
    for (int corner = 0; corner < polygon.count; ++corner)
      if (polygon.vertices[corner] == entry.point) _set(_convert(entry), polygon, corner);
  }
  return warning;
}

} // namespace

lwo2_reader_c::warning_t lwo2_reader_c::ReadVertexMap(iff_chunk_c& _chunk, bool _discontinuous)
{
  const uint32 type = _chunk.ReadID4();
  const bool morph = type == IffTag("MORF") || type == IffTag("SPOT");
  if (morph && _discontinuous) return "Invalid discontinuous vertex mapping type!";
  const uint dimension = _chunk.ReadU2();

  std::vector<lwo2_vertex_map_t>* list = nullptr;
  uint required = 0;
  const char* refusal = nullptr;
  switch (type) {
  case IffTag("TXUV"):
    list = &uv_maps, required = 2, refusal = "Invalid UV mapping dimension!";
    break;
  case IffTag("WGHT"):
    list = &weight_maps, required = 1, refusal = "Invalid weight mapping dimension!";
    break;
  case IffTag("MORF"):
  case IffTag("SPOT"):
    list = &morph_maps, required = 3, refusal = "Invalid vertex displacement mapping dimension!";
    break;
  case IffTag("RGB "):
    list = &color_maps, required = 3, refusal = "Invalid RGB mapping dimension!";
    break;
  case IffTag("RGBA"):
    list = &color_maps, required = 4, refusal = "Invalid RGBA mapping dimension!";
    break;
  default:
    return {};
  }
  if (dimension != required) return refusal;

  lwo2_vertex_map_t& map = FindOrAddMap(*list, _chunk.ReadString());
  if (morph) map.relative = type == IffTag("MORF");
  std::vector<lwo2_vmap_entry_t>& entries = _discontinuous ? map.discontinuous : map.continuous;
  while (_chunk.remaining > 0) {
    lwo2_vmap_entry_t entry;
    entry.point = _chunk.ReadVX();
    if (_discontinuous) entry.polygon = _chunk.ReadVX();
    for (uint i = 0; i < required; ++i) entry.values[i] = _chunk.ReadF4();
    if (type == IffTag("TXUV")) entry.values[1] = 1.0f - entry.values[1];
    entries.push_back(entry);
  }
  return {};
}

lwo2_reader_c::warning_t lwo2_reader_c::MakeMorphTargets()
{
  warning_t warning;
  const std::vector<vector3_c>& base_points = point_nodes.front().points;
  const std::vector<lwo2_polygon_t>& base_polygons = polygon_nodes.front().polygons;
  // Every target copies the whole layer; the copies stop before their
  // total passes the budget.
  const size_t cost = base_points.size() + 3 * base_polygons.size();
  size_t spent = cost;
  for (const lwo2_vertex_map_t& map : morph_maps) {
    if (map.continuous.empty()) continue;
    if (spent + cost > morph_budget) {
      warning = "Too many morph targets!";
      break;
    }
    spent += cost;
    lwo2_point_node_t& points = point_nodes.emplace_back(lwo2_point_node_t{map.name, base_points});
    for (const lwo2_vmap_entry_t& entry : map.continuous) {
      if (entry.point >= points.points.size()) {
        warning = "Point not found!";
        continue;
      }
      const vector3_c value(entry.values[0], entry.values[1], entry.values[2]);
      vector3_c& point = points.points[entry.point];
      point = map.relative ? point + value : value;
    }
    polygon_nodes.push_back({map.name, base_polygons});
  }
  return warning;
}

lwo2_reader_c::warning_t lwo2_reader_c::ComputeNormals()
{
  warning_t warning;
  auto polygons = polygon_nodes.begin();
  for (auto points = point_nodes.begin(); points != point_nodes.end() && polygons != polygon_nodes.end();
       ++points, ++polygons) {
    if (points->points.empty() || polygons->polygons.empty()) continue;
    if (!ComputePolygonNormals(points->points, polygons->polygons)) warning = "Point not found!";
  }
  return warning;
}

lwo2_reader_c::warning_t lwo2_reader_c::ResolveWeights(std::vector<lwo2_polygon_t>& _polygons,
                                                       const std::vector<vector3_c>& _points, int& _most)
{
  _most = 0;
  if (weight_maps.empty()) return {};
  warning_t warning;
  // Blend indices are bytes: maps past the last number a byte holds take
  // no part.
  const size_t map_count = std::min<size_t>(weight_maps.size(), 255);

  // The weights of every point as (map, weight) pairs in map order; a later
  // entry of one map for the same point replaces the earlier one.
  struct weight_t {
    uint map;
    float weight;
  };
  std::vector<std::vector<weight_t>> point_weights(_points.size());
  for (uint m = 0; m < map_count; ++m)
    for (const lwo2_vmap_entry_t& entry : weight_maps[m].continuous) {
      if (entry.point >= _points.size()) {
        warning = "Point not found!";
        continue;
      }
      std::vector<weight_t>& list = point_weights[entry.point];
      if (!list.empty() && list.back().map == m) list.back().weight = entry.values[0];
      else list.push_back({m, entry.values[0]});
    }
  // The greedy choice takes the largest weight first, the first map of the
  // list on a tie.
  auto before = [](const weight_t& _a, const weight_t& _b) {
    return _a.weight > _b.weight || (_a.weight == _b.weight && _a.map < _b.map);
  };
  for (std::vector<weight_t>& list : point_weights) std::stable_sort(list.begin(), list.end(), before);

  // Corners that discontinuous entries override, by polygon × 3 + corner.
  std::unordered_map<size_t, std::vector<weight_t>> overrides;
  for (uint m = 0; m < map_count; ++m)
    for (const lwo2_vmap_entry_t& entry : weight_maps[m].discontinuous) {
      if (entry.point >= _points.size() || entry.polygon >= _polygons.size()) {
        warning = "Polygon not found!";
        continue;
      }
      const lwo2_polygon_t& polygon = _polygons[entry.polygon];
      for (int corner = 0; corner < polygon.count; ++corner) {
        if (polygon.vertices[corner] != entry.point) continue;
        std::vector<weight_t>& list = overrides[size_t(entry.polygon) * 3 + corner];
        auto found = std::find_if(list.begin(), list.end(), [m](const weight_t& _w) { return _w.map == m; });
        if (found != list.end()) found->weight = entry.values[0];
        else list.push_back({m, entry.values[0]});
      }
    }

  static const std::vector<weight_t> none;
  for (size_t p = 0; p < _polygons.size(); ++p) {
    lwo2_polygon_t& polygon = _polygons[p];
    for (int corner = 0; corner < polygon.count; ++corner) {
      const uint32 point = polygon.vertices[corner];
      const std::vector<weight_t>& own = point < point_weights.size() ? point_weights[point] : none;
      weight_t chosen[4];
      int count = 0;
      auto found = overrides.find(p * 3 + corner);
      if (found == overrides.end()) {
        for (const weight_t& w : own) {
          if (count == 4 || !(w.weight > 0.0f)) break;
          chosen[count++] = w;
        }
      } else {
        const std::vector<weight_t>& changed = found->second;
        std::vector<weight_t> candidates;
        for (const weight_t& w : own) {
          if (candidates.size() == 4 + changed.size()) break;
          if (std::none_of(changed.begin(), changed.end(), [&](const weight_t& _c) { return _c.map == w.map; }))
            candidates.push_back(w);
        }
        candidates.insert(candidates.end(), changed.begin(), changed.end());
        std::stable_sort(candidates.begin(), candidates.end(), before);
        for (const weight_t& w : candidates) {
          if (count == 4 || !(w.weight > 0.0f)) break;
          chosen[count++] = w;
        }
      }
      float sum = 0.0f;
      for (int i = 0; i < count; ++i) sum += chosen[i].weight;
      int kept = 0;
      for (int i = 0; i < count; ++i) {
        const float weight = chosen[i].weight / sum;
        if (!(weight > FLT_EPSILON)) continue;
        polygon.weights[kept][corner] = weight;
        polygon.weight_maps[kept][corner] = chosen[i].map + 1;
        ++kept;
      }
      _most = std::max(_most, kept);
    }
  }
  return warning;
}

lwo2_reader_c::warning_t lwo2_reader_c::ResolveTextureCoordinates(const std::vector<vector3_c>& _points,
                                                                  std::vector<lwo2_polygon_t>& _polygons,
                                                                  const lwo2_surface_t& _surface)
{
  warning_t warning;
  for (int set = 0; set < _surface.coordinate_set_count && set < 3; ++set) {
    if (_surface.uv_map_names[set].GetLength() == 0) continue;
    const lwo2_vertex_map_t* map = FindMap(uv_maps, _surface.uv_map_names[set]);
    if (map == nullptr) {
      warning = "UV mapping coordinates not found!";
      continue;
    }
    const std::string found = ResolveCornerValues<vector2_c>(
        *map, _points, _polygons, _surface,
        [](const lwo2_vmap_entry_t& _entry) { return vector2_c(_entry.values[0], _entry.values[1]); },
        [set](const vector2_c& _uv, lwo2_polygon_t& _polygon, int _corner) { _polygon.uvs[set][_corner] = _uv; });
    if (!found.empty()) warning = found;
  }
  return warning;
}

lwo2_reader_c::warning_t lwo2_reader_c::ResolveColors(const std::vector<vector3_c>& _points,
                                                      std::vector<lwo2_polygon_t>& _polygons,
                                                      const lwo2_surface_t& _surface)
{
  if (_surface.vertex_color_map.GetLength() == 0) return {};
  const lwo2_vertex_map_t* map = FindMap(color_maps, _surface.vertex_color_map);
  if (map == nullptr) return "Color mapping coordinates not found!";
  return ResolveCornerValues<bgra_c>(
      *map, _points, _polygons, _surface, ColorOf,
      [](const bgra_c& _color, lwo2_polygon_t& _polygon, int _corner) { _polygon.colors[_corner] = _color; });
}
