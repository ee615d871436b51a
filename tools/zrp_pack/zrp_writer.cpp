/*
 * Collects entries in memory and lays them out as one archive. The adding methods only append
 * packed bytes and an unpacked size to the list, so call order becomes the order of directory and
 * data alike. GetBytes turns the list into bytes without changing it, and Write puts those on
 * disk.
 */
#include "tools/zrp_pack/zrp_writer.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>

void zrp_writer_c::AddStored(const std::string& _name, const std::vector<uint8>& _data) {
  entries.push_back({_name, _data, uint32(_data.size())});
}

void zrp_writer_c::AddDeflated(const std::string& _name, const std::vector<uint8>& _data, int _level) {
  std::vector<uint8> packed = Deflate(_data, _level);
  if (packed.size() == _data.size()) packed = _data;
  entries.push_back({_name, std::move(packed), uint32(_data.size())});
}

void zrp_writer_c::AddRaw(const std::string& _name, const std::vector<uint8>& _packed, uint32 _unpacked_size) {
  entries.push_back({_name, _packed, _unpacked_size});
}

std::vector<uint8> zrp_writer_c::GetBytes() const {
  size_t directory_size = 0;
  size_t total = directory_offset;
  for (const entry_t& entry : entries) {
    // Four 32-bit words, the name and its NUL: "a.txt" takes 16 + 5 + 1 = 22 bytes, so alone it
    // has its data at 16 + 22 = 38.
    directory_size += 16 + entry.name.size() + 1;
    total += 16 + entry.name.size() + 1 + entry.packed.size();
  }
  // Checked before the narrowing casts below, which rely on it.
  if (total > std::numeric_limits<uint32>::max()) throw std::length_error("zrp_writer_c: the archive passes 4 GiB");

  // Zero-filled, which supplies the NUL after each name.
  std::vector<uint8> bytes(directory_offset + directory_size);
  size_t data_offset = bytes.size();
  size_t position = directory_offset;
  for (const entry_t& entry : entries) {
    const uint32 length = uint32(16 + entry.name.size() + 1);
    Patch32(bytes, position, length);
    Patch32(bytes, position + 4, entry.unpacked_size);
    Patch32(bytes, position + 8, uint32(entry.packed.size()));
    Patch32(bytes, position + 12, uint32(data_offset));
    std::copy(entry.name.begin(), entry.name.end(), bytes.begin() + position + 16);
    position += length;
    data_offset += entry.packed.size();
  }
  // Same order as the loop above, or the offsets already written would point at other entries'
  // data.
  for (const entry_t& entry : entries) bytes.insert(bytes.end(), entry.packed.begin(), entry.packed.end());

  std::copy_n("ZRP4", 4, bytes.begin());
  Patch32(bytes, archive_size_offset, uint32(bytes.size()));
  Patch32(bytes, directory_size_offset, uint32(directory_size));
  Patch32(bytes, entry_count_offset, uint32(entries.size()));
  return bytes;
}

void zrp_writer_c::Write(const std::filesystem::path& _path) const {
  const std::vector<uint8> bytes = GetBytes();
  std::ofstream file(_path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes, so a write that fails only then still reaches the check.
  file.close();
  if (!file) throw std::runtime_error("zrp_writer_c: cannot write " + _path.string());
}

std::vector<uint8> zrp_writer_c::Deflate(const std::vector<uint8>& _data, int _level) {
  // The worst-case size; compress2 replaces it with the real one.
  uLongf size = compressBound(uLong(_data.size()));
  std::vector<uint8> packed(size);
  if (compress2(packed.data(), &size, _data.data(), uLong(_data.size()), _level) != Z_OK) {
    throw std::runtime_error("zrp_writer_c: compress2 failed");
  }
  packed.resize(size);
  return packed;
}

void zrp_writer_c::Patch32(std::vector<uint8>& _bytes, size_t _offset, uint32 _value) {
  // Low byte first: 0x01020304 becomes 04 03 02 01. An offset past the end throws
  // std::out_of_range.
  for (int i = 0; i < 4; ++i) _bytes.at(_offset + i) = uint8(_value >> (8 * i));
}

uint32 zrp_writer_c::Read32(const std::vector<uint8>& _bytes, size_t _offset) {
  uint32 value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32(_bytes.at(_offset + i)) << (8 * i);
  return value;
}
