#include "scene/chunk.h"

#include "foundation/usage_record.h"

#include <cstring>

namespace {

// A chunk header or block that does not fit in its container.
[[noreturn]] void ThrowTruncated(const ifs_file_c& _file)
{
  throw file_error_c(_file.GetPath(), file_error_c::cause_unexpected_end_of_file);
}

// The offset of the next chunk: chunks start 4-aligned whatever the packing.
uint64 ChunkOffset(const ifs_file_c& _file)
{
  return (static_cast<uint64>(_file.GetPosition()) + 3) & ~uint64{3};
}

// Moves past the padding before a chunk and its tag (at most 7 bytes, so
// the relative seek never meets the int range).
void SkipToAfterTag(ifs_file_c& _file)
{
  _file.Seek(static_cast<int>(ChunkOffset(_file) - _file.GetPosition()) + 4, 1);
}

// Reads a block that must lie whole inside the file; false (empty block)
// when not even the length word is left.
bool ReadWholeBlock(ifs_file_c& _file, ifs_file_c& _block)
{
  const uint8* length_at = _file.PeekAligned(sizeof(uint32));
  const std::optional<uint32> length = _file.PeekValue<uint32>();
  if (!length) {
    _block = ifs_file_c();
    return false;
  }
  const uint64 end = static_cast<uint64>(length_at - _file.GetData()) + sizeof(*length) + *length;
  if (end > _file.GetSize()) ThrowTruncated(_file);
  _file >> _block;
  return true;
}

// After a matching tag: the version and the body block, both required.
uint32 ReadChunkHeaderRest(ifs_file_c& _file, ifs_file_c& _body)
{
  uint32 version;
  if (_file.GetRemaining() < sizeof(version) + sizeof(uint32)) ThrowTruncated(_file);
  version = _file.ReadDword();
  ReadWholeBlock(_file, _body);
  return version;
}

const foreign_scene_reader_c*& ForeignSceneReaderSlot(int _format)
{
  static const foreign_scene_reader_c* readers[foreign_scene_format_count] = {};
  return readers[_format];
}

} // namespace

bool IsClassChunkTag(uint32 _tag)
{
  for (int i = 0; i < 4; ++i) {
    const uint8 letter = static_cast<uint8>(_tag >> (8 * i));
    if (letter < 'A' || letter > 'Z') return false;
  }
  return true;
}

string_c GetChunkTagText(uint32 _tag)
{
  char letters[5];
  for (int i = 0; i < 4; ++i) {
    const char letter = static_cast<char>(_tag >> (8 * i));
    letters[i] = letter >= 0x20 && letter < 0x7F ? letter : '?';
  }
  letters[4] = '\0';
  return string_c(letters);
}

const chunk_type_t* FindChunkType(uint32 _tag)
{
  for (const chunk_type_t& type : chunk_types)
    if (type.tag == _tag) return &type;
  return nullptr;
}

void CountChunkFileRead()
{
  usage_record_c::Count("reader", "k7s");
}

void WriteChunk(ofs_file_c& _file, const chunk_type_t& _type, const ofs_file_c& _body)
{
  while (_file.GetPosition() % 4 != 0) _file.WriteByte(0);
  _file.WriteDword(_type.tag);
  _file.WriteDword(_type.version);
  _file << _body;
}

void WriteSubChunk(ofs_file_c& _file, uint32 _tag, const ofs_file_c& _content)
{
  _file << static_cast<uint>(_tag);
  _file << _content;
}

bool PeekChunkTag(const ifs_file_c& _file, uint32& _tag)
{
  const uint64 offset = ChunkOffset(_file);
  if (offset + sizeof(_tag) > _file.GetSize()) return false;
  std::memcpy(&_tag, _file.GetData() + offset, sizeof(_tag));
  return true;
}

chunk_open_e OpenChunk(ifs_file_c& _file, const chunk_type_t& _type, ifs_file_c& _body)
{
  uint32 tag;
  if (!PeekChunkTag(_file, tag) || tag != _type.tag) return chunk_open_e::absent;
  SkipToAfterTag(_file);
  if (ReadChunkHeaderRest(_file, _body) != _type.version) {
    _body = ifs_file_c();
    return chunk_open_e::refused;
  }
  // Each chunk opened becomes an object: a file of millions of them ends
  // at the memory ceiling as they are built, not after.
  memory_ceiling_c::CheckBuilding();
  return chunk_open_e::opened;
}

bool ReadBlock(ifs_file_c& _file, ifs_file_c& _block)
{
  return ReadWholeBlock(_file, _block);
}

bool ReadSubChunk(ifs_file_c& _file, uint32& _tag, ifs_file_c& _block)
{
  uint32 tag;
  if (PeekChunkTag(_file, tag) && IsClassChunkTag(tag)) {
    SkipToAfterTag(_file);
    ReadChunkHeaderRest(_file, _block);
    _block = ifs_file_c();
    _tag = tag;
    return true;
  }
  if (!_file.PeekValue<uint32>()) return false;
  uint value = 0;
  _file >> value;
  _tag = value;
  if (!ReadWholeBlock(_file, _block)) ThrowTruncated(_file);
  return true;
}

void RegisterForeignSceneReader(foreign_scene_format_e _format, const foreign_scene_reader_c* _reader)
{
  if (_format < 0 || _format >= foreign_scene_format_count) return;
  ForeignSceneReaderSlot(_format) = _reader;
}

const foreign_scene_reader_c* GetForeignSceneReader(foreign_scene_format_e _format)
{
  if (_format < 0 || _format >= foreign_scene_format_count) return nullptr;
  return ForeignSceneReaderSlot(_format);
}

const foreign_scene_reader_c* FindForeignSceneReader(const ifs_file_c& _file)
{
  for (int format = 0; format < foreign_scene_format_count; ++format) {
    const foreign_scene_reader_c* reader = ForeignSceneReaderSlot(format);
    if (reader != nullptr && reader->Probe(_file)) return reader;
  }
  return nullptr;
}

string_c GetSceneFileTitle(const char* _path)
{
  if (_path == nullptr) return string_c();
  // The file shell takes either separator, so either ends a folder.
  const char* title = _path;
  for (const char* p = _path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') title = p + 1;
  const char* dot = std::strrchr(title, '.');
  return dot != nullptr ? string_c(std::string(title, dot)) : string_c(title);
}
