#include "foundation/zrp_access.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/bad_allocation.h"
#include "foundation/bound_text.h"
#include "foundation/memory_ceiling.h"
#include "foundation/reading_place.h"
#include "foundation/string.h"
#include "foundation/usage_record.h"
#include "platform/disk.h"

namespace {

constexpr uint header_size = 16;
constexpr uint entry_header_size = 16;
constexpr uint min_entry_length = entry_header_size + 1; // header and an empty name's NUL

// What the index of one entry takes besides its name's canonical copy: its
// record, a node of the map by name and the copy's block overhead.
constexpr size_t index_bytes_per_entry = 160;

// Deflate cannot expand by more than this factor, so a compressed entry that
// claims more is damaged; this keeps the buffer a caller allocates from
// GetSize bounded by the bytes the archive really holds.
constexpr uint64 max_inflate_ratio = 1032;

// The one spelling of a name, for entries and the names asked alike.
std::string CanonicalName(const char* _name) {
  path_c name(_name);
  name.MakeCanonical();
  return name.GetStdString();
}

// The name as spelled, with its "." and ".." resolved.
std::string ResolvedName(const char* _name) {
  path_c name(_name);
  name.MakeResolved();
  return name.GetStdString();
}

std::vector<std::string> Components(const std::string& _name) {
  std::vector<std::string> components;
  size_t start = 0;
  for (;;) {
    const size_t end = _name.find('\\', start);
    components.push_back(_name.substr(start, end - start));
    if (end == std::string::npos)
      return components;
    start = end + 1;
  }
}

uint32 ReadLittle32(const uint8* _bytes) {
  return uint32(_bytes[0]) | uint32(_bytes[1]) << 8 | uint32(_bytes[2]) << 16 | uint32(_bytes[3]) << 24;
}

// zlib's window and tables are the game's memory, counted with it.
voidpf AllocateForZlib(voidpf, uInt _items, uInt _size) {
  return memory_ceiling_c::AllocateForLibrary(size_t(_items) * size_t(_size));
}

void FreeForZlib(voidpf, voidpf _block) {
  memory_ceiling_c::FreeForLibrary(_block);
}

// Runs _use of the entry: a file error (its data damaged, a read of the
// pack failing) names the entry after the pack, where the pack's path alone
// would leave the player to guess which of its files failed.
template <typename use_t>
decltype(auto) UseNamingEntry(const path_c& _pack, const zrp_entry_t* _entry, use_t&& _use) {
  try {
    return std::forward<use_t>(_use)();
  } catch (const file_error_c& _error) {
    // A name far longer than any the game's data has leaves the cause room.
    const std::string message =
        _pack.GetStdString() + ": " + BoundText(_entry->GetName(), 256) + ": " + _error.what();
    throw file_error_c(_error.path, _error.GetCause(), message.c_str());
  }
}

// Ends the inflation on every way out of Inflate but the normal one.
class inflate_guard_c {
public:
  explicit inflate_guard_c(z_stream& _stream) : stream(&_stream) {}
  ~inflate_guard_c() {
    if (stream) inflateEnd(stream);
  }
  int End() {
    const int result = inflateEnd(stream);
    stream = nullptr;
    return result;
  }

private:
  z_stream* stream;
};

} // namespace

zrp_file_c::zrp_file_c(const char* _path) {
  // A directory of millions of entries, or a disk that does not answer,
  // holds the game's start: its watch names the pack.
  const reading_place_c::scope_c reading(_path);
  Open(_path);
  // Offsets are 32-bit: bytes past 4 GB cannot be named by any entry.
  file_size = uint32(std::min<int64>(Seek(0, 2), 0xffffffff));
  Seek(0, 0);

  uint8 header[header_size];
  Read(header, header_size);
  if (std::memcmp(header, "ZRP4", 4) != 0) Throw(file_error_c::cause_unknown_format);
  const uint32 archive_size = ReadLittle32(header + 4);
  const uint32 directory_size = ReadLittle32(header + 8);
  entry_count = ReadLittle32(header + 12);
  if (archive_size > file_size) Throw(file_error_c::cause_unexpected_end_of_file);
  if (directory_size == 0 || entry_count == 0) Throw(file_error_c::cause_does_not_exist);
  // Checked before the directory is allocated: its size comes from the file.
  if (directory_size > file_size - std::min(file_size, header_size)) Throw(file_error_c::cause_unexpected_end_of_file);

  facts = Measure();
  // The directory and its index stay in memory while the game runs: sized
  // by the file, they ask first as a file read whole does. The index keeps
  // a copy of each name, which together are at most the directory's bytes
  // again; the working copies made of one name on the way are bounded by
  // the longest name the walk lets through.
  const size_t counted_entries = std::min(entry_count, directory_size / min_entry_length);
  ReadNamingFile(GetPath().GetData(), [&] {
    memory_ceiling_c::Ask(2 * size_t(directory_size) + counted_entries * index_bytes_per_entry);
  });
  directory.assign(directory_size, 0);
  Read(directory.data(), directory_size);
  IndexDirectory(directory_size);
}

zrp_file_c::~zrp_file_c() = default;

void zrp_file_c::Throw(file_error_c::cause_e _cause) const { throw file_error_c(GetPath(), _cause); }

// Walks the directory and refuses any entry whose header, name or step
// would leave the directory bytes: past such an entry no other can be
// found. A name longer than any path the system opens names no file the
// pack tool could have packed, and each is copied as it is indexed: the
// walk refuses it before anything is made of it. What an entry says of its
// data is checked when it is used.
void zrp_file_c::IndexDirectory(uint _directory_size) {
  const uint8* bytes = directory.data();
  // The count comes from the file: an entry takes at least its header and a
  // NUL, so a count the directory cannot hold is refused before anything is
  // allocated for it.
  if (entry_count > _directory_size / min_entry_length) Throw(file_error_c::cause_invalid_data);
  entries.reserve(entry_count);
  uint64 position = 0;
  for (uint i = 0; i < entry_count; ++i) {
    if (position + entry_header_size >= _directory_size) Throw(file_error_c::cause_invalid_data);
    const uint8* header = bytes + position;
    const uint8* name = header + entry_header_size;
    const uint64 rest = _directory_size - (position + entry_header_size);
    const void* nul = std::memchr(name, 0, size_t(std::min<uint64>(rest, most_path_bytes + 1)));
    if (!nul) Throw(file_error_c::cause_invalid_data);
    const zrp_entry_t entry{ReadLittle32(header), ReadLittle32(header + 4), ReadLittle32(header + 8),
                            ReadLittle32(header + 12), reinterpret_cast<const char*>(name)};
    const uint64 used = uint64(static_cast<const uint8*>(nul) - name) + entry_header_size + 1;
    const bool last = i + 1 == entry_count;
    // The last entry's length is never stepped over, so it is not held to it.
    if (!last && (entry.length < used || entry.length < min_entry_length ||
                  position + entry.length > _directory_size)) {
      Throw(file_error_c::cause_invalid_data);
    }
    by_name.emplace(CanonicalName(entry.name), static_cast<uint32>(entries.size()));
    entries.push_back(entry);
    position += entry.length;
  }
}

void zrp_file_c::CheckEntry(const zrp_entry_t* _entry) const {
  if (uint64(_entry->offset) + _entry->packed_size > file_size) Throw(file_error_c::cause_unexpected_end_of_file);
  if (!_entry->IsStored() && uint64(_entry->unpacked_size) > uint64(_entry->packed_size) * max_inflate_ratio) {
    Throw(file_error_c::cause_invalid_data);
  }
}

uint zrp_file_c::GetSize(const zrp_entry_t* _entry) const {
  UseNamingEntry(GetPath(), _entry, [&] { CheckEntry(_entry); });
  return _entry->unpacked_size;
}

const zrp_entry_t* zrp_file_c::Find(const char* _name) const {
  const auto [first, last] = by_name.equal_range(CanonicalName(_name));
  if (first == last)
    return nullptr;
  // Entries of one canonical name, in directory order: twins that differ
  // only in case, files or folders on the way. One rule chooses among them
  // here and on the disk. A pack may hold any number of them: they are
  // weighed two at a time, so a lookup holds two spellings, not all.
  auto chosen = first;
  if (std::next(first) == last)
    return &entries[chosen->second];
  const std::vector<std::string> asked = Components(ResolvedName(_name));
  std::vector<std::string> chosen_spelling = Components(ResolvedName(entries[chosen->second].name));
  for (auto entry = std::next(first); entry != last; ++entry) {
    std::vector<std::string> spelling = Components(ResolvedName(entries[entry->second].name));
    if (IsSpelledCloser(asked, spelling, chosen_spelling)) {
      chosen = entry;
      chosen_spelling = std::move(spelling);
    }
  }
  return &entries[chosen->second];
}

file_identity_t zrp_file_c::GetIdentity(const zrp_entry_t* _entry) const {
  return {facts.device, facts.inode, ResolvedName(_entry->name)};
}

const zrp_entry_t* zrp_file_c::Get(const char* _name) const {
  const zrp_entry_t* entry = Find(_name);
  if (!entry) throw file_error_c(_name, file_error_c::cause_does_not_exist);
  return entry;
}

uint zrp_file_c::Load(const zrp_entry_t* _entry, void* _buffer, uint _buffer_size) {
  return UseNamingEntry(GetPath(), _entry, [&] {
    CheckEntry(_entry);
    if (_buffer_size < _entry->unpacked_size) {
      throw std::length_error("uint zrp_file_c::Load(const zrp_entry_t* _entry, void* _buffer, uint _buffer_size)");
    }
    Seek(int64(_entry->offset), 0);
    if (_entry->IsStored()) {
      if (_entry->unpacked_size > 0) Read(_buffer, _entry->unpacked_size);
      return _entry->unpacked_size;
    }
    return Inflate(_buffer, _entry->unpacked_size, _entry->packed_size);
  });
}

// Inflates the entry at the file position straight into the caller's buffer,
// reading the packed bytes in chunks. The stream must end exactly at the
// last packed byte and produce exactly the unpacked size: a stream that
// would produce more does not fit the buffer and is refused, not cut.
uint zrp_file_c::Inflate(void* _buffer, uint _unpacked_size, uint _packed_size) {
  std::vector<uint8> chunk(std::min(_packed_size, inflate_chunk));
  uint8 no_output = 0;

  z_stream stream{};
  stream.zalloc = AllocateForZlib;
  stream.zfree = FreeForZlib;
  stream.next_out = _unpacked_size > 0 ? static_cast<Bytef*>(_buffer) : &no_output;
  stream.avail_out = _unpacked_size;
  if (inflateInit(&stream) != Z_OK) throw bad_allocation_c();
  inflate_guard_c guard(stream);

  int result = Z_OK;
  uint remaining = _packed_size;
  while (remaining > 0 && result != Z_STREAM_END) {
    const uint size = std::min(remaining, inflate_chunk);
    Read(chunk.data(), size);
    remaining -= size;
    stream.next_in = chunk.data();
    stream.avail_in = size;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_MEM_ERROR) throw bad_allocation_c();
    if (result != Z_OK && result != Z_STREAM_END) Throw(file_error_c::cause_invalid_data);
    // Input left over without the stream's end: the output is full.
    if (result == Z_OK && stream.avail_in != 0) Throw(file_error_c::cause_invalid_data);
  }

  const uint consumed = _packed_size - remaining - stream.avail_in;
  const uint produced = _unpacked_size - stream.avail_out;
  const bool ended = result == Z_STREAM_END;
  if (guard.End() != Z_OK || !ended || consumed != _packed_size || produced != _unpacked_size) {
    Throw(file_error_c::cause_invalid_data);
  }
  return produced;
}

zrp_access_c::zrp_access_c(const char* _main_path, const char* _second_path)
    : main_pack(std::make_unique<zrp_file_c>(_main_path)),
      second_pack(_second_path ? std::make_unique<zrp_file_c>(_second_path) : nullptr) {}

// Members go in reverse order: the second pack, the main pack, then the
// saved directory; the base then pops this reader off the stack.
zrp_access_c::~zrp_access_c() = default;

const zrp_entry_t* zrp_access_c::Lookup(const char* _path, zrp_file_c*& _pack) const {
  if (second_pack) {
    if (const zrp_entry_t* entry = second_pack->Find(_path)) {
      _pack = second_pack.get();
      return entry;
    }
  }
  _pack = main_pack.get();
  return main_pack->Get(_path);
}

namespace {

// One entry of a pack, found once and read from the pack that holds it.
class zrp_input_file_c : public input_file_c {
public:
  zrp_input_file_c(zrp_file_c& _pack, const zrp_entry_t* _entry) : pack(_pack), entry(_entry) {}

  file_identity_t GetIdentity() const override { return pack.GetIdentity(entry); }
  uint GetSize() const override { return pack.GetSize(entry); }
  uint Load(void* _buffer, uint _buffer_size) override {
    const uint loaded = pack.Load(entry, _buffer, _buffer_size);
    usage_record_c::Count("reader", "zrp");
    return loaded;
  }

private:
  zrp_file_c& pack;
  const zrp_entry_t* entry;
};

} // namespace

namespace {

// Why the pack at _path, which is on the disk, does not open, as the player
// reads it: the cause's own text alone says "File does not exist" of a
// folder, or of a pack whose directory is empty.
std::string TellPackFailure(const char* _path, const file_error_c& _error) {
  switch (DiskLookUp(path_c(_path).GetData())) {
  case disk_entry_e::none: return "it is missing";
  case disk_entry_e::other: return "it is not a file";
  case disk_entry_e::file: break;
  }
  const char* why = nullptr;
  switch (_error.GetCause()) {
  case file_error_c::cause_unspecified: why = "it ends inside its header"; break;
  case file_error_c::cause_unknown_format: why = "it is no pack archive"; break;
  case file_error_c::cause_unexpected_end_of_file: why = "its header claims more bytes than the file holds"; break;
  case file_error_c::cause_does_not_exist: why = "its directory holds no entries"; break;
  case file_error_c::cause_invalid_data: why = "its directory is damaged"; break;
  default: return _error.what();
  }
  return std::string(why) + " (" + _error.what() + ")";
}

bool IsOnDisk(const char* _path) {
  return _path != nullptr && DiskLookUp(path_c(_path).GetData()) != disk_entry_e::none;
}

} // namespace

std::unique_ptr<zrp_access_c> OpenGamePacks(const char* _main_path, const char* _second_path, std::string& _told) {
  _told.clear();
  if (!IsOnDisk(_main_path) && !IsOnDisk(_second_path)) return nullptr;
  try {
    return std::make_unique<zrp_access_c>(_main_path, _second_path);
  } catch (const file_error_c& _error) {
    const char* pack = nullptr;
    if (_error.path == path_c(_main_path)) pack = _main_path;
    else if (_second_path != nullptr && _error.path == path_c(_second_path)) pack = _second_path;
    _told = pack != nullptr ? "pack archive \"" + std::string(pack) + "\" is not read: " + TellPackFailure(pack, _error)
                            : std::string("the pack archives are not read: ") + _error.what();
  } catch (const std::exception& _error) {
    // Its memory refused (a directory of gigabytes), or none left.
    _told = std::string("the pack archives are not read: ") + _error.what();
  }
  _told += "; the game reads the loose files instead";
  return nullptr;
}

std::unique_ptr<input_file_c> zrp_access_c::Open(const char* _path) {
  zrp_file_c* pack = nullptr;
  const zrp_entry_t* entry = Lookup(_path, pack);
  return std::make_unique<zrp_input_file_c>(*pack, entry);
}
