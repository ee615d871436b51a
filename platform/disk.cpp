#include "platform/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <string_view>

namespace {

char FoldCase(char _character) {
  return _character >= 'A' && _character <= 'Z' ? static_cast<char>(_character - 'A' + 'a') : _character;
}

bool EqualIgnoringCase(std::string_view _left, std::string_view _right) {
  if (_left.size() != _right.size())
    return false;
  for (size_t i = 0; i < _left.size(); ++i)
    if (FoldCase(_left[i]) != FoldCase(_right[i]))
      return false;
  return true;
}

// The entry of the folder whose name matches ignoring case. Several
// matches (names differing only in case) resolve to the smallest in byte
// order, so the choice does not depend on the order the folder lists them.
bool FindIgnoringCase(const std::string& _folder, std::string_view _name, std::string& _found) {
  DIR* folder = opendir(_folder.empty() ? "." : _folder.c_str());
  if (folder == nullptr)
    return false;
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    std::string_view candidate(entry->d_name);
    if (!EqualIgnoringCase(candidate, _name))
      continue;
    if (!found || candidate < std::string_view(_found)) {
      _found.assign(candidate);
      found = true;
    }
  }
  closedir(folder);
  return found;
}

// The entry of the folder (empty for the working folder; it may end in '/')
// that the component names: as written, else the one that matches ignoring
// case. When asked, hands back what lstat() says of the entry found, so the
// caller need not ask the disk again.
bool FindEntry(const std::string& _folder, std::string_view _component, std::string& _found,
               struct stat* _status = nullptr) {
  std::string path = _folder;
  if (!path.empty() && path.back() != '/')
    path += '/';
  path.append(_component);
  struct stat status;
  if (lstat(path.empty() ? "." : path.c_str(), _status != nullptr ? _status : &status) == 0) {
    _found.assign(_component);
    return true;
  }
  if (!FindIgnoringCase(_folder, _component, _found))
    return false;
  if (_status == nullptr)
    return true;
  path.resize(path.size() - _component.size());
  path += _found;
  return lstat(path.c_str(), _status) == 0;
}

} // namespace

std::string DiskResolvePath(const char* _path) {
  std::string path = _path ? _path : "";
  for (char& character : path)
    if (character == '\\')
      character = '/';

  std::string resolved;
  size_t start = 0;
  while (start < path.size() && path[start] == '/')
    resolved += path[start++];
  // Once a component exists nowhere, nothing below it can exist either.
  bool searching = true;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string_view component(path.data() + start, end - start);
    std::string found;
    if (!searching || component.empty() || component == "." || component == "..") {
      resolved.append(component);
    } else if (FindEntry(resolved, component, found)) {
      resolved += found;
    } else {
      searching = false;
      resolved.append(component);
    }
    if (end < path.size())
      resolved += '/';
    start = end + 1;
  }
  return resolved;
}

namespace {
int OpenExistingFile(const char* _path, int _flags);
} // namespace

int DiskOpenForReading(const char* _path) {
  return OpenExistingFile(DiskResolvePath(_path).c_str(), 0);
}

namespace {

// The components of a program path with "." left out and each ".." taking
// the one before it away; false when a ".." finds none to take.
bool SplitResolved(const char* _path, std::vector<std::string>& _components) {
  const std::string_view path(_path != nullptr ? _path : "");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".")
      continue;
    if (component == "..") {
      if (_components.empty())
        return false;
      _components.pop_back();
      continue;
    }
    _components.emplace_back(component);
  }
  return true;
}

std::string RealPath(const std::string& _path) {
  char* real = realpath(_path.c_str(), nullptr);
  if (real == nullptr)
    return {};
  std::string text(real);
  std::free(real);
  return text;
}

bool LiesWithin(const std::string& _real, const std::string& _root) {
  if (_real.size() < _root.size() || _real.compare(0, _root.size(), _root) != 0)
    return false;
  return _real.size() == _root.size() || _root.back() == '/' || _real[_root.size()] == '/';
}

int OpenExistingFile(const char* _path, int _flags) {
  int handle = open(_path, O_RDONLY | O_CLOEXEC | _flags);
  if (handle < 0)
    return -errno;
  struct stat status;
  if (fstat(handle, &status) != 0) {
    int error = errno;
    close(handle);
    return -error;
  }
  if (S_ISDIR(status.st_mode)) {
    close(handle);
    return -ENOENT;
  }
  posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  return handle;
}

} // namespace

int DiskOpenForReadingWithin(const char* _root, const char* _path) {
  std::vector<std::string> root;
  std::vector<std::string> components;
  if (!SplitResolved(_root, root) || root.empty() || !SplitResolved(_path, components) ||
      components.size() <= root.size())
    return -ENOENT;
  for (size_t i = 0; i < root.size(); ++i)
    if (!EqualIgnoringCase(root[i], components[i]))
      return -ENOENT;

  // The root as it is found from the working folder, and where it really is.
  std::string folder;
  std::string found;
  for (const std::string& component : root) {
    if (!FindEntry(folder, component, found))
      return -ENOENT;
    folder = folder.empty() ? found : folder + '/' + found;
  }
  const std::string root_real = RealPath(folder);
  if (root_real.empty())
    return -ENOENT;

  // Each entry is looked for in a folder known to lie inside the root; a
  // link is followed only where it really leads back inside.
  for (size_t i = root.size(); i < components.size(); ++i) {
    struct stat status;
    if (!FindEntry(folder, components[i], found, &status))
      return -ENOENT;
    folder += '/';
    folder += found;
    if (S_ISLNK(status.st_mode)) {
      const std::string real = RealPath(folder);
      if (real.empty() || !LiesWithin(real, root_real))
        return -ENOENT;
    }
  }
  // The file is opened where it really lies, once more checked, and a link
  // put in its place since then is not followed.
  const std::string real = RealPath(folder);
  if (real.empty() || real == root_real || !LiesWithin(real, root_real))
    return -ENOENT;
  return OpenExistingFile(real.c_str(), O_NOFOLLOW);
}

int DiskOpenForWriting(const char* _path) {
  std::string path = DiskResolvePath(_path);
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0)
    return -errno;
  posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  return handle;
}

namespace {

// Moves the whole count, resuming interrupted and partial transfers; stops
// early only at the end of the data.
template <typename byte_t, typename transfer_t>
int64 TransferAll(int _handle, byte_t* _bytes, uint _size, transfer_t _transfer) {
  uint done = 0;
  while (done < _size) {
    ssize_t count = _transfer(_handle, _bytes + done, _size - done);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return -errno;
    }
    if (count == 0)
      break;
    done += static_cast<uint>(count);
  }
  return done;
}

} // namespace

int64 DiskRead(int _handle, void* _buffer, uint _size) {
  return TransferAll(_handle, static_cast<char*>(_buffer), _size, read);
}

int64 DiskWrite(int _handle, const void* _data, uint _size) {
  return TransferAll(_handle, static_cast<const char*>(_data), _size, write);
}

int64 DiskSeek(int _handle, int64 _offset, int _origin) {
  int whence = _origin == 0 ? SEEK_SET : _origin == 1 ? SEEK_CUR : _origin == 2 ? SEEK_END : -1;
  if (whence < 0)
    return -EINVAL;
  off_t position = lseek(_handle, static_cast<off_t>(_offset), whence);
  return position < 0 ? -errno : static_cast<int64>(position);
}

int DiskClose(int _handle) {
  return close(_handle) == 0 ? 0 : -errno;
}

int DiskDuplicate(int _handle) {
  int handle = fcntl(_handle, F_DUPFD_CLOEXEC, 0);
  return handle < 0 ? -errno : handle;
}

int DiskChangeDirectory(const char* _path) {
  return chdir(DiskResolvePath(_path).c_str()) == 0 ? 0 : -errno;
}

int DiskMakeDirectory(const char* _path) {
  return mkdir(DiskResolvePath(_path).c_str(), 0777) == 0 ? 0 : -errno;
}

int DiskRemoveDirectory(const char* _path) {
  return rmdir(DiskResolvePath(_path).c_str()) == 0 ? 0 : -errno;
}

std::string DiskGetWorkingDirectory() {
  std::string folder(256, '\0');
  for (;;) {
    if (getcwd(folder.data(), folder.size()) != nullptr) {
      folder.resize(std::strlen(folder.c_str()));
      return folder;
    }
    if (errno != ERANGE)
      return {};
    folder.resize(folder.size() * 2);
  }
}
