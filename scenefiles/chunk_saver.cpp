/*
 * Stores and finds tagged records through one set of calls that serves both saving and loading.
 * Each public exchange packs its arguments into an operation, and Exchange hands it to the save or
 * the load routine by mode. Saving appends records and fills in a chunk's size when the chunk
 * ends. Loading searches the children of the innermost open chunk, tracked by a stack of levels
 * whose index, -1 at the top, both directions share. Open or OpenBuffer comes first, BeginChunk
 * and EndChunk must pair up, and Close completes the output.
 */
#include "scenefiles/chunk_saver.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "foundation/file_error.h"
#include "foundation/file_name.h"
#include "foundation/memory_ceiling.h"

namespace {

constexpr int header_size = 8;
constexpr const char* buffer_path = "CChunkSaver <buffer>";

} // namespace

uint32 ChunkTagOf(const char* _tag)
{
  uint8 bytes[4] = {};
  // The loop stops at the terminator, so a short text is not read past its end: "ab" gives the
  // bytes 61 62 00 00. Characters after the fourth are ignored, so tags must differ within their
  // first four.
  for (int i = 0; _tag != nullptr && i < 4 && _tag[i] != '\0'; ++i)
    bytes[i] = static_cast<uint8>(_tag[i]);
  uint32 tag;
  std::memcpy(&tag, bytes, sizeof(tag));
  return tag;
}

CChunkSaver::~CChunkSaver() noexcept(false)
{
  Close();
}

bool CChunkSaver::Open(int _mode, const char* _path)
{
  // This stands outside the try below, so a failed write of the previous output raises from Open
  // instead of returning false.
  Close();
  const char* name = _path != nullptr ? _path : "";
  // strncpy adds no terminator when the name fills the 259 bytes, hence the explicit zero in the
  // last one.
  std::strncpy(path, name, sizeof(path) - 1);
  path[sizeof(path) - 1] = '\0';
  mode = _mode;
  level = -1;
  ForgetLevels();
  headers_read = 0;
  found_size = 0;
  try {
    if (_mode == mode_save)
      output = std::make_unique<ofs_file_c>(name);
    else if (_mode == mode_load)
      input = std::make_unique<ifs_file_c>(name);
  } catch (const file_error_c&) {
    // The caller turns the refusal into its own error ("File not found").
    output.reset();
    input.reset();
    return false;
  }
  return true;
}

bool CChunkSaver::OpenBuffer(int _mode, const void* _data, int _size)
{
  Close();
  // The name is short, so strncpy itself fills the rest of the array with zeros.
  std::strncpy(path, buffer_path, sizeof(path) - 1);
  mode = _mode;
  level = -1;
  ForgetLevels();
  headers_read = 0;
  found_size = 0;
  try {
    if (_mode == mode_save) {
      output = std::make_unique<ofs_file_c>();
    } else if (_mode == mode_load) {
      // The size is tested while still signed, since a negative one would become a huge count in
      // the cast below. The catch turns this throw into false.
      if (_data == nullptr || _size <= 0)
        throw file_error_c(buffer_path, file_error_c::cause_unspecified, "Invalid buffer.");
      input = std::make_unique<ifs_file_c>(_data, static_cast<uint>(_size));
    }
  } catch (const file_error_c&) {
    output.reset();
    input.reset();
    return false;
  }
  return true;
}

void CChunkSaver::Close()
{
  // The state is reset before the output is deleted, so if that write raises, the saver is already
  // closed and the destructor's own Close finds nothing left to do. A chunk still open here keeps
  // its placeholder size, so each BeginChunk needs its EndChunk first.
  level = -1;
  mode = mode_closed;
  ForgetLevels();
  input.reset();
  // Deleting a named output file writes it, and that may raise; a plain
  // delete lets it (unique_ptr's reset may not).
  ofs_file_c* file = output.release();
  delete file;
}

bool CChunkSaver::BeginChunk(const char* _tag)
{
  Exchange({operation_begin, _tag, 0, nullptr, data_fixed});
  return IsFound();
}

void CChunkSaver::EndChunk()
{
  Exchange({operation_end, nullptr, 0, nullptr, data_fixed});
}

bool CChunkSaver::ExchangeData(const char* _tag, void* _data, int _size)
{
  // When loading this starts as false, and LoadOperation sets it only once the record is found, so
  // an earlier exchange's result cannot leak into this one.
  data_found = mode == mode_save;
  Exchange({operation_data, _tag, _size, _data, data_fixed});
  return data_found;
}

bool CChunkSaver::ExchangeString(const char* _tag, std::string& _text)
{
  data_found = mode == mode_save;
  Exchange({operation_data, _tag, 0, &_text, data_std_string});
  return data_found;
}

bool CChunkSaver::ExchangeString(const char* _tag, string_c& _text)
{
  data_found = mode == mode_save;
  Exchange({operation_data, _tag, 0, &_text, data_string});
  return data_found;
}

void CChunkSaver::ExchangeFileName(const char* _tag, std::string& _name)
{
  Exchange({operation_data, _tag, 0, &_name, data_std_string, true});
}

void CChunkSaver::ExchangeFileName(const char* _tag, string_c& _name)
{
  Exchange({operation_data, _tag, 0, &_name, data_string, true});
}

bool CChunkSaver::IsFound() const
{
  if (mode == mode_save)
    return true;
  return level < 0 || !levels[level].missing;
}

uint CChunkSaver::GetChunkEnd() const
{
  if (input == nullptr)
    return 0;
  if (level < 0)
    return input->GetSize();
  if (levels[level].missing)
    return 0;
  // While loading, start is the first payload byte: a payload of 20 bytes starting at 8 ends at
  // 28.
  return static_cast<uint>(levels[level].start) + static_cast<uint>(levels[level].size);
}

uint CChunkSaver::GetChunkSize() const
{
  if (input == nullptr)
    return 0;
  if (level < 0)
    return input->GetSize();
  return levels[level].missing ? 0 : static_cast<uint>(levels[level].size);
}

void CChunkSaver::Exchange(const operation_t& _operation)
{
  const bool opening = _operation.operation == operation_begin;
  // Checked before anything is written or the level changes; the last usable index is 62.
  if (opening && level + 1 >= max_levels)
    throw std::logic_error("CChunkSaver: too many nested chunks");
  // Each record read opens a chunk: a file of millions of records ends at
  // the memory ceiling as they are built, not after.
  if (opening && mode == mode_load)
    memory_ceiling_c::CheckBuilding();
  if (_operation.operation == operation_end && level < 0)
    return;
  // A closed saver also takes the load path, where the lack of an input makes each chunk count as
  // missing while begin and end still balance.
  if (mode == mode_save)
    SaveOperation(_operation);
  else
    LoadOperation(_operation);
}

void CChunkSaver::SaveOperation(const operation_t& _operation)
{
  switch (_operation.operation) {
  case operation_begin: {
    WriteTag(_operation.tag);
    // The payload size is unknown until the chunk ends, so this value holds its place. Read as a
    // signed size it is -1, which ReadHeader refuses.
    const uint32 open_size = 0xFFFFFFFFu;
    WriteBytes(&open_size, 4);
    chunk_level_t& opened = levels[++level];
    opened.start = GetPosition() - 4;
    opened.missing = false;
    opened.size = 0;
    break;
  }
  case operation_end: {
    const int end = GetPosition();
    // For a chunk begun at offset 0, start is 4. One child with 12 bytes of payload takes 20, so
    // end is 28 and the size is 28 - 4 - 4 = 20.
    const int32 size = end - levels[level].start - 4;
    Seek(levels[level].start, 0);
    WriteBytes(&size, 4);
    // Without the return to the end, the next record would overwrite the chunk's first child.
    Seek(end, 0);
    --level;
    break;
  }
  case operation_data: {
    const void* bytes = _operation.data;
    int32 size = std::max(_operation.size, 0);
    if (_operation.kind == data_std_string) {
      const std::string& text = *static_cast<const std::string*>(_operation.data);
      bytes = text.c_str();
      // The terminator is counted, so "abc" takes 4 bytes and an empty text 1.
      size = static_cast<int32>(text.size() + 1);
    } else if (_operation.kind == data_string) {
      const string_c& text = *static_cast<const string_c*>(_operation.data);
      bytes = text.GetData();
      size = static_cast<int32>(text.GetLength() + 1);
    }
    if (bytes == nullptr)
      size = 0;  // a record must never claim bytes that are not written
    WriteTag(_operation.tag);
    WriteBytes(&size, 4);
    WriteBytes(bytes, size);
    break;
  }
  }
}

void CChunkSaver::LoadOperation(const operation_t& _operation)
{
  // Absence passes down: nothing is searched inside a missing chunk, so its fields cannot match
  // records of the chunk around it.
  const bool inside_missing = input == nullptr || (level >= 0 && levels[level].missing);
  switch (_operation.operation) {
  case operation_begin: {
    // The search runs among the children of the chunk that is open now.
    const bool found = !inside_missing && FindChunk(_operation.tag);
    // The level rises only after the search, because FindChunk works on the current level. It
    // rises for a missing chunk too, so that EndChunk has a level to close.
    chunk_level_t& opened = levels[++level];
    opened.missing = !found;
    opened.start = found ? GetPosition() : 0;
    opened.size = found ? found_size : 0;
    opened.cursor = static_cast<uint>(opened.start);
    // Level slots are reused by later chunks. Tags left from an earlier one would make a first
    // read look like a run, and its index would point at the wrong children.
    opened.found_tags.clear();
    opened.index.reset();
    break;
  }
  case operation_end: {
    // The enclosing chunk's read position moved past this one when it was
    // found.
    chunk_level_t& closed = levels[level];
    if (!closed.missing)
      Seek(closed.start + closed.size, 0);
    closed.found_tags.clear();
    closed.index.reset();
    --level;
    break;
  }
  case operation_data:
    if (!inside_missing && FindChunk(_operation.tag)) {
      data_found = true;
      LoadData(_operation);
      Seek(static_cast<int>(CurrentLevel().cursor), 0);
    }
    break;
  }
}

void CChunkSaver::LoadData(const operation_t& _operation)
{
  if (_operation.kind == data_fixed) {
    // A record shorter than the value fills only its beginning, and a null target skips the
    // payload.
    if (_operation.data != nullptr)
      ReadBytes(_operation.data, std::min(found_size, std::max(_operation.size, 0)));
    return;
  }
  // FindChunk checked that the payload lies inside the data.
  std::vector<char> payload(static_cast<size_t>(found_size));
  ReadBytes(payload.data(), found_size);
  // The check needs the whole payload, because the cut at the first zero below would hide whatever
  // follows it.
  if (_operation.file_name)
    CheckTerminatedFileName(std::string_view(payload.data(), payload.size()), path);
  const size_t length = std::find(payload.begin(), payload.end(), '\0') - payload.begin();
  if (_operation.kind == data_std_string)
    static_cast<std::string*>(_operation.data)->assign(payload.data(), length);
  else
    *static_cast<string_c*>(_operation.data) = std::string(payload.data(), length);
}

bool CChunkSaver::ReadHeader(uint _offset, uint _limit, uint32& _tag, int& _size)
{
  // The sums are made in 64 bits so that a large offset or size cannot wrap round and pass. With a
  // limit of 28, a header at 20 fits only with size 0.
  if (static_cast<uint64>(_offset) + header_size > _limit)
    return false;
  ++headers_read;
  // Reads the bytes directly, without moving the file position, so a failed search leaves it where
  // it was.
  const uint8* header = input->GetData() + _offset;
  std::memcpy(&_tag, header, 4);
  std::memcpy(&_size, header + 4, 4);
  return _size >= 0 && static_cast<uint64>(_offset) + header_size + static_cast<uint64>(_size) <= _limit;
}

bool CChunkSaver::FindChunk(const char* _tag)
{
  const uint32 wanted = ChunkTagOf(_tag);
  chunk_level_t& current = CurrentLevel();
  const uint limit = GetChunkEnd();
  const bool run = current.found_tags.count(wanted) != 0;
  uint32 tag;
  int size;
  // Records read in the written order are found here with one header read.
  uint offset = current.cursor;
  if (!ReadHeader(offset, limit, tag, size) || tag != wanted) {
    // The index starts at the chunk's first child, not at the read position, so fields stored
    // earlier than the reader asks for them are found too.
    if (current.index == nullptr)
      current.index = BuildIndex(level >= 0 ? static_cast<uint>(current.start) : 0, limit);
    const auto entry = current.index->tags.find(wanted);
    if (entry == current.index->tags.end())
      return false;
    // Take tag A at 8 and 32 and tag B at 20, each with 4 bytes of payload. The first A moves the
    // cursor to 20; the second finds B there, and the first A offset above 20 is 32. A third finds
    // nothing after 44.
    const auto first = current.index->offsets.begin() + entry->second.first;
    const auto end = current.index->offsets.begin() + entry->second.second;
    // A run goes on after the read position; a field is the chunk's first
    // record with its tag.
    const auto chosen = run ? std::upper_bound(first, end, current.cursor) : first;
    if (chosen == end || !ReadHeader(*chosen, limit, tag, size))
      return false;
    offset = *chosen;
  }
  Seek(static_cast<int>(offset) + header_size, 0);
  found_size = size;
  // The cursor passes the whole record, children included, so the parent resumes at the next
  // sibling however much of this one is read.
  current.cursor = offset + header_size + static_cast<uint>(size);
  current.found_tags.insert(wanted);
  return true;
}

std::unique_ptr<CChunkSaver::child_index_t> CChunkSaver::BuildIndex(uint _begin, uint _limit)
{
  uint32 tag;
  int size;
  // Each step moves on by at least a header, and a record that does not fit
  // its parent ends the walk, so it stays inside the data and ends.
  const auto next = [](uint _offset, int _size) { return _offset + header_size + static_cast<uint>(_size); };
  size_t count = 0;
  // This first walk only counts, so that the memory can be asked for before any is allocated.
  for (uint offset = _begin; ReadHeader(offset, _limit, tag, size); offset = next(offset, size))
    ++count;
  // Each child: its tag and offset while the index is built, its offset in
  // the index and at most one map entry of its own.
  constexpr size_t bytes_per_child = 2 * sizeof(uint32) + sizeof(uint32) + 48;
  memory_ceiling_c::AskFor(count, bytes_per_child);

  auto index = std::make_unique<child_index_t>();
  std::vector<std::pair<uint32, uint32>> children;
  children.reserve(count);
  for (uint offset = _begin; children.size() < count && ReadHeader(offset, _limit, tag, size);
       offset = next(offset, size)) {
    children.emplace_back(tag, offset);
    // For now the second number of the pair is a plain count, starting from the zero of a new map
    // entry.
    ++index->tags[tag].second;
  }
  // Each tag's share of the offsets, then the offsets in stored order.
  uint32 filled = 0;
  // Counts become start positions, and second becomes the next free slot. With A twice and B once,
  // and A visited first, A starts at 0 and B at 2.
  for (auto& [key, range] : index->tags) {
    range.first = filled;
    filled += range.second;
    range.second = range.first;
  }
  index->offsets.resize(children.size());
  // Filling moves each second up to the end of its range. A at 8, B at 20 and A at 32 give the
  // offsets 8, 32, 20, with A in [0, 2) and B in [2, 3).
  for (const auto& [key, offset] : children)
    index->offsets[index->tags[key].second++] = offset;
  return index;
}

void CChunkSaver::ForgetLevels()
{
  top.cursor = 0;
  top.found_tags.clear();
  top.index.reset();
  for (chunk_level_t& known : levels) {
    known.found_tags.clear();
    known.index.reset();
  }
}

int CChunkSaver::GetPosition() const
{
  if (output != nullptr)
    return static_cast<int>(output->GetPosition());
  if (input != nullptr)
    return static_cast<int>(input->GetPosition());
  return 0;
}

void CChunkSaver::Seek(int _offset, int _origin)
{
  if (output != nullptr)
    output->Seek(_offset, _origin);
  else if (input != nullptr)
    input->Seek(_offset, _origin);
}

void CChunkSaver::WriteBytes(const void* _bytes, int _count)
{
  if (output != nullptr && _count > 0)
    output->Write(_bytes, static_cast<uint>(_count));
}

int CChunkSaver::ReadBytes(void* _bytes, int _count)
{
  if (input == nullptr || _count <= 0)
    return 0;
  return static_cast<int>(input->Read(_bytes, static_cast<uint>(_count)));
}

void CChunkSaver::WriteTag(const char* _tag)
{
  const uint32 tag = ChunkTagOf(_tag);
  WriteBytes(&tag, 4);
}

void ExchangeVector3(CChunkSaver& _saver, const char* _tag, vector3_c& _value)
{
  // The copy starts from the current value, so an absent record changes nothing and one of 4 bytes
  // replaces only x.
  float components[3] = {_value.x, _value.y, _value.z};
  _saver.ExchangeData(_tag, components, sizeof(components));
  _value = vector3_c(components[0], components[1], components[2]);
}

void ExchangeEuler(CChunkSaver& _saver, const char* _tag, euler_c& _value)
{
  float components[3] = {_value.heading, _value.pitch, _value.bank};
  _saver.ExchangeData(_tag, components, sizeof(components));
  _value = euler_c(components[0], components[1], components[2]);
}

void ExchangeBool(CChunkSaver& _saver, const char* _tag, bool& _value)
{
  uint8 byte = _value ? 1 : 0;
  _saver.ExchangeData(_tag, &byte, 1);
  // A loaded byte other than 0 counts as true, so 2 reads as true.
  _value = byte != 0;
}

int ExchangeCount(CChunkSaver& _saver, const char* _tag, int _count)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  // Loading starts from 0, so an absent record gives an empty list and not the caller's count.
  int count = loading ? 0 : _count;
  _saver.ExchangeData(_tag, &count, 4);
  if (!loading)
    return count;
  // In a chunk of 80 bytes, a stored count of 1000 is cut to 10, and -5 becomes 0.
  const int most = static_cast<int>(std::min<uint>(_saver.GetChunkSize() / 8, INT_MAX));
  return std::clamp(count, 0, most);
}
