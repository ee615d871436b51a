#include "scene/primitive_set.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32 empty_slot = ~uint32{0};

// Mixes the seventeen words of a vertex; any word that differs in any bit
// changes the result, so bitwise-identical vertices are the only ones that
// are sure to meet in a slot.
uint64 HashVertex(const vertex_t& _vertex)
{
  uint32 words[sizeof(vertex_t) / sizeof(uint32)];
  std::memcpy(words, &_vertex, sizeof(words));
  uint64 hash = 0x9E3779B97F4A7C15ull;
  for (uint32 word : words) {
    hash ^= word;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  }
  return hash;
}

// For every vertex the new number of the first vertex identical to it;
// returns the number of survivors. Open addressing over a table of at least
// twice the vertex count keeps probes short.
uint32 BuildWeldMap(const std::vector<vertex_t>& _vertices, std::vector<int>& _map)
{
  const size_t count = _vertices.size();
  const size_t capacity = std::bit_ceil(count * 2);
  const size_t mask = capacity - 1;
  std::vector<uint32> slots(capacity, empty_slot);
  _map.resize(count);
  uint32 survivors = 0;
  for (size_t i = 0; i < count; ++i) {
    const vertex_t& vertex = _vertices[i];
    size_t slot = HashVertex(vertex) & mask;
    while (slots[slot] != empty_slot && !_vertices[slots[slot]].IsIdentical(vertex)) slot = (slot + 1) & mask;
    if (slots[slot] == empty_slot) {
      slots[slot] = static_cast<uint32>(i);
      _map[i] = static_cast<int>(survivors++);
    } else {
      _map[i] = _map[slots[slot]];
    }
  }
  return survivors;
}

template <typename element_t>
void RemapWords(std::vector<element_t>& _elements, size_t _vertex_count, const int* _map)
{
  if (_vertex_count == 0 || _elements.empty()) return;
  uint32* words = reinterpret_cast<uint32*>(_elements.data());
  const size_t word_count = _elements.size() * (sizeof(element_t) / sizeof(uint32));
  for (size_t i = 0; i < word_count; ++i)
    if (words[i] < _vertex_count) words[i] = static_cast<uint32>(_map[words[i]]);
}

template <typename element_t>
bool IndicesInRange(const std::vector<element_t>& _elements, size_t _vertex_count)
{
  const uint32* words = reinterpret_cast<const uint32*>(_elements.data());
  const size_t word_count = _elements.size() * (sizeof(element_t) / sizeof(uint32));
  for (size_t i = 0; i < word_count; ++i)
    if (words[i] >= _vertex_count) return false;
  return true;
}

// The primitive count of a kind: indexed primitives, or the strip over the
// vertices that needs _strip_vertices vertices for its first primitive.
int CountPrimitives(int _kind, int _own_kind, size_t _index_records, size_t _vertex_count, size_t _strip_vertices)
{
  if (_kind != 0 && _kind != _own_kind) return 0;
  if (_index_records > 0) return static_cast<int>(_index_records);
  return _vertex_count >= _strip_vertices ? static_cast<int>(_vertex_count - (_strip_vertices - 1)) : 0;
}

// Indices without vertices, out-of-range indices, or a strip of at least
// one vertex that is too short for a primitive.
template <typename element_t>
bool IsConsistent(const std::vector<element_t>& _elements, size_t _vertex_count, size_t _strip_vertices)
{
  if (_vertex_count == 0) return _elements.empty();
  if (_elements.empty()) return _vertex_count >= _strip_vertices;
  return IndicesInRange(_elements, _vertex_count);
}

} // namespace

bool vertex_t::IsIdentical(const vertex_t& _other) const
{
  return std::memcmp(this, &_other, sizeof(vertex_t)) == 0;
}

void primitive_set_c::ProjectTextureCoordinates(uint, const uv_projection_t&) {}

void primitive_set_c::RemoveDuplicateVertices()
{
  // A strip's primitives are its vertex order: merging its repeated
  // vertices (the joints of degenerate triangles) would change them.
  if (GetIndices() == nullptr) return;
  std::vector<int> map;
  const uint32 survivors = BuildWeldMap(vertices, map);
  if (survivors == vertices.size()) return;
  std::vector<vertex_t> kept;
  kept.reserve(survivors);
  // Walking in order, a survivor is the vertex whose new number is the next
  // one; a duplicate maps to a number given out before.
  for (size_t i = 0; i < vertices.size(); ++i)
    if (static_cast<size_t>(map[i]) == kept.size()) kept.push_back(vertices[i]);
  RemapIndices(map.data());
  vertices = std::move(kept);
}

int point_set_c::GetPrimitiveCount(int _kind) const
{
  return CountPrimitives(_kind, 1, indices.size(), vertices.size(), 1);
}

bool point_set_c::Validate() const
{
  return IsConsistent(indices, vertices.size(), 1);
}

void point_set_c::RemapIndices(const int* _map)
{
  RemapWords(indices, vertices.size(), _map);
}

int line_set_c::GetPrimitiveCount(int _kind) const
{
  return CountPrimitives(_kind, 2, lines.size(), vertices.size(), 2);
}

bool line_set_c::Validate() const
{
  return IsConsistent(lines, vertices.size(), 2);
}

void line_set_c::RemapIndices(const int* _map)
{
  RemapWords(lines, vertices.size(), _map);
}

int triangle_set_c::GetPrimitiveCount(int _kind) const
{
  return CountPrimitives(_kind, 3, triangles.size(), vertices.size(), 3);
}

bool triangle_set_c::Validate() const
{
  return IsConsistent(triangles, vertices.size(), 3);
}

void triangle_set_c::RemapIndices(const int* _map)
{
  RemapWords(triangles, vertices.size(), _map);
}

void triangle_set_c::ProjectTextureCoordinates(uint _set, const uv_projection_t& _projection)
{
  if (vertices.empty() || triangles.empty() || _set >= render_op_t::max_texture_sets ||
      _projection.mode == uv_projection_none)
    return;
  const size_t count = vertices.size();
  for (const triangle_t& triangle : triangles) {
    if (triangle.a >= count || triangle.b >= count || triangle.c >= count) continue;
    vertex_t* corners[3] = {&vertices[triangle.a], &vertices[triangle.b], &vertices[triangle.c]};
    const vector3_c* positions[3];
    vector2_c* coordinates[3];
    for (int i = 0; i < 3; ++i) {
      positions[i] = &corners[i]->position;
      coordinates[i] = &corners[i]->texture_coordinates[_set];
    }
    _projection.ProjectPolygon(coordinates, positions, 3);
  }
}
