#include "support/memory_access.h"

#include <algorithm>
#include <cstring>

#include "foundation/file_error.h"

namespace velmora_test {

uint memory_reader_c::GetSize(const char* _path) {
  calls.push_back(std::string("size ") + _path);
  auto file = files.find(_path);
  if (file == files.end())
    throw file_error_c(_path, file_error_c::cause_does_not_exist);
  return static_cast<uint>(file->second.size());
}

uint memory_reader_c::Load(const char* _path, void* _buffer, uint _buffer_size) {
  calls.push_back(std::string("load ") + _path + " " + std::to_string(_buffer_size));
  auto file = files.find(_path);
  if (file == files.end())
    throw file_error_c(_path, file_error_c::cause_does_not_exist);
  size_t count = std::min<size_t>({file->second.size(), _buffer_size, load_limit});
  std::memcpy(_buffer, file->second.data(), count);
  return static_cast<uint>(count);
}

uint recording_writer_c::Write(const char* _path, const void* _data, uint _size) {
  if (fail_cause >= 0)
    throw file_error_c(_path, fail_cause);
  uint count = _size < write_limit ? _size : write_limit;
  writes.emplace_back(_path, count > 0 ? std::string(static_cast<const char*>(_data), count) : std::string());
  return count;
}

} // namespace velmora_test
