#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/vector.h"
#include "image/format.h"
#include "scene/folded_name_map.h"
#include "scene/geometry_def.h"
#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwo_geometry.h"

// What the vertex maps of an LWO2 layer give each face corner, worked out
// per corner as the geometry builder writes the vertices (lwo_vmaps.cpp).
// Each Build or Resolve returns the warning of the maps it read, or none.

// Bone weights: up to four maps per corner, the largest weights first,
// divided by their sum.
class lwo2_weights_c {
public:
  // The weight maps (at most the first 255 take part) over the layer.
  std::string Build(const std::vector<lwo2_vertex_map_t>& _maps, size_t _point_count,
                    const std::vector<lwo2_polygon_t>& _polygons);
  // The largest number of slots any corner of any face keeps.
  int FindMostSlots() const;
  // The corner's slots in order: weights and map numbers counted from 1;
  // slots past the returned count are left as they are.
  int Resolve(uint32 _polygon, int _corner, float (&_weights)[4], uint32 (&_maps)[4]) const;
  // The corner's slots as the vertex's three blend weights and four blend
  // indices (the slots past the corner's count as zero).
  void WriteBlend(vertex_t& _vertex, uint32 _polygon, int _corner) const;
  bool IsEmpty() const { return polygons == nullptr; }

private:
  struct weight_t {
    uint map;
    float weight;
  };
  // An entry of a discontinuous map, by polygon × 3 + corner.
  struct override_t {
    size_t corner;
    uint map;
    float weight;
  };

  // The slots of a corner.
  struct slots_t {
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32 maps[4] = {0, 0, 0, 0};
    int count = 0;
  };

  // The first four weights above 0 of the list (largest first), divided by
  // their sum; those that stay above the float epsilon fill the slots.
  static slots_t Normalise(const weight_t* _begin, const weight_t* _end);

  const std::vector<lwo2_polygon_t>* polygons = nullptr;
  // The weights of point k, largest first, are weights[start[k]] up to
  // weights[start[k + 1]].
  std::vector<uint32> start;
  std::vector<weight_t> weights;
  // The slots of point k for the corners that no override touches.
  std::vector<slots_t> point_slots;
  // In corner order; entries of one corner in map order, then file order.
  std::vector<override_t> overrides;
};

// Called for every corner written: a corner without entries of its own,
// the usual case, copies its point's slots here.
inline void lwo2_weights_c::WriteBlend(vertex_t& _vertex, uint32 _polygon, int _corner) const
{
  auto write = [&_vertex](const slots_t& _slots) {
    for (int slot = 0; slot < 3; ++slot) _vertex.blend_weights[slot] = _slots.weights[slot];
    for (int slot = 0; slot < 4; ++slot) _vertex.blend_indices[slot] = static_cast<uint8>(_slots.maps[slot]);
  };
  if (!IsEmpty() && overrides.empty()) {
    const uint32 point = (*polygons)[_polygon].vertices[_corner];
    if (point < point_slots.size()) {
      write(point_slots[point]);
      return;
    }
  }
  slots_t slots;
  if (!IsEmpty()) slots.count = Resolve(_polygon, _corner, slots.weights, slots.maps);
  write(slots);
}

// A per-point value of one map spread over the corners of the faces that
// name its map, with the map's discontinuous entries overriding single
// corners. Made once per map and shared by every surface that names it, so
// its size follows the map's entries: a table by point where the entries
// cover a good part of the points, else the entries sorted by point.
template <typename value_t>
class lwo2_corner_values_c {
public:
  template <typename convert_t>
  std::string Build(const lwo2_vertex_map_t& _map, size_t _point_count, const std::vector<lwo2_polygon_t>& _polygons,
                    convert_t&& _convert);
  value_t Get(uint32 _polygon, uint32 _point) const;

private:
  struct override_t {
    uint32 polygon;
    uint32 point;
    value_t value;
  };
  struct entry_t {
    uint32 point;
    value_t value;
  };

  std::vector<value_t> table;
  // Instead of the table: the last entry of each point, by point.
  std::vector<entry_t> entries;
  // In polygon order; entries of one polygon in file order.
  std::vector<override_t> overrides;
};

// The UV and colour maps of a layer by name, each made into corner values
// when a surface first names it.
class lwo2_map_tables_c {
public:
  lwo2_map_tables_c(const std::vector<lwo2_vertex_map_t>& _uv_maps, const folded_name_map_c<size_t>& _uv_names,
                    const std::vector<lwo2_vertex_map_t>& _color_maps, const folded_name_map_c<size_t>& _color_names,
                    size_t _point_count, const std::vector<lwo2_polygon_t>& _polygons)
      : uv_maps(_uv_maps), uv_names(_uv_names), color_maps(_color_maps), color_names(_color_names),
        point_count(_point_count), polygons(_polygons), uvs(_uv_maps.size()), colors(_color_maps.size())
  {
  }

  // The values of the map of that name, or null when there is none; the
  // warning of the map's entries (or none) into _warning.
  const lwo2_corner_values_c<vector2_c>* FindUvs(const string_c& _name, std::string& _warning);
  const lwo2_corner_values_c<bgra_c>* FindColors(const string_c& _name, std::string& _warning);

private:
  template <typename value_t>
  struct made_t {
    std::unique_ptr<lwo2_corner_values_c<value_t>> values;
    std::string warning;
  };
  // The values of the map of that name among _maps, made when first asked.
  template <typename value_t, typename convert_t>
  const lwo2_corner_values_c<value_t>* Find(const std::vector<lwo2_vertex_map_t>& _maps,
                                            const folded_name_map_c<size_t>& _names,
                                            std::vector<made_t<value_t>>& _made, const string_c& _name,
                                            std::string& _warning, convert_t&& _convert);

  const std::vector<lwo2_vertex_map_t>& uv_maps;
  const folded_name_map_c<size_t>& uv_names;
  const std::vector<lwo2_vertex_map_t>& color_maps;
  const folded_name_map_c<size_t>& color_names;
  size_t point_count;
  const std::vector<lwo2_polygon_t>& polygons;
  std::vector<made_t<vector2_c>> uvs;
  std::vector<made_t<bgra_c>> colors;
};

// The attributes of the corners of one surface: its texture-coordinate
// sets and colours from its maps, and the layer's weights.
class lwo2_corner_data_c : public lwo_corner_attributes_c {
public:
  explicit lwo2_corner_data_c(const lwo2_weights_c& _weights) : weights(_weights) {}

  std::string ResolveTextureCoordinates(lwo2_map_tables_c& _tables, const std::vector<lwo2_polygon_t>& _polygons,
                                        const lwo2_surface_t& _surface);
  std::string ResolveColors(lwo2_map_tables_c& _tables, const std::vector<lwo2_polygon_t>& _polygons,
                            const lwo2_surface_t& _surface);

  void Fill(vertex_t& _vertex, uint32 _polygon, int _corner, bool _texture_coordinates) const override;
  // False when every corner keeps zero weights, colour and coordinates.
  bool HasValues() const
  {
    return !weights.IsEmpty() || colors != nullptr || uvs[0] != nullptr || uvs[1] != nullptr || uvs[2] != nullptr;
  }

private:
  const lwo2_weights_c& weights;
  const std::vector<lwo2_polygon_t>* polygons = nullptr;
  // The values of the maps the surface names (null for none).
  const lwo2_corner_values_c<vector2_c>* uvs[3] = {nullptr, nullptr, nullptr};
  const lwo2_corner_values_c<bgra_c>* colors = nullptr;
};
