#include "platform/movie/movie_container.h"

#include "platform/disk.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr const char* refusal_tracks = "it has more tracks than a movie may have (16)";
constexpr const char* refusal_index = "its indexes would hold more than 1,000,000 entries";
constexpr const char* refusal_declared = "it declares more than the file holds";
constexpr const char* refusal_named = "its indexes of indexes name more than 65,536 indexes";

// How many chunks or index entries the walk takes between two looks at the
// time: a few thousand take microseconds.
constexpr uint64 steps_between_looks = 4096;

constexpr uint64 saturated = std::numeric_limits<uint64>::max();

uint64 Plus(uint64 _a, uint64 _b)
{
  return _a > saturated - _b ? saturated : _a + _b;
}

uint64 Times(uint64 _a, uint64 _b)
{
  return _b != 0 && _a > saturated / _b ? saturated : _a * _b;
}

uint32 Little32(const uint8* _bytes)
{
  return uint32(_bytes[3]) << 24 | uint32(_bytes[2]) << 16 | uint32(_bytes[1]) << 8 | _bytes[0];
}

// A RIFF chunk id as it reads from the file (least significant first).
constexpr uint32 Chunk(const char (&_id)[5])
{
  return uint32(uint8(_id[3])) << 24 | uint32(uint8(_id[2])) << 16 | uint32(uint8(_id[1])) << 8 |
         uint32(uint8(_id[0]));
}

// Reads the file at any place without moving the handle's position. The
// chunk walks go forward, a few bytes at each chunk: they read through a
// block, each byte of the file into it once. The indexes are read exactly,
// a run of records at a time, so an index of one entry costs its own bytes
// and not a block's.
class reader_c {
public:
  reader_c(int _handle, int64 _size) : handle(_handle), size(_size) {}

  int64 GetSize() const { return size; }
  // Through the block; false where the file holds fewer bytes.
  bool ReadLittle32(int64 _offset, uint32& _value)
  {
    if (_offset < 0 || _offset > size - 4)
      return false;
    if (_offset < block_start || _offset + 4 > block_start + int64(block.size())) {
      block_start = _offset;
      block.resize(size_t(std::min<int64>(block_bytes, size - _offset)));
      if (DiskReadAt(handle, block_start, block.data(), uint(block.size())) != int64(block.size())) {
        block.clear();
        return false;
      }
    }
    _value = Little32(block.data() + (_offset - block_start));
    return true;
  }
  // Exactly these bytes.
  bool Read(int64 _offset, void* _buffer, size_t _count) const
  {
    return _offset >= 0 && int64(_count) <= size && _offset <= size - int64(_count) &&
           DiskReadAt(handle, _offset, _buffer, uint(_count)) == int64(_count);
  }
  // Calls _record for each of _count records of _bytes bytes from _offset
  // on; false where the file ends before them or _record says to stop.
  template <typename record_t>
  bool ForEachRecord(int64 _offset, uint64 _count, size_t _bytes, record_t&& _record) const
  {
    constexpr size_t run_records = 4096;
    std::vector<uint8> run;
    for (uint64 first = 0; first < _count; first += run_records) {
      const size_t records = size_t(std::min<uint64>(run_records, _count - first));
      run.resize(records * _bytes);
      if (!Read(_offset + int64(first * _bytes), run.data(), run.size()))
        return false;
      for (size_t index = 0; index < records; ++index)
        if (!_record(run.data() + index * _bytes))
          return false;
    }
    return true;
  }

private:
  static constexpr size_t block_bytes = 64 << 10;

  int handle;
  int64 size;
  std::vector<uint8> block;
  int64 block_start = 0;
};

// The header's chunks, read as one run whatever lists they are in, the
// OpenDML indexes the stream headers name, and the index after the data.
class avi_walk_c {
public:
  avi_walk_c(reader_c& _file, movie_container_t& _result, const std::function<bool()>& _in_time, const char* _late)
      : file(_file), result(_result), in_time(_in_time), late(_late)
  {
  }

  void Walk()
  {
    uint8 riff[12];
    if (!file.Read(0, riff, sizeof(riff)) || Little32(riff) != Chunk("RIFF") || Little32(riff + 8) != Chunk("AVI ")) {
      Refuse(refusal_not_avi);
      return;
    }
    int64 data_end = file.GetSize();
    for (int64 at = 12; at + 8 <= file.GetSize();) {
      uint32 id = 0, size = 0;
      if (!Step() || !file.ReadLittle32(at, id) || !file.ReadLittle32(at + 4, size))
        return;
      if (id == Chunk("LIST")) {
        uint32 type = 0;
        if (!file.ReadLittle32(at + 8, type))
          return;
        if (type == Chunk("movi")) {
          data_end = size != 0 ? at + 8 + int64(size) + int64(size & 1) : file.GetSize();
          break;
        }
        at += 12;
        continue;
      }
      if (id == Chunk("strh") && !CountTrack())
        return;
      if (id == Chunk("indx") && !ReadIndex(at + 8, 0))
        return;
      at += 8 + int64(size) + int64(size & 1);
    }
    // Every index after the data.
    for (int64 at = data_end; at + 8 <= file.GetSize();) {
      uint32 id = 0, size = 0;
      if (!Step() || !file.ReadLittle32(at, id) || !file.ReadLittle32(at + 4, size))
        return;
      if (id == Chunk("idx1") && !ReadChunkIndex(at + 8, size))
        return;
      at += 8 + int64(size) + int64(size & 1);
    }
  }

private:
  bool Refuse(const char* _why)
  {
    if (result.refusal.empty())
      result.refusal = _why;
    return false;
  }

  // One more chunk or entry looked at: now and then, whether there is
  // still time.
  bool Step()
  {
    if (++steps % steps_between_looks != 0 || !in_time || in_time())
      return true;
    return Refuse(late);
  }

  bool CountEntries(uint64 _entries)
  {
    result.index_entries = Plus(result.index_entries, _entries);
    return result.index_entries <= largest_movie_index || Refuse(refusal_index);
  }

  bool CountTrack() { return ++tracks <= largest_movie_tracks || Refuse(refusal_tracks); }

  // Each entry's stream, by the two digits its chunk id starts with.
  static int StreamOf(uint32 _id)
  {
    const int tens = int(_id & 0xFF) - '0', units = int((_id >> 8) & 0xFF) - '0';
    return tens >= 0 && tens <= 9 && units >= 0 && units <= 9 ? tens * 10 + units : -1;
  }

  // The chunks the indexes name must lie in the file: their sizes together
  // are at most its size. (FFmpeg cuts a stream of one entry into pieces of
  // its declared size: a gigabyte declared in a few bytes became a million
  // entries.)
  bool CountChunk(uint64 _size)
  {
    chunk_bytes = Plus(chunk_bytes, _size);
    return chunk_bytes <= uint64(file.GetSize()) || Refuse(refusal_declared);
  }

  // The bytes of standard indexes read, each time one is named: FFmpeg
  // reads one again for each entry of an index of indexes that names it,
  // so indexes named more often than the file could hold them distinct
  // are refused, and the walk reads no byte of them more often than that.
  bool CountIndexBytes(uint64 _bytes)
  {
    index_bytes = Plus(index_bytes, _bytes);
    return index_bytes <= uint64(file.GetSize()) || Refuse(refusal_declared);
  }

  bool ReadChunkIndex(int64 _at, uint64 _size)
  {
    const uint64 entries = std::min<uint64>(_size, uint64(std::max<int64>(file.GetSize() - _at, 0))) / 16;
    if (!CountEntries(entries))
      return false;
    file.ForEachRecord(_at, entries, 16, [&](const uint8* _entry) {
      if (!Step())
        return false;
      const int stream = StreamOf(Little32(_entry));
      const uint32 size = Little32(_entry + 12);
      return stream < 0 || stream >= tracks || size > 0x3FFFFFFF || CountChunk(size);
    });
    return result.refusal.empty();
  }

  // An OpenDML index: of chunks, or of further indexes of chunks.
  bool ReadIndex(int64 _at, int _depth)
  {
    constexpr int64 header_bytes = 24;
    uint8 header[header_bytes];
    if (_depth > 0 && ++named_indexes > largest_named_indexes)
      return Refuse(refusal_named);
    if (!file.Read(_at, header, sizeof(header)))
      return true;
    const int longs = header[0] | header[1] << 8;
    const int sub_type = header[2], type = header[3];
    const uint64 count = Little32(header + 4);
    const int stream = StreamOf(Little32(header + 8));
    if (stream < 0 || stream >= tracks || sub_type != 0 || count > 0x7FFFFFFF || type > 1 || (type == 1 && longs != 2))
      return true;
    const uint64 entry_bytes = type == 1 ? 8 : 16;
    if (Times(count, entry_bytes) > uint64(file.GetSize() - (_at + header_bytes)))
      return Refuse(refusal_declared);
    if (type == 1) {
      if (!CountIndexBytes(header_bytes + count * entry_bytes) || !CountEntries(count))
        return false;
      file.ForEachRecord(_at + header_bytes, count, 8, [&](const uint8* _entry) {
        return Step() && CountChunk(Little32(_entry + 4) & 0x7FFFFFFF);
      });
      return result.refusal.empty();
    }
    // Indexes of indexes name indexes of chunks, no deeper. Each named is
    // walked as it is read: the entries are as many as the file makes them.
    if (_depth > 0)
      return Refuse(refusal_declared);
    file.ForEachRecord(_at + header_bytes, count, 16, [&](const uint8* _entry) {
      const uint64 place = uint64(Little32(_entry)) | uint64(Little32(_entry + 4)) << 32;
      return Step() && (place >= uint64(file.GetSize()) || ReadIndex(int64(place) + 8, _depth + 1));
    });
    return result.refusal.empty();
  }

  reader_c& file;
  movie_container_t& result;
  const std::function<bool()>& in_time;
  const char* late;
  uint64 steps = 0;
  int tracks = 0;
  uint64 chunk_bytes = 0;
  uint64 index_bytes = 0;
  uint64 named_indexes = 0;
};

} // namespace

movie_container_t CheckAviContainer(int _handle, int64 _size, const std::function<bool()>& _in_time,
                                    const char* _late)
{
  reader_c file(_handle, _size);
  movie_container_t result;
  avi_walk_c(file, result, _in_time, _late).Walk();
  return result;
}
