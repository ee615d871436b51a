#pragma once

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_access.h"
#include "foundation/disk_file.h"
#include "foundation/path.h"
#include "foundation/types.h"

// One directory entry of a pack archive. In the file an entry is a 16-byte
// little-endian header (the four sizes below, in order) followed by the
// NUL-terminated name, at any byte offset; the reader copies each header
// out when the archive is opened and points at the name in the directory
// bytes it keeps. An entry whose packed size equals its unpacked size is
// stored; any other is one zlib stream of exactly packed size bytes.
struct zrp_entry_t {
  uint32 length;        // bytes from this entry to the next
  uint32 unpacked_size;
  uint32 packed_size;
  uint32 offset;        // of the data, from the start of the pack file
  const char* name;     // in the archive's directory bytes

  const char* GetName() const { return name; }
  bool IsStored() const { return packed_size == unpacked_size; }
};

// One "ZRP4" pack archive: the header is checked and the whole directory
// kept in memory when it is opened; entries are read on request. The walk
// through the directory is checked once when the archive is opened, so
// lookups never leave the directory bytes. An entry whose data are damaged
// (they leave the file, or claim more than deflate can give) fails only
// when it is measured or loaded, with the pack's path: one bad asset does
// not take the others away.
class zrp_file_c : public disk_file_c {
public:
  // Input chunk of the inflation; also its upper bound on small entries.
  static constexpr uint inflate_chunk = 131072;

  explicit zrp_file_c(const char* _path);
  ~zrp_file_c();

  zrp_file_c(const zrp_file_c&) = delete;
  zrp_file_c& operator=(const zrp_file_c&) = delete;

  // The entry the name asks for, found as loose names are: among the
  // entries whose canonical spelling (MakeCanonical: "." and ".." resolved,
  // case ignored) is the name's, each component keeps those spelled there
  // exactly as the name is (MakeResolved) where any is, and the first of
  // what is left answers. So of entries that differ only in case each is
  // read by its own spelling. Null when none matches.
  const zrp_entry_t* Find(const char* _name) const;
  // As Find; a missing name throws file_error_c cause 2 with the name.
  const zrp_entry_t* Get(const char* _name) const;
  // The entry's unpacked size; a damaged entry throws file_error_c with the
  // pack's path (cause 10 for data past the end of the file, 12 for a size
  // deflate cannot reach), so no caller allocates for it.
  uint GetSize(const zrp_entry_t* _entry) const;
  // Copies the entry's unpacked content into the buffer; returns its size.
  // A damaged entry throws as GetSize does.
  uint Load(const zrp_entry_t* _entry, void* _buffer, uint _buffer_size);

  uint GetEntryCount() const { return entry_count; }

  // The entry as a file: the pack's device and inode and the entry's
  // name as spelled (resolved), so two entries that differ only in case are
  // two files.
  file_identity_t GetIdentity(const zrp_entry_t* _entry) const;

private:
  [[noreturn]] void Throw(file_error_c::cause_e _cause) const;
  void IndexDirectory(uint _directory_size);
  void CheckEntry(const zrp_entry_t* _entry) const;
  uint Inflate(void* _buffer, uint _unpacked_size, uint _packed_size);

  uint32 file_size = 0;
  std::vector<uint8> directory;
  std::vector<zrp_entry_t> entries; // in directory order, names pointing into directory
  // Canonical name to the entries of that name, in directory order.
  std::multimap<std::string, uint32> by_name;
  disk_facts_t facts;
  uint32 entry_count = 0;
};

// The reader of the reader stack that serves every file from the packs: the
// second pack is asked first, then the main pack; a name in neither is
// missing (the disk is not consulted). While it exists the current
// directory starts empty.
class zrp_access_c : public input_access_c {
public:
  // Opens the main pack and, when a second path is given, the second pack.
  // A failure propagates with the reader stack and current directory as
  // they were before.
  zrp_access_c(const char* _main_path, const char* _second_path);
  ~zrp_access_c() override;

  zrp_access_c(const zrp_access_c&) = delete;
  zrp_access_c& operator=(const zrp_access_c&) = delete;

  std::unique_ptr<input_file_c> Open(const char* _path) override;

private:
  // The entry and the pack that holds it; throws cause 2 when neither does.
  const zrp_entry_t* Lookup(const char* _path, zrp_file_c*& _pack) const;

  directory_cache_c directory_cache;
  std::unique_ptr<zrp_file_c> main_pack;
  std::unique_ptr<zrp_file_c> second_pack;
};

// The packs the game runs on, as its start opens them: the reader over
// both, or null for the loose files on the disk. With neither pack on the
// disk that is the loose tree and nothing is said. A pack that is there but
// does not open (damaged, empty, not a file), or one of the two missing,
// leaves the game on the loose files too, as any failure of the reader's
// construction does; _told then says which pack and why, for the player.
std::unique_ptr<zrp_access_c> OpenGamePacks(const char* _main_path, const char* _second_path, std::string& _told);
