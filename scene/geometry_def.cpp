#include "scene/geometry_def.h"

#include <algorithm>
#include <memory>

#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "scene/chunk.h"
#include "scene/name.h"
#include "scene/primitive_set.h"

namespace {

// Bytes the declared components of one vertex take at the least (alignment
// gaps come on top).
uint64 PackedVertexSize(const render_op_t& _format)
{
  return (_format.has_position ? 12 : 0) + 4 * uint64{_format.blend_weight_count} + _format.blend_index_count +
         (_format.has_normal ? 12 : 0) + (_format.has_color ? 4 : 0) + 8 * uint64{_format.texture_set_count};
}

void WriteVertex(ofs_file_c& _file, const render_op_t& _format, const vertex_t& _vertex)
{
  if (_format.has_position) _file << _vertex.position.x << _vertex.position.y << _vertex.position.z;
  for (uint i = 0; i < _format.blend_weight_count; ++i) _file << _vertex.blend_weights[i];
  for (uint i = 0; i < _format.blend_index_count; ++i) _file << _vertex.blend_indices[i];
  if (_format.has_normal) _file << _vertex.normal.x << _vertex.normal.y << _vertex.normal.z;
  if (_format.has_color) _file << _vertex.color.GetValue();
  for (uint i = 0; i < _format.texture_set_count; ++i)
    _file << _vertex.texture_coordinates[i].x << _vertex.texture_coordinates[i].y;
}

// Reads inside a set, where every value must be there: the counts before
// promised it.
class strict_reader_c {
public:
  explicit strict_reader_c(ifs_file_c& _file) : file(_file) {}

  template <typename value_t>
  value_t Take()
  {
    const uint before = file.GetPosition();
    value_t value{};
    file >> value;
    if (file.GetPosition() == before) Fail(file_error_c::cause_unexpected_end_of_file);
    return value;
  }

  void TakeVertex(const render_op_t& _format, vertex_t& _vertex)
  {
    if (_format.has_position) TakeFloats(&_vertex.position.x, 3);
    TakeFloats(_vertex.blend_weights, _format.blend_weight_count);
    for (uint i = 0; i < _format.blend_index_count; ++i) _vertex.blend_indices[i] = Take<uint8>();
    if (_format.has_normal) TakeFloats(&_vertex.normal.x, 3);
    if (_format.has_color) _vertex.color = bgra_c(Take<uint32>());
    for (uint i = 0; i < _format.texture_set_count; ++i) TakeFloats(&_vertex.texture_coordinates[i].x, 2);
  }

  // Refuses counts whose data cannot fit in what remains: a corrupt count
  // must never size an array.
  void CheckFits(uint64 _bytes)
  {
    if (_bytes > file.GetRemaining()) Fail(file_error_c::cause_unexpected_end_of_file);
  }

  [[noreturn]] void Fail(file_error_c::cause_e _cause) { throw file_error_c(file.GetPath(), _cause); }

private:
  void TakeFloats(float* _values, uint _count)
  {
    for (uint i = 0; i < _count; ++i) _values[i] = Take<float>();
  }

  ifs_file_c& file;
};

primitive_set_ptr_c ReadPrimitiveSet(ifs_file_c& _file, const render_op_t& _format)
{
  strict_reader_c reader(_file);
  const uint32 indices_per_primitive = reader.Take<uint32>();
  const uint32 vertex_count = reader.Take<uint32>();
  const uint32 primitive_count = reader.Take<uint32>();
  if (indices_per_primitive < 1 || indices_per_primitive > 3) reader.Fail(file_error_c::cause_invalid_data);

  // A format that stores nothing per vertex is still held to a byte per
  // vertex, so that no count allocates beyond what the file can justify.
  const uint64 vertex_size = std::max<uint64>(PackedVertexSize(_format), 1);
  const uint64 index_count = uint64{primitive_count} * indices_per_primitive;
  reader.CheckFits(vertex_count * vertex_size + index_count * sizeof(uint32));
  // A vertex in memory takes many times its packed bytes: the arrays ask
  // the memory ceiling before they are made.
  memory_ceiling_c::Ask(size_t(vertex_count * sizeof(vertex_t) + index_count * sizeof(uint32)));

  primitive_set_ptr_c set;
  if (indices_per_primitive == 1) {
    auto points = std::make_shared<point_set_c>();
    points->indices.resize(primitive_count);
    set = std::move(points);
  } else if (indices_per_primitive == 2) {
    auto lines = std::make_shared<line_set_c>();
    lines->lines.resize(primitive_count);
    set = std::move(lines);
  } else {
    auto triangles = std::make_shared<triangle_set_c>();
    triangles->triangles.resize(primitive_count);
    set = std::move(triangles);
  }
  set->vertices.resize(vertex_count);
  for (vertex_t& vertex : set->vertices) reader.TakeVertex(_format, vertex);
  uint32* indices = set->GetIndices();
  for (uint64 i = 0; i < index_count; ++i) indices[i] = reader.Take<uint32>();

  // Indices from a file are checked here, where they come in, not first
  // when a renderer builds the geometry: a mesh without a renderer would
  // otherwise hand them unchecked to ray tests and collision builders.
  if (!set->Validate()) reader.Fail(file_error_c::cause_invalid_data);
  return set;
}

} // namespace

bool render_op_t::Validate() const
{
  return blend_weight_count <= max_blend_weights && blend_index_count <= max_blend_indices &&
         (blend_index_count == 0 || blend_index_count == blend_weight_count + 1) &&
         texture_set_count <= max_texture_sets;
}

geometry_def_c::geometry_def_c(const char* _name) : name(_name != nullptr ? _name : unnamed_object_name) {}

string_c geometry_def_c::GetKey() const
{
  // The name goes in whole: a key cut at a length limit would let two
  // long names share one device geometry.
  string_c key("Geometry={\"");
  key += name;
  key += Format("\" {%d %d %d %d %d %d} %d %d %d %d}", int(format.has_position), int(format.blend_weight_count),
                int(format.blend_index_count), int(format.has_normal), int(format.has_color),
                int(format.texture_set_count), int(dynamic), int(vertex_shader), int(morph), int(weight_map_count));
  return key;
}

bool geometry_def_c::Validate() const
{
  if (!format.Validate()) return false;
  for (const primitive_set_ptr_c& set : primitive_sets)
    if (!set->Validate()) return false;
  return true;
}

void geometry_def_c::Weld() const
{
  if (!weld) return;
  for (const primitive_set_ptr_c& set : primitive_sets) set->RemoveDuplicateVertices();
  weld = false;
}

int geometry_def_c::GetVertexCount() const
{
  int count = 0;
  for (const primitive_set_ptr_c& set : primitive_sets) count += static_cast<int>(set->vertices.size());
  return count;
}

int geometry_def_c::GetPrimitiveCount(int _kind) const
{
  int count = 0;
  for (const primitive_set_ptr_c& set : primitive_sets) count += set->GetPrimitiveCount(_kind);
  return count;
}

void geometry_def_c::Write(ofs_file_c& _file) const
{
  ofs_file_c block;
  block << name;
  ofs_file_c format_block;
  format_block << format.has_position << uint(format.blend_weight_count) << uint(format.blend_index_count)
               << format.has_normal << format.has_color << uint(format.texture_set_count);
  block << format_block;
  block << dynamic << vertex_shader << morph << uint(weight_map_count) << weld;
  block << uint(primitive_sets.size());
  for (const primitive_set_ptr_c& set : primitive_sets) {
    const uint32 indices_per_primitive = static_cast<uint32>(set->GetIndicesPerPrimitive());
    const uint32* indices = set->GetIndices();
    const uint32 primitive_count = indices != nullptr ? static_cast<uint32>(set->GetPrimitiveCount(0)) : 0;
    block << uint(indices_per_primitive) << uint(set->vertices.size()) << uint(primitive_count);
    for (const vertex_t& vertex : set->vertices) WriteVertex(block, format, vertex);
    for (uint64 i = 0; i < uint64{primitive_count} * indices_per_primitive; ++i) block << uint(indices[i]);
  }
  _file << block;
}

void geometry_def_c::Read(ifs_file_c& _file)
{
  ifs_file_c block;
  ReadBlock(_file, block);

  geometry_def_c result(*this);
  result.primitive_sets.clear();
  block >> result.name;
  ifs_file_c format_block;
  ReadBlock(block, format_block);
  format_block >> result.format.has_position >> result.format.blend_weight_count >>
      result.format.blend_index_count >> result.format.has_normal >> result.format.has_color >>
      result.format.texture_set_count;
  block >> result.dynamic >> result.vertex_shader >> result.morph >> result.weight_map_count >> result.weld;
  uint32 set_count = 0;
  block >> set_count;

  strict_reader_c reader(block);
  // The format decides how many values each vertex reads.
  if (!result.format.Validate()) reader.Fail(file_error_c::cause_invalid_data);
  if (result.weight_map_count > max_weight_map_count) reader.Fail(file_error_c::cause_invalid_data);
  // Every set begins with three counts.
  reader.CheckFits(uint64{set_count} * 3 * sizeof(uint32));
  result.primitive_sets.reserve(set_count);
  for (uint32 i = 0; i < set_count; ++i) result.primitive_sets.push_back(ReadPrimitiveSet(block, result.format));
  *this = std::move(result);
}
