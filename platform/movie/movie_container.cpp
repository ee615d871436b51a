#include "platform/movie/movie_container.h"

#include "platform/disk.h"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr const char* refusal_tracks = "it has more tracks than a movie may have (16)";
constexpr const char* refusal_index = "its indexes would hold more than 1,000,000 entries";
constexpr const char* refusal_declared = "it declares more than the file holds";
constexpr const char* refusal_compressed = "its header is compressed";
constexpr const char* refusal_nested = "its sample descriptions nest in each other";

constexpr uint64 saturated = std::numeric_limits<uint64>::max();

uint64 Times(uint64 _a, uint64 _b)
{
  return _b != 0 && _a > saturated / _b ? saturated : _a * _b;
}

uint64 Plus(uint64 _a, uint64 _b)
{
  return _a > saturated - _b ? saturated : _a + _b;
}

// Reads the file at any place, without moving the handle's position, a
// block at a time: the walks read a few bytes at each of many places, most
// of them near the one before (a million cue points lie in 15 MB).
class reader_c {
public:
  reader_c(int _handle, int64 _size) : handle(_handle), size(_size) {}

  int64 GetSize() const { return size; }
  // False where the file holds fewer bytes.
  bool Read(int64 _offset, void* _buffer, size_t _count) const
  {
    if (_offset < 0 || int64(_count) > size || _offset > size - int64(_count))
      return false;
    if (_count > block_bytes / 2)
      return DiskReadAt(handle, _offset, _buffer, uint(_count)) == int64(_count);
    if (_offset < block_start || _offset + int64(_count) > block_start + int64(block.size())) {
      block_start = _offset;
      block.resize(size_t(std::min<int64>(block_bytes, size - _offset)));
      if (DiskReadAt(handle, block_start, block.data(), uint(block.size())) != int64(block.size())) {
        block.clear();
        return false;
      }
    }
    std::copy_n(block.data() + (_offset - block_start), _count, static_cast<uint8*>(_buffer));
    return true;
  }
  // An unsigned number of _bytes bytes, most significant first (or last).
  bool ReadBig(int64 _offset, int _bytes, uint64& _value) const
  {
    return ReadNumber(_offset, _bytes, true, _value);
  }
  bool ReadLittle(int64 _offset, int _bytes, uint64& _value) const
  {
    return ReadNumber(_offset, _bytes, false, _value);
  }
  // Calls _record for each of _count records of _bytes bytes from _offset
  // on, read a block at a time; false where the file ends before them or
  // _record says to stop.
  template <typename record_t>
  bool ForEachRecord(int64 _offset, uint64 _count, size_t _bytes, record_t&& _record) const
  {
    constexpr size_t block_records = 4096;
    std::vector<uint8> block;
    for (uint64 first = 0; first < _count; first += block_records) {
      const size_t records = size_t(std::min<uint64>(block_records, _count - first));
      block.resize(records * _bytes);
      if (!Read(_offset + int64(first * _bytes), block.data(), block.size()))
        return false;
      for (size_t index = 0; index < records; ++index)
        if (!_record(block.data() + index * _bytes))
          return false;
    }
    return true;
  }

private:
  bool ReadNumber(int64 _offset, int _bytes, bool _big, uint64& _value) const
  {
    uint8 bytes[8];
    if (_bytes < 1 || _bytes > 8 || !Read(_offset, bytes, size_t(_bytes)))
      return false;
    _value = 0;
    for (int index = 0; index < _bytes; ++index)
      _value = (_value << 8) | bytes[_big ? index : _bytes - 1 - index];
    return true;
  }

  static constexpr size_t block_bytes = 64 << 10;

  int handle;
  int64 size;
  mutable std::vector<uint8> block;
  mutable int64 block_start = 0;
};

uint32 Big32(const uint8* _bytes)
{
  return uint32(_bytes[0]) << 24 | uint32(_bytes[1]) << 16 | uint32(_bytes[2]) << 8 | _bytes[3];
}

uint32 Little32(const uint8* _bytes)
{
  return uint32(_bytes[3]) << 24 | uint32(_bytes[2]) << 16 | uint32(_bytes[1]) << 8 | _bytes[0];
}

// A four-character code as an MP4 box type reads (most significant first).
constexpr uint32 Box(const char (&_type)[5])
{
  return uint32(uint8(_type[0])) << 24 | uint32(uint8(_type[1])) << 16 | uint32(uint8(_type[2])) << 8 |
         uint32(uint8(_type[3]));
}

// The same as a RIFF chunk id reads (least significant first).
constexpr uint32 Chunk(const char (&_id)[5])
{
  return uint32(uint8(_id[3])) << 24 | uint32(uint8(_id[2])) << 16 | uint32(uint8(_id[1])) << 8 |
         uint32(uint8(_id[0]));
}

// What every walk keeps: the first refusal and the entries counted.
class walk_c {
public:
  walk_c(const reader_c& _file, movie_container_t& _result) : file(_file), result(_result) {}

protected:
  bool Refuse(const char* _why)
  {
    if (result.refusal.empty())
      result.refusal = _why;
    return false;
  }
  bool CountEntries(uint64 _entries)
  {
    result.index_entries = Plus(result.index_entries, _entries);
    return result.index_entries <= largest_movie_index || Refuse(refusal_index);
  }
  bool CountTrack()
  {
    return ++tracks <= largest_movie_tracks || Refuse(refusal_tracks);
  }
  // Data that must lie in the file, such as samples of a declared size.
  bool FitsInFile(uint64 _bytes) { return _bytes <= uint64(file.GetSize()) || Refuse(refusal_declared); }

  const reader_c& file;
  movie_container_t& result;
  int tracks = 0;
};

// --- MP4 and QuickTime: boxes, read as FFmpeg's reader of a container
// reads them (a size of 0 runs to its container's end, one past it is cut
// there, one too small ends the container), and looked up by type wherever
// they stand, as FFmpeg's are.

class mp4_walk_c : public walk_c {
public:
  using walk_c::walk_c;

  void Walk() { WalkChildren(0, file.GetSize(), Box("root"), 0); }

private:
  struct box_t {
    uint32 type;
    int64 payload;
    int64 end;
  };
  // What a track's tables declare, for its index. The sample-to-chunk
  // table is summed as it is read, not kept: it is as long as the file
  // makes it. Each of its runs reaches to the next run's first chunk, the
  // last to the track's last chunk, which only the whole track tells.
  struct track_t {
    uint64 sample_count = 0;
    uint64 sample_size = 0;
    uint64 chunk_count = 0;
    // The samples the runs before the last declare, and the index's
    // pieces of them.
    uint64 declared = 0;
    uint64 pieces = 0;
    // The last run read: its first chunk and the samples of each chunk.
    bool open_run = false;
    uint64 run_first = 0;
    uint64 run_samples = 0;

    // Ends the open run before chunk _next.
    void CloseRun(uint64 _next)
    {
      if (!open_run)
        return;
      const uint64 chunks = _next > run_first ? _next - run_first : 0;
      declared = Plus(declared, Times(chunks, run_samples));
      pieces = Plus(pieces, Times(chunks, (run_samples + 159) / 160));
      open_run = false;
    }
  };

  // FFmpeg gives up on boxes nested deeper.
  static constexpr int deepest = 10;

  bool WalkChildren(int64 _start, int64 _end, uint32 _parent, int _depth)
  {
    if (_depth > deepest)
      return true;
    int64 at = _start;
    while (at + 8 <= _end) {
      uint64 size = 0, type = 0;
      if (!file.ReadBig(at, 4, size) || !file.ReadBig(at + 4, 4, type))
        return true;
      int64 header = 8;
      if (size == 1 && at + 16 <= _end) {
        if (!file.ReadBig(at + 8, 8, size))
          return true;
        header = 16;
      } else if (size == 0) {
        size = uint64(_end - at);
      }
      if (size < uint64(header))
        return true;
      // A track or the data inside anything but the movie ends the
      // container for FFmpeg.
      if (_parent != Box("root") && _parent != Box("moov") && (type == Box("trak") || type == Box("mdat")))
        return true;
      const box_t box{uint32(type), at + header, at + int64(std::min<uint64>(size, uint64(_end - at)))};
      if (!Visit(box, _parent, _depth))
        return false;
      at = box.end;
    }
    return true;
  }

  bool Visit(const box_t& _box, uint32 _parent, int _depth)
  {
    switch (_box.type) {
    case Box("moov"):
      // FFmpeg reads the first and skips the others.
      if (movie_seen)
        return true;
      movie_seen = true;
      return WalkChildren(_box.payload, _box.end, _box.type, _depth + 1);
    case Box("free"):
    case Box("hoov"):
      // A movie header in a box of another name is read as the movie's.
      return _parent != Box("root") || !LooksLikeMovie(_box) ||
             Visit({Box("moov"), _box.payload, _box.end}, _parent, _depth);
    case Box("cmov"):
      return Refuse(refusal_compressed);
    case Box("trak"):
      return CountTrack() && WalkTrack(_box, _depth);
    case Box("mdia"):
    case Box("minf"):
    case Box("dinf"):
    case Box("edts"):
    case Box("mvex"):
    case Box("stbl"):
    case Box("tref"):
    case Box("udta"):
    case Box("wave"):
    case Box("sinf"):
    case Box("schi"):
    case Box("ilst"):
    case Box("moof"):
      return WalkChildren(_box.payload, _box.end, _box.type, _depth + 1);
    case Box("traf"):
      fragment_size = 0;
      return WalkChildren(_box.payload, _box.end, _box.type, _depth + 1);
    case Box("meta"):
      return WalkMetadata(_box, _depth);
    case Box("keys"):
      // Each key takes eight bytes at least; FFmpeg makes room for the
      // count first, filled.
      return _parent != Box("meta") || Table(_box, 4, 8);
    case Box("stsd"):
      return WalkSampleDescriptions(_box, _depth);
    case Box("stts"):
    case Box("ctts"):
    case Box("co64"):
      return Table(_box, 4, 8, _box.type == Box("co64") ? &track.chunk_count : nullptr);
    case Box("stss"):
    case Box("stps"):
    case Box("stco"):
      return Table(_box, 4, 4, _box.type == Box("stco") ? &track.chunk_count : nullptr);
    case Box("stsc"):
      return ReadChunkRuns(_box);
    case Box("stsz"):
    case Box("stz2"):
      return ReadSampleSizes(_box);
    case Box("sbgp"):
      return Table(_box, Version(_box) == 1 ? 12 : 8, 8);
    case Box("elst"):
      return Table(_box, 4, Version(_box) == 1 ? 20 : 12);
    case Box("trex"):
      return ReadTrackDefaults(_box);
    case Box("tfhd"):
      return ReadFragmentDefaults(_box);
    case Box("trun"):
      return ReadTrackRun(_box);
    case Box("senc"):
      return ReadSampleEncryption(_box);
    case Box("saiz"):
      return ReadAuxiliarySizes(_box);
    default:
      return true;
    }
  }

  bool LooksLikeMovie(const box_t& _box) const
  {
    uint64 first = 0;
    return file.ReadBig(_box.payload + 4, 4, first) && (first == Box("mvhd") || first == Box("cmov"));
  }

  int Version(const box_t& _box) const
  {
    uint64 version = 0;
    return file.ReadBig(_box.payload, 1, version) ? int(version) : 0;
  }

  // A track's index: as many entries as its samples, or, for sound that
  // FFmpeg indexes by the chunk, one for each piece of 1,024 samples or of
  // one packet (160 samples at least) of each chunk. Samples of one size
  // lie in the file each: N of them need N times their size.
  bool WalkTrack(const box_t& _box, int _depth)
  {
    track = {};
    if (!WalkChildren(_box.payload, _box.end, _box.type, _depth + 1))
      return false;
    track.CloseRun(Plus(track.chunk_count, 1));
    if (track.sample_size > 0 && !FitsInFile(Times(track.sample_count, track.sample_size)))
      return false;
    if (track.sample_size > 1 && !FitsInFile(Times(track.declared, track.sample_size)))
      return false;
    return CountEntries(std::max(track.sample_count, track.pieces));
  }

  // FFmpeg reads a metadata box from its handler on, wherever that lies.
  bool WalkMetadata(const box_t& _box, int _depth)
  {
    for (int64 at = _box.payload; at + 8 < _box.end; at += 4) {
      uint64 type = 0;
      if (!file.ReadBig(at, 4, type))
        return true;
      if (type == Box("hdlr"))
        return WalkChildren(at - 4, _box.end, Box("meta"), _depth + 1);
    }
    return true;
  }

  // The boxes of a sample description follow fields whose length depends
  // on what FFmpeg takes the track for (a picture's, or a sound's of one of
  // three versions, or none): each place they may start from is walked.
  // No file of a muxer nests descriptions in descriptions, and five walks
  // of each at every level would take time exponential in a few bytes.
  bool WalkSampleDescriptions(const box_t& _box, int _depth)
  {
    if (describing)
      return Refuse(refusal_nested);
    describing = true;
    const bool walked = WalkEachDescription(_box, _depth);
    describing = false;
    return walked;
  }

  bool WalkEachDescription(const box_t& _box, int _depth)
  {
    uint64 count = 0;
    if (!file.ReadBig(_box.payload + 4, 4, count) || count > 1024)
      return true;
    int64 at = _box.payload + 8;
    for (uint64 index = 0; index < count && at + 8 <= file.GetSize(); ++index) {
      uint64 size = 0;
      if (!file.ReadBig(at, 4, size) || size < 8)
        return true;
      const int64 end = std::min<int64>(at + int64(size), file.GetSize());
      for (const int fields : {16, 36, 52, 72, 86})
        if (at + fields + 8 <= end && !WalkChildren(at + fields, end, Box("stsd"), _depth + 1))
          return false;
      at += int64(size);
    }
    return true;
  }

  // A table's count, at _count_at in the box after its version and flags
  // or as given, and its entries of _entry_bytes, which must all lie in
  // the box: FFmpeg reads on past a box's end into whatever follows.
  bool Table(const box_t& _box, int64 _count_at, uint64 _entry_bytes, uint64* _count = nullptr)
  {
    uint64 count = 0;
    if (!file.ReadBig(_box.payload + _count_at, 4, count))
      return true;
    const int64 table = _box.payload + _count_at + 4;
    if (Times(count, _entry_bytes) > uint64(std::max<int64>(_box.end - table, 0)))
      return Refuse(refusal_declared);
    if (_count)
      *_count = count;
    return true;
  }

  bool ReadChunkRuns(const box_t& _box)
  {
    uint64 count = 0;
    if (!Table(_box, 4, 12, &count))
      return false;
    // A table read again replaces the one before.
    track.declared = track.pieces = 0;
    track.open_run = false;
    file.ForEachRecord(_box.payload + 8, count, 12, [&](const uint8* _entry) {
      track.CloseRun(Big32(_entry));
      track.open_run = true;
      track.run_first = Big32(_entry);
      track.run_samples = Big32(_entry + 4);
      return true;
    });
    return true;
  }

  bool ReadSampleSizes(const box_t& _box)
  {
    uint64 size = 0, field = 32, count = 0;
    if (!file.ReadBig(_box.payload + 4, 4, size) || !file.ReadBig(_box.payload + 8, 4, count))
      return true;
    if (_box.type == Box("stz2")) {
      field = size & 0xFF;
      size = 0;
    }
    // Without one size for all, the table gives each.
    if (size == 0 && Plus(Times(count, field), 7) / 8 > uint64(std::max<int64>(_box.end - _box.payload - 12, 0)))
      return Refuse(refusal_declared);
    track.sample_count = count;
    track.sample_size = size;
    return true;
  }

  bool ReadTrackDefaults(const box_t& _box)
  {
    uint64 track_id = 0, size = 0;
    if (!file.ReadBig(_box.payload + 4, 4, track_id) || !file.ReadBig(_box.payload + 16, 4, size))
      return true;
    // Each names a track: no more are kept than a movie may have.
    if (!default_sizes.contains(track_id) && default_sizes.size() >= size_t(largest_movie_tracks))
      return Refuse(refusal_tracks);
    default_sizes[track_id] = size;
    return true;
  }

  bool ReadFragmentDefaults(const box_t& _box)
  {
    uint64 flags = 0, track_id = 0;
    if (!file.ReadBig(_box.payload + 1, 3, flags) || !file.ReadBig(_box.payload + 4, 4, track_id))
      return true;
    const auto found = default_sizes.find(track_id);
    fragment_size = found != default_sizes.end() ? found->second : 0;
    if (flags & 0x10) {
      // After the base offset, the description's index and the duration.
      const int64 at = _box.payload + 8 + (flags & 0x1 ? 8 : 0) + (flags & 0x2 ? 4 : 0) + (flags & 0x8 ? 4 : 0);
      file.ReadBig(at, 4, fragment_size);
    }
    return true;
  }

  // A run of a fragment: each sample gives its own fields, or takes the
  // fragment's defaults and nothing of the file, one size for all.
  bool ReadTrackRun(const box_t& _box)
  {
    uint64 flags = 0, count = 0;
    if (!file.ReadBig(_box.payload + 1, 3, flags) || !file.ReadBig(_box.payload + 4, 4, count))
      return true;
    const int64 fields = _box.payload + 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
    const uint64 sample_bytes = 4 * uint64(((flags & 0x100) != 0) + ((flags & 0x200) != 0) +
                                           ((flags & 0x400) != 0) + ((flags & 0x800) != 0));
    if (sample_bytes > 0 && Times(count, sample_bytes) > uint64(std::max<int64>(_box.end - fields, 0)))
      return Refuse(refusal_declared);
    if (sample_bytes == 0 && !FitsInFile(Times(count, std::max<uint64>(fragment_size, 1))))
      return false;
    return CountEntries(count);
  }

  // What FFmpeg keeps of each encrypted sample is made whether or not the
  // file gives it anything: each takes a byte of the box at least.
  bool ReadSampleEncryption(const box_t& _box)
  {
    uint64 count = 0;
    if (!file.ReadBig(_box.payload + 4, 4, count))
      return true;
    if (count > uint64(std::max<int64>(_box.end - _box.payload - 8, 0)))
      return Refuse(refusal_declared);
    return CountEntries(count);
  }

  bool ReadAuxiliarySizes(const box_t& _box)
  {
    uint64 flags = 0, size = 0, count = 0;
    if (!file.ReadBig(_box.payload + 1, 3, flags))
      return true;
    const int64 at = _box.payload + 4 + (flags & 1 ? 8 : 0);
    if (!file.ReadBig(at, 1, size) || !file.ReadBig(at + 1, 4, count))
      return true;
    const uint64 table = size == 0 ? count : 0;
    if (table > uint64(std::max<int64>(_box.end - at - 5, 0)) || !FitsInFile(Times(count, size)))
      return Refuse(refusal_declared);
    return CountEntries(count);
  }

  bool movie_seen = false;
  bool describing = false;
  track_t track;
  // Each track's default sample size for its fragments, and the one of the
  // fragment walked.
  std::map<uint64, uint64> default_sizes;
  uint64 fragment_size = 0;
};

// --- AVI: the header's chunks, read as one run whatever lists they are in,
// the OpenDML indexes the stream headers name, and the index after the
// data.

class avi_walk_c : public walk_c {
public:
  using walk_c::walk_c;

  void Walk()
  {
    int64 data_end = file.GetSize();
    for (int64 at = 12; at + 8 <= file.GetSize();) {
      uint64 id = 0, size = 0;
      if (!file.ReadLittle(at, 4, id) || !file.ReadLittle(at + 4, 4, size))
        return;
      if (id == Chunk("LIST")) {
        uint64 type = 0;
        if (!file.ReadLittle(at + 8, 4, type))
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
      uint64 id = 0, size = 0;
      if (!file.ReadLittle(at, 4, id) || !file.ReadLittle(at + 4, 4, size))
        return;
      if (id == Chunk("idx1") && !ReadChunkIndex(at + 8, size))
        return;
      at += 8 + int64(size) + int64(size & 1);
    }
  }

private:
  // Each entry's stream, by the two digits its chunk id starts with.
  int StreamOf(uint32 _id) const
  {
    const int tens = int(_id & 0xFF) - '0', units = int((_id >> 8) & 0xFF) - '0';
    return tens >= 0 && tens <= 9 && units >= 0 && units <= 9 ? tens * 10 + units : -1;
  }

  // The chunks an index names must lie in the file: their sizes together
  // are at most its size. (FFmpeg cuts a stream of one entry into pieces of
  // its declared size: a gigabyte declared in a few bytes became a million
  // entries.)
  bool CountChunk(uint64 _size)
  {
    chunk_bytes = Plus(chunk_bytes, _size);
    return FitsInFile(chunk_bytes);
  }

  bool ReadChunkIndex(int64 _at, uint64 _size)
  {
    const uint64 entries = std::min<uint64>(_size, uint64(file.GetSize() - _at)) / 16;
    if (!CountEntries(entries))
      return false;
    file.ForEachRecord(_at, entries, 16, [&](const uint8* _entry) {
      const int stream = StreamOf(Little32(_entry));
      const uint32 size = Little32(_entry + 12);
      return stream < 0 || stream >= tracks || size > 0x3FFFFFFF || CountChunk(size);
    });
    return result.refusal.empty();
  }

  // An OpenDML index: of chunks, or of further indexes (which FFmpeg reads
  // again for each entry that names them).
  bool ReadIndex(int64 _at, int _depth)
  {
    uint8 header[24];
    if (!file.Read(_at, header, sizeof(header)))
      return true;
    const int longs = header[0] | header[1] << 8;
    const int sub_type = header[2], type = header[3];
    const uint64 count = Little32(header + 4);
    const int stream = StreamOf(Little32(header + 8));
    if (stream < 0 || stream >= tracks || sub_type != 0 || count > 0x7FFFFFFF || type > 1 || (type == 1 && longs != 2))
      return true;
    const uint64 entry_bytes = type == 1 ? 8 : 16;
    if (Times(count, entry_bytes) > uint64(file.GetSize() - (_at + 24)))
      return Refuse(refusal_declared);
    if (type == 1) {
      if (!CountEntries(count))
        return false;
      file.ForEachRecord(_at + 24, count, 8,
                         [&](const uint8* _entry) { return CountChunk(Little32(_entry + 4) & 0x7FFFFFFF); });
      return result.refusal.empty();
    }
    // Indexes of indexes name indexes of chunks, no deeper. Each named is
    // walked as it is read: the entries are as many as the file makes them.
    if (_depth > 0)
      return Refuse(refusal_declared);
    file.ForEachRecord(_at + 24, count, 16, [&](const uint8* _entry) {
      const uint64 place = uint64(Little32(_entry)) | uint64(Little32(_entry + 4)) << 32;
      return place >= uint64(file.GetSize()) || ReadIndex(int64(place) + 8, _depth + 1);
    });
    return result.refusal.empty();
  }

  uint64 chunk_bytes = 0;
};

// --- Matroska: the elements before the first cluster, where FFmpeg reads
// the tracks and the cues it makes its index of.

class matroska_walk_c : public walk_c {
public:
  using walk_c::walk_c;

  void Walk()
  {
    element_t segment;
    int64 at = 0;
    while (ReadElement(at, file.GetSize(), segment) && segment.id != segment_id) {
      if (segment.unknown)
        return;
      at = segment.end;
    }
    if (segment.id != segment_id)
      return;
    element_t element;
    for (at = segment.data; ReadElement(at, segment.end, element) && element.id != cluster_id && !element.unknown;
         at = element.end) {
      if (element.id == tracks_id &&
          !ForEachChild(element, track_entry_id, [&](const element_t&) { return CountTrack(); }))
        return;
      if (element.id == cues_id && !ReadCues(element, segment.data))
        return;
    }
  }

private:
  static constexpr uint64 segment_id = 0x18538067, cluster_id = 0x1F43B675, tracks_id = 0x1654AE6B,
                          track_entry_id = 0xAE, cues_id = 0x1C53BB6B, cue_point_id = 0xBB,
                          cue_positions_id = 0xB7, cue_cluster_id = 0xF1;

  struct element_t {
    uint64 id = 0;
    int64 data = 0;
    int64 end = 0;
    bool unknown = false;
  };

  // A number of one to _longest bytes whose first byte tells its length by
  // its leading zeros; _keep_marker keeps that bit (as ids do).
  bool ReadNumber(int64 _at, int _longest, bool _keep_marker, uint64& _value, int& _length) const
  {
    uint64 first = 0;
    if (!file.ReadBig(_at, 1, first) || first == 0)
      return false;
    _length = 1;
    while (!(first & (0x80u >> (_length - 1))))
      ++_length;
    if (_length > _longest || !file.ReadBig(_at, _length, _value))
      return false;
    if (!_keep_marker)
      _value &= ~(uint64(1) << (7 * _length));
    return true;
  }

  // The element at _at, ending within _end (or at it, when its size is
  // unknown).
  bool ReadElement(int64 _at, int64 _end, element_t& _element) const
  {
    int id_length = 0, size_length = 0;
    uint64 size = 0;
    if (_at >= _end || !ReadNumber(_at, 4, true, _element.id, id_length) ||
        !ReadNumber(_at + id_length, 8, false, size, size_length))
      return false;
    _element.data = _at + id_length + size_length;
    _element.unknown = size == (uint64(1) << (7 * size_length)) - 1;
    if (_element.unknown)
      size = uint64(std::max<int64>(_end - _element.data, 0));
    if (_element.data > _end || size > uint64(_end - _element.data))
      return false;
    _element.end = _element.data + int64(size);
    return true;
  }

  template <typename child_t>
  bool ForEachChild(const element_t& _parent, uint64 _id, child_t&& _child)
  {
    element_t child;
    for (int64 at = _parent.data; ReadElement(at, _parent.end, child) && !child.unknown; at = child.end)
      if (child.id == _id && !_child(child))
        return false;
    return true;
  }

  // Each place a cue gives for a track is an entry of the index, and names
  // a cluster inside the file.
  bool ReadCues(const element_t& _cues, int64 _segment_start)
  {
    return ForEachChild(_cues, cue_point_id, [&](const element_t& _point) {
      return ForEachChild(_point, cue_positions_id, [&](const element_t& _positions) {
        return CountEntries(1) && ForEachChild(_positions, cue_cluster_id, [&](const element_t& _cluster) {
                 uint64 place = 0;
                 const int64 length = _cluster.end - _cluster.data;
                 return length < 1 || length > 8 || !file.ReadBig(_cluster.data, int(length), place) ||
                        FitsInFile(Plus(place, uint64(_segment_start)));
               });
      });
    });
  }
};

} // namespace

movie_container_t CheckMovieContainer(int _handle, int64 _size, movie_container_e _kind)
{
  const reader_c file(_handle, _size);
  movie_container_t result;
  switch (_kind) {
  case movie_container_e::mp4: mp4_walk_c(file, result).Walk(); break;
  case movie_container_e::avi: avi_walk_c(file, result).Walk(); break;
  case movie_container_e::matroska: matroska_walk_c(file, result).Walk(); break;
  }
  return result;
}
