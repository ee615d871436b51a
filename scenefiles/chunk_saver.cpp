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
  Close();
  const char* name = _path != nullptr ? _path : "";
  std::strncpy(path, name, sizeof(path) - 1);
  path[sizeof(path) - 1] = '\0';
  mode = _mode;
  level = -1;
  top_scan = {};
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
  std::strncpy(path, buffer_path, sizeof(path) - 1);
  mode = _mode;
  level = -1;
  top_scan = {};
  headers_read = 0;
  found_size = 0;
  try {
    if (_mode == mode_save) {
      output = std::make_unique<ofs_file_c>();
    } else if (_mode == mode_load) {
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
  level = -1;
  mode = mode_closed;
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
  if (opening && level + 1 >= max_levels)
    throw std::logic_error("CChunkSaver: too many nested chunks");
  // Each record read opens a chunk: a file of millions of records ends at
  // the memory ceiling as they are built, not after.
  if (opening && mode == mode_load)
    memory_ceiling_c::CheckBuilding();
  if (_operation.operation == operation_end && level < 0)
    return;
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
    const int32 size = end - levels[level].start - 4;
    Seek(levels[level].start, 0);
    WriteBytes(&size, 4);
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
  const bool inside_missing = input == nullptr || (level >= 0 && levels[level].missing);
  switch (_operation.operation) {
  case operation_begin: {
    // The search runs among the children of the chunk that is open now.
    const bool found = !inside_missing && FindChunk(_operation.tag);
    chunk_level_t& opened = levels[++level];
    opened.missing = !found;
    opened.start = found ? GetPosition() : 0;
    opened.size = found ? found_size : 0;
    opened.scan.next = static_cast<uint>(opened.start);
    opened.scan.absent.clear();
    break;
  }
  case operation_end:
    if (!levels[level].missing)
      Seek(levels[level].start + levels[level].size, 0);
    --level;
    break;
  case operation_data:
    if (!inside_missing && FindChunk(_operation.tag)) {
      data_found = true;
      LoadData(_operation);
    }
    break;
  }
}

void CChunkSaver::LoadData(const operation_t& _operation)
{
  if (_operation.kind == data_fixed) {
    if (_operation.data != nullptr)
      ReadBytes(_operation.data, std::min(found_size, std::max(_operation.size, 0)));
    return;
  }
  // FindChunk checked that the payload lies inside the data.
  std::vector<char> payload(static_cast<size_t>(found_size));
  ReadBytes(payload.data(), found_size);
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
  if (static_cast<uint64>(_offset) + header_size > _limit)
    return false;
  ++headers_read;
  const uint8* header = input->GetData() + _offset;
  std::memcpy(&_tag, header, 4);
  std::memcpy(&_size, header + 4, 4);
  return _size >= 0 && static_cast<uint64>(_offset) + header_size + static_cast<uint64>(_size) <= _limit;
}

bool CChunkSaver::FindChunk(const char* _tag)
{
  const uint32 wanted = ChunkTagOf(_tag);
  record_scan_t& scan = CurrentScan();
  if (std::find(scan.absent.begin(), scan.absent.end(), wanted) != scan.absent.end())
    return false;
  const uint limit = GetChunkEnd();
  uint32 tag;
  int size;
  // Records read in the written order are found with one header read.
  // Each step moves on by at least a header, and a record that does not fit
  // its parent ends the scan, so the walk stays inside the data and ends;
  // what it steps over is behind the next search, so no header is walked
  // again for another record.
  for (uint offset = scan.next; ReadHeader(offset, limit, tag, size); offset += header_size + static_cast<uint>(size)) {
    if (tag == wanted) {
      Seek(static_cast<int>(offset) + header_size, 0);
      found_size = size;
      scan.next = offset + header_size + static_cast<uint>(size);
      return true;
    }
  }
  scan.absent.push_back(wanted);
  return false;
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
  _value = byte != 0;
}

int ExchangeCount(CChunkSaver& _saver, const char* _tag, int _count)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  int count = loading ? 0 : _count;
  _saver.ExchangeData(_tag, &count, 4);
  if (!loading)
    return count;
  const int most = static_cast<int>(std::min<uint>(_saver.GetChunkSize() / 8, INT_MAX));
  return std::clamp(count, 0, most);
}
