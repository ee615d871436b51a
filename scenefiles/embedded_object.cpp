/*
 * Writes and reads length-prefixed object blocks inside an open chunk, checking before a read that
 * the block ends within the chunk.
 */
#include "scenefiles/embedded_object.h"

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "scene/null_object.h"
#include "scenefiles/chunk_saver.h"

void WriteEmbeddedObject(CChunkSaver& _saver, const null_object_c* _object)
{
  ofs_file_c* output = _saver.GetOutput();
  if (output == nullptr)
    return;
  ofs_file_c block;
  if (_object != nullptr)
    _object->Write(block);
  *output << block;
}

bool ReadEmbeddedBlock(CChunkSaver& _saver, ifs_file_c& _block)
{
  ifs_file_c* input = _saver.GetInput();
  if (input == nullptr || !_saver.IsFound())
    return false;
  const uint64 end = _saver.GetChunkEnd();
  // Position 13 rounds up to 16; a length of 20 then needs a chunk end of at least 40. The 64-bit
  // sums cannot wrap.
  const uint64 length_at = (uint64(input->GetPosition()) + 3) / 4 * 4;
  if (length_at + 4 > end)
    return false;
  input->Seek(static_cast<int>(length_at), 0);
  const uint64 length = input->PeekDword();
  if (length_at + 4 + length > end)
    return false;
  *input >> _block;
  return true;
}
