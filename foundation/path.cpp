/*
 * Turns file names into one backslash-separated form and resolves them purely as text against a
 * current directory kept here. Text enters through the assignment operators, which all pass it
 * through NormalizedText. CombinePath does the work of joining a name to a folder, and
 * MakeAbsolute, MakeFullPath and SetCurrentPath build on it, while MakeResolved removes the dot
 * folders that remain inside a name. The current directory is one process-wide value that
 * directory_cache_c entries save, replace and put back as a linked stack, so entries must be
 * destroyed newest first.
 */
#include "foundation/path.h"

#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/disk.h"

namespace {

constexpr size_t split_part_limit = 255;
constexpr size_t made_path_limit = 263;

std::string NormalizedText(const char* _text, size_t _length) {
  std::string result;
  result.reserve(_length);
  size_t i = 0;
  // A leading run of separators keeps two: the start of a network name.
  size_t leading = 0;
  while (i < _length && (_text[i] == '\\' || _text[i] == '/')) {
    ++leading;
    ++i;
  }
  result.append(leading >= 2 ? 2 : leading, '\\');
  bool after_separator = leading > 0;
  // Slashes are converted before the test for repeats, so mixed runs collapse as well: "a/\b"
  // becomes "a\b".
  for (; i < _length; ++i) {
    char character = _text[i] == '/' ? '\\' : _text[i];
    if (character == '\\') {
      if (after_separator)
        continue;
      after_separator = true;
    } else {
      after_separator = false;
    }
    result += character;
  }
  return result;
}

// Folds ASCII letters only and ignores the locale; other bytes pass through, so the result has the
// same length as the input.
char FoldCase(char _character) {
  return _character >= 'A' && _character <= 'Z' ? static_cast<char>(_character - 'A' + 'a') : _character;
}

// The current directory outlives every static object that might name a file.
path_c& CurrentPath() {
  static path_c* current = new path_c;
  return *current;
}

// Newest living entry, or null when there is none. The entries are linked through below and are
// not owned by the stack.
directory_cache_c* top_directory = nullptr;

// Climbs one folder by cutting the base's last folder off. A base whose
// last folder is itself a climb ("..\\") climbs further instead, and a
// one-letter folder ("a\\") is cut like any other; only a base with no
// folder to cut (empty, or a bare drive) gets "..\\" in front.
void GoUp(std::string& _base) {
  size_t length = _base.size();
  // The character before the dots must be a separator or the start of the text, so a folder whose
  // name merely ends in two dots, as in "a..\", is not taken for a climb.
  bool ends_in_climb = length >= 3 && _base.compare(length - 3, 3, "..\\") == 0 &&
                       (length == 3 || _base[length - 4] == '\\');
  if (ends_in_climb) {
    _base += "..\\";
    return;
  }
  bool has_folder = length > 2 || (length == 2 && _base[1] == '\\' && _base[0] != '\\');
  if (!has_folder) {
    _base.insert(0, "..\\");
    return;
  }
  // The search starts before the final separator, which would otherwise be found first:
  // "data\sky\" is cut to "data\", and "data\" finds nothing and becomes empty.
  size_t cut = _base.rfind('\\', length - 2);
  if (cut == std::string::npos)
    _base.clear();
  else
    _base.resize(cut + 1);
}

std::string Limited(const std::string& _text, size_t _from, size_t _count) {
  return _text.substr(_from, std::min(_count, split_part_limit));
}

} // namespace

path_c::path_c(const string_c& _text) { *this = _text; }
path_c::path_c(const std::string& _text) { *this = _text; }
path_c::path_c(const char* _text) { *this = _text; }

path_c& path_c::operator=(const string_c& _text) {
  string_c::operator=(NormalizedText(_text.GetData(), _text.GetLength()));
  return *this;
}

path_c& path_c::operator=(const std::string& _text) {
  string_c::operator=(NormalizedText(_text.data(), _text.size()));
  return *this;
}

// Null counts as empty text.
path_c& path_c::operator=(const char* _text) {
  std::string text = _text ? _text : "";
  string_c::operator=(NormalizedText(text.data(), text.size()));
  return *this;
}

// For text changed through string_c, whose appends do not go through the normalising assignments
// above.
void path_c::Normalize() {
  string_c::operator=(NormalizedText(GetData(), GetLength()));
}

void path_c::Split(string_c& _drive, string_c& _folder, string_c& _name, string_c& _extension) const {
  std::string text = GetStdString();
  size_t start = 0;
  if (text.size() >= 2 && text[1] == ':')
    start = 2;
  size_t last_separator = text.find_last_of("\\/");
  // A drive without a separator still ends at its colon, so "c:sky.dds" gives "c:", no folder,
  // "sky" and ".dds".
  size_t folder_end = last_separator == std::string::npos || last_separator < start ? start : last_separator + 1;
  size_t dot = text.rfind('.');
  // A dot before the final component belongs to a folder: "a.b\c" has the name "c" and no
  // extension.
  size_t extension_start = dot == std::string::npos || dot < folder_end ? text.size() : dot;
  _drive = Limited(text, 0, start);
  _folder = Limited(text, start, folder_end - start);
  _name = Limited(text, folder_end, extension_start - folder_end);
  _extension = Limited(text, extension_start, text.size() - extension_start);
}

// The parts are copied out first, so the path can be rebuilt from them and overwritten at the end.
void path_c::Split(bool _keep_drive, bool _keep_folder, bool _keep_name, bool _keep_extension) {
  string_c drive, folder, name, extension;
  Split(drive, folder, name, extension);
  string_c result;
  if (_keep_drive)
    result += drive;
  if (_keep_folder)
    result += folder;
  if (_keep_name)
    result += name;
  if (_keep_extension)
    result += extension;
  string_c::operator=(result);
}

void path_c::Make(const char* _drive, const char* _folder, const char* _name, const char* _extension) {
  std::string result;
  if (_drive && *_drive) {
    // Just the first character is used, so "c" and "c:" give the same drive.
    result += _drive[0];
    result += ':';
  }
  if (_folder && *_folder) {
    result += _folder;
    if (result.back() != '\\' && result.back() != '/')
      result += '\\';
  }
  if (_name)
    result += _name;
  if (_extension && *_extension) {
    if (*_extension != '.')
      result += '.';
    result += _extension;
  }
  // The length is measured before normalising, so repeated separators count towards the limit.
  if (result.size() > made_path_limit)
    result.clear();
  *this = result;
}

bool path_c::MakeAbsolute(const char* _base) {
  if (_base == nullptr || *_base == 0)
    return false;
  // Works on a copy because CombinePath may have climbed before it fails. An empty path succeeds
  // and becomes the base itself.
  path_c combined(_base);
  if (!CombinePath(*this, combined))
    return false;
  *this = std::move(combined);
  return true;
}

bool path_c::MakeRelative(const char* _base) {
  std::string base = path_c(_base).GetStdString();
  // Without its final separator "data\" matches like "data", and a path equal to the base folder
  // becomes empty.
  if (!base.empty() && base.back() == '\\')
    base.pop_back();
  std::string text = GetStdString();
  if (text.size() < base.size())
    return false;
  for (size_t i = 0; i < base.size(); ++i)
    if (FoldCase(text[i]) != FoldCase(base[i]))
      return false;
  std::string rest = text.substr(base.size());
  if (!rest.empty()) {
    // The match must end at a folder boundary: with base "data", "database\x" leaves "base\x" and
    // is refused.
    if (rest[0] != '\\')
      return false;
    rest.erase(0, 1);
  }
  string_c::operator=(rest);
  return true;
}

bool CombinePath(const path_c& _relative, path_c& _base) {
  std::string relative = _relative.GetStdString();
  if (relative.empty())
    return true;
  if (relative[0] == '\\' || relative.find(':') != std::string::npos) {
    _base = _relative;
    return true;
  }
  std::string base = _base.GetStdString();
  size_t i = 0;
  bool failed = false;
  // Each pass takes one leading dot group. For "..\..\x" on "a\b\" the base goes to "a\", then to
  // empty, and the result is "x"; "...\x" climbs the same two folders in one group.
  while (i < relative.size() && relative[i] == '.') {
    size_t run_end = relative.find_first_not_of('.', i);
    if (run_end == std::string::npos)
      run_end = relative.size();
    for (size_t climb = i + 1; climb < run_end; ++climb)
      GoUp(base);
    i = run_end;
    if (i == relative.size())
      break;
    // A name that starts with a dot, such as ".cfg", ends here as a failure.
    if (relative[i] != '\\') {
      failed = true;
      break;
    }
    while (i < relative.size() && relative[i] == '\\')
      ++i;
  }
  if (!failed)
    base.append(relative, i, std::string::npos);
  // The climbs already applied stay, as callers combine onto a copy.
  static_cast<string_c&>(_base) = base;
  return !failed;
}

void path_c::MakeCanonical() {
  // Resolving comes first, and folding then changes letters alone, so both methods agree on the
  // folders.
  MakeResolved();
  std::string text = GetStdString();
  for (char& character : text)
    character = FoldCase(character);
  string_c::operator=(text);
}

void path_c::MakeResolved() {
  // Must stay alive and unchanged through the loop, since each component is a view into it.
  const std::string text = GetStdString();
  size_t start = 0;
  while (start < text.size() && text[start] == '\\')
    ++start;
  if (start == 0 && text.size() >= 2 && text[1] == ':') {
    start = 2;
    while (start < text.size() && text[start] == '\\')
      ++start;
  }
  std::string result = text.substr(0, start);
  // The folders kept so far, each as its offset in the result.
  std::vector<size_t> folders;
  const size_t prefix = result.size();
  // Counts the ".." entries kept at the front of folders. One is kept only when no real folder is
  // left to remove, so any entry beyond this count is a real folder.
  size_t climbs_kept = 0;
  while (start < text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string_view component(text.data() + start, end - start);
    start = end + 1;
    if (component.empty() || component == ".")
      continue;
    if (component == "..") {
      if (folders.size() > climbs_kept) {
        // The stored offset lies before the folder's separator, so both go together: in
        // "a\b\..\c", "b" was stored at 1, the result shrinks to "a" and then grows to "a\c".
        result.resize(folders.back());
        folders.pop_back();
        continue;
      }
      ++climbs_kept;
    }
    if (result.size() > prefix)
      result += '\\';
    folders.push_back(result.size() > prefix ? result.size() - 1 : prefix);
    result.append(component);
  }
  string_c::operator=(result);
}

path_c MakeCanonicalPath(const char* _name) {
  // The current directory is applied before the dots are resolved, so a ".." further inside the
  // name can remove folders that came from it.
  path_c path = MakeFullPath(_name);
  path.MakeCanonical();
  return path;
}

path_c MakeFullPath(const char* _name) {
  path_c name(_name);
  const path_c& current = CurrentPath();
  if (current.GetLength() == 0)
    return name;
  path_c full(current);
  if (!CombinePath(name, full))
    return name;
  return full;
}

const path_c& GetCurrentPath() {
  return CurrentPath();
}

void SetCurrentPath(const char* _path) {
  path_c path(_path);
  // The result can be ignored: while the current directory is empty, or if the combination fails,
  // the path stays as given. An empty or null path resolves to the current directory and so leaves
  // it unchanged.
  path.MakeAbsolute(CurrentPath().GetData());
  uint32 length = path.GetLength();
  if (length > 0) {
    char last = path.GetData()[length - 1];
    if (last != '\\' && last != ':')
      path += '\\';
  }
  CurrentPath() = std::move(path);
}

path_c GetWorkingDirectory() {
  return path_c(DiskGetWorkingDirectory());
}

directory_cache_c::directory_cache_c()
    : below(top_directory), saved(CurrentPath()), exceptions_at_construction(std::uncaught_exceptions()) {
  // The initialisers have already read the old top and directory, so both can be replaced now.
  top_directory = this;
  CurrentPath() = path_c();
}

directory_cache_c::directory_cache_c(const path_c& _path)
    : below(top_directory), saved(CurrentPath()), exceptions_at_construction(std::uncaught_exceptions()) {
  top_directory = this;
  // An empty path leaves the directory as it is, but the entry is still on the stack and restores
  // it later. The folder is taken as given, not combined with the current directory.
  if (_path.GetLength() > 0) {
    path_c folder(_path);
    folder.Split(true, true, false, false);
    CurrentPath() = std::move(folder);
  }
}

directory_cache_c::~directory_cache_c() noexcept(false) {
  if (top_directory == this) {
    top_directory = below;
    CurrentPath() = std::move(saved);
    return;
  }
  // Out of order: take the entry off the stack anyway, so the stack never
  // points at a destroyed entry; the one above inherits what this one
  // saved, so the directory still comes back when the stack unwinds.
  for (directory_cache_c* entry = top_directory; entry != nullptr; entry = entry->below) {
    // With entries A, B and C, destroying B links C to A and gives C the directory B had saved;
    // C's own saved one, set under B, is dropped.
    if (entry->below == this) {
      entry->below = below;
      entry->saved = std::move(saved);
      break;
    }
  }
  // Compared with the count at construction rather than with zero, so an entry created and
  // destroyed during an unwinding can still raise.
  if (std::uncaught_exceptions() > exceptions_at_construction)
    return; // raising now would terminate the program; the stack is repaired
  throw std::logic_error("directory_cache_c::~directory_cache_c()");
}
