#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/euler.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"

// The tagged chunk file of the editor documents and the input bindings.
//
// Every record is a 4-byte tag, a signed 4-byte little-endian payload size
// and the payload; a chunk's payload is its child records, back to back.
// There is no header, no version and no padding of its own. A document runs
// one routine in both directions: saving writes each field, loading finds
// the record by its tag and fills the field. Absent records are not errors:
// the field keeps what it held, which is how documents keep their defaults
// and read older files.
//
// Loading finds a record the way the documents of other versions and tools
// need: the record at the read position when it has the tag, otherwise the
// first child of the innermost open chunk (or of the top level) with the
// tag, wherever it lies; the read position then moves past the record
// found, and closing a chunk puts it just past the chunk. So fields read in
// any order are all found and unknown records are harmless. A tag asked
// again in a chunk after it was found there is one of a run (a list, its
// entries one per read): it takes the record at the read position, or the
// next one with the tag after it, so a run is read in stored order, each
// record once, and a run shorter than its reader expects leaves the rest
// absent instead of finding its first record again.
//
// Reading in the written order reads one record header per record. At a
// chunk's first miss its children are indexed in one pass (the memory asked
// of the memory ceiling), and every later search in that chunk is answered
// from the index: every record header is read a bounded number of times
// and reading takes time in proportion to the data, however many records a
// damaged count asks for.
//
// Loading trusts no size: a record whose size is negative or runs past its
// parent (or the data) matches no tag and ends the scan of its siblings, so
// a damaged file reads as one whose later records are absent.
class CChunkSaver {
public:
  enum mode_e : int {
    mode_save = 0,
    mode_load = 1,
    mode_closed = 2,
  };

  // Open chunks at one time; caller code, not file data, decides the depth.
  static constexpr int max_levels = 63;

  CChunkSaver() = default;
  // Closes; a failed disk write raises here unless an exception is already
  // unwinding, as the file shell's output file does.
  ~CChunkSaver() noexcept(false);
  CChunkSaver(const CChunkSaver&) = delete;
  CChunkSaver& operator=(const CChunkSaver&) = delete;

  // Closes what was open, stores the path (at most 259 characters kept, the
  // file itself opened by its whole name) and the mode. Saving builds an
  // output file that reaches the disk at Close; loading reads the whole file.
  // A file_error_c while the file object is built gives false. Another mode
  // opens nothing and gives true. The mode stays as requested either way.
  bool Open(int _mode, const char* _path);
  // The memory variant: saving collects the bytes for the caller (read them
  // through GetOutput before Close); loading views the caller's memory,
  // which must outlive the loading. A null buffer or a size not above 0 for
  // loading gives false.
  bool OpenBuffer(int _mode, const void* _data, int _size);
  // Saving: the output file is written (file mode) and deleted; loading: the
  // input is dropped. The mode becomes closed.
  void Close();

  // Opens a chunk: true when saving, false when loading and the chunk is
  // absent (or the chunk file has no input). Every BeginChunk needs its
  // EndChunk, found or not. Opening more than max_levels chunks raises
  // std::logic_error. A run of chunks of one tag is read in stored order: a
  // run shorter than its reader expects leaves the rest absent.
  bool BeginChunk(const char* _tag);
  // Closes the innermost chunk; without an open chunk it does nothing.
  void EndChunk();
  // A fixed-size value: loading reads min(stored, requested) bytes and
  // leaves the rest of the value as it was. True when saving or when the
  // record was found (its size is then GetFoundSize).
  bool ExchangeData(const char* _tag, void* _data, int _size);
  // A string: its characters and a terminating zero. Loading takes the text
  // up to the first zero or the end of the payload. True when saving or
  // when the record was found.
  bool ExchangeString(const char* _tag, std::string& _text);
  bool ExchangeString(const char* _tag, string_c& _text);
  // The same for a string that names a file: loading refuses one that
  // holds a NUL byte before its end (CheckTerminatedFileName, naming the
  // chunk file), where the string would end.
  void ExchangeFileName(const char* _tag, std::string& _name);
  void ExchangeFileName(const char* _tag, string_c& _name);

  // True when saving; when loading, false while the innermost open chunk is
  // absent. At the top level nothing counts as absent.
  bool IsFound() const;
  int GetMode() const { return mode; }
  // The payload size of the record found last.
  int GetFoundSize() const { return found_size; }
  // The path given to Open (at most 259 characters), or the buffer's name.
  const char* GetPath() const { return path; }

  // For payloads that their owners write with the file shell's aligned
  // typed writes (alignment counts from the start of the whole file): the
  // output while saving, the input while loading, null otherwise.
  ofs_file_c* GetOutput() { return output.get(); }
  ifs_file_c* GetInput() { return input.get(); }
  // Loading: where the innermost open chunk's payload ends (the end of the
  // data at the top level); 0 while that chunk is absent or nothing is
  // loaded. Block readers stay below it.
  uint GetChunkEnd() const;
  // Loading: the innermost open chunk's payload size (the data's size at
  // the top level); 0 while that chunk is absent or nothing is loaded.
  uint GetChunkSize() const;
  // Loading: the record headers read since the chunk file was opened, the
  // measure of the reading's work.
  uint64 GetHeadersRead() const { return headers_read; }

private:
  // Loading: the children of an open chunk (or of the top level) by tag.
  struct child_index_t {
    // Each tag's children: [first, end) in offsets.
    std::unordered_map<uint32, std::pair<uint32, uint32>> tags;
    // The children's offsets, grouped by tag, in stored order within a tag.
    std::vector<uint32> offsets;
  };

  struct chunk_level_t {
    int start = 0;         // saving: position of the size field; loading: first payload byte
    bool missing = false;  // loading: the chunk was not found
    int size = 0;          // loading: the stored payload size
    // Loading: the read position, the offset of a child (or the chunk's
    // end); the tags found among the children since the chunk was opened
    // (the reader's own, whatever the data holds); the index, built at the
    // first miss.
    uint cursor = 0;
    std::unordered_set<uint32> found_tags;
    std::unique_ptr<child_index_t> index;
  };

  enum operation_e : int { operation_begin = 0, operation_end = 1, operation_data = 2 };
  enum data_kind_e : int { data_fixed = 0, data_std_string = 1, data_string = 2 };

  struct operation_t {
    operation_e operation;
    const char* tag;
    int size;
    void* data;
    data_kind_e kind;
    bool file_name = false;
  };

  void Exchange(const operation_t& _operation);
  void SaveOperation(const operation_t& _operation);
  void LoadOperation(const operation_t& _operation);
  void LoadData(const operation_t& _operation);
  // Positions at the payload of the record with the tag among the children
  // of the innermost open chunk, moves that chunk's read position past it
  // and stores its size in found_size; false, position unchanged, when
  // there is none.
  bool FindChunk(const char* _tag);
  // The innermost open chunk, or the top level.
  chunk_level_t& CurrentLevel() { return level >= 0 ? levels[level] : top; }
  // The children of the chunk whose payload lies in [_begin, _limit), up to
  // the first that does not fit it.
  std::unique_ptr<child_index_t> BuildIndex(uint _begin, uint _limit);
  // Forgets what loading learnt of every level and frees the indexes.
  void ForgetLevels();
  // The record header at the offset when it lies wholly below _limit and its
  // payload does too; false otherwise. Counts the headers read.
  bool ReadHeader(uint _offset, uint _limit, uint32& _tag, int& _size);
  int GetPosition() const;
  void Seek(int _offset, int _origin);
  void WriteBytes(const void* _bytes, int _count);
  int ReadBytes(void* _bytes, int _count);
  void WriteTag(const char* _tag);

  int mode = mode_closed;
  chunk_level_t levels[max_levels];
  int level = -1;
  chunk_level_t top;  // loading: the top level's read position and index
  uint64 headers_read = 0;
  int found_size = 0;
  bool data_found = false;  // the last data exchange found its record
  std::unique_ptr<ofs_file_c> output;
  std::unique_ptr<ifs_file_c> input;
  char path[260] = {};
};

// The four tag bytes as one word in memory order: the first bytes of the
// text, zero-filled after its end (a null tag is four zeros).
uint32 ChunkTagOf(const char* _tag);

// The 12-byte records of vectors and angles: three floats (x, y, z or
// heading, pitch, bank).
void ExchangeVector3(CChunkSaver& _saver, const char* _tag, vector3_c& _value);
void ExchangeEuler(CChunkSaver& _saver, const char* _tag, euler_c& _value);
// A one-byte flag record.
void ExchangeBool(CChunkSaver& _saver, const char* _tag, bool& _value);

// The count of a list that follows in the open chunk: saving writes
// _count; loading returns the stored count (0 without the record). Every
// listed record takes at least its 8-byte header, so a stored count beyond
// what the chunk can hold is a damaged one and is cut there: no count from
// a file makes a list grow past the file's own size.
int ExchangeCount(CChunkSaver& _saver, const char* _tag, int _count);
