// Feeds arbitrary bytes to the "MESH" chunk reader as the chunk's body, so
// the fuzzer starts inside the geometry block. A mesh that reads must hold
// consistent sets; it is then welded, given texture coordinates, written
// and read back.
#include "foundation/file_error.h"
#include "scene/chunk.h"
#include "scene/mesh.h"
#include "support/exact_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<mesh_c> ReadMesh(const ofs_file_c& _file)
{
  // A memory file keeps spare capacity after its bytes, where an over-read
  // would go unseen: the reader gets a block of exactly the chunk's size.
  const velmora_test::exact_bytes_c bytes(_file.GetData(), _file.GetSize());
  ifs_file_c in = bytes.MakeInput();
  try {
    return std::unique_ptr<mesh_c>(mesh_c::Read(in, nullptr));
  } catch (const file_error_c&) {
    return nullptr;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  ofs_file_c body;
  body.Write(_data, static_cast<uint>(_size));
  ofs_file_c chunk;
  WriteChunk(chunk, mesh_chunk, body);
  const std::unique_ptr<mesh_c> mesh = ReadMesh(chunk);
  if (mesh == nullptr) return 0;
  const geometry_def_c& geometry = mesh->GetGeometry();
  for (const primitive_set_ptr_c& set : geometry.primitive_sets)
    if (!set->Validate()) std::abort();

  geometry.weld = true;
  geometry.Weld();
  uv_projection_t projection;
  projection.mode = uv_projection_spherical;
  for (const primitive_set_ptr_c& set : geometry.primitive_sets) {
    if (!set->Validate()) std::abort();
    set->ProjectTextureCoordinates(0, projection);
  }

  // A format that stores nothing per vertex cannot justify its vertex
  // count by bytes, so only geometry that stores something must come back.
  const render_op_t& format = geometry.format;
  if (!format.has_position && format.blend_weight_count == 0 && format.blend_index_count == 0 &&
      !format.has_normal && !format.has_color && format.texture_set_count == 0)
    return 0;
  ofs_file_c written;
  mesh->Write(written);
  const std::unique_ptr<mesh_c> again = ReadMesh(written);
  if (again == nullptr || again->GetGeometry().GetVertexCount() != geometry.GetVertexCount()) std::abort();
  return 0;
}
