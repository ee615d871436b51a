#pragma once

// The files a harness serves from memory, by their full paths; any other
// name is missing, as on a data tree without it.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "foundation/file_access.h"
#include "foundation/file_error.h"

class fuzz_files_c : public input_access_c {
public:
  std::unique_ptr<input_file_c> Open(const char* _path) override
  {
    const auto file = files.find(_path);
    if (file == files.end()) throw file_error_c(_path, file_error_c::cause_does_not_exist);
    return std::make_unique<held_file_c>(file->first, file->second);
  }

  std::map<std::string, std::string> files;

private:
  class held_file_c : public input_file_c {
  public:
    held_file_c(const std::string& _path, const std::string& _bytes) : path(_path), bytes(_bytes) {}
    file_identity_t GetIdentity() const override { return {0, 0, path}; }
    uint GetSize() const override { return static_cast<uint>(bytes.size()); }
    uint Load(void* _buffer, uint _buffer_size) override
    {
      const size_t count = std::min<size_t>(bytes.size(), _buffer_size);
      std::memcpy(_buffer, bytes.data(), count);
      return static_cast<uint>(count);
    }

  private:
    const std::string& path;
    const std::string& bytes;
  };
};
