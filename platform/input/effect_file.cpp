/*
 * Converts between force-feedback effect descriptions and their chunked file form, and lists files
 * by extension. Reading loads the whole file, splits the form into chunks, then splits each effect
 * list again with the same routine. The chunk records are views into the loaded bytes, so that
 * buffer has to stay unchanged until parsing ends. Writing works from the inside out: each payload
 * is complete before its chunk is appended, because the size comes first.
 */
#include "platform/input/effect_file.h"

#include "platform/disk.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Effect files are a few hundred bytes; anything past this is not one.
constexpr uint64 maximum_file_size = 1 << 20;
constexpr size_t parameter_count = 6;

// Putting the value together byte by byte works at any alignment and on any host byte order: 10 27
// 00 00 gives 0x2710, which is 10000.
uint32 ReadUint32(const uint8* _bytes)
{
  return uint32(_bytes[0]) | uint32(_bytes[1]) << 8 | uint32(_bytes[2]) << 16 | uint32(_bytes[3]) << 24;
}

void AppendUint32(std::vector<uint8>& _out, uint32 _value)
{
  for (int i = 0; i < 4; ++i)
    _out.push_back(uint8(_value >> (8 * i)));
}

// The stored size leaves out the padding byte: a payload of 3 bytes is written with size 3 but
// takes 8 + 3 + 1 = 12 bytes.
void AppendChunk(std::vector<uint8>& _out, const char* _tag, const std::vector<uint8>& _payload)
{
  _out.insert(_out.end(), _tag, _tag + 4);
  AppendUint32(_out, uint32(_payload.size()));
  _out.insert(_out.end(), _payload.begin(), _payload.end());
  if (_payload.size() % 2 != 0)
    _out.push_back(0);
}

bool ReadWholeFile(const char* _path, std::vector<uint8>& _bytes)
{
  const int handle = DiskOpenForReading(_path);
  if (handle < 0)
    return false;
  // Seeking to the end yields the size, which is checked before memory is taken for it. The handle
  // must then go back to the start, and a short read counts as failure.
  const int64 size = DiskSeek(handle, 0, 2);
  bool read = size >= 0 && uint64(size) <= maximum_file_size && DiskSeek(handle, 0, 0) == 0;
  if (read) {
    _bytes.resize(size_t(size));
    read = DiskRead(handle, _bytes.data(), uint(size)) == size;
  }
  DiskClose(handle);
  return read;
}

// The tag points at four raw bytes with no terminating zero, so compare it with memcmp over 4
// bytes, not as a string.
struct chunk_t {
  const char* tag;
  const uint8* data;
  uint32 size;
};

// The chunks of [_begin, _end), or false when one runs past the end.
bool SplitChunks(const uint8* _begin, const uint8* _end, std::vector<chunk_t>& _chunks)
{
  // Fewer than 8 bytes cannot hold a chunk header; such a tail is ignored and is no error.
  while (_end - _begin >= 8) {
    const uint32 size = ReadUint32(_begin + 4);
    // Comparing with what is left after the header avoids adding to a size from the file, which
    // could overflow when it is near the 32-bit limit.
    if (size > uint64(_end - _begin - 8))
      return false;
    _chunks.push_back({reinterpret_cast<const char*>(_begin), _begin + 8, size});
    const uint64 step = 8 + uint64(size) + (size % 2);
    // The last chunk may lack its padding byte. With size 3 the step is 12, but if 11 bytes remain
    // the pointer moves 11 and stops exactly at the end.
    _begin += std::min<uint64>(step, uint64(_end - _begin));
  }
  return true;
}

bool ReadEffect(const chunk_t& _list, input_effect_desc_t& _effect)
{
  std::vector<chunk_t> chunks;
  // The first 4 bytes are the list type, which the caller has compared already; that check also
  // ensures they exist.
  if (!SplitChunks(_list.data + 4, _list.data + _list.size, chunks))
    return false;
  bool kind_found = false;
  for (const chunk_t& chunk : chunks) {
    if (std::memcmp(chunk.tag, "name", 4) == 0) {
      const char* text = reinterpret_cast<const char*>(chunk.data);
      // strnlen stops at the chunk's end, so a name without its terminating zero cannot run into
      // the next chunk.
      _effect.name.assign(text, strnlen(text, chunk.size));
    } else if (std::memcmp(chunk.tag, "kind", 4) == 0 && chunk.size >= 4) {
      const uint32 kind = ReadUint32(chunk.data);
      if (kind >= uint32(input_effect_kind_e::count))
        return false;
      _effect.kind = input_effect_kind_e(kind);
      kind_found = true;
    } else if (std::memcmp(chunk.tag, "parm", 4) == 0 && chunk.size >= 4 * parameter_count) {
      _effect.duration_ms = ReadUint32(chunk.data);
      // Gain is capped at 10000, and direction below wraps at 36000, so 37000 becomes 1000. The
      // magnitudes keep their sign through the cast.
      _effect.gain = std::min<uint32>(ReadUint32(chunk.data + 4), 10000);
      _effect.magnitude = int32(ReadUint32(chunk.data + 8));
      _effect.end_magnitude = int32(ReadUint32(chunk.data + 12));
      _effect.period_ms = ReadUint32(chunk.data + 16);
      _effect.direction = ReadUint32(chunk.data + 20) % 36000;
    }
  }
  // A kind is required; an effect without a name or parameter chunk is accepted with those fields
  // as the description was initialised.
  return kind_found;
}

} // namespace

input_result_e ReadEffectFile(const char* _path, std::vector<input_effect_desc_t>& _effects)
{
  std::vector<uint8> bytes;
  if (!ReadWholeFile(_path, bytes) || bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "FORC", 4) != 0)
    return input_result_e::fail;
  // The form ends at its declared size or at the end of the file, whichever comes first, so bytes
  // after the form are not parsed.
  const uint64 form_end = std::min<uint64>(8 + uint64(ReadUint32(bytes.data() + 4)), bytes.size());
  std::vector<chunk_t> chunks;
  if (!SplitChunks(bytes.data() + 12, bytes.data() + form_end, chunks))
    return input_result_e::fail;
  std::vector<input_effect_desc_t> effects;
  for (const chunk_t& chunk : chunks) {
    if (std::memcmp(chunk.tag, "LIST", 4) != 0 || chunk.size < 4 || std::memcmp(chunk.data, "efct", 4) != 0)
      continue;
    input_effect_desc_t effect;
    if (ReadEffect(chunk, effect))
      effects.push_back(std::move(effect));
  }
  _effects.insert(_effects.end(), effects.begin(), effects.end());
  return input_result_e::ok;
}

std::vector<uint8> WriteEffectFile(const std::vector<input_effect_desc_t>& _effects)
{
  std::vector<uint8> form = {'F', 'O', 'R', 'C'};
  for (const input_effect_desc_t& effect : _effects) {
    std::vector<uint8> list = {'e', 'f', 'c', 't'};
    std::vector<uint8> name(effect.name.begin(), effect.name.end());
    name.push_back(0);
    AppendChunk(list, "name", name);
    std::vector<uint8> kind;
    AppendUint32(kind, uint32(effect.kind));
    AppendChunk(list, "kind", kind);
    std::vector<uint8> parameters;
    // The order must match the offsets in ReadEffect, 0 to 20 in steps of 4.
    for (uint32 value : {effect.duration_ms, effect.gain, uint32(effect.magnitude), uint32(effect.end_magnitude),
                         effect.period_ms, effect.direction})
      AppendUint32(parameters, value);
    AppendChunk(list, "parm", parameters);
    AppendChunk(form, "LIST", list);
  }
  std::vector<uint8> file;
  // For one effect named "ab" the list holds 4 + 12 + 12 + 32 = 60 bytes, the form 4 + 8 + 60 =
  // 72, and the file 80.
  AppendChunk(file, "RIFF", form);
  return file;
}

std::vector<std::string> FindFilesWithExtension(const char* _folder, const char* _extension)
{
  std::vector<std::string> names;
  const std::string folder = DiskResolvePath(_folder);
  DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr)
    return names;
  const size_t extension_length = std::strlen(_extension);
  while (const dirent* entry = readdir(directory)) {
    const size_t length = std::strlen(entry->d_name);
    // The length test keeps the pointer inside the name and also passes over a file called just
    // ".ffe".
    if (length <= extension_length || strcasecmp(entry->d_name + length - extension_length, _extension) != 0)
      continue;
    struct stat status;
    const std::string path = folder + "/" + entry->d_name;
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      names.emplace_back(entry->d_name);
  }
  closedir(directory);
  // readdir gives no particular order. This sort goes by character code, so capitals come before
  // small letters.
  std::sort(names.begin(), names.end());
  return names;
}
