/*
 * Wraps the low-level disk calls, which return a negated error number on failure, and turns those
 * failures into exceptions. The opening methods first close what the object holds, then get a new
 * handle and hand it to Attach, which stores path and handle together. Failures go through Raise,
 * which asks CauseOfDiskError for the cause that fits the operation. A handle of -1 means closed,
 * and the object owns any other handle until Close or the destructor releases it.
 */
#include "foundation/disk_file.h"

#include <cerrno>
#include <string>

#include "platform/disk.h"

// Takes the positive error number. The operation is chosen first because one number can mean
// different things: ENOENT is a missing file when reading but an invalid path when writing.
file_error_c::cause_e CauseOfDiskError(disk_operation_e _operation, int _error) {
  using cause = file_error_c::cause_e;
  // ENOTDIR (a file where a folder is expected) is how this system says
  // what the program's paths mean by a missing folder; ENFILE is the
  // system-wide twin of EMFILE.
  switch (_operation) {
  case disk_open_for_reading:
    if (_error == ENOENT || _error == ENOTDIR)
      return cause::cause_does_not_exist;
    if (_error == EACCES)
      return cause::cause_access_denied;
    if (_error == EMFILE || _error == ENFILE)
      return cause::cause_too_many_open_files;
    return cause::cause_unspecified;
  case disk_open_for_writing:
    if (_error == ENOENT || _error == ENOTDIR)
      return cause::cause_invalid_path;
    // The game writes nothing through a link, into a FIFO or a device.
    if (_error == EACCES || _error == EROFS || _error == disk_not_regular)
      return cause::cause_access_denied;
    if (_error == EMFILE || _error == ENFILE)
      return cause::cause_too_many_open_files;
    return cause::cause_unspecified;
  // A failed read gives this cause whatever the error number is.
  case disk_read:
    return cause::cause_invalid_handle;
  case disk_write:
    if (_error == EBADF)
      return cause::cause_invalid_handle;
    if (_error == ENOSPC || _error == EDQUOT)
      return cause::cause_disk_full;
    return cause::cause_unspecified;
  case disk_seek:
    if (_error == EBADF)
      return cause::cause_invalid_handle;
    if (_error == EINVAL)
      return cause::cause_invalid_offset;
    return cause::cause_unspecified;
  case disk_close:
  case disk_measure:
    return cause::cause_invalid_handle;
  case disk_duplicate:
    if (_error == EBADF)
      return cause::cause_invalid_handle;
    if (_error == EMFILE || _error == ENFILE)
      return cause::cause_too_many_open_files;
    return cause::cause_unspecified;
  case disk_change_directory:
    return cause::cause_invalid_path;
  case disk_make_directory:
    if (_error == ENOENT)
      return cause::cause_invalid_path;
    if (_error == EEXIST)
      return cause::cause_already_exists;
    return cause::cause_unspecified;
  case disk_remove_directory:
    if (_error == ENOENT)
      return cause::cause_invalid_path;
    if (_error == EACCES)
      return cause::cause_access_denied;
    // rmdir may say EEXIST for a folder that still holds entries.
    if (_error == ENOTEMPTY || _error == EEXIST)
      return cause::cause_directory_not_empty;
    return cause::cause_unspecified;
  }
  // Each enumerator returns inside the switch, so only a value outside the enum gets here.
  return cause::cause_unspecified;
}

namespace {

[[noreturn]] void Raise(const char* _path, disk_operation_e _operation, int64 _result) {
  // The disk calls return the error negated, so a result of -ENOENT is turned back into ENOENT for
  // the table.
  throw file_error_c(_path, CauseOfDiskError(_operation, static_cast<int>(-_result)));
}

} // namespace

disk_file_c::disk_file_c(const char* _path) {
  Open(_path);
}

disk_file_c::disk_file_c(const disk_file_c& _other) {
  if (_other.handle >= 0)
    Duplicate(_other.path.GetData(), _other.handle);
  else
    path = _other.path;
}

disk_file_c& disk_file_c::operator=(const disk_file_c& _other) {
  // Without this test, self-assignment would close the very handle it is about to duplicate.
  if (&_other == this)
    return *this;
  // The old file is given up before the duplicate is made, so if Duplicate throws, this object is
  // left closed with an empty path.
  Close();
  if (_other.handle >= 0)
    Duplicate(_other.path.GetData(), _other.handle);
  else
    path = _other.path;
  return *this;
}

disk_file_c::~disk_file_c() {
  if (handle >= 0)
    DiskClose(handle);
}

void disk_file_c::Open(const char* _path) {
  Close();
  int result = DiskOpenForReading(path_c(_path).GetData());
  if (result < 0)
    Raise(_path, disk_open_for_reading, result);
  Attach(_path, result);
}

void disk_file_c::OpenWithin(const char* _root, const char* _path) {
  Close();
  int result = DiskOpenForReadingWithin(_root, path_c(_path).GetData());
  if (result < 0)
    Raise(_path, disk_open_for_reading, result);
  Attach(_path, result);
}

void disk_file_c::Create(const char* _path) {
  Close();
  std::string name = path_c(_path).GetStdString();
  int result = DiskOpenForWriting(name.c_str());
  // Only a missing folder is worth a second try; other errors go straight to the checks below.
  if (result == -ENOENT || result == -ENOTDIR) {
    bool made_innermost = false;
    for (size_t separator = name.find('\\'); separator != std::string::npos;
         separator = name.find('\\', separator + 1))
      made_innermost = DiskMakeDirectory(name.substr(0, separator).c_str()) == 0;
    if (made_innermost)
      result = DiskOpenForWriting(name.c_str());
  }
  // Caught ahead of Raise, which would give the same cause but without this explanation.
  if (result == -disk_not_regular)
    throw file_error_c(_path, file_error_c::cause_access_denied, "Not a regular file (a link, a FIFO or a device)");
  if (result < 0)
    Raise(_path, disk_open_for_writing, result);
  Attach(_path, result);
}

int64 disk_file_c::Read(void* _buffer, uint _size) {
  if (handle < 0)
    return 0;
  int64 result = DiskRead(handle, _buffer, _size);
  if (result < 0)
    Raise(path.GetData(), disk_read, result);
  // Asking for 100 bytes and getting 60 throws, so a caller must not ask for more than the file
  // has left.
  if (result < _size)
    throw file_error_c(path, file_error_c::cause_unspecified);
  return result;
}

int64 disk_file_c::Write(const void* _data, uint _size) {
  if (handle < 0)
    return 0;
  int64 result = DiskWrite(handle, _data, _size);
  if (result < 0)
    Raise(path.GetData(), disk_write, result);
  if (result < _size)
    throw file_error_c(path, file_error_c::cause_unspecified);
  return result;
}

int64 disk_file_c::Seek(int64 _offset, int _origin) {
  if (handle < 0)
    return 0;
  int64 result = DiskSeek(handle, _offset, _origin);
  if (result < 0)
    Raise(path.GetData(), disk_seek, result);
  return result;
}

disk_facts_t disk_file_c::Measure() const {
  disk_facts_t facts;
  if (handle < 0)
    return facts;
  int result = DiskMeasure(handle, facts);
  if (result < 0)
    Raise(path.GetData(), disk_measure, result);
  return facts;
}

void disk_file_c::Close() {
  if (handle >= 0) {
    int result = DiskClose(handle);
    // Cleared before the result is checked, so that neither the destructor nor a second Close
    // releases the same number again, which may by then belong to another file.
    handle = -1;
    if (result < 0) {
      // The path is moved out first so the exception can still name the file while the object is
      // already closed and empty.
      path_c closed = std::move(path);
      path = path_c();
      Raise(closed.GetData(), disk_close, result);
    }
  }
  path = path_c();
}

// Ownership passes only on success; when an open file refuses, the handle stays with the caller.
void disk_file_c::Attach(const char* _path, int _handle) {
  if (handle >= 0)
    throw file_error_c(_path, file_error_c::cause_unspecified);
  path = _path;
  handle = _handle;
}

void disk_file_c::Duplicate(const char* _path, int _handle) {
  // Checked before duplicating, because a duplicate that Attach then refused would have no owner
  // to close it.
  if (handle >= 0)
    throw file_error_c(_path, file_error_c::cause_unspecified);
  int result = DiskDuplicate(_handle);
  if (result < 0)
    Raise(_path, disk_duplicate, result);
  Attach(_path, result);
}

// The working directory belongs to the whole process, so relative paths opened later start from
// the new folder.
void ChangeDirectory(const char* _path) {
  int result = DiskChangeDirectory(path_c(_path).GetData());
  if (result < 0)
    Raise(_path, disk_change_directory, result);
}

// Makes the last folder only and raises if it already exists, unlike Create, which makes the
// folders on the way and ignores existing ones.
void MakeDirectory(const char* _path) {
  int result = DiskMakeDirectory(path_c(_path).GetData());
  if (result < 0)
    Raise(_path, disk_make_directory, result);
}

void DeleteDirectory(const char* _path) {
  int result = DiskRemoveDirectory(path_c(_path).GetData());
  if (result < 0)
    Raise(_path, disk_remove_directory, result);
}
