/*
 * Stands in for the file system in tests: reads come from strings held in memory or pass through
 * to another reader, and writes land in a list. An opened file keeps a reference to the reader or
 * recorder that made it and reports into its lists, so that object must outlive it. Limits and a
 * failure cause set on these objects bring about short reads, short writes and errors.
 */
#include "support/memory_access.h"

#include <algorithm>
#include <cstring>

#include "foundation/file_error.h"

namespace velmora_test {

namespace {

// One file of the memory reader, read from its store when loaded (so a
// file changed after the open gives what it holds then, as the test says).
class stored_file_c : public input_file_c {
public:
  stored_file_c(memory_reader_c& _reader, std::string _path) : reader(_reader), path(std::move(_path)) {}

  // Holds the stored name rather than the path asked for, so two spellings of one file give the
  // same identity.
  file_identity_t GetIdentity() const override { return {0, 0, reader.FindName(path)}; }
  uint GetSize() const override {
    reader.calls.push_back("size " + path);
    return static_cast<uint>(Bytes().size());
  }
  uint Load(void* _buffer, uint _buffer_size) override {
    reader.calls.push_back("load " + path + " " + std::to_string(_buffer_size));
    const std::string& bytes = Bytes();
    // The smallest wins: 10 bytes stored, a buffer of 8 and a load_limit of 4 copy 4 bytes.
    size_t count = std::min<size_t>({bytes.size(), _buffer_size, reader.load_limit});
    std::memcpy(_buffer, bytes.data(), count);
    return static_cast<uint>(count);
  }

private:
  const std::string& Bytes() const {
    auto file = reader.files.find(reader.FindName(path));
    if (file == reader.files.end())
      throw file_error_c(path.c_str(), file_error_c::cause_does_not_exist);
    return file->second;
  }

  memory_reader_c& reader;
  std::string path;
};

// Hands every request below and notes the loads.
class recorded_file_c : public input_file_c {
public:
  recorded_file_c(loads_recorder_c& _recorder, std::unique_ptr<input_file_c> _below, std::string _path)
      : recorder(_recorder), below(std::move(_below)), path(std::move(_path)) {}

  file_identity_t GetIdentity() const override { return below->GetIdentity(); }
  uint GetSize() const override { return below->GetSize(); }
  uint Load(void* _buffer, uint _buffer_size) override {
    if (recorder.before_load)
      recorder.before_load(path);
    const uint loaded = below->Load(_buffer, _buffer_size);
    // Noted once the load has returned, so one that throws leaves no entry.
    recorder.loaded_paths.push_back(path);
    return loaded;
  }

private:
  loads_recorder_c& recorder;
  std::unique_ptr<input_file_c> below;
  std::string path;
};

} // namespace

std::string memory_reader_c::FindName(const std::string& _path) const {
  // An exact spelling wins over a canonical match; an empty result means neither was found.
  if (files.count(_path) != 0)
    return _path;
  path_c wanted(_path);
  wanted.MakeCanonical();
  for (const auto& file : files) {
    path_c name(file.first);
    name.MakeCanonical();
    if (name == wanted)
      return file.first;
  }
  return {};
}

std::unique_ptr<input_file_c> memory_reader_c::Open(const char* _path) {
  calls.push_back(std::string("open ") + _path);
  if (FindName(_path).empty())
    throw file_error_c(_path, file_error_c::cause_does_not_exist);
  return std::make_unique<stored_file_c>(*this, _path);
}

std::unique_ptr<input_file_c> loads_recorder_c::Open(const char* _path) {
  return std::make_unique<recorded_file_c>(*this, GetBelow()->Open(_path), _path);
}

uint recording_writer_c::Write(const char* _path, const void* _data, uint _size) {
  // Throws ahead of the recording, so a failed write adds nothing to writes.
  if (fail_cause >= 0)
    throw file_error_c(_path, fail_cause);
  uint count = _size < write_limit ? _size : write_limit;
  // A count of 0 records an empty string without touching _data, which may then be null.
  writes.emplace_back(_path, count > 0 ? std::string(static_cast<const char*>(_data), count) : std::string());
  return count;
}

} // namespace velmora_test
