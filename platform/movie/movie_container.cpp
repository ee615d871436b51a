#include "platform/movie/movie_container.h"

#include "platform/disk.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr const char* refusal_tracks = "it has more tracks than a movie may have (16)";
constexpr const char* refusal_declared = "it declares more than the file holds";
constexpr const char* refusal_named = "its indexes of indexes name more than 65,536 indexes";
constexpr const char* refusal_tags = "it holds more than 10,000 tags";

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
  // A read of the file failed (a disk's or a share's error, or the file
  // cut short since it was measured): every read from then on fails, and
  // the walk has not seen the whole file.
  bool HasFailed() const { return failure != 0; }
  // Why, as the file's refusal.
  std::string GetFailure() const
  {
    return failure > 0 ? RefusalUnreadable(failure) : "the file cannot be read (it became shorter as it was read)";
  }
  bool IsStopped() const { return out_of_time || failure != 0; }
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
      if (!ReadFile(block_start, block.data(), block.size())) {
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
           ReadFile(_offset, _buffer, _count);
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
    if (!IsStopped() && in_time && !in_time())
      out_of_time = true;
    return !IsStopped();
  }

  // Bytes the file holds by its measure: fewer, or an error, is a failure.
  bool ReadFile(int64 _offset, void* _buffer, size_t _count)
  {
    const int64 read = DiskReadAt(handle, _offset, _buffer, uint(_count));
    if (read == int64(_count))
      return true;
    failure = read < 0 ? int(-read) : -1;
    return false;
  }

  int handle;
  int64 size;
  const std::function<bool()>& in_time;
  bool out_of_time = false;
  // The error of the read that failed; -1 for one that found the file's
  // end before its measure.
  int failure = 0;
  std::vector<uint8> block;
  int64 block_start = 0;
};

// The header's chunks, read as one run whatever lists they are in, the
// OpenDML indexes the stream headers name, and the index after the data
// (idx1). Many muxers write both kinds of index, FFmpeg's own past a
// gigabyte, each naming every chunk. FFmpeg's reader builds its index of
// the OpenDML indexes where it reads them whole, and of the idx1 as well
// where it does not: which one it reads hangs on how it steps through the
// header, so each kind is counted whenever the file has it, against the
// file's size and the bound on its own.
class avi_walk_c {
public:
  avi_walk_c(reader_c& _file, movie_container_t& _result) : file(_file), result(_result) {}

  void Walk()
  {
    uint8 riff[12];
    const bool read = file.Read(0, riff, sizeof(riff));
    if (file.IsStopped())
      return;
    if (!read || Little32(riff) != Chunk("RIFF") || Little32(riff + 8) != Chunk("AVI ")) {
      Refuse(refusal_not_avi);
      return;
    }
    int64 data_end = file.GetSize();
    for (int64 at = 12; at + 8 <= file.GetSize();) {
      uint32 id = 0, size = 0;
      if (!file.ReadLittle32(at, id) || !file.ReadLittle32(at + 4, size))
        break;
      if (id == Chunk("LIST")) {
        uint32 type = 0;
        if (!file.ReadLittle32(at + 8, type))
          break;
        if (type == Chunk("movi")) {
          data_end = size != 0 ? at + 8 + int64(size) + int64(size & 1) : file.GetSize();
          break;
        }
        if (type == Chunk("INFO") && !CountTags(at + 12, at + 8 + int64(size)))
          return;
        at += 12;
        continue;
      }
      if (id == Chunk("strh") && !CountTrack(at + 8))
        return;
      if (id == Chunk("indx") && !ReadIndex(at + 8, 0))
        return;
      at += 8 + int64(size) + int64(size & 1);
    }
    if (GoesOn() && ReadChunkIndexes(data_end))
      CountPieces();
  }

private:
  bool Refuse(const char* _why)
  {
    if (result.refusal.empty())
      result.refusal = _why;
    return false;
  }

  // Nothing refused, and the file still read.
  bool GoesOn() const { return result.refusal.empty() && !file.IsStopped(); }

  // Entries of one kind of index, into its _sum.
  bool CountEntries(uint64& _sum, uint64 _entries)
  {
    _sum = Plus(_sum, _entries);
    return _sum <= largest_movie_index || Refuse(refusal_index);
  }

  // The chunks of an INFO list from _at to _end, each a tag FFmpeg keeps
  // (or looks through its tags for, where it has one of that name).
  bool CountTags(int64 _at, int64 _end)
  {
    const int64 end = std::min(_end, file.GetSize());
    for (int64 at = _at; at + 8 <= end;) {
      uint32 size = 0;
      if (!file.ReadLittle32(at + 4, size))
        return GoesOn();
      if (++tags > largest_movie_tags)
        return Refuse(refusal_tags);
      at += 8 + int64(size) + int64(size & 1);
    }
    return true;
  }

  // FFmpeg makes a stream of each stream header but a padding one.
  bool CountTrack(int64 _at)
  {
    uint32 type = 0;
    file.ReadLittle32(_at, type);
    if (file.IsStopped())
      return false;
    if (type == Chunk("pads"))
      return true;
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

  // Every index after the data that FFmpeg's reader may read. It steps
  // over whatever it does not know until it has read an idx1; from then
  // on it reads further idx1s, and lists between them, and ends at the
  // first other chunk. The walk ends there too: past it may lie anything
  // (a file made long ahead and written short holds gigabytes of zeros
  // there, eight bytes a chunk). An idx1 of no entry fails FFmpeg's read,
  // which steps on then; so may one that runs past the file's end, but
  // nothing follows that one.
  bool ReadChunkIndexes(int64 _data_end)
  {
    bool index_read = false;
    for (int64 at = _data_end; at + 8 <= file.GetSize();) {
      uint32 id = 0, size = 0;
      if (!file.ReadLittle32(at, id) || !file.ReadLittle32(at + 4, size))
        return GoesOn();
      if (id == Chunk("idx1")) {
        if (!ReadChunkIndex(at + 8, size))
          return false;
        index_read = index_read || size >= 16;
      } else if (id == Chunk("LIST")) {
        // FFmpeg reads the tags of an INFO list here too.
        uint32 type = 0;
        if (!file.ReadLittle32(at + 8, type))
          return GoesOn();
        if (type == Chunk("INFO") && !CountTags(at + 12, at + 8 + int64(size)))
          return false;
      } else if (index_read) {
        break;
      }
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
  // counted as if it were cut so, as many entries again as its kilobytes,
  // beside either kind of index. FFmpeg may hold both kinds, where it read
  // an OpenDML index in part: the entries given back are all of them.
  void CountPieces()
  {
    uint64 pieces = 0;
    for (const uint64 track_pieces : most_pieces)
      pieces = Plus(pieces, track_pieces);
    uint64 most_of_one_kind = std::max(odml_entries, idx1_entries);
    if (!CountEntries(most_of_one_kind, pieces))
      return;
    result.index_entries = Plus(Plus(odml_entries, idx1_entries), pieces);
  }

  bool ReadChunkIndex(int64 _at, uint64 _size)
  {
    const uint64 entries = std::min<uint64>(_size, uint64(std::max<int64>(file.GetSize() - _at, 0))) / 16;
    if (!CountEntries(idx1_entries, entries))
      return false;
    file.ForEachRecord(_at, entries, 16, [&](const uint8* _entry) {
      return CountChunk(idx1_chunk_bytes, StreamOf(Little32(_entry)), Little32(_entry + 12));
    });
    return GoesOn();
  }

  // An OpenDML index: of chunks, or of further indexes of chunks. Each is
  // counted as FFmpeg's reader may read it, whether or not it reads it to
  // its end.
  bool ReadIndex(int64 _at, int _depth)
  {
    constexpr int64 header_bytes = 24;
    uint8 header[header_bytes];
    if (_depth > 0 && ++named_indexes > largest_named_indexes)
      return Refuse(refusal_named);
    // FFmpeg's read of an index past the file's end fails at once.
    if (!file.Read(_at, header, sizeof(header)))
      return !file.IsStopped();
    const int longs = header[0] | header[1] << 8;
    const int sub_type = header[2], type = header[3];
    const uint64 count = Little32(header + 4);
    const int stream = StreamOf(Little32(header + 8));
    // What FFmpeg's reader takes no entry of.
    if (stream < 0 || sub_type != 0 || count > 0x7FFFFFFF || type > 1 || (type == 1 && longs != 2))
      return true;
    // FFmpeg reads the entries the file holds, and fails at its end.
    const uint64 entry_bytes = type == 1 ? 8 : 16;
    const uint64 entries =
      std::min(count, uint64(std::max<int64>(file.GetSize() - (_at + header_bytes), 0)) / entry_bytes);
    if (!CountIndexBytes(header_bytes + entries * entry_bytes))
      return false;
    // Indexes of indexes name indexes of chunks, no deeper.
    if (type == 0 && _depth > 0)
      return Refuse(refusal_declared);
    if (type == 1 && !CountEntries(odml_entries, entries))
      return false;
    file.ForEachRecord(_at + header_bytes, entries, size_t(entry_bytes), [&](const uint8* _entry) {
      if (type == 1)
        return CountChunk(odml_chunk_bytes, stream, Little32(_entry + 4) & 0x7FFFFFFF);
      // Each named is walked as it is read: the entries are as many as the
      // file makes them. FFmpeg's read of one past the file's end fails.
      const uint64 named = Little64(_entry);
      return named >= uint64(file.GetSize()) || ReadIndex(int64(named) + 8, _depth + 1);
    });
    return GoesOn();
  }

  reader_c& file;
  movie_container_t& result;
  int tracks = 0;
  uint64 tags = 0;
  // The pieces of the largest chunk an index names of each stream.
  uint64 most_pieces[largest_movie_tracks] = {};
  // Of each kind of index, the entries and the bytes of the chunks they
  // name.
  uint64 odml_entries = 0;
  uint64 idx1_entries = 0;
  uint64 odml_chunk_bytes = 0;
  uint64 idx1_chunk_bytes = 0;
  uint64 index_bytes = 0;
  uint64 named_indexes = 0;
};

} // namespace

movie_container_t CheckAviContainer(int _handle, int64 _size, const std::function<bool()>& _in_time,
                                    const char* _late)
{
  reader_c file(_handle, _size, _in_time);
  movie_container_t result;
  avi_walk_c(file, result).Walk();
  // What the walk refused before the time was over, or a read failed,
  // stands; from then on every read failed, and the file is refused for
  // that: a walk that has not seen the whole file passes nothing.
  if (result.refusal.empty() && file.IsOutOfTime())
    result.refusal = _late;
  else if (result.refusal.empty() && file.HasFailed())
    result.refusal = file.GetFailure();
  return result;
}

std::string RefusalUnreadable(int _error)
{
  return std::string("the file cannot be read (") + std::strerror(_error) + ")";
}
