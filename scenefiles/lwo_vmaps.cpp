/*
 * Reads the vertex maps of an LWO2 layer and answers what each face corner gets from them.
 * ReadVertexMap only records where the entries lie; they are decoded later, each time ForEachEntry
 * walks them. Continuous entries give a value per point, and discontinuous ones replace it for one
 * point of one polygon. lwo2_weights_c and lwo2_corner_values_c turn the entries into sorted
 * tables that can be searched per corner, and lwo2_map_tables_c builds a UV or colour table when a
 * surface first asks for it. lwo2_corner_data_c resolves a surface's maps first, after which Fill
 * writes them to vertices.
 */
#include <algorithm>
#include <cfloat>
#include <memory>

#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwo_corner_data.h"
#include "scenefiles/lwo_geometry.h"

namespace {

// The map of that name in the list, made and appended when new.
lwo2_vertex_map_t& FindOrAddMap(std::vector<lwo2_vertex_map_t>& _maps, folded_name_map_c<size_t>& _names,
                                const char* _name)
{
  // The number stored with a name is its map's index in the list, so the size has to be taken
  // before the map is appended. The returned reference holds only until the list grows again.
  const auto [number, added] = _names.Add(_name, _maps.size());
  if (!added) return _maps[*number];
  lwo2_vertex_map_t& map = _maps.emplace_back();
  map.name = _name;
  return map;
}

uint8 ColorByte(float _value)
{
  const float scaled = _value * 255.0f;
  // Written as a negation so that NaN also ends up as 0 and never reaches the cast. Fractions are
  // cut off: 0.5 scales to 127.5 and gives 127.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8>(scaled);
}

bgra_c ColorOf(const lwo2_vmap_entry_t& _entry)
{
  return bgra_c(ColorByte(_entry.values[0]), ColorByte(_entry.values[1]), ColorByte(_entry.values[2]),
                ColorByte(_entry.values[3]));
}

// The greedy choice takes the largest weight first, the first map of the
// list on a tie.
template <typename weight_t>
bool WeighsMore(const weight_t& _a, const weight_t& _b)
{
  return _a.weight > _b.weight || (_a.weight == _b.weight && _a.map < _b.map);
}

} // namespace

// Chunks of the same kind and name add to one map, continuous and discontinuous blocks side by
// side. Unknown types are skipped without a warning.
lwo2_reader_c::warning_t lwo2_reader_c::ReadVertexMap(iff_chunk_c& _chunk, bool _discontinuous)
{
  const uint32 type = _chunk.ReadID4();
  const bool morph = type == IffTag("MORF") || type == IffTag("SPOT");
  if (morph && _discontinuous) return "Invalid discontinuous vertex mapping type!";
  const uint dimension = _chunk.ReadU2();

  std::vector<lwo2_vertex_map_t>* list = nullptr;
  folded_name_map_c<size_t>* names = nullptr;
  uint required = 0;
  const char* refusal = nullptr;
  switch (type) {
  case IffTag("TXUV"):
    list = &uv_maps, names = &uv_names, required = 2, refusal = "Invalid UV mapping dimension!";
    break;
  case IffTag("WGHT"):
    list = &weight_maps, names = &weight_names, required = 1, refusal = "Invalid weight mapping dimension!";
    break;
  case IffTag("MORF"):
  case IffTag("SPOT"):
    list = &morph_maps, names = &morph_names, required = 3,
    refusal = "Invalid vertex displacement mapping dimension!";
    break;
  case IffTag("RGB "):
    list = &color_maps, names = &color_names, required = 3, refusal = "Invalid RGB mapping dimension!";
    break;
  case IffTag("RGBA"):
    list = &color_maps, names = &color_names, required = 4, refusal = "Invalid RGBA mapping dimension!";
    break;
  default:
    return {};
  }
  // Checked before the map is looked up, so a refused chunk adds no empty map to the list.
  if (dimension != required) return refusal;

  lwo2_vertex_map_t& map = FindOrAddMap(*list, *names, _chunk.ReadString());
  // MORF entries are offsets and SPOT entries are positions. Both share one list, so for a
  // repeated name the last chunk decides how all its entries are read.
  if (morph) map.relative = type == IffTag("MORF");

  // The entries stay in the file's bytes; here they are only measured, so
  // that an entry cut short raises now, as reading it would.
  const uint8* const begin = _chunk.cursor;
  const uint8* const end = begin + _chunk.remaining;
  const uint8* at = begin;
  // Size in bytes of an entry's floats. A UV entry with a two-byte index takes 2 + 8 = 10 bytes,
  // and a discontinuous one with two such indices takes 12.
  const uint values = 4 * required;
  for (;;) {
    const uint8* next = at;
    bool whole = true;
    for (int index = 0; index < (_discontinuous ? 2 : 1) && whole; ++index) {
      // Two bytes must be left before GetVXSize may look at the index, and then the whole index
      // has to fit as well.
      whole = end - next >= 2 && uint(end - next) >= iff_chunk_c::GetVXSize(next);
      if (whole) next += iff_chunk_c::GetVXSize(next);
    }
    if (!whole || uint(end - next) < values) break;
    at = next + values;
  }
  // The block only points into the chunk's bytes, so these must stay in memory for as long as the
  // map is used. The block keeps its own value count, since RGB and RGBA chunks can meet in one
  // map.
  if (at > begin)
    (_discontinuous ? map.discontinuous : map.continuous)
        .push_back({begin, uint(at - begin), required, type == IffTag("TXUV")});
  _chunk.Take(uint(at - begin));
  if (_chunk.remaining > 0) {
    // An entry cut short: reading it raises the end-of-file error.
    _chunk.ReadVX();
    if (_discontinuous) _chunk.ReadVX();
    for (uint i = 0; i < required; ++i) _chunk.ReadF4();
  }
  return {};
}

// Selects the morph maps that become targets; no points are copied yet. The targets are pointers
// into morph_maps, so that list must not grow afterwards.
lwo2_reader_c::warning_t lwo2_reader_c::MakeMorphTargets()
{
  warning_t warning;
  // Every target copies the whole layer; the copies stop before their
  // total passes the budget.
  const size_t cost = points.size() + 3 * polygons.size();
  // The layer itself counts as the first copy. With 1000 points and 2000 polygons a copy costs
  // 7000, so a budget of 21000 allows two targets and stops at the third.
  size_t spent = cost;
  for (const lwo2_vertex_map_t& map : morph_maps) {
    if (map.continuous.empty()) continue;
    if (spent + cost > morph_budget) {
      warning = "Too many morph targets!";
      break;
    }
    spent += cost;
    // An entry for a missing point only warns; the map stays a target and MakeMorphPoints passes
    // over that entry.
    map.ForEachEntry(false, [&](const lwo2_vmap_entry_t& _entry) {
      if (_entry.point >= points.size()) warning = "Point not found!";
    });
    morph_targets.push_back(&map);
  }
  return warning;
}

// Starts from the layer's points, so points the map does not name keep their place. With x at 1, a
// value of 0.5 gives 1.5 in a relative map and 0.5 in an absolute one. If a point is listed twice,
// relative offsets add up, while the last absolute position wins.
void lwo2_reader_c::MakeMorphPoints(const lwo2_vertex_map_t& _map, std::vector<vector3_c>& _points) const
{
  _points = points;
  _map.ForEachEntry(false, [&](const lwo2_vmap_entry_t& _entry) {
    if (_entry.point >= _points.size()) return;
    const vector3_c value(_entry.values[0], _entry.values[1], _entry.values[2]);
    vector3_c& point = _points[_entry.point];
    point = _map.relative ? point + value : value;
  });
}

lwo2_reader_c::warning_t lwo2_reader_c::ComputeNormals()
{
  // The normals themselves are worked out as the vertices are written;
  // every target has the layer's points and faces, so one check serves all.
  return point_bound > points.size() ? "Point not found!" : warning_t();
}

// Lays out all points' weights in one array, where start[p] to start[p + 1] is the range of point
// p, sorts each range by weight and stores up to four normalised slots per point. Discontinuous
// entries go to overrides, to be merged by Resolve. The polygon list is kept by pointer and must
// outlive this object.
std::string lwo2_weights_c::Build(const std::vector<lwo2_vertex_map_t>& _maps, size_t _point_count,
                                  const std::vector<lwo2_polygon_t>& _polygons)
{
  if (_maps.empty()) return {};
  polygons = &_polygons;
  std::string warning;
  // Blend indices are bytes: maps past the last number a byte holds take
  // no part.
  const uint map_count = uint(std::min<size_t>(_maps.size(), 255));

  // The weights of every point as (map, weight) pairs in map order; a later
  // entry of one map for the same point replaces the earlier one. The first
  // pass counts the pairs, the second fills them.
  constexpr uint none = ~0u;
  // Holds the map that last touched each point. As maps are walked one after another, finding the
  // current map here means a repeated entry, which must not be counted twice.
  std::vector<uint> last_map(_point_count, none);
  std::vector<uint32>(_point_count + 1, 0).swap(start);
  for (uint m = 0; m < map_count; ++m)
    _maps[m].ForEachEntry(false, [&](const lwo2_vmap_entry_t& _entry) {
      if (_entry.point >= _point_count) {
        warning = "Point not found!";
        return;
      }
      if (last_map[_entry.point] == m) return;
      last_map[_entry.point] = m;
      // Counted one place further on, so that the running sum turns counts into starts: counts of
      // 2, 0 and 1 give 0, 2, 2, 3.
      ++start[_entry.point + 1];
    });
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<weight_t>(start.back()).swap(weights);
  // Without this reset, marks left by the first pass would make first entries look like repeats in
  // the second, and they would overwrite the cell before their own.
  std::fill(last_map.begin(), last_map.end(), none);
  FillBuckets(start, [&](uint32* _cursors) {
    for (uint m = 0; m < map_count; ++m)
      _maps[m].ForEachEntry(false, [&](const lwo2_vmap_entry_t& _entry) {
        if (_entry.point >= _point_count) return;
        if (last_map[_entry.point] == m) {
          // The cursor has already moved past this map's pair, so the pair to replace is the one
          // just before it.
          weights[_cursors[_entry.point] - 1].weight = _entry.values[0];
          return;
        }
        last_map[_entry.point] = m;
        weights[_cursors[_entry.point]++] = {m, _entry.values[0]};
      });
  });
  // The swap gives the memory back, which clear() would not, before the slots are allocated.
  std::vector<uint>().swap(last_map);
  point_slots.resize(_point_count);
  for (size_t point = 0; point < _point_count; ++point) {
    // A point has a weight of a few maps at most: an insertion sort, which
    // is stable, needs no buffer.
    weight_t* const first = weights.data() + start[point];
    weight_t* const last = weights.data() + start[point + 1];
    // An empty range starts at its own end, so the loop does not run and no element is touched.
    for (weight_t* at = first + (first != last ? 1 : 0); at < last; ++at) {
      const weight_t moving = *at;
      weight_t* to = at;
      for (; to > first && WeighsMore(moving, to[-1]); --to) *to = to[-1];
      *to = moving;
    }
    point_slots[point] = Normalise(first, last);
  }

  for (uint m = 0; m < map_count; ++m)
    _maps[m].ForEachEntry(true, [&](const lwo2_vmap_entry_t& _entry) {
      if (_entry.point >= _point_count || _entry.polygon >= _polygons.size()) {
        warning = "Polygon not found!";
        return;
      }
      const lwo2_polygon_t& polygon = _polygons[_entry.polygon];
      // The entry names a point, not a corner, so the corner is searched for; if the polygon does
      // not use the point, nothing is added. The key is polygon * 3 + corner, so polygon 5 corner
      // 2 is 17; this is unique only while polygons have at most three corners.
      for (int corner = 0; corner < polygon.count; ++corner)
        if (polygon.vertices[corner] == _entry.point)
          overrides.push_back({size_t(_entry.polygon) * 3 + size_t(corner), m, _entry.values[0]});
    });
  // Stable, so that entries for the same corner keep their order and Resolve can let the last one
  // win.
  std::stable_sort(overrides.begin(), overrides.end(),
                   [](const override_t& _a, const override_t& _b) { return _a.corner < _b.corner; });
  return warning;
}

// The largest number of blend slots any corner needs. Once there are overrides, a corner can have
// more slots than its point, so each has to be resolved in full.
int lwo2_weights_c::FindMostSlots() const
{
  if (IsEmpty()) return 0;
  int most = 0;
  if (overrides.empty()) {
    // Every corner has its point's slots.
    for (const lwo2_polygon_t& polygon : *polygons)
      for (int corner = 0; corner < polygon.count; ++corner)
        if (polygon.vertices[corner] < point_slots.size())
          most = std::max(most, point_slots[polygon.vertices[corner]].count);
    return most;
  }
  float slot_weights[4];
  uint32 slot_maps[4];
  for (size_t p = 0; p < polygons->size(); ++p)
    for (int corner = 0; corner < (*polygons)[p].count; ++corner)
      most = std::max(most, Resolve(uint32(p), corner, slot_weights, slot_maps));
  return most;
}

// Expects the weights in descending order: it takes up to four and stops at the first that is not
// positive. Weights 4, 2, 1, 1, 1 lose the last one and become 0.5, 0.25, 0.125, 0.125. With none
// chosen the sum is 0, but the division is never reached.
lwo2_weights_c::slots_t lwo2_weights_c::Normalise(const weight_t* _begin, const weight_t* _end)
{
  weight_t chosen[4];
  int count = 0;
  for (const weight_t* w = _begin; w != _end; ++w) {
    if (count == 4 || !(w->weight > 0.0f)) break;
    chosen[count++] = *w;
  }
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += chosen[i].weight;
  slots_t slots;
  for (int i = 0; i < count; ++i) {
    const float weight = chosen[i].weight / sum;
    // A share too small to matter is dropped after the division; the others are not scaled up
    // again.
    if (!(weight > FLT_EPSILON)) continue;
    slots.weights[slots.count] = weight;
    // Slots number the maps from 1, so the last usable map, 254, becomes 255 and still fits a
    // byte.
    slots.maps[slots.count] = chosen[i].map + 1;
    ++slots.count;
  }
  return slots;
}

// Returns the number of slots and writes only that many elements of the two arrays; the rest keep
// what the caller had in them.
int lwo2_weights_c::Resolve(uint32 _polygon, int _corner, float (&_weights)[4], uint32 (&_maps)[4]) const
{
  if (IsEmpty()) return 0;
  const uint32 point = (*polygons)[_polygon].vertices[_corner];
  const bool inside = point < point_slots.size();
  if (overrides.empty()) {
    if (!inside) return 0;
    const slots_t& slots = point_slots[point];
    for (int i = 0; i < slots.count; ++i) {
      _weights[i] = slots.weights[i];
      _maps[i] = slots.maps[i];
    }
    return slots.count;
  }
  const size_t key = size_t(_polygon) * 3 + size_t(_corner);
  auto found = std::lower_bound(overrides.begin(), overrides.end(), key,
                                [](const override_t& _entry, size_t _key) { return _entry.corner < _key; });
  slots_t slots;
  if (found == overrides.end() || found->corner != key) {
    if (inside) slots = point_slots[point];
  } else {
    // The corner's own entries: one per map, the last of each map winning.
    std::vector<weight_t> changed;
    for (; found != overrides.end() && found->corner == key; ++found) {
      auto same = std::find_if(changed.begin(), changed.end(), [&](const weight_t& _w) { return _w.map == found->map; });
      if (same != changed.end()) same->weight = found->weight;
      else changed.push_back({found->map, found->weight});
    }
    std::vector<weight_t> candidates;
    if (inside)
      for (uint32 i = start[point]; i < start[point + 1]; ++i) {
        const weight_t& w = weights[i];
        // The point's weights are sorted, so those beyond this number are too light to reach the
        // four slots.
        if (candidates.size() == 4 + changed.size()) break;
        if (std::none_of(changed.begin(), changed.end(), [&](const weight_t& _c) { return _c.map == w.map; }))
          candidates.push_back(w);
      }
    candidates.insert(candidates.end(), changed.begin(), changed.end());
    std::stable_sort(candidates.begin(), candidates.end(), WeighsMore<weight_t>);
    slots = Normalise(candidates.data(), candidates.data() + candidates.size());
  }
  for (int i = 0; i < slots.count; ++i) {
    _weights[i] = slots.weights[i];
    _maps[i] = slots.maps[i];
  }
  return slots.count;
}

template <typename value_t>
template <typename convert_t>
std::string lwo2_corner_values_c<value_t>::Build(const lwo2_vertex_map_t& _map, size_t _point_count,
                                                 const std::vector<lwo2_polygon_t>& _polygons, convert_t&& _convert)
{
  // Either table or entries is filled, never both, and Get relies on that. Points without an entry
  // read as value_t().
  std::string warning;
  size_t count = 0;
  _map.ForEachEntry(false, [&](const lwo2_vmap_entry_t& _entry) {
    if (_entry.point < _point_count) ++count;
  });
  // A table costs the points, the entries themselves a sort: the table
  // while it stays within a few times the entries.
  if (count >= _point_count / 4) {
    table.assign(_point_count, value_t());
  } else {
    entries.reserve(count);
  }
  _map.ForEachEntry(false, [&](const lwo2_vmap_entry_t& _entry) {
    if (_entry.point >= _point_count) {
      warning = "Point not found!";
      return;
    }
    if (!table.empty()) table[_entry.point] = _convert(_entry);
    else entries.push_back({_entry.point, _convert(_entry)});
  });
  if (!entries.empty()) {
    // The last entry of a point wins, as it does in the table.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const entry_t& _a, const entry_t& _b) { return _a.point < _b.point; });
    // Packs the list in place, which works because kept never passes i. Points 2, 2, 5 leave the
    // second entry of 2 and the entry of 5.
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (kept > 0 && entries[kept - 1].point == entries[i].point) entries[kept - 1] = entries[i];
      else entries[kept++] = entries[i];
    }
    entries.resize(kept);
  }
  overrides.clear();
  _map.ForEachEntry(true, [&](const lwo2_vmap_entry_t& _entry) {
    if (_entry.point >= _point_count || _entry.polygon >= _polygons.size()) {
      warning = "Polygon not found!";
      return;
    }
    overrides.push_back({_entry.polygon, _entry.point, _convert(_entry)});
  });
  // Sorted by polygon alone; the stable sort keeps repeated entries of a point in file order for
  // Get.
  std::stable_sort(overrides.begin(), overrides.end(),
                   [](const override_t& _a, const override_t& _b) { return _a.polygon < _b.polygon; });
  return warning;
}

template <typename value_t>
value_t lwo2_corner_values_c<value_t>::Get(uint32 _polygon, uint32 _point) const
{
  value_t value = value_t();
  if (_point < table.size()) {
    value = table[_point];
  } else if (!entries.empty()) {
    auto entry = std::lower_bound(entries.begin(), entries.end(), _point,
                                  [](const entry_t& _entry, uint32 _key) { return _entry.point < _key; });
    if (entry != entries.end() && entry->point == _point) value = entry->value;
  }
  if (overrides.empty()) return value;
  // Only the faces of surfaces that name the map ask, so the entries of
  // other faces are never found.
  auto found = std::lower_bound(overrides.begin(), overrides.end(), _polygon,
                                [](const override_t& _entry, uint32 _key) { return _entry.polygon < _key; });
  // Does not stop at the first match, so the last entry for the point wins, and it also beats the
  // point's continuous value.
  for (; found != overrides.end() && found->polygon == _polygon; ++found)
    if (found->point == _point) value = found->value;
  return value;
}

template <typename value_t, typename convert_t>
const lwo2_corner_values_c<value_t>* lwo2_map_tables_c::Find(const std::vector<lwo2_vertex_map_t>& _maps,
                                                             const folded_name_map_c<size_t>& _names,
                                                             std::vector<made_t<value_t>>& _made,
                                                             const string_c& _name, std::string& _warning,
                                                             convert_t&& _convert)
{
  const size_t* number = _names.Find(_name);
  if (number == nullptr) return nullptr;
  // Indexed by the map's number, so _made needs an element for each map in _maps.
  made_t<value_t>& made = _made[*number];
  if (made.values == nullptr) {
    made.values = std::make_unique<lwo2_corner_values_c<value_t>>();
    made.warning = made.values->Build(_maps[*number], point_count, polygons, _convert);
  }
  // The warning is kept with the table, so each surface that uses the map gets it and not just the
  // one that caused the build.
  _warning = made.warning;
  return made.values.get();
}

const lwo2_corner_values_c<vector2_c>* lwo2_map_tables_c::FindUvs(const string_c& _name, std::string& _warning)
{
  return Find(uv_maps, uv_names, uvs, _name, _warning,
              [](const lwo2_vmap_entry_t& _entry) { return vector2_c(_entry.values[0], _entry.values[1]); });
}

const lwo2_corner_values_c<bgra_c>* lwo2_map_tables_c::FindColors(const string_c& _name, std::string& _warning)
{
  return Find(color_maps, color_names, colors, _name, _warning, ColorOf);
}

std::string lwo2_corner_data_c::ResolveTextureCoordinates(lwo2_map_tables_c& _tables,
                                                          const std::vector<lwo2_polygon_t>& _polygons,
                                                          const lwo2_surface_t& _surface)
{
  polygons = &_polygons;
  std::string warning;
  // A set without a map name is skipped, leaving its pointer as it was. A missing map warns, and
  // the sets after it are still resolved.
  for (int set = 0; set < _surface.coordinate_set_count && set < 3; ++set) {
    if (_surface.uv_map_names[set].GetLength() == 0) continue;
    std::string found;
    uvs[set] = _tables.FindUvs(_surface.uv_map_names[set], found);
    if (uvs[set] == nullptr) {
      warning = "UV mapping coordinates not found!";
      continue;
    }
    if (!found.empty()) warning = found;
  }
  return warning;
}

std::string lwo2_corner_data_c::ResolveColors(lwo2_map_tables_c& _tables, const std::vector<lwo2_polygon_t>& _polygons,
                                              const lwo2_surface_t& _surface)
{
  polygons = &_polygons;
  if (_surface.vertex_color_map.GetLength() == 0) return {};
  std::string warning;
  // The table stays owned by _tables, which therefore has to live as long as Fill is called.
  colors = _tables.FindColors(_surface.vertex_color_map, warning);
  if (colors == nullptr) return "Color mapping coordinates not found!";
  return warning;
}

// Blend weights are written even if no surface was resolved, as they do not need the polygon
// pointer set by the two Resolve methods. Colour and coordinates are written only where a table
// was found, so the caller's earlier values, such as projected coordinates, remain otherwise.
void lwo2_corner_data_c::Fill(vertex_t& _vertex, uint32 _polygon, int _corner, bool _texture_coordinates) const
{
  weights.WriteBlend(_vertex, _polygon, _corner);
  if (polygons == nullptr) return;
  const uint32 point = (*polygons)[_polygon].vertices[_corner];
  if (colors != nullptr) _vertex.color = colors->Get(_polygon, point);
  if (_texture_coordinates)
    for (int set = 0; set < 3; ++set)
      if (uvs[set] != nullptr) _vertex.texture_coordinates[set] = uvs[set]->Get(_polygon, point);
}
