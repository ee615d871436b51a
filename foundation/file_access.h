#pragma once

#include <compare>
#include <memory>
#include <string>

#include "foundation/path.h"
#include "foundation/types.h"

// What a file is, whatever name reached it: a loose file is its device and
// inode; a pack entry is the pack's device and inode and the entry's own
// name; a reader of its own (tests) names its files by member
// alone. Two names of one file give one identity, two files never share
// one.
struct file_identity_t {
  uint64 device = 0;
  uint64 inode = 0;
  std::string member;

  auto operator<=>(const file_identity_t&) const = default;
  // The identity as one text, for stores keyed by text.
  std::string GetText() const;
};

// One file as a reader opened it: its identity, its size and its bytes all
// come from that one open, so what was measured is what is read.
class input_file_c {
public:
  virtual ~input_file_c() = default;
  virtual file_identity_t GetIdentity() const = 0;
  // The size in bytes.
  virtual uint GetSize() const = 0;
  // Loads the whole file into the buffer; returns the bytes loaded. A
  // buffer smaller than the file is refused with std::length_error.
  virtual uint Load(void* _buffer, uint _buffer_size) = 0;
};

// Process-wide stacks of readers and writers. Every ifs_file_c opened by
// name asks the top reader to open its full path once, then measures and
// loads it through what was opened; every named ofs_file_c hands its whole
// content to the top writer. The disk reader ill_access_c and the disk
// writer oll_access_c sit at the bottom from static initialisation on; a
// reader pushed above (a pack archive) answers instead of the disk while it
// exists, without any file format knowing where its bytes come from.
//
// Constructing an access object pushes it; destroying it pops it. Objects
// are meant to end last in, first out; one that ends out of order is still
// unlinked, so the stack never names a destroyed object. A copy is linked
// into no stack.

class input_access_c {
public:
  input_access_c();
  input_access_c(const input_access_c&);
  input_access_c& operator=(const input_access_c&) { return *this; }
  // May raise: a reader may hold a directory_cache_c (the pack reader keeps
  // the current directory empty while it exists), whose end can raise.
  virtual ~input_access_c() noexcept(false);

  // Opens the named file (a full path); a missing one raises file_error_c
  // cause 2. Never null.
  virtual std::unique_ptr<input_file_c> Open(const char* _path) = 0;

  // The top reader; null only when every reader has been destroyed.
  static input_access_c* GetTop();
  // The reader below this one (null at the bottom or when not linked).
  input_access_c* GetBelow() const { return below; }

private:
  input_access_c* below = nullptr;
  bool linked = false;
};

class output_access_c {
public:
  output_access_c();
  output_access_c(const output_access_c&);
  output_access_c& operator=(const output_access_c&) { return *this; }
  virtual ~output_access_c() noexcept(false);

  // Stores the bytes as the named file (a full path); returns the bytes written.
  virtual uint Write(const char* _path, const void* _data, uint _size) = 0;

  static output_access_c* GetTop();
  output_access_c* GetBelow() const { return below; }

private:
  output_access_c* below = nullptr;
  bool linked = false;
};

// The disk reader: files relative to the process's working directory,
// opened once without waiting for a writer; only a regular file opens.
class ill_access_c : public input_access_c {
public:
  std::unique_ptr<input_file_c> Open(const char* _path) override;
};

// The disk writer: creates the file (and its missing folders) and writes
// every byte.
class oll_access_c : public output_access_c {
public:
  uint Write(const char* _path, const void* _data, uint _size) override;
};

// True when the path names something below the folder it is taken
// relative to: no drive, no leading separator, and no run of dots that
// climbs above its start ("data\a\..\b.txt" stays inside; "..\x",
// "data\..\..\x", "\x" and "c:x" do not). A run of three or more dots
// climbs as it does in CombinePath, even where the disk would take it as a
// name.
bool IsInsideTree(const path_c& _path);

// The folder that holds the game's data, as the working folder names it;
// the packs name their entries from it on too ("data\common\x.txt").
inline constexpr const char* data_folder_name = "data";

// True when the path, once its "." and ".." folders are resolved, names
// something below the data folder ("data\sky\up.dds",
// "DATA\a\..\b.txt"); names beside it in the working folder
// ("README.md", "data\..\x") and names that leave the working folder are
// not.
bool IsInsideDataTree(const path_c& _path);

// While the game runs, every file it reads by name is named by a mission
// script or by a data file (or by a constant that lies among the data): the
// name, once made a full path, must lie inside the data tree - the loose
// files under the data folder of the working folder, or the packs' entries -
// both as written and where it really leads on the disk (the walk below the
// data folder follows no symbolic link). Any other name is refused exactly
// as a missing file is (cause 2, the full path), so a script cannot tell a
// name outside the data that exists from one that does not. The few files the game itself reads
// elsewhere are let through by name (game_own_file_c).
// Outside the game (tools, tests that read the files they were handed)
// names open as given.
void CheckGameFilePath(const path_c& _full_path);

// While one exists, names are confined to the data tree as above. The game
// holds one for as long as it runs; scopes nest.
class confined_file_names_c {
public:
  confined_file_names_c();
  ~confined_file_names_c();
  confined_file_names_c(const confined_file_names_c&) = delete;
  confined_file_names_c& operator=(const confined_file_names_c&) = delete;
};

// While it exists, one file of the game's own that lies outside the data
// tree opens as given, in any spelling of that file: the controller bindings
// beside the program, or the mission script the player named on the command
// line. Only the game's own code holds one, for as long as the game reads
// that file (around the bindings' read; the whole run for the player's
// script), so no other name outside the data is let through meanwhile.
class game_own_file_c {
public:
  explicit game_own_file_c(const char* _name);
  ~game_own_file_c();
  game_own_file_c(const game_own_file_c&) = delete;
  game_own_file_c& operator=(const game_own_file_c&) = delete;

  // The file's canonical name (MakeCanonicalPath).
  const path_c& GetName() const { return name; }
  // The one made before this one, or null.
  game_own_file_c* GetBelow() const { return below; }

private:
  game_own_file_c* below;
  path_c name;
};

// The top reader's open of MakeFullPath(_name), held to the data tree as
// every read by name is.
std::unique_ptr<input_file_c> OpenInputFile(const char* _name);

// The size of the file MakeFullPath(_name) as the top reader reports it.
uint QueryFileSize(const char* _name);

// What the named file is (OpenInputFile): every store of loaded files keys
// by it, so no number of spellings makes a second entry. A name that opens
// nothing raises as the open does.
file_identity_t IdentifyFile(const char* _name);

// The key of every store of files loaded by name (models, sounds,
// textures): the identity of the file the name opens as a text, so one file
// is one entry whatever name reached it; a name that opens nothing (a
// store's own name for what it made) is keyed by its canonical spelling,
// which no file's key can equal.
std::string FileKey(const char* _name);

// The most bytes one file read whole may hold; a larger one is refused
// before anything is allocated for it ("File too large", cause 12).
inline constexpr uint most_whole_file_bytes = 512u << 20;
