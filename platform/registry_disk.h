#pragma once

// The settings store's file on the disk: read whole, written atomically,
// set aside without replacing an earlier copy. Used by the store alone.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

enum class registry_read_e {
  read,
  missing,
  // It cannot be opened or read (no permission, no file handle left, a
  // failing disk, changed while read): nothing is known of what it holds.
  unreadable,
  // It was opened and is no store file (not a regular file, larger than a
  // store file may be).
  not_a_store,
};

// Reads the whole file; `_reason` says why it was not.
registry_read_e ReadRegistryFile(const std::filesystem::path& _file, std::string& _text, std::string& _reason);

// The file as it is now; a file whose folder cannot be searched exists,
// as nothing is known of it.
registry_file_identity_t IdentifyRegistryFile(const std::filesystem::path& _file);

// Writes the text to a fresh file beside `_file`, flushes it to the disk and
// renames it over `_file`. False, with the reason, when any step fails: the
// old file stays whole and no temporary is left.
bool WriteRegistryFile(const std::filesystem::path& _file, std::string_view _text,
                       registry_file_identity_t& _written, std::string& _reason);

// Moves the file to the first free name of "<file>.bad", "<file>.bad.2", ...
bool MoveRegistryFileAside(const std::filesystem::path& _file, std::filesystem::path& _backup);
// Writes the text to the first free such name, on the disk before the file
// it came from is written anew.
bool WriteRegistryTextAside(const std::filesystem::path& _file, std::string_view _text,
                            std::filesystem::path& _backup);

// Removes the temporaries ("<file>.XXXXXX") that a writer killed before its
// rename left, never one that a running writer still holds or one written
// to lately.
void RemoveStaleRegistryTemporaries(const std::filesystem::path& _file);

// The turn of one writer of the store: an advisory lock on "<file>.lock"
// beside it (the file is never removed: a writer waiting on a removed one
// would take turns with nobody). Held from the read of what the file holds
// now to the rename of the new text over it, so that no writer's rename
// falls between another's read and rename and takes its changes away.
class registry_lock_c {
public:
  registry_lock_c() = default;
  ~registry_lock_c() { Release(); }
  registry_lock_c(const registry_lock_c&) = delete;
  registry_lock_c& operator=(const registry_lock_c&) = delete;

  // Makes the folder when missing and waits for the turn, a few seconds
  // at most; false, with the reason, when it cannot be had.
  bool Acquire(const std::filesystem::path& _file, std::string& _reason);
  void Release();

private:
  int handle = -1;
};
