#include "platform/registry_disk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

bool SyncFolder(const std::filesystem::path& _folder)
{
  const int handle = open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0)
    return false;
  const bool ok = fsync(handle) == 0;
  close(handle);
  return ok;
}

registry_file_identity_t IdentityOf(const struct stat& _status)
{
  registry_file_identity_t identity;
  identity.exists = true;
  identity.device = uint64(_status.st_dev);
  identity.inode = uint64(_status.st_ino);
  identity.size = int64(_status.st_size);
  identity.modified_ns = int64(_status.st_mtim.tv_sec) * 1'000'000'000 + int64(_status.st_mtim.tv_nsec);
  return identity;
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

// A temporary that was written to this long ago is no running writer's:
// a writer holds it for the time one write of the store takes.
constexpr time_t stale_temporary_seconds = 600;

// Writers of the store wait this long for their turn at most; a game that
// holds it longer hangs or is stopped, and the change is told as failed.
constexpr int lock_wait_ms = 10'000;

// Makes the folder of the store's file when it is missing.
bool MakeFolderOf(const std::filesystem::path& _file, std::string& _reason)
{
  const std::filesystem::path folder = _file.parent_path();
  if (folder.empty())
    return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    _reason = error.message();
  return !error;
}

// The name mkstemp gives a temporary of the file: six letters or digits
// after "<file>.".
bool IsTemporaryName(const std::string& _name, const std::string& _file_name)
{
  constexpr size_t random_letters = 6;
  if (_name.size() != _file_name.size() + 1 + random_letters || !_name.starts_with(_file_name + '.'))
    return false;
  for (size_t i = _file_name.size() + 1; i < _name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(_name[i])))
      return false;
  return true;
}

} // namespace

registry_read_e ReadRegistryFile(const std::filesystem::path& _file, std::string& _text, std::string& _reason)
{
  // Only a regular file is read: a FIFO would hold the reader for as long
  // as no writer comes (hence O_NONBLOCK), a device or a socket is no data.
  const int handle = open(_file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) {
    const int error = errno;
    // A file in place of the folder holds no store either.
    if (error == ENOENT || error == ENOTDIR)
      return registry_read_e::missing;
    _reason = std::strerror(error);
    return registry_read_e::unreadable;
  }
  registry_read_e result = registry_read_e::read;
  struct stat status;
  if (fstat(handle, &status) != 0) {
    _reason = std::strerror(errno);
    result = registry_read_e::unreadable;
  } else if (!S_ISREG(status.st_mode)) {
    _reason = "not a regular file";
    result = registry_read_e::not_a_store;
  } else if (size_t(status.st_size) > registry_max_file_size) {
    _reason = "larger than a settings file may be";
    result = registry_read_e::not_a_store;
  }
  if (result == registry_read_e::read) {
    _text.resize(size_t(status.st_size));
    size_t done = 0;
    while (done < _text.size()) {
      const ssize_t got = read(handle, _text.data() + done, _text.size() - done);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        _reason = std::strerror(errno);
        result = registry_read_e::unreadable;
        break;
      }
      if (got == 0) {
        // Cut short under the reader: what it holds now is read next time.
        _reason = "shorter than its size";
        result = registry_read_e::unreadable;
        break;
      }
      done += size_t(got);
    }
  }
  close(handle);
  return result;
}

registry_file_identity_t IdentifyRegistryFile(const std::filesystem::path& _file)
{
  struct stat status;
  if (stat(_file.c_str(), &status) == 0)
    return IdentityOf(status);
  registry_file_identity_t identity;
  identity.exists = errno != ENOENT && errno != ENOTDIR;
  return identity;
}

bool WriteRegistryFile(const std::filesystem::path& _file, std::string_view _text,
                       registry_file_identity_t& _written, std::string& _reason)
{
  if (!MakeFolderOf(_file, _reason))
    return false;
  const std::filesystem::path folder = _file.parent_path();
  std::string temporary = _file.string() + ".XXXXXX";
  // mkstemp creates the file for the user alone (0600).
  const int handle = mkostemp(temporary.data(), O_CLOEXEC);
  if (handle < 0) {
    _reason = std::strerror(errno);
    return false;
  }
  // Held until it is renamed (or removed): the start of another game
  // removes only the temporaries nobody holds, those a killed writer left.
  flock(handle, LOCK_EX);
  struct stat status;
  bool ok = WriteAll(handle, _text.data(), _text.size()) && fsync(handle) == 0 && fstat(handle, &status) == 0;
  int error = ok ? 0 : errno;
  if (ok && std::rename(temporary.c_str(), _file.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok)
    unlink(temporary.c_str());
  // The text reached the disk with the fsync: a failing close can take
  // nothing from it any more.
  close(handle);
  if (!ok) {
    _reason = std::strerror(error);
    return false;
  }
  _written = IdentityOf(status);
  // The rename itself is durable only once the folder is flushed.
  SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
  return true;
}

bool MoveRegistryFileAside(const std::filesystem::path& _file, std::filesystem::path& _backup)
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

bool WriteRegistryTextAside(const std::filesystem::path& _file, std::string_view _text,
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

void RemoveStaleRegistryTemporaries(const std::filesystem::path& _file)
{
  const std::filesystem::path folder = _file.parent_path().empty() ? std::filesystem::path(".") : _file.parent_path();
  const std::string file_name = _file.filename().string();
  const time_t now = time(nullptr);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::filesystem::path path = entry->path();
    if (!IsTemporaryName(path.filename().string(), file_name))
      continue;
    const int handle = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
      continue;
    struct stat held, named;
    // Only the user's own regular file, and only once no writer holds it;
    // the name must still be that file when it goes. A young one is left
    // alone: its writer may not have taken its lock yet.
    if (fstat(handle, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        held.st_mtim.tv_sec < now - stale_temporary_seconds && flock(handle, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      unlink(path.c_str());
    close(handle);
  }
}

bool registry_lock_c::Acquire(const std::filesystem::path& _file, std::string& _reason)
{
  Release();
  if (!MakeFolderOf(_file, _reason))
    return false;
  std::filesystem::path name = _file;
  name += ".lock";
  const int opened = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (opened < 0) {
    _reason = std::strerror(errno);
    return false;
  }
  // Each wait is longer than the last, up to 50 ms: a turn is a
  // millisecond's work on a small store and a fraction of a second on the
  // largest.
  int waited_ms = 0;
  for (int pause_ms = 1;; pause_ms = std::min(2 * pause_ms, 50)) {
    if (flock(opened, LOCK_EX | LOCK_NB) == 0)
      break;
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS) {
      // A file system without locks (some network and user-space ones):
      // the writers write as they did before there were turns.
      break;
    }
    if (error != EWOULDBLOCK && error != EINTR) {
      close(opened);
      _reason = std::strerror(error);
      return false;
    }
    if (waited_ms >= lock_wait_ms) {
      close(opened);
      _reason = "another program has held \"" + name.filename().string() + "\" for " +
                std::to_string(lock_wait_ms / 1000) + " s";
      return false;
    }
    usleep(useconds_t(pause_ms) * 1000);
    waited_ms += pause_ms;
  }
  handle = opened;
  return true;
}

void registry_lock_c::Release()
{
  if (handle < 0)
    return;
  // The lock goes with the file's last handle.
  close(handle);
  handle = -1;
}
