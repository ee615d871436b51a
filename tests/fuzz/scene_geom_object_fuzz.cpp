// Feeds arbitrary bytes to the "GEOM" chunk reader as the chunk's body. An
// object that reads has its derived data built (box, skeleton, shadow
// volume), is copied, written and read back: the copy of an object with
// meshes must write the same bytes, and what reads back must hold as many
// members.
#include "foundation/file_error.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/geom_object.h"
#include "support/exact_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<geom_object_c> ReadObject(const ofs_file_c& _file)
{
  // A memory file keeps spare capacity after its bytes, where an over-read
  // would go unseen: the reader gets a block of exactly the chunk's size.
  const velmora_test::exact_bytes_c bytes(_file.GetData(), _file.GetSize());
  ifs_file_c in = bytes.MakeInput();
  try {
    return std::unique_ptr<geom_object_c>(geom_object_c::Read(in, nullptr, 0));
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
  WriteChunk(chunk, geom_object_chunk, body);
  const std::unique_ptr<geom_object_c> object = ReadObject(chunk);
  if (object == nullptr) return 0;

  camera_c camera("eye");
  camera.CalculateProjection(64, 48, 1.0f, 0.1f, 100.0f);
  object->CalculateWorldTransformation(nullptr);
  object->GetBoundingBox();
  object->SetFlags(object_shadow_casting);
  std::vector<null_object_c*> list;
  object->CollectShadowCasters(list, camera);
  object->Cull(list, list, nullptr, camera, 0, 0);

  ofs_file_c written;
  object->Write(written);
  const std::unique_ptr<null_object_c> copy(object->Clone());
  ofs_file_c copy_written;
  copy->Write(copy_written);
  // Without meshes the object keeps the box its file stored, which a copy
  // computes afresh; otherwise the bytes must agree.
  if (object->GetMeshCount() > 0 && (written.GetSize() != copy_written.GetSize() ||
                                     std::memcmp(written.GetData(), copy_written.GetData(), written.GetSize()) != 0))
    std::abort();

  const std::unique_ptr<geom_object_c> again = ReadObject(written);
  if (again != nullptr && (again->GetMeshCount() != object->GetMeshCount() ||
                           again->GetMaterialCount() != object->GetMaterialCount() ||
                           again->GetBoneCount() != object->GetBoneCount()))
    std::abort();
  return 0;
}
