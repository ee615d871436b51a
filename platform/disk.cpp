#include "platform/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Every entry of the listed folder that the name matches ignoring case, in
// byte order, so the choice among them does not depend on the order the
// folder lists them.
std::vector<std::string> ListTwins(DIR* _folder, std::string_view _name) {
  std::vector<std::string> twins;
  while (const dirent* entry = readdir(_folder)) {
    const std::string_view candidate(entry->d_name);
    if (EqualIgnoringCase(candidate, _name))
      twins.emplace_back(candidate);
  }
  closedir(_folder);
  std::sort(twins.begin(), twins.end());
  return twins;
}

// The entries of the folder (empty for the working folder; it may end in
// '/') that the component names, ignoring case. A folder that may not be
// listed still finds the name as written.
std::vector<std::string> FindTwins(const std::string& _folder, std::string_view _component) {
  if (DIR* folder = opendir(_folder.empty() ? "." : _folder.c_str()))
    return ListTwins(folder, _component);
  std::string path = _folder;
  if (!path.empty() && path.back() != '/')
    path += '/';
  path.append(_component);
  struct stat status;
  if (lstat(path.c_str(), &status) != 0)
    return {};
  return {std::string(_component)};
}

// The same, in a folder held open: the entries are looked for in that very
// folder, whatever its name has come to lead to since.
std::vector<std::string> FindTwinsAt(int _folder, std::string_view _component) {
  const int listing = fcntl(_folder, F_DUPFD_CLOEXEC, 0);
  if (listing >= 0) {
    if (DIR* folder = fdopendir(listing)) {
      rewinddir(folder);
      return ListTwins(folder, _component);
    }
    close(listing);
  }
  const std::string name(_component);
  struct stat status;
  if (fstatat(_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return {};
  return {name};
}

// Components that name no entry of their own: the empty one between two
// separators, "." and "..". They are taken as they stand.
bool IsFixedComponent(std::string_view _component) {
  return _component.empty() || _component == "." || _component == "..";
}

std::string JoinComponents(const std::vector<std::string>& _components) {
  std::string joined;
  for (size_t i = 0; i < _components.size(); ++i) {
    if (i > 0)
      joined += '/';
    joined += _components[i];
  }
  return joined;
}

// The twins of a component in a folder (FindTwins), each folder listed once
// for one name: the walk for a name to be made asks only what the walk over
// every spelling has asked before it.
class twin_listings_c {
public:
  const std::vector<std::string>& Find(const std::string& _folder, const std::string& _component) {
    const auto [listing, added] = listed.try_emplace({_folder, _component});
    if (added)
      listing->second = FindTwins(_folder, _component);
    return listing->second;
  }

private:
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> listed;
};

// Every spelling on the disk, below the folder _prefix (empty, or ending in
// '/'), of the components from _index on, in byte order; the last one
// anything that exists.
void GatherByPath(const std::string& _prefix, const std::vector<std::string>& _components, size_t _index,
                  twin_listings_c& _listings, std::vector<std::string>& _spelled,
                  std::vector<std::vector<std::string>>& _found) {
  if (_index == _components.size()) {
    _found.push_back(_spelled);
    return;
  }
  const std::string& component = _components[_index];
  const std::vector<std::string> fixed{component};
  const std::vector<std::string>& twins = IsFixedComponent(component) ? fixed : _listings.Find(_prefix, component);
  for (const std::string& twin : twins) {
    _spelled.push_back(twin);
    GatherByPath(_prefix + twin + (_index + 1 < _components.size() ? "/" : ""), _components, _index + 1, _listings,
                 _spelled, _found);
    _spelled.pop_back();
  }
}

} // namespace

bool IsSpelledCloser(const std::vector<std::string>& _asked, const std::vector<std::string>& _spelling,
                     const std::vector<std::string>& _other) {
  for (size_t component = 0; component < _asked.size(); ++component) {
    const bool exact = component < _spelling.size() && _spelling[component] == _asked[component];
    const bool other_exact = component < _other.size() && _other[component] == _asked[component];
    if (exact != other_exact)
      return exact;
  }
  return false;
}

// Keeping, component after component, the spellings exact there where any
// is leaves those whose first difference from the others is an exact
// component: the first of them is the one no later spelling comes before.
size_t ChooseSpelling(const std::vector<std::string>& _asked,
                      const std::vector<std::vector<std::string>>& _spellings) {
  size_t chosen = 0;
  for (size_t i = 1; i < _spellings.size(); ++i)
    if (IsSpelledCloser(_asked, _spellings[i], _spellings[chosen]))
      chosen = i;
  return chosen;
}

std::string DiskResolvePath(const char* _path) {
  std::string path = _path ? _path : "";
  for (char& character : path)
    if (character == '\\')
      character = '/';

  std::string resolved;
  size_t start = 0;
  while (start < path.size() && path[start] == '/')
    resolved += path[start++];
  std::vector<std::string> components;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    components.emplace_back(path, start, end - start);
    // A separator at the very end keeps its place as an empty last component.
    if (end + 1 == path.size())
      components.emplace_back();
    start = end + 1;
  }

  twin_listings_c listings;
  std::vector<std::vector<std::string>> found;
  std::vector<std::string> spelled;
  GatherByPath(resolved, components, 0, listings, spelled, found);
  if (!found.empty())
    return resolved + JoinComponents(found[ChooseSpelling(components, found)]);

  // A name to be made: what exists on the way takes its spelling, one
  // folder at a time; once a component exists nowhere, nothing below it
  // can exist either.
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    if (!IsFixedComponent(component)) {
      const std::vector<std::string>& twins = listings.Find(resolved, component);
      if (twins.empty()) {
        for (size_t rest = i; rest < components.size(); ++rest)
          resolved += components[rest] + (rest + 1 < components.size() ? "/" : "");
        break;
      }
      const auto exact = std::find(twins.begin(), twins.end(), component);
      resolved += exact != twins.end() ? *exact : twins.front();
    } else {
      resolved += component;
    }
    if (i + 1 < components.size())
      resolved += '/';
  }
  return resolved;
}

namespace {

// One descriptor, closed when it goes.
class handle_c {
public:
  explicit handle_c(int _handle = -1) : handle(_handle) {}
  handle_c(handle_c&& _other) noexcept : handle(_other.Release()) {}
  handle_c& operator=(handle_c&& _other) noexcept {
    if (&_other != this) {
      Reset(_other.Release());
    }
    return *this;
  }
  handle_c(const handle_c&) = delete;
  handle_c& operator=(const handle_c&) = delete;
  ~handle_c() { Reset(-1); }

  int Get() const { return handle; }
  int Release() {
    const int released = handle;
    handle = -1;
    return released;
  }
  void Reset(int _handle) {
    if (handle >= 0)
      close(handle);
    handle = _handle;
  }

private:
  int handle;
};

// A file opened for reading is a regular file or it is nothing: a FIFO
// would block the reader for as long as no writer comes (hence O_NONBLOCK
// on every open), a device or a socket is no data. All of them answer as a
// missing file does.
int KeepRegularFile(int _handle) {
  handle_c handle(_handle);
  struct stat status;
  if (fstat(handle.Get(), &status) != 0)
    return -errno;
  if (!S_ISREG(status.st_mode))
    return -ENOENT;
  posix_fadvise(handle.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return handle.Release();
}

constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool kernel_walk_allowed = true;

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

// What the opens say of a name that is not there for the reader: a link
// (ELOOP: no link is followed below the root), a name that would lead out
// (EXDEV), a file where a folder is expected and a socket (ENXIO) are all
// names of nothing.
int AsMissing(int _error) {
  return _error == EXDEV || _error == ELOOP || _error == ENOTDIR || _error == ENXIO || _error == ENOENT ? -ENOENT
                                                                                                         : -_error;
}

// The name below the root opened by the kernel, which follows no link on
// the way; -ENOSYS where the kernel cannot (too old, or a sandbox that
// refuses the call). The name holds no "..", so the kernel never has to
// give up on one (EAGAIN) for renames elsewhere: nothing is tried twice.
int OpenBeneath(int _root, const std::string& _relative, int _flags) {
#ifdef SYS_openat2
  if (!kernel_walk_allowed)
    return -ENOSYS;
  open_how how{};
  how.flags = static_cast<uint64>(_flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long result = syscall(SYS_openat2, _root, _relative.c_str(), &how, sizeof(how));
  if (result >= 0)
    return static_cast<int>(result);
  return errno == ENOSYS || errno == EPERM ? -ENOSYS : AsMissing(errno);
#else
  (void)_root;
  (void)_relative;
  (void)_flags;
  return -ENOSYS;
#endif
}

// Opens a folder of the walk: the one spelled _spelled from the root, held
// in _parent by its last component; the handle or -errno (-ENOSYS stops
// the walk: the kernel cannot walk beneath).
using open_folder_t = std::function<int(int _parent, const std::vector<std::string>& _spelled)>;

// Every spelling, below the folder held at _folder, of the components from
// _index on, in byte order: each twin of a component on the way that opens
// as a folder, and each of the last one that is a regular file (a link is
// neither). A folder that fails to open for another reason than being
// absent leaves its error in _error for when nothing is found.
int GatherBelow(int _folder, const std::vector<std::string>& _components, size_t _index,
                const open_folder_t& _open, std::vector<std::string>& _spelled,
                std::vector<std::vector<std::string>>& _found, int& _error) {
  const bool last = _index + 1 == _components.size();
  for (const std::string& twin : FindTwinsAt(_folder, _components[_index])) {
    _spelled.push_back(twin);
    if (last) {
      struct stat status;
      if (fstatat(_folder, twin.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
        _found.push_back(_spelled);
    } else {
      const int opened = _open(_folder, _spelled);
      if (opened == -ENOSYS)
        return -ENOSYS;
      if (opened >= 0) {
        const handle_c folder(opened);
        if (GatherBelow(folder.Get(), _components, _index + 1, _open, _spelled, _found, _error) == -ENOSYS)
          return -ENOSYS;
      } else if (opened != -ENOENT && _error == 0) {
        _error = opened;
      }
    }
    _spelled.pop_back();
  }
  return 0;
}

// The spelling the name asks for among all below the root (ChooseSpelling),
// in _chosen; 0, or -errno when there is none.
int ChooseBelow(int _root, const std::vector<std::string>& _components, const open_folder_t& _open,
                std::vector<std::string>& _chosen) {
  handle_c folder(fcntl(_root, F_DUPFD_CLOEXEC, 0));
  if (folder.Get() < 0)
    return -errno;
  std::vector<std::vector<std::string>> found;
  std::vector<std::string> spelled;
  int error = 0;
  if (GatherBelow(folder.Get(), _components, 0, _open, spelled, found, error) == -ENOSYS)
    return -ENOSYS;
  if (found.empty())
    return error != 0 ? error : -ENOENT;
  _chosen = found[ChooseSpelling(_components, found)];
  return 0;
}

// Each component is looked up, ignoring case, in the folders the walk has
// open, and every path found so far is opened again from the root by the
// kernel: a folder swapped for a link between the two is refused as every
// link is, and one moved out of the tree meanwhile is no longer below the
// root. The file chosen is opened the same way.
int WalkWithKernel(int _root, const std::vector<std::string>& _components) {
  const open_folder_t open_folder = [_root](int, const std::vector<std::string>& _spelled) {
    return OpenBeneath(_root, JoinComponents(_spelled), folder_flags);
  };
  std::vector<std::string> chosen;
  if (const int result = ChooseBelow(_root, _components, open_folder, chosen); result < 0)
    return result;
  return OpenBeneath(_root, JoinComponents(chosen), read_flags);
}

// The same walk without the kernel's help, by the same rule: every component
// is opened from the folder before it without following a link
// (O_NOFOLLOW), so no link is ever read, not even its text: a link answers
// as a missing name. The names hold no "." or "..".
int WalkByHand(int _root, const std::vector<std::string>& _components) {
  const auto open_at = [](int _parent, const std::string& _name, int _flags) {
    const int opened = openat(_parent, _name.c_str(), _flags | O_NOFOLLOW);
    return opened >= 0 ? opened : AsMissing(errno);
  };
  const open_folder_t open_folder = [&](int _parent, const std::vector<std::string>& _spelled) {
    return open_at(_parent, _spelled.back(), folder_flags);
  };
  std::vector<std::string> chosen;
  if (const int result = ChooseBelow(_root, _components, open_folder, chosen); result < 0)
    return result;
  handle_c folder(fcntl(_root, F_DUPFD_CLOEXEC, 0));
  if (folder.Get() < 0)
    return -errno;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const bool last = i + 1 == chosen.size();
    const int opened = open_at(folder.Get(), chosen[i], last ? read_flags : folder_flags);
    if (opened < 0)
      return opened;
    folder.Reset(opened);
  }
  return folder.Release();
}

} // namespace

int DiskOpenForReading(const char* _path) {
  const int handle = open(DiskResolvePath(_path).c_str(), read_flags);
  if (handle < 0)
    return AsMissing(errno);
  return KeepRegularFile(handle);
}

disk_entry_e DiskLookUp(const char* _path) {
  const std::string path = DiskResolvePath(_path);
  struct stat status;
  if (stat(path.c_str(), &status) == 0)
    return S_ISREG(status.st_mode) ? disk_entry_e::file : disk_entry_e::other;
  return lstat(path.c_str(), &status) == 0 ? disk_entry_e::other : disk_entry_e::none;
}

int DiskOpenForReadingWithin(const char* _root, const char* _path) {
  std::vector<std::string> root;
  std::vector<std::string> components;
  if (!SplitResolved(_root, root) || root.empty() || !SplitResolved(_path, components) ||
      components.size() <= root.size())
    return -ENOENT;
  for (size_t i = 0; i < root.size(); ++i)
    if (!EqualIgnoringCase(root[i], components[i]))
      return -ENOENT;

  // The root itself is the game's to place, so it may be a link.
  std::string root_name;
  for (const std::string& component : root)
    root_name += (root_name.empty() ? "" : "/") + component;
  handle_c root_folder(open(DiskResolvePath(root_name.c_str()).c_str(), folder_flags));
  if (root_folder.Get() < 0)
    return AsMissing(errno);

  components.erase(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(root.size()));
  int handle = WalkWithKernel(root_folder.Get(), components);
  if (handle == -ENOSYS)
    handle = WalkByHand(root_folder.Get(), components);
  if (handle < 0)
    return handle;
  return KeepRegularFile(handle);
}

void DiskAllowKernelWalk(bool _allowed) {
  kernel_walk_allowed = _allowed;
}

int DiskMeasure(int _handle, disk_facts_t& _facts) {
  struct stat status;
  if (fstat(_handle, &status) != 0)
    return -errno;
  _facts.device = static_cast<uint64>(status.st_dev);
  _facts.inode = static_cast<uint64>(status.st_ino);
  _facts.size = static_cast<int64>(status.st_size);
  return 0;
}

namespace {

// A file is written only as a regular file under its own name: a link in
// its place would have another file written over (O_NOFOLLOW; a link to
// nothing included, which would make a file elsewhere), and a FIFO would
// hold the writer for as long as no reader comes (O_NONBLOCK; with no
// reader the open fails at once, with one the file is refused all the
// same). Nothing is truncated before the file is known to be regular.
int OpenRegularForWriting(const char* _path, int _flags) {
  handle_c handle(open(DiskResolvePath(_path).c_str(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | _flags, 0666));
  if (handle.Get() < 0)
    return errno == ELOOP || errno == ENXIO ? -disk_not_regular : -errno;
  struct stat status;
  if (fstat(handle.Get(), &status) != 0)
    return -errno;
  if (!S_ISREG(status.st_mode))
    return -disk_not_regular;
  if ((_flags & O_APPEND) == 0 && ftruncate(handle.Get(), 0) != 0)
    return -errno;
  posix_fadvise(handle.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return handle.Release();
}

} // namespace

int DiskOpenForWriting(const char* _path) {
  return OpenRegularForWriting(_path, 0);
}

int DiskOpenForAppending(const char* _path) {
  return OpenRegularForWriting(_path, O_APPEND);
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

int64 DiskReadAt(int _handle, int64 _offset, void* _buffer, uint _size) {
  const auto read_at = [_offset, _buffer](int _file, char* _at, size_t _count) {
    return pread(_file, _at, _count, static_cast<off_t>(_offset + (_at - static_cast<char*>(_buffer))));
  };
  return TransferAll(_handle, static_cast<char*>(_buffer), _size, read_at);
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

void IgnoreFileSizeSignal()
{
  struct sigaction action{};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}
