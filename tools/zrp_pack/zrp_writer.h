#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/types.h"

// Writes "ZRP4" pack archives: a 16-byte header, the directory of entries
// {length, unpacked size, packed size, data offset, name + NUL} and the
// entries' data in the order they were added. The pack tool builds the
// game's archives with it and tests build damaged ones; the program itself
// never writes archives.
class zrp_writer_c {
public:
  // Offsets of the header fields and of the first directory entry, for
  // tests that damage an archive on purpose.
  static constexpr size_t archive_size_offset = 4;
  static constexpr size_t directory_size_offset = 8;
  static constexpr size_t entry_count_offset = 12;
  static constexpr size_t directory_offset = 16;

  // An entry kept unchanged (packed size = unpacked size).
  void AddStored(const std::string& _name, const std::vector<uint8>& _data);
  // An entry deflated into one zlib stream. Should the stream come out
  // exactly as long as the data, the entry is stored instead, as a reader
  // could not tell the two apart.
  void AddDeflated(const std::string& _name, const std::vector<uint8>& _data, int _level = 6);
  // An entry with the packed bytes and the unpacked size as given.
  void AddRaw(const std::string& _name, const std::vector<uint8>& _packed, uint32 _unpacked_size);

  // The whole archive; an archive past 4 GiB, which its 32-bit offsets
  // cannot address, throws std::length_error.
  std::vector<uint8> GetBytes() const;
  void Write(const std::filesystem::path& _path) const;

  // One zlib stream of the data.
  static std::vector<uint8> Deflate(const std::vector<uint8>& _data, int _level = 6);
  static void Patch32(std::vector<uint8>& _bytes, size_t _offset, uint32 _value);
  static uint32 Read32(const std::vector<uint8>& _bytes, size_t _offset);

private:
  struct entry_t {
    std::string name;
    std::vector<uint8> packed;
    uint32 unpacked_size;
  };
  std::vector<entry_t> entries;
};
