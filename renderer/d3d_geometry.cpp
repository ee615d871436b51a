/*
 * Packs the primitive sets of a definition into one vertex and one index buffer and draws parts of
 * them. BuildRanges computes where each set lies and the totals that size the buffers;
 * WriteVertices and WriteIndices then walk the sets in the same order, so all three have to agree
 * on IsDrawable. The limits keep the sizes the buffers were made with, and Refill holds new totals
 * against them. The free functions describe the packed layout to the device, and their element
 * order has to match the order in which WriteVertices writes.
 */
#include "renderer/d3d_geometry.h"

#include <algorithm>
#include <cstring>

#include "renderer/d3d_error.h"
#include "scene/primitive_set.h"

namespace {

// Sets without indices are drawn as strips, sets with indices as lists. The default case stands
// for 3, as IsDrawable admits 1 to 3.
gfx_primitive_e PrimitiveType(int _indices_per_primitive, bool _indexed)
{
  switch (_indices_per_primitive) {
  case 1:
    return gfx_primitive_e::point_list;
  case 2:
    return _indexed ? gfx_primitive_e::line_list : gfx_primitive_e::line_strip;
  default:
    return _indexed ? gfx_primitive_e::triangle_list : gfx_primitive_e::triangle_strip;
  }
}

bool IsDrawable(const primitive_set_c& _set)
{
  int per = _set.GetIndicesPerPrimitive();
  return per >= 1 && per <= 3 && !_set.vertices.empty() && _set.GetPrimitiveCount(0) > 0;
}

// The first vertex of every drawable set follows the sets before it.
template <class function_t>
void ForEachDrawable(const geometry_def_c& _definition, function_t _function)
{
  for (const primitive_set_ptr_c& set : _definition.primitive_sets)
    if (set && IsDrawable(*set))
      _function(*set);
}

} // namespace

// Starts from 32 bytes (position 12, blend indices 4, normal 12, colour 4), adds weights and
// texture sets, and takes off what the format lacks. Position, normal and one texture set give 32
// + 8 - 4 - 4 = 32. The largest result is 32 + 12 + 24 = 68, the figure BuildRanges reckons with.
int d3d_geometry_c::GetVertexSize(const render_op_t& _format)
{
  int weights = int(std::min<uint32>(_format.blend_weight_count, 3));
  int texture_sets = int(std::min<uint32>(_format.texture_set_count, 3));
  int size = 32 + 4 * weights + 8 * texture_sets;
  if (!_format.has_position)
    size -= 12;
  if (_format.blend_index_count == 0)
    size -= 4;
  if (!_format.has_normal)
    size -= 12;
  if (!_format.has_color)
    size -= 4;
  return size;
}

d3d_geometry_c::d3d_geometry_c(gfx_device_c* _device, const string_c& _key, const geometry_def_c& _definition,
                               bool _software_processing)
  : key(_key), device(_device), definition(_definition), software_processing(_software_processing)
{
  if (!device || !definition.Validate() || !BuildRanges())
    throw d3d_error_c(d3d_error_c::create_geometry);
  vertex_size = GetVertexSize(definition.format);
  // With at most 65535 vertices the highest index is 65534, which 16 bits hold.
  index_size = vertex_count < 65536 ? 2 : 4;
  vertex_limit = vertex_count;
  index_limit = index_count;
  // A definition with nothing to draw makes no buffers and is no error: both writes return true
  // without a buffer, and Draw then returns false.
  if (vertex_count > 0 && (!CreateVertexBuffer() || (index_count > 0 && !CreateIndexBuffer()))) {
    ReleaseBuffers();
    throw d3d_error_c(d3d_error_c::create_geometry);
  }
  if (!WriteVertices() || !WriteIndices()) {
    ReleaseBuffers();
    throw d3d_error_c(d3d_error_c::upload_geometry);
  }
}

d3d_geometry_c::d3d_geometry_c(const d3d_geometry_c& _other) : geometry_handle_c()
{
  *this = _other;
  // The assignment above copied the other record's count.
  count = 0;
}

d3d_geometry_c& d3d_geometry_c::operator=(const d3d_geometry_c& _other)
{
  if (this == &_other)
    return *this;
  ReleaseBuffers();
  key = _other.key;
  count = _other.count;
  device = _other.device;
  definition = _other.definition;
  software_processing = _other.software_processing;
  ranges = _other.ranges;
  primitive_count = _other.primitive_count;
  points = _other.points;
  // Both records now hold the same buffer, so a Refill that writes through one changes what the
  // other draws.
  vertex_buffer = _other.vertex_buffer;
  vertex_size = _other.vertex_size;
  vertex_count = _other.vertex_count;
  vertex_limit = _other.vertex_limit;
  index_buffer = _other.index_buffer;
  index_size = _other.index_size;
  index_count = _other.index_count;
  index_limit = _other.index_limit;
  return *this;
}

d3d_geometry_c::~d3d_geometry_c() { ReleaseBuffers(); }

// Drops this record's references; a buffer lives on while another record shares it. The limits
// stay, so Refill can still compare with them.
void d3d_geometry_c::ReleaseBuffers()
{
  vertex_buffer.reset();
  index_buffer.reset();
}

// Reckons with the limits, not the current counts: 100 vertices of 32 bytes and 300 indices of 2
// bytes give 3800.
int d3d_geometry_c::GetMemorySize() const { return index_limit * index_size + vertex_limit * vertex_size; }

bool d3d_geometry_c::BuildRanges()
{
  ranges.clear();
  int64 vertices = 0, primitives = 0, indices = 0;
  points = false;
  for (const primitive_set_ptr_c& set : definition.primitive_sets) {
    geometry_range_t range;
    // A point set counts here even when it has nothing to draw; GetUsage turns the flag into a
    // buffer usage.
    if (set && set->GetIndicesPerPrimitive() == 1)
      points = true;
    if (set && IsDrawable(*set)) {
      int per = set->GetIndicesPerPrimitive();
      bool indexed = per != 1 && set->GetIndices() != nullptr;
      int64 set_vertices = int64(set->vertices.size());
      // Points ignore any indices and make one primitive of each vertex.
      int64 set_primitives = per == 1 ? set_vertices : set->GetPrimitiveCount(0);
      int64 set_indices = indexed ? per * set_primitives : 0;
      range.type = uint32(PrimitiveType(per, indexed));
      range.indices_per_primitive = uint32(per);
      // The offsets are the totals before this set: after one indexed set of 4 vertices and 2
      // triangles, the next starts at vertex 4, primitive 2 and index 6.
      range.first_vertex = uint32(vertices);
      range.vertex_count = uint32(set_vertices);
      range.first_primitive = uint32(primitives);
      range.primitive_count = uint32(set_primitives);
      range.first_index = uint32(indices);
      range.index_count = uint32(set_indices);
      // The check after these sums assumes the largest vertex, 68 bytes, and 4-byte indices, so it
      // holds for whichever format and index size are used.
      vertices += set_vertices;
      primitives += set_primitives;
      indices += set_indices;
      // Sizes beyond what a device buffer holds would wrap the 32-bit sizes.
      if (vertices * 68 > gfx_max_buffer_size || indices * 4 > gfx_max_buffer_size)
        return false;
    }
    ranges.push_back(range);
  }
  vertex_count = int(vertices);
  primitive_count = int(primitives);
  index_count = int(indices);
  return true;
}

uint d3d_geometry_c::GetUsage() const
{
  return gfx_usage_write_only | (software_processing ? uint(gfx_usage_software_processing) : 0u) |
         (points ? uint(gfx_usage_points) : 0u) | (definition.dynamic ? uint(gfx_usage_dynamic) : 0u);
}

bool d3d_geometry_c::CreateVertexBuffer()
{
  return GfxSucceeded(device->CreateVertexBuffer(uint(vertex_count * vertex_size), GetUsage(), gfx_pool_e::default_pool, vertex_buffer)) &&
         vertex_buffer;
}

bool d3d_geometry_c::CreateIndexBuffer()
{
  gfx_format_e format = index_size == 2 ? gfx_format_e::index16 : gfx_format_e::index32;
  return GfxSucceeded(device->CreateIndexBuffer(uint(index_count * index_size), GetUsage(), format, gfx_pool_e::default_pool, index_buffer)) &&
         index_buffer;
}

bool d3d_geometry_c::WriteVertices()
{
  if (!vertex_buffer)
    return true;
  void* data = nullptr;
  uint size = uint(vertex_count * vertex_size);
  // Discard goes with buffers made with the dynamic usage. The current sets are written again in
  // full, so the old content is not needed.
  if (!GfxSucceeded(vertex_buffer->Lock(0, size, &data, definition.dynamic ? uint(gfx_lock_discard) : 0u)) || !data)
    return false;
  const render_op_t& format = definition.format;
  uint weights = std::min<uint32>(format.blend_weight_count, 3);
  uint texture_sets = std::min<uint32>(format.texture_set_count, 3);
  uint8* out = static_cast<uint8*>(data);
  auto put = [&out](const void* _source, size_t _size) {
    std::memcpy(out, _source, _size);
    out += _size;
  };
  ForEachDrawable(definition, [&](const primitive_set_c& _set) {
    // A packed vertex as large as vertex_t is copied in one block, which works only while vertex_t
    // keeps its fields in the order written below.
    if (vertex_size == int(sizeof(vertex_t))) {
      put(_set.vertices.data(), _set.vertices.size() * sizeof(vertex_t));
      return;
    }
    for (const vertex_t& vertex : _set.vertices) {
      if (format.has_position)
        put(&vertex.position, 12);
      put(vertex.blend_weights, 4 * weights);
      if (format.blend_index_count != 0)
        put(vertex.blend_indices, 4);
      if (format.has_normal)
        put(&vertex.normal, 12);
      if (format.has_color)
        put(&vertex.color, 4);
      put(vertex.texture_coordinates, 8 * texture_sets);
    }
  });
  return GfxSucceeded(vertex_buffer->Unlock());
}

bool d3d_geometry_c::WriteIndices()
{
  if (!index_buffer)
    return true;
  // 16-bit indices cannot address a buffer that has grown past them.
  if (index_size == 2 && vertex_count > 65536)
    return false;
  void* data = nullptr;
  uint size = uint(index_count * index_size);
  if (!GfxSucceeded(index_buffer->Lock(0, size, &data, definition.dynamic ? uint(gfx_lock_discard) : 0u)) || !data)
    return false;
  uint16* out16 = static_cast<uint16*>(data);
  uint32* out32 = static_cast<uint32*>(data);
  uint32 first_vertex = 0;
  ForEachDrawable(definition, [&](const primitive_set_c& _set) {
    const uint32* indices = _set.GetIndices();
    // Must match the test for an indexed set in BuildRanges, or the ranges would point at the
    // wrong indices.
    if (indices && _set.GetIndicesPerPrimitive() != 1) {
      size_t n = size_t(_set.GetIndicesPerPrimitive()) * size_t(_set.GetPrimitiveCount(0));
      for (size_t i = 0; i < n; ++i) {
        // Indices are stored relative to the whole buffer, so Draw passes a base vertex of 0:
        // index 2 of a set that starts at vertex 4 is written as 6.
        if (index_size == 2)
          *out16++ = uint16(indices[i] + first_vertex);
        else
          *out32++ = indices[i] + first_vertex;
      }
    }
    // Advances past sets without indices too, since their vertices take up room in the shared
    // buffer.
    first_vertex += uint32(_set.vertices.size());
  });
  return GfxSucceeded(index_buffer->Unlock());
}

void d3d_geometry_c::Refill()
{
  // Sets that lost their consistency would send indices beyond the
  // vertices to the device.
  if (!device || !definition.Validate() || !BuildRanges()) {
    ReleaseBuffers();
    return;
  }
  // The limits apply even while the buffers are released. A record that began without vertices has
  // limits of 0 and gains no buffers here.
  if (vertex_count > vertex_limit || index_count > index_limit) {
    ReleaseBuffers();
    return;
  }
  bool ok = true;
  // A missing buffer is made for the current count, which may lie below the old limit and becomes
  // the new one.
  if (!vertex_buffer && vertex_count > 0) {
    ok = CreateVertexBuffer();
    vertex_limit = vertex_count;
  }
  if (ok && !index_buffer && vertex_count > 0 && index_count > 0) {
    // Chosen before the buffer is made, because the buffer's format follows from it. An index
    // buffer that still exists keeps its size, hence the check against the vertex count in
    // WriteIndices.
    index_size = vertex_count < 65536 ? 2 : 4;
    ok = CreateIndexBuffer();
    index_limit = index_count;
  }
  // A failure part way could leave vertices and indices out of step, so both buffers go.
  if (!ok || !WriteVertices() || !WriteIndices())
    ReleaseBuffers();
}

bool d3d_geometry_c::Draw(uint _set, int _first, int _count) const
{
  if (!vertex_buffer || !device || _set >= ranges.size())
    return false;
  const geometry_range_t& range = ranges[_set];
  if (range.type == geometry_range_t::not_drawn)
    return false;
  // A start beyond the set or a count past its end would read the next set
  // or beyond the buffers.
  if (_first < 0 || uint32(_first) >= range.primitive_count)
    return false;
  // As uint32 a count of -1 is 4294967295, so the minimum picks the rest of the set: 10 primitives
  // starting from 4 leave 6.
  uint32 count = std::min(uint32(_count), range.primitive_count - uint32(_first));
  if (count == 0)
    return false;
  if (range.index_count > 0) {
    if (!index_buffer)
      return false;
    // The start is counted in indices: primitive 2 of a triangle list whose indices begin at 6
    // starts at 3 * 2 + 6 = 12.
    return GfxSucceeded(device->DrawIndexedPrimitive(gfx_primitive_e(range.type), 0, range.first_vertex, range.vertex_count,
                                                     range.indices_per_primitive * uint32(_first) + range.first_index, count));
  }
  // In a point list or a strip each further primitive starts one vertex later, so _first is added
  // to the vertex as it is.
  return GfxSucceeded(device->DrawPrimitive(gfx_primitive_e(range.type), range.first_vertex + uint32(_first), count));
}

std::vector<gfx_vertex_element_t> MakeVertexElements(int _blend_weights, bool _blend_indices, bool _normal, bool _color,
                                                     int _texture_sets, bool _position2, bool _normal2, bool _ubyte4)
{
  using type_e = gfx_decl_type_e;
  using usage_e = gfx_decl_usage_e;
  std::vector<gfx_vertex_element_t> elements;
  uint16 offset = 0;
  // Each element starts where the one before it ended: with 2 weights, blend indices and a normal
  // the offsets are 0, 12, 20 and 24.
  auto add = [&](type_e _type, usage_e _usage, uint8 _index, uint16 _size) {
    elements.push_back({0, offset, _type, _usage, _index});
    offset = uint16(offset + _size);
  };
  add(type_e::float3, usage_e::position, 0, 12);
  int weights = std::clamp(_blend_weights, 0, 3);
  // Relies on the float types following each other in the enum: 3 weights pick the type two after
  // float1.
  if (weights > 0)
    add(type_e(uint(type_e::float1) + weights - 1), usage_e::blend_weight, 0, uint16(4 * weights));
  // Both types are entered with 4 bytes, so the later offsets do not depend on the choice.
  if (_blend_indices)
    add(_ubyte4 ? type_e::ubyte4 : type_e::color, usage_e::blend_indices, 0, 4);
  if (_normal)
    add(type_e::float3, usage_e::normal, 0, 12);
  if (_color)
    add(type_e::color, usage_e::color, 0, 4);
  for (int set = 0; set < std::clamp(_texture_sets, 0, 3); ++set)
    add(type_e::float2, usage_e::texcoord, uint8(set), 8);
  // Stream 1 counts its own offsets from 0, and usage index 1 keeps its elements apart from those
  // of the first stream.
  if (_position2)
    elements.push_back({1, 0, type_e::float3, usage_e::position, 1});
  if (_normal2)
    elements.push_back({1, uint16(_position2 ? 12 : 0), type_e::float3, usage_e::normal, 1});
  return elements;
}

std::shared_ptr<gfx_vertex_declaration_c> BuildVertexDeclaration(gfx_device_c* _device, int _blend_weights, bool _blend_indices,
                                                                  bool _normal, bool _color, int _texture_sets, bool _position2,
                                                                  bool _normal2, bool _ubyte4)
{
  std::shared_ptr<gfx_vertex_declaration_c> declaration;
  if (!_device ||
      !GfxSucceeded(_device->CreateVertexDeclaration(
          MakeVertexElements(_blend_weights, _blend_indices, _normal, _color, _texture_sets, _position2, _normal2, _ubyte4), declaration)))
    return nullptr;
  return declaration;
}

// Packs the fields as digits of a mixed-radix number with 4 * 2 * 2 * 2 * 4 * 2 * 2 = 512 values,
// so the flags must be 0 or 1. One weight, blend indices, normal, no colour, one texture set and
// no second stream run 1, 3, 7, 14, 57, 114, 228. The clamps to 3 keep a larger count from
// spilling into the next digit.
uint GetVertexDeclarationIndex(const render_op_t& _format, const render_op_t& _second)
{
  uint index = std::min<uint32>(_format.blend_weight_count, 3);
  index = index * 2 + (_format.blend_index_count != 0);
  index = index * 2 + _format.has_normal;
  index = index * 2 + _format.has_color;
  index = index * 4 + std::min<uint32>(_format.texture_set_count, 3);
  index = index * 2 + _second.has_position;
  index = index * 2 + _second.has_normal;
  return index;
}
