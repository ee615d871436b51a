#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/types.h"

// The registry of the current user, kept in a settings file of our own: a
// tree of keys, each with typed values. Key and value names are matched
// without regard to ASCII case and keep the spelling they were created with,
// as the registry does.
//
// The file is read once and kept in memory; it is read again only when it
// changed on the disk (another program, or the player's editor, wrote it).
// Every change the game makes is written at once (or, inside a batch, once
// for the whole batch), atomically: the whole tree goes to a fresh file in
// the same folder, is flushed to the disk and then renamed over the old
// one, so a crash or a power loss leaves either the old or the new file,
// never a mix. A write that fails keeps the change in memory: reads see it,
// and the next change writes it with its own. A temporary file that a
// killed program left behind is removed at a later start.
//
// Two programs on one store (the game started twice) lose nothing of each
// other's, as with the registry: each value written is the last one
// written, and a value nobody changed stays as it is. Writers take turns
// (registry_lock_c): the file is read again under the turn when it
// changed, and only this run's changes go on top of it. A value set to
// what this run last read or wrote of it is no change of this run's: it
// never puts back an older value over what another program wrote since
// (a game that saves its whole state at its end writes only what it
// changed).
//
// Of a damaged file every line that can be read is kept: the lines that
// cannot are copied to "<file>.bad" (or, when that copy exists,
// "<file>.bad.2", "<file>.bad.3", ...) and the file is written anew without
// them, so that one bad line costs the player nothing else. A file that was
// read and is no settings file at all (not a regular file, larger than a
// store file may be) counts as an empty store; it is first moved aside to
// such a name, so that nothing the player had is destroyed without a trace.
// A file that cannot be opened or read (no permission, no file handle left,
// a failing disk) is left as it is and not written in that run: the game
// goes on from the defaults (or from what it read before) and keeps its
// changes in memory. Each fault is told once, and a write that lands after
// a failed one says so.

enum class registry_type_e : uint8 {
  dword,  // 4 bytes, little-endian
  binary,
  string, // the bytes of the text, without a terminator
};

struct registry_value_t {
  std::string name;
  registry_type_e type = registry_type_e::binary;
  std::vector<uint8> data;

  // The stored bytes of a DWORD, and back (missing bytes read as 0).
  static std::vector<uint8> DwordBytes(uint32 _number)
  {
    return {uint8(_number), uint8(_number >> 8), uint8(_number >> 16), uint8(_number >> 24)};
  }
  uint32 GetDword() const
  {
    uint32 number = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i)
      number |= uint32(data[i]) << (8 * i);
    return number;
  }
};

// Orders names as the registry matches them: ASCII letters without regard
// to case, other bytes as unsigned values.
struct registry_name_less_t {
  using is_transparent = void;
  bool operator()(std::string_view _a, std::string_view _b) const;
};

// A key with its values and sub-keys, in the order they were added. Names
// are looked up through an index, so that no file, however many keys it
// holds, takes more than n log n steps to read.
class registry_node_c {
public:
  registry_node_c() = default;
  explicit registry_node_c(std::string _name) : name(std::move(_name)) {}

  const std::string& GetName() const { return name; }
  const std::vector<registry_value_t>& GetValues() const { return values; }
  const std::vector<registry_node_c>& GetKeys() const { return keys; }

  registry_node_c* FindKey(std::string_view _name);
  const registry_node_c* FindKey(std::string_view _name) const;
  const registry_value_t* FindValue(std::string_view _name) const;

  // The sub-key of that name, added when missing (`_created` tells). The
  // reference holds until the next key is added here.
  registry_node_c& AddKey(std::string_view _name, bool& _created);
  // Replaces the value of the same name (keeping its first spelling) or
  // adds it; false when the same value was there already.
  bool SetValue(registry_value_t _value);
  // Removes a sub-key with everything below it; false when there is none.
  bool EraseKey(std::string_view _name);
  // False when there is no value of that name.
  bool EraseValue(std::string_view _name);

  // The key at the end of a path of key names below this one, or null.
  const registry_node_c* FindPath(const std::vector<std::string>& _components) const;
  registry_node_c* FindPath(const std::vector<std::string>& _components);
  // The same, adding the keys that are missing.
  registry_node_c& MakePath(const std::vector<std::string>& _components, bool& _created);

private:
  std::string name;
  std::vector<registry_value_t> values;
  std::vector<registry_node_c> keys;
  std::map<std::string, size_t, registry_name_less_t> value_index;
  std::map<std::string, size_t, registry_name_less_t> key_index;
};

// The registry's own limits on names and nesting; deeper or longer paths are
// refused rather than stored.
constexpr size_t registry_max_key_name = 255;
constexpr size_t registry_max_value_name = 16383;
constexpr size_t registry_max_depth = 512;
// A store file larger than this is not read (nor written): no file can make
// the program allocate without bound.
constexpr size_t registry_max_file_size = 16u << 20;
// The keys and values one store holds at most besides the game's own (a
// change past it is refused, and a file's lines past it are set aside). In
// memory each costs a few hundred bytes, up to a hundred times its line in
// the file, so this, not the file's size, bounds what a file of short lines
// takes. The game's own keys and values are a few dozen: they never count,
// so that no other program's keys can crowd the player's progress out.
constexpr size_t registry_max_entries = size_t(1) << 18;

// Whether two names match as the registry matches them.
bool SameRegistryName(std::string_view _a, std::string_view _b);

// The components of a key path ("Software\Brimvale Digital\Velmora"); empty
// components (doubled or trailing separators) are skipped. Empty when a name
// or the depth is over the limits; the root itself is the empty path, so
// `_valid` tells the two apart.
std::vector<std::string> SplitRegistryPath(std::string_view _path, bool& _valid);

// The game's own keys and values: a key's path with the names of its values.
struct registry_own_key_t {
  std::string path;
  std::vector<std::string> values;
};

// Tells the game's own keys and values from the others.
class registry_own_names_c {
public:
  registry_own_names_c() = default;
  explicit registry_own_names_c(const std::vector<registry_own_key_t>& _keys);

  // The key whose path is the first `_depth` components: one of the game's
  // keys or a key above one.
  bool IsOwnKey(const std::vector<std::string>& _path, size_t _depth) const;
  bool IsOwnValue(const std::vector<std::string>& _key, std::string_view _name) const;
  // The keys and values below the node (at that path) that are not the
  // game's.
  size_t CountOthers(const registry_node_c& _node, std::vector<std::string>& _path) const;

private:
  struct own_key_t {
    std::vector<std::string> path;
    std::vector<std::string> values;
  };
  std::vector<own_key_t> keys;
};

// What reading a store's text could not take: the lines as they stood,
// with the first one's number and what is wrong with it, and whether the
// text lacks its first or its last line.
struct registry_damage_t {
  // Each with its line feed (a line cut short by the end of the text has
  // none), in the order of the text.
  std::string lines;
  size_t count = 0;
  size_t first_line = 0; // from 1
  const char* first_reason = "";
  bool no_header = false;
  bool no_end = false;

  bool IsEmpty() const { return count == 0 && !no_header && !no_end; }
};

// The text form of a whole tree, and back. Reading keeps every line that
// parses and is within the limits, and hands the others to `_damage`: a
// value whose key line is damaged goes with it, never to another key. Lines
// may end with CR LF as well as LF. True when the whole text was read.
std::string WriteRegistryText(const registry_node_c& _root);
bool ReadRegistryText(std::string_view _text, registry_node_c& _root, registry_damage_t& _damage,
                      const registry_own_names_c& _own = {});
// The bytes a key's line (of its whole path, components joined by '\')
// and a value's line take in the text.
size_t RegistryKeyLineSize(std::string_view _path);
size_t RegistryValueLineSize(const registry_value_t& _value);

// What a store file was when it was read or written: a file that another
// program writes anew, or edits in place, is another file or another size
// or time.
struct registry_file_identity_t {
  bool exists = false;
  uint64 device = 0;
  uint64 inode = 0;
  int64 size = 0;
  int64 modified_ns = 0;
  bool operator==(const registry_file_identity_t&) const = default;
};

class registry_lock_c;

class registry_store_c {
public:
  // The store kept in "registry.txt" inside the folder (created on the first
  // change, private to the user).
  explicit registry_store_c(std::filesystem::path _folder);
  ~registry_store_c();
  registry_store_c(const registry_store_c&) = delete;
  registry_store_c& operator=(const registry_store_c&) = delete;

  // The current user's store: under $XDG_CONFIG_HOME/velmora, or
  // ~/.config/velmora when that is not set. Tests point it at a temporary
  // folder; an empty folder returns to the default.
  static registry_store_c& CurrentUser();
  static void SetCurrentUserFolder(const std::filesystem::path& _folder);
  static std::filesystem::path GetDefaultFolder();

  const std::filesystem::path& GetFile() const { return file; }

  // Where the store's faults are told, one line each (without a line
  // feed); by default on the error stream.
  void SetWarningAction(std::function<void(const std::string&)> _action);
  // The game's own keys and values, which the bound on keys and values
  // never refuses; given before the first read, or the file is read again.
  void SetOwnNames(const std::vector<registry_own_key_t>& _keys);

  bool KeyExists(std::string_view _path);
  // Creates the key and the keys above it that are missing; true when the
  // key exists afterwards and the change reached the disk.
  bool CreateKey(std::string_view _path);
  // False when the key does not exist (it is not created), when the value
  // is refused (past the bounds: told) or when the change cannot be written
  // (it is kept: told).
  bool SetValue(std::string_view _key, std::string_view _name, registry_type_e _type, const void* _data, size_t _size);
  std::optional<registry_value_t> QueryValue(std::string_view _key, std::string_view _name);
  // False when the value does not exist or the change cannot be written.
  bool DeleteValue(std::string_view _key, std::string_view _name);
  // Deletes the key with all its values and sub-keys. False when it does not
  // exist, for the root, or when the change cannot be written.
  bool DeleteKeyTree(std::string_view _path);

  // The whole tree as the store holds it now.
  registry_node_c Load();
  // Writes what earlier writes could not; true when the file holds every
  // change.
  bool Flush();

  // How often the file was read and written since the store was made.
  size_t GetReadCount() const { return reads; }
  size_t GetWriteCount() const { return writes; }

private:
  friend class registry_batch_c;

  struct change_t {
    enum kind_e { create_key, set_value, delete_value, delete_tree };
    kind_e kind = create_key;
    std::vector<std::string> key;
    // The value set; of a value deleted, its name.
    registry_value_t value;
  };
  enum class applied_e { changed, unchanged, refused, missing };

  // Holds the writers' turn for its lifetime, unless this store holds it
  // already (a file mended or set aside as a write reads it again).
  class turn_c {
  public:
    turn_c(registry_store_c& _store, std::string& _reason);
    ~turn_c();
    turn_c(const turn_c&) = delete;
    turn_c& operator=(const turn_c&) = delete;
    bool IsHeld() const { return held; }
    // Whether the turn began here, so that what was read before it may be
    // stale.
    bool IsFirst() const { return held && store.turn_depth == 1; }

  private:
    registry_store_c& store;
    bool held = false;
  };
  // A value's key path (components joined by '\') and name.
  using value_place_t = std::pair<std::string, std::string>;
  struct value_place_less_t {
    bool operator()(const value_place_t& _a, const value_place_t& _b) const;
  };

  // Reads the file when it was not read yet or changed since.
  void Refresh();
  void ReadFile(const registry_file_identity_t& _found);
  applied_e Apply(const change_t& _change, const char*& _refusal);
  bool Change(change_t _change);
  // Keeps a change for the file; a value set again replaces its last one.
  void Keep(change_t _change);
  // Writes the tree if anything is kept; true when the file holds it all.
  bool Commit();
  bool WriteTree(std::string& _reason);
  // False when the file was replaced before it could be moved.
  bool SetAside(const std::string& _reason, const registry_file_identity_t& _found);
  // Copies the damaged lines aside, then writes the file anew from what was
  // read of it.
  void Mend(const registry_damage_t& _damage);
  void Tell(const std::string& _text) const;
  std::string Quoted(const std::filesystem::path& _path) const;
  size_t GetTextSize();
  size_t GetOtherEntries();

  std::filesystem::path file;
  std::function<void(const std::string&)> warn;
  registry_own_names_c own;

  bool loaded = false;
  registry_file_identity_t known;
  registry_node_c tree;
  // The changes the file does not hold yet, in order: after the file is
  // read again they apply to what it holds.
  std::vector<change_t> kept;
  // The bytes the tree's text takes and its keys and values that are not
  // the game's, when known.
  std::optional<size_t> text_size;
  std::optional<size_t> other_entries;

  // What this run last read or wrote of each value it read or wrote; a
  // value read as missing has no entry.
  std::map<value_place_t, registry_value_t, value_place_less_t> seen;

  int batch_depth = 0;
  std::unique_ptr<registry_lock_c> lock;
  int turn_depth = 0;
  // Why the file could not be opened: once set, it is neither read nor
  // written again in this run.
  std::string unreadable;
  // A write failed (and was told): the next that lands says so.
  bool failing = false;
  bool refusal_told = false;
  bool temporaries_checked = false;
  size_t reads = 0;
  size_t writes = 0;
};

// Gathers the changes of one action (a save of many values) into one write
// of the store, when it commits or ends. Batches may nest: the outermost
// writes.
class registry_batch_c {
public:
  explicit registry_batch_c(registry_store_c& _store);
  ~registry_batch_c();
  registry_batch_c(const registry_batch_c&) = delete;
  registry_batch_c& operator=(const registry_batch_c&) = delete;

  // True when the changes reached the disk (for an inner batch: always,
  // the outermost one tells).
  bool Commit();

private:
  registry_store_c& store;
  bool open = true;
};
