#pragma once

#include <functional>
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

  // A file is found by its path as added, else by the first added whose
  // canonical spelling is the path's (as the disk and the packs find
  // names); its identity is that path, with no device.
  std::unique_ptr<input_file_c> Open(const char* _path) override;
  // The path as added that the path finds; empty when none.
  std::string FindName(const std::string& _path) const;

  std::map<std::string, std::string> files;
  // "open <path>", "size <path>" and "load <path> <buffer size>", in order.
  std::vector<std::string> calls;
  // Load delivers at most this many bytes (to fake a reader that falls short).
  uint load_limit = ~0u;
};

// A reader that hands every request to the reader below it and keeps the
// paths of the files loaded, to see what a run really read; a test may run
// something of its own as each file loads (a disk that does not answer).
class loads_recorder_c : public input_access_c {
public:
  std::unique_ptr<input_file_c> Open(const char* _path) override;

  std::vector<std::string> loaded_paths;
  // Run with the path before each load.
  std::function<void(const std::string&)> before_load;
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
