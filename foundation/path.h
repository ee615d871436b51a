#pragma once

#include <compare>
#include <concepts>
#include <string>

#include "foundation/string.h"

// A file name in the program's own form: every text assigned to it is
// normalised ('/' becomes '\', runs of '\' collapse to one, except that a
// leading run keeps two so a network name such as \\server\share stays one).
// Copying a path_c copies its text unchanged. Path operations never throw:
// they report failure by their result or leave the path as it was.
class path_c : public string_c {
public:
  path_c() = default;
  path_c(const path_c&) = default;
  path_c(path_c&&) noexcept = default;
  path_c(const string_c& _text);
  path_c(const std::string& _text);
  path_c(const char* _text);

  path_c& operator=(const path_c&) = default;
  path_c& operator=(path_c&&) noexcept = default;
  path_c& operator=(const string_c& _text);
  path_c& operator=(const std::string& _text);
  path_c& operator=(const char* _text);

  void Normalize();

  // Drive is a letter and a colon, folder runs to and includes the last
  // separator, extension starts at the last dot of the final component;
  // name is the rest. Each part holds at most 255 characters.
  void Split(string_c& _drive, string_c& _folder, string_c& _name, string_c& _extension) const;
  // Keeps only the chosen parts, in the order drive, folder, name, extension.
  void Split(bool _keep_drive, bool _keep_folder, bool _keep_name, bool _keep_extension);

  // Builds "d:folder\name.ext" from parts (null or empty parts are skipped,
  // the separator and the dot are added when missing) and normalises it.
  // A result over 263 characters would name another file once cut, so the
  // path becomes empty instead.
  void Make(const char* _drive, const char* _folder, const char* _name, const char* _extension);

  // Replaces the path by CombinePath of it onto the base; false, path
  // unchanged, for a null or empty base or a failed combination.
  bool MakeAbsolute(const char* _base);
  // Drops the leading base folder (compared ignoring case) and the
  // separator after it; false, path unchanged, when the path is not inside.
  bool MakeRelative(const char* _base);

  // The one spelling of the file this path names, as the disk and the packs
  // find it: "." folders are left out, each ".." takes the folder before it
  // away (one with no folder before it stays), a final separator goes and
  // ASCII letters are lower case, since both look names up without regard
  // to case. A leading separator pair or drive stays as it is. So
  // "Data\.\Sky\..\SKY\.\up.dds" and "data\sky\up.dds" become one name.
  void MakeCanonical();
  // The same without the lower case: the name as spelled, "." and ".."
  // resolved, for where an exact spelling is taken before the others.
  void MakeResolved();
};

// Paths compare as their texts do (ignoring case); these serve when both
// sides are paths, which the string comparisons do not take.
template <typename left_t, typename right_t>
  requires std::derived_from<left_t, path_c> && std::derived_from<right_t, path_c>
bool operator==(const left_t& _left, const right_t& _right) {
  return static_cast<const string_c&>(_left) == static_cast<const string_c&>(_right);
}
template <typename left_t, typename right_t>
  requires std::derived_from<left_t, path_c> && std::derived_from<right_t, path_c>
std::weak_ordering operator<=>(const left_t& _left, const right_t& _right) {
  return static_cast<const string_c&>(_left) <=> static_cast<const string_c&>(_right);
}

// Applies a relative name to a base folder ending in '\'. A name beginning
// with '\' or holding ':' replaces the base. Leading dot groups: the first
// dot is the folder itself, each further dot of the run climbs one folder;
// climbing past the start of a relative base prepends "..\". A dot group
// followed by anything but the end or '\' fails, and the base may then
// already be changed: combine onto a copy.
bool CombinePath(const path_c& _relative, path_c& _base);

// The name normalised and resolved against the current directory; the
// normalised name itself while the current directory is empty.
path_c MakeFullPath(const char* _name);
inline path_c MakeFullPath(const string_c& _name) { return MakeFullPath(_name.GetData()); }

// The canonical spelling (path_c::MakeCanonical) of the full path of the
// name: whatever spelling a name takes, one file gives one such name, which
// is what every store of loaded files keys by.
path_c MakeCanonicalPath(const char* _name);
inline path_c MakeCanonicalPath(const string_c& _name) { return MakeCanonicalPath(_name.GetData()); }

// The file shell's own current directory (not the process's working
// directory): empty, or ending in '\' or ':'.
const path_c& GetCurrentPath();
// Resolves the path against the current directory and makes it current,
// adding a final '\' unless it is empty or ends in '\' or ':'.
void SetCurrentPath(const char* _path);

// The process's working directory, normalised; empty when the system cannot tell.
path_c GetWorkingDirectory();

// A path made absolute against the current directory at construction.
class full_path_c : public path_c {
public:
  full_path_c() = default;
  full_path_c(const char* _name) : path_c(MakeFullPath(_name)) {}
  full_path_c(const string_c& _name) : path_c(MakeFullPath(_name.GetData())) {}
};

// One saved current directory on a process-wide stack. While a file is
// parsed, its loader holds one built from the file's full path, so names
// inside the file resolve next to it; destroying the entry restores the
// directory that was current before. Entries nest strictly.
class directory_cache_c {
public:
  // Saves the current directory and empties it, so names are taken unchanged.
  directory_cache_c();
  // Saves the current directory and, for a path that is not empty, makes
  // the path's drive and folder current.
  explicit directory_cache_c(const path_c& _path);
  explicit directory_cache_c(const char* _path) : directory_cache_c(path_c(_path)) {}

  // Only the top entry may end. Another one is still taken off the stack
  // (the entry above it inherits what it saved) and then raises
  // std::logic_error "directory_cache_c::~directory_cache_c()" - unless an
  // exception is already unwinding through it, when raising would terminate.
  ~directory_cache_c() noexcept(false);

  directory_cache_c(const directory_cache_c&) = delete;
  directory_cache_c& operator=(const directory_cache_c&) = delete;

private:
  directory_cache_c* below;
  path_c saved;
  int exceptions_at_construction;
};
