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

constexpr uint32 largest_indexed_chunk = 0x3FFFFFFF;

constexpr uint64 saturated = std::numeric_limits<uint64>::max();

uint64 Plus(uint64 _a, uint64 _b)
{
  return _a > saturated - _b ? saturated : _a + _b;
}

uint32 Little32(const uint8* _bytes)
{
  return uint32(_bytes[3]) << 24 | uint32(_bytes[2]) << 16 | uint32(_bytes[1]) << 8 | _bytes[0];
}

uint64 Little64(const uint8* _bytes)
{
  return uint64(Little32(_bytes)) | uint64(Little32(_bytes + 4)) << 32;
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
// and not a block's. Each read of the file first asks whether there is
// still time: on a slow medium (a network share, a failing disk) a read
// alone may take long, and between two reads the walk does little.
class reader_c {
public:
  reader_c(int _handle, int64 _size, const std::function<bool()>& _in_time)
      : handle(_handle), size(_size), in_time(_in_time)
  {
  }

  int64 GetSize() const { return size; }
  // A look found the time over: every read from then on fails.
  bool IsOutOfTime() const { return out_of_time; }
  // Through the block; false where the file holds fewer bytes.
  bool ReadLittle32(int64 _offset, uint32& _value)
  {
    if (_offset < 0 || _offset > size - 4)
      return false;
    if (_offset < block_start || _offset + 4 > block_start + int64(block.size())) {
      block.clear();
      if (!InTime())
        return false;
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
  bool Read(int64 _offset, void* _buffer, size_t _count)
  {
    return _offset >= 0 && int64(_count) <= size && _offset <= size - int64(_count) && InTime() &&
           DiskReadAt(handle, _offset, _buffer, uint(_count)) == int64(_count);
  }
  // Calls _record for each of _count records of _bytes bytes from _offset
  // on; false where the file ends before them, the time is over or _record
  // says to stop.
  template <typename record_t>
  bool ForEachRecord(int64 _offset, uint64 _count, size_t _bytes, record_t&& _record)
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

  bool InTime()
  {
    if (!out_of_time && in_time && !in_time())
      out_of_time = true;
    return !out_of_time;
  }

  int handle;
  int64 size;
  const std::function<bool()>& in_time;
  bool out_of_time = false;
  std::vector<uint8> block;
  int64 block_start = 0;
};

// The header's chunks, read as one run whatever lists they are in, the
// OpenDML indexes the stream headers name, and the index after the data.
// FFmpeg's reader reads that index (idx1) only where it read no OpenDML
// index to its end: many muxers write both, FFmpeg's own past a gigabyte,
// each naming every chunk. The walk follows that reader's own checks on
// the OpenDML indexes as far as it must to know whether it reads the idx1;
// what it may read is counted either way, each kind of index against the
// file's size on its own.
class avi_walk_c {
public:
  avi_walk_c(reader_c& _file, movie_container_t& _result) : file(_file), result(_result) {}

  void Walk()
  {
    uint8 riff[12];
    const bool read = file.Read(0, riff, sizeof(riff));
    if (file.IsOutOfTime())
      return;
    if (!read || Little32(riff) != Chunk("RIFF") || Little32(riff + 8) != Chunk("AVI ")) {
      Refuse(refusal_not_avi);
      return;
    }
    // FFmpeg takes the file to be as long as its RIFF list says, where
    // that is longer than the file.
    ffmpeg_file_size = std::max<int64>(file.GetSize(), 8 + int64(Little32(riff + 4)));
    int64 data_end = file.GetSize();
    for (int64 at = 12; at + 8 <= file.GetSize();) {
      uint32 id = 0, size = 0;
      if (!file.ReadLittle32(at, id) || !file.ReadLittle32(at + 4, size))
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
      if (id == Chunk("strh") && !CountTrack(at + 8))
        return;
      if (id == Chunk("indx")) {
        ffmpeg_reads_on = true;
        if (!ReadIndex(at + 8, 0))
          return;
      }
      at += 8 + int64(size) + int64(size & 1);
    }
    if (!odml_read_whole && !ReadChunkIndexes(data_end))
      return;
    CountPieces();
  }

private:
  bool Refuse(const char* _why)
  {
    if (result.refusal.empty())
      result.refusal = _why;
    return false;
  }

  // Nothing refused and the time not over.
  bool GoesOn() const { return result.refusal.empty() && !file.IsOutOfTime(); }

  bool CountEntries(uint64 _entries)
  {
    result.index_entries = Plus(result.index_entries, _entries);
    return result.index_entries <= largest_movie_index || Refuse(refusal_index);
  }

  // FFmpeg makes a stream of each stream header but a padding one; of a
  // header of DV's first kind it makes one it removes again, and the
  // stream numbers the indexes name are no longer known here.
  bool CountTrack(int64 _at)
  {
    uint32 type = 0;
    file.ReadLittle32(_at, type);
    if (file.IsOutOfTime())
      return false;
    if (type == Chunk("pads"))
      return true;
    if (type == Chunk("iavs") || type == Chunk("ivas"))
      streams_known = false;
    return ++tracks <= largest_movie_tracks || Refuse(refusal_tracks);
  }

  // Each entry's stream, from the two characters its chunk id starts with,
  // as FFmpeg reckons it (any bytes, not only digits); -1 for none.
  int StreamOf(uint32 _id) const
  {
    const int stream = (int(_id & 0xFF) - '0') * 10 + (int((_id >> 8) & 0xFF) - '0');
    return stream >= 0 && stream < tracks ? stream : -1;
  }

  // The bytes of OpenDML indexes read, each time one is read: FFmpeg
  // reads an index of chunks again for each entry of an index of indexes
  // that names it, so indexes read more often than the file could hold
  // them distinct are refused, and the walk reads no byte of them more
  // often than that. An index of indexes counts too: one whose entries run
  // on over the file's other bytes is read entry by entry.
  bool CountIndexBytes(uint64 _bytes)
  {
    index_bytes = Plus(index_bytes, _bytes);
    return index_bytes <= uint64(file.GetSize()) || Refuse(refusal_declared);
  }

  // Every index after the data.
  bool ReadChunkIndexes(int64 _data_end)
  {
    for (int64 at = _data_end; at + 8 <= file.GetSize();) {
      uint32 id = 0, size = 0;
      if (!file.ReadLittle32(at, id) || !file.ReadLittle32(at + 4, size))
        return GoesOn();
      if (id == Chunk("idx1") && !ReadChunkIndex(at + 8, size))
        return false;
      at += 8 + int64(size) + int64(size & 1);
    }
    return true;
  }

  // A chunk of _size bytes an index of _stream names, into that kind of
  // index's _sum. The chunks an index names must lie in the file: their
  // sizes together are at most its size. (FFmpeg cuts a stream of one
  // entry into pieces: a gigabyte declared in a few bytes became a million
  // entries.) FFmpeg's index takes no entry of a larger chunk than the
  // largest indexed.
  bool CountChunk(uint64& _sum, int _stream, uint32 _size)
  {
    if (_stream < 0 || _size > largest_indexed_chunk)
      return true;
    most_pieces[_stream] = std::max<uint64>(most_pieces[_stream], _size / 1024 + 1);
    _sum = Plus(_sum, _size);
    return _sum <= uint64(file.GetSize()) || Refuse(refusal_declared);
  }

  // FFmpeg cuts the one entry of a stream of one sample size into pieces
  // of a kilobyte or more, without asking: each stream's largest chunk is
  // counted as if it were cut so, as many entries again as its kilobytes.
  void CountPieces()
  {
    for (const uint64 pieces : most_pieces)
      if (!CountEntries(pieces))
        return;
  }

  bool ReadChunkIndex(int64 _at, uint64 _size)
  {
    const uint64 entries = std::min<uint64>(_size, uint64(std::max<int64>(file.GetSize() - _at, 0))) / 16;
    if (!CountEntries(entries))
      return false;
    file.ForEachRecord(_at, entries, 16, [&](const uint8* _entry) {
      return CountChunk(idx1_chunk_bytes, StreamOf(Little32(_entry)), Little32(_entry + 12));
    });
    return GoesOn();
  }

  // FFmpeg's reader stops an OpenDML index, and every index of indexes
  // that named it, at the first entry that it finds read already: where
  // the bytes it has read of those indexes pass the furthest place it has
  // read them from. It reads an entry at _place.
  void FollowEntry(int64 _place, uint64 _bytes)
  {
    if (!ffmpeg_reads_on)
      return;
    ffmpeg_furthest = std::max(ffmpeg_furthest, _place);
    if (ffmpeg_read > uint64(std::max<int64>(ffmpeg_furthest, 0)))
      ffmpeg_reads_on = false;
    else
      ffmpeg_read += _bytes;
  }

  // Whether FFmpeg's reader takes an index whose chunks' places count from
  // _base: one past the file's end only where its two halves are alike and
  // the file is less than 4 GB, and then as its low half.
  bool TakesBase(uint64 _base) const
  {
    const int64 base = int64(_base);
    if (base < ffmpeg_file_size)
      return true;
    const uint64 low = _base & 0xFFFFFFFF;
    return _base >> 32 == low && int64(low) < ffmpeg_file_size && ffmpeg_file_size <= 0xFFFFFFFF;
  }

  // An OpenDML index: of chunks, or of further indexes of chunks. Where
  // FFmpeg's reader reads it to its end, it reads no idx1.
  bool ReadIndex(int64 _at, int _depth)
  {
    constexpr int64 header_bytes = 24;
    uint8 header[header_bytes];
    if (_depth > 0 && ++named_indexes > largest_named_indexes)
      return Refuse(refusal_named);
    if (!file.Read(_at, header, sizeof(header))) {
      ffmpeg_reads_on = false;
      return !file.IsOutOfTime();
    }
    const int longs = header[0] | header[1] << 8;
    const int sub_type = header[2], type = header[3];
    const uint64 count = Little32(header + 4);
    const int stream = StreamOf(Little32(header + 8));
    if (stream < 0 || sub_type != 0 || count > 0x7FFFFFFF || type > 1 || (type == 1 && longs != 2)) {
      ffmpeg_reads_on = false;
      return true;
    }
    // FFmpeg reads the entries the file holds, and fails at its end.
    const uint64 entry_bytes = type == 1 ? 8 : 16;
    const uint64 entries =
      std::min(count, uint64(std::max<int64>(file.GetSize() - (_at + header_bytes), 0)) / entry_bytes);
    if (!CountIndexBytes(header_bytes + entries * entry_bytes))
      return false;
    // Indexes of indexes name indexes of chunks, no deeper.
    if (type == 0 && _depth > 0)
      return Refuse(refusal_declared);
    if (type == 1 && !CountEntries(entries))
      return false;
    if (!TakesBase(Little64(header + 12)))
      ffmpeg_reads_on = false;
    const bool followed = ffmpeg_reads_on;
    int64 place = _at + header_bytes;
    file.ForEachRecord(_at + header_bytes, entries, size_t(entry_bytes), [&](const uint8* _entry) {
      FollowEntry(place, entry_bytes);
      place += int64(entry_bytes);
      if (type == 1)
        return CountChunk(odml_chunk_bytes, stream, Little32(_entry + 4) & 0x7FFFFFFF);
      // Each named is walked as it is read: the entries are as many as the
      // file makes them. FFmpeg's read of one past the file's end fails.
      const uint64 named = Little64(_entry);
      if (named >= uint64(file.GetSize())) {
        ffmpeg_reads_on = false;
        return true;
      }
      return ReadIndex(int64(named) + 8, _depth + 1);
    });
    if (!GoesOn())
      return false;
    if (entries < count)
      ffmpeg_reads_on = false;
    if (followed && ffmpeg_reads_on && streams_known)
      odml_read_whole = true;
    return true;
  }

  reader_c& file;
  movie_container_t& result;
  int tracks = 0;
  bool streams_known = true;
  // The pieces of the largest chunk an index names of each stream.
  uint64 most_pieces[largest_movie_tracks] = {};
  int64 ffmpeg_file_size = 0;
  uint64 odml_chunk_bytes = 0;
  uint64 idx1_chunk_bytes = 0;
  uint64 index_bytes = 0;
  uint64 named_indexes = 0;
  // What FFmpeg's reader keeps of the OpenDML indexes it has read, for its
  // check of an index read again: the bytes of entries read, and the
  // furthest place an entry was read from.
  uint64 ffmpeg_read = 0;
  int64 ffmpeg_furthest = 0;
  // FFmpeg's reader is still at the index of the header the walk is in
  // (none of them, nor an index it named, has failed yet).
  bool ffmpeg_reads_on = false;
  // FFmpeg's reader has read an OpenDML index to its end: it reads no idx1.
  bool odml_read_whole = false;
};

} // namespace

movie_container_t CheckAviContainer(int _handle, int64 _size, const std::function<bool()>& _in_time,
                                    const char* _late)
{
  reader_c file(_handle, _size, _in_time);
  movie_container_t result;
  avi_walk_c(file, result).Walk();
  // What the walk refused before the time was over stands; from then on
  // every read failed, and the file's refusal is its lateness.
  if (file.IsOutOfTime() && result.refusal.empty())
    result.refusal = _late;
  return result;
}
