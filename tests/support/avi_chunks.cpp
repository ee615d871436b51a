/*
 * Edits AVI files as flat byte strings: a file is read whole, sizes are patched in place, bytes
 * are inserted and the result goes back to the same path. Each size that spans an insertion has to
 * grow with it, the RIFF's included, or a reader would lose its place at the next chunk.
 */
#include "support/avi_chunks.h"

#include "support/hostile_movie.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace velmora_test {

namespace {

uint32_t Little32(const std::string& _bytes, size_t _at)
{
  return uint32_t(uint8_t(_bytes[_at])) | uint32_t(uint8_t(_bytes[_at + 1])) << 8 |
         uint32_t(uint8_t(_bytes[_at + 2])) << 16 | uint32_t(uint8_t(_bytes[_at + 3])) << 24;
}

std::string Little32Bytes(uint32_t _value)
{
  std::string bytes(4, '\0');
  for (int shift = 0; shift < 4; ++shift)
    bytes[size_t(shift)] = char(_value >> (8 * shift));
  return bytes;
}

void AddTo32(std::string& _bytes, size_t _at, size_t _added)
{
  _bytes.replace(_at, 4, Little32Bytes(Little32(_bytes, _at) + uint32_t(_added)));
}

} // namespace

std::string ReadBytes(const std::filesystem::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string MakeChunk(const char* _id, const std::string& _bytes)
{
  return std::string(_id, 4) + Little32Bytes(uint32_t(_bytes.size())) + _bytes;
}

bool GrowFirstChunk(const std::filesystem::path& _path, const char* _id, const std::string& _bytes)
{
  std::string file = ReadBytes(_path);
  // The lists that hold the chunk looked at, the file's RIFF first: their
  // places and ends.
  struct list_t {
    size_t at;
    size_t end;
  };
  std::vector<list_t> lists = {{0, 8 + size_t(Little32(file, 4))}};
  // Starts behind the RIFF's id, size and type, twelve bytes; the bound leaves room for the id,
  // size and list type read below.
  for (size_t at = 12; at + 12 <= file.size();) {
    while (lists.size() > 1 && lists.back().end <= at)
      lists.pop_back();
    const std::string id = file.substr(at, 4);
    const size_t size = Little32(file, at + 4);
    const bool list = id == "LIST";
    if (id == _id || (list && file.compare(at + 8, 4, _id) == 0)) {
      for (const list_t& holder : lists)
        AddTo32(file, holder.at + 4, _bytes.size());
      // The match is not among the holders even when it is a list, so its size is raised apart.
      // The sizes lie before the insertion, so patching them first moves nothing.
      AddTo32(file, at + 4, _bytes.size());
      file.insert(at + 8 + size, _bytes);
      return WriteBytes(_path, file);
    }
    if (list && file.compare(at + 8, 4, "movi") != 0) {
      lists.push_back({at, at + 8 + size});
      at += 12;
    } else {
      // An odd chunk is followed by a pad byte that its size leaves out: size 5 takes 8 + 5 + 1
      // bytes.
      at += 8 + size + (size & 1);
    }
  }
  return false;
}

bool WriteAviWithInfoText(const std::filesystem::path& _path, int _chunks, size_t _bytes, bool _after_data)
{
  if (!WriteAvi(_path, {}))
    return false;
  std::string file = ReadBytes(_path);
  std::string info = "INFO";
  for (int chunk = 0; chunk < _chunks; ++chunk) {
    std::string key(4, 'A');
    // Spells the number in base 26, last letter first: chunk 27 gives AABB.
    for (int place = 3, rest = chunk; place >= 0; --place, rest /= 26)
      key[size_t(place)] = char('A' + rest % 26);
    info += MakeChunk(key.c_str(), std::string(_bytes, 'v'));
  }
  const std::string list = MakeChunk("LIST", info);
  file.insert(_after_data ? file.size() : 12, list);
  AddTo32(file, 4, list.size());
  return WriteBytes(_path, file);
}

} // namespace velmora_test
