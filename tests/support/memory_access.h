#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/file_access.h"

namespace velmora_test {

// A reader serving files from memory, on top of the reader stack while it
// exists. Paths are the full paths the file shell asks for (backslashes).
// A missing file raises file_error_c cause 2, as the disk does.
class memory_reader_c : public input_access_c {
public:
  void AddFile(const std::string& _path, std::string _bytes) { files[_path] = std::move(_bytes); }

  uint GetSize(const char* _path) override;
  uint Load(const char* _path, void* _buffer, uint _buffer_size) override;

  std::map<std::string, std::string> files;
  // "size <path>" and "load <path> <buffer size>", in order.
  std::vector<std::string> calls;
  // Load delivers at most this many bytes (to fake a reader that falls short).
  uint load_limit = ~0u;
};

// A reader that hands every request to the reader below it and keeps the
// paths of the files loaded, to see what a run really read.
class loads_recorder_c : public input_access_c {
public:
  uint GetSize(const char* _path) override { return GetBelow()->GetSize(_path); }
  uint Load(const char* _path, void* _buffer, uint _buffer_size) override
  {
    const uint loaded = GetBelow()->Load(_path, _buffer, _buffer_size);
    loaded_paths.push_back(_path);
    return loaded;
  }

  std::vector<std::string> loaded_paths;
};

// A writer recording every file handed to it, on top of the writer stack
// while it exists; it can be told to fail with a cause or to fall short.
class recording_writer_c : public output_access_c {
public:
  uint Write(const char* _path, const void* _data, uint _size) override;

  std::vector<std::pair<std::string, std::string>> writes;
  int fail_cause = -1;
  uint write_limit = ~0u;
};

} // namespace velmora_test
