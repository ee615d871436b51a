#include "platform/registry_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* store_file_name = "registry.txt";

std::unique_ptr<registry_store_c>& CurrentUserStore()
{
  static std::unique_ptr<registry_store_c> store;
  return store;
}

bool WriteAll(int _handle, const char* _data, size_t _size)
{
  while (_size > 0) {
    const ssize_t written = write(_handle, _data, _size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    _data += written;
    _size -= size_t(written);
  }
  return true;
}

// Reads the whole file; false, with what kept it from being read in
// _reason, when it cannot be read or is larger than a store file may be.
// Only a regular file is read: a FIFO would hold the reader for as long as
// no writer comes (hence O_NONBLOCK), a device or a socket is no data.
bool ReadAll(const std::filesystem::path& _file, std::string& _text, int& _error, const char*& _reason)
{
  const int handle = open(_file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) {
    _error = errno;
    _reason = std::strerror(_error);
    return false;
  }
  _error = 0;
  _reason = nullptr;
  struct stat status;
  if (fstat(handle, &status) != 0)
    _error = errno;
  else if (!S_ISREG(status.st_mode))
    _reason = "not a regular file";
  else if (size_t(status.st_size) > registry_max_file_size)
    _reason = "larger than a settings file may be";
  if (_error == 0 && !_reason) {
    _text.resize(size_t(status.st_size));
    size_t done = 0;
    while (done < _text.size()) {
      const ssize_t got = read(handle, _text.data() + done, _text.size() - done);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        _error = errno;
        break;
      }
      if (got == 0) {
        _reason = "shorter than its size"; // changed under us, or a failing disk
        break;
      }
      done += size_t(got);
    }
  }
  close(handle);
  if (_error != 0)
    _reason = std::strerror(_error);
  return !_reason;
}

// The keys and values below the root.
size_t CountEntries(const registry_node_c& _node)
{
  size_t count = _node.GetValues().size() + _node.GetKeys().size();
  for (const registry_node_c& key : _node.GetKeys())
    count += CountEntries(key);
  return count;
}

bool SyncFolder(const std::filesystem::path& _folder)
{
  const int handle = open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0)
    return false;
  const bool ok = fsync(handle) == 0;
  close(handle);
  return ok;
}

// Copies set aside before are never replaced: the first is "<file>.bad",
// the next ones "<file>.bad.2", "<file>.bad.3" and so on.
constexpr int max_set_aside_copies = 1000;

std::filesystem::path SetAsideName(const std::filesystem::path& _file, int _number)
{
  std::filesystem::path name = _file;
  name += _number == 1 ? std::string(".bad") : ".bad." + std::to_string(_number);
  return name;
}

bool MoveAsideWithoutOverwriting(const std::filesystem::path& _file, std::filesystem::path& _backup)
{
  for (int number = 1; number <= max_set_aside_copies; ++number) {
    _backup = SetAsideName(_file, number);
    if (renameat2(AT_FDCWD, _file.c_str(), AT_FDCWD, _backup.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno == EEXIST)
      continue;
    // File systems without the no-replace rename: check first, then rename.
    if (errno != EINVAL)
      return false;
    std::error_code error;
    if (std::filesystem::symlink_status(_backup, error).type() != std::filesystem::file_type::not_found)
      continue;
    return std::rename(_file.c_str(), _backup.c_str()) == 0;
  }
  return false;
}

// Writes the text to the first free set-aside name, on the disk before the
// file it came from is written anew.
bool WriteAsideWithoutOverwriting(const std::filesystem::path& _file, std::string_view _text,
                                  std::filesystem::path& _backup)
{
  for (int number = 1; number <= max_set_aside_copies; ++number) {
    _backup = SetAsideName(_file, number);
    const int handle = open(_backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle < 0 && errno == EEXIST)
      continue;
    if (handle < 0)
      return false;
    bool ok = WriteAll(handle, _text.data(), _text.size()) && fsync(handle) == 0;
    const int saved = errno;
    ok = close(handle) == 0 && ok;
    if (!ok) {
      unlink(_backup.c_str());
      errno = saved;
    }
    return ok;
  }
  return false;
}

} // namespace

registry_store_c::registry_store_c(std::filesystem::path _folder) : file(std::move(_folder) / store_file_name)
{
}

registry_store_c& registry_store_c::CurrentUser()
{
  std::unique_ptr<registry_store_c>& store = CurrentUserStore();
  if (!store)
    store = std::make_unique<registry_store_c>(GetDefaultFolder());
  return *store;
}

void registry_store_c::SetCurrentUserFolder(const std::filesystem::path& _folder)
{
  CurrentUserStore() = std::make_unique<registry_store_c>(_folder.empty() ? GetDefaultFolder() : _folder);
}

std::filesystem::path registry_store_c::GetDefaultFolder()
{
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The base directory rules ignore a relative XDG_CONFIG_HOME.
  if (config && config[0] == '/')
    return std::filesystem::path(config) / "velmora";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return std::filesystem::path(home) / ".config" / "velmora";
  // No home at all: the working directory is the only place left.
  return std::filesystem::path(".config") / "velmora";
}

registry_node_c registry_store_c::Load() const
{
  std::string text;
  int error = 0;
  const char* reason = nullptr;
  if (!ReadAll(file, text, error, reason)) {
    if (error != ENOENT)
      SetAside(reason);
    return {};
  }
  registry_node_c root;
  registry_damage_t damage;
  if (!ReadRegistryText(text, root, damage))
    Mend(root, damage);
  return root;
}

void registry_store_c::SetAside(const char* _reason) const
{
  // Reported on the error stream only: the store goes on empty, which is
  // what a first start looks like, and the player's old file stays readable.
  std::filesystem::path backup;
  if (MoveAsideWithoutOverwriting(file, backup))
    std::fprintf(stderr, "Settings file %s could not be read (%s); kept as %s, starting from defaults\n",
                 file.c_str(), _reason, backup.c_str());
  else
    std::fprintf(stderr, "Settings file %s could not be read (%s); starting from defaults\n", file.c_str(), _reason);
}

void registry_store_c::Mend(const registry_node_c& _root, const registry_damage_t& _damage) const
{
  std::string what;
  if (_damage.count == 1)
    what = "line " + std::to_string(_damage.first_line) + " could not be read (" + _damage.first_reason + ")";
  else if (_damage.count > 1)
    what = std::to_string(_damage.count) + " lines could not be read (the first, line " +
           std::to_string(_damage.first_line) + ": " + _damage.first_reason + ")";
  if (_damage.no_header)
    what += std::string(what.empty() ? "" : "; ") + "its first line is not the settings file's";
  if (_damage.no_end)
    what += std::string(what.empty() ? "" : "; ") + "it ends before its end line";

  // The damaged lines reach the disk before the file loses them; a file
  // whose lines cannot be kept is left as it is.
  std::filesystem::path backup;
  if (_damage.count > 0 && !WriteAsideWithoutOverwriting(file, _damage.lines, backup)) {
    std::fprintf(stderr, "Settings file %s: %s; they could not be set aside (%s), every other line is read\n",
                 file.c_str(), what.c_str(), std::strerror(errno));
    return;
  }
  if (!Store(_root)) {
    // The file still holds the damaged lines: the copy would only be the
    // first of one more at every read.
    if (_damage.count > 0)
      unlink(backup.c_str());
    std::fprintf(stderr, "Settings file %s: %s; it could not be written anew, every other line is read\n",
                 file.c_str(), what.c_str());
  } else if (_damage.count > 0) {
    std::fprintf(stderr, "Settings file %s: %s; kept as %s, every other line is read\n", file.c_str(), what.c_str(),
                 backup.c_str());
  } else {
    std::fprintf(stderr, "Settings file %s: %s; what it holds is read\n", file.c_str(), what.c_str());
  }
}

bool registry_store_c::Store(const registry_node_c& _root) const
{
  // Nothing is written that could not be read back whole.
  const std::string text = WriteRegistryText(_root);
  if (text.size() > registry_max_file_size || CountEntries(_root) > registry_max_entries)
    return false;
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, error);
    if (error)
      return false;
  }
  std::string temporary = file.string() + ".XXXXXX";
  // mkstemp creates the file for the user alone (0600).
  const int handle = mkostemp(temporary.data(), O_CLOEXEC);
  if (handle < 0)
    return false;
  bool ok = WriteAll(handle, text.data(), text.size()) && fsync(handle) == 0;
  ok = close(handle) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself is durable only once the folder is flushed.
  SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
  return true;
}

bool registry_store_c::KeyExists(std::string_view _path) const
{
  bool valid = false;
  const std::vector<std::string> components = SplitRegistryPath(_path, valid);
  if (!valid)
    return false;
  return Load().FindPath(components) != nullptr;
}

bool registry_store_c::CreateKey(std::string_view _path)
{
  bool valid = false;
  const std::vector<std::string> components = SplitRegistryPath(_path, valid);
  if (!valid)
    return false;
  registry_node_c root = Load();
  bool created = false;
  root.MakePath(components, created);
  return !created || Store(root);
}

bool registry_store_c::SetValue(std::string_view _key, std::string_view _name, registry_type_e _type, const void* _data, size_t _size)
{
  bool valid = false;
  const std::vector<std::string> components = SplitRegistryPath(_key, valid);
  if (!valid || _name.size() > registry_max_value_name || (_size > 0 && !_data))
    return false;
  if (_type == registry_type_e::dword && _size != 4)
    return false;
  registry_node_c root = Load();
  registry_node_c* node = root.FindPath(components);
  if (!node)
    return false;
  const uint8* bytes = static_cast<const uint8*>(_data);
  if (!node->SetValue({std::string(_name), _type, std::vector<uint8>(bytes, bytes + _size)}))
    return true; // the same value is there already: nothing to write
  return Store(root);
}

std::optional<registry_value_t> registry_store_c::QueryValue(std::string_view _key, std::string_view _name) const
{
  bool valid = false;
  const std::vector<std::string> components = SplitRegistryPath(_key, valid);
  if (!valid)
    return std::nullopt;
  const registry_node_c root = Load();
  const registry_node_c* node = root.FindPath(components);
  if (!node)
    return std::nullopt;
  const registry_value_t* value = node->FindValue(_name);
  if (!value)
    return std::nullopt;
  return *value;
}

bool registry_store_c::DeleteValue(std::string_view _key, std::string_view _name)
{
  bool valid = false;
  const std::vector<std::string> components = SplitRegistryPath(_key, valid);
  if (!valid)
    return false;
  registry_node_c root = Load();
  registry_node_c* node = root.FindPath(components);
  return node && node->EraseValue(_name) && Store(root);
}

bool registry_store_c::DeleteKeyTree(std::string_view _path)
{
  bool valid = false;
  std::vector<std::string> components = SplitRegistryPath(_path, valid);
  if (!valid || components.empty())
    return false;
  registry_node_c root = Load();
  const std::string name = components.back();
  components.pop_back();
  registry_node_c* parent = root.FindPath(components);
  if (!parent)
    return false;
  return parent->EraseKey(name) && Store(root);
}
