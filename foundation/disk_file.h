#pragma once

#include "foundation/file_error.h"
#include "foundation/path.h"
#include "foundation/types.h"
#include "platform/disk.h"

// One file on disk through a low-level handle. Every system failure becomes
// a file_error_c naming the path and the cause that the operation's table
// (CauseOfDiskError) gives. A closed file reads, writes and seeks nothing.
class disk_file_c {
public:
  disk_file_c() = default;
  // Opens for reading; when that throws, nothing stays open.
  explicit disk_file_c(const char* _path);
  // The copy holds a duplicate of the handle and the same path.
  disk_file_c(const disk_file_c& _other);
  disk_file_c& operator=(const disk_file_c& _other);
  // Closes; a failing close cannot be reported from here and on this system
  // the handle is released all the same, so it is not raised.
  ~disk_file_c();

  // Opens for reading as raw bytes; a directory fails like a missing file.
  void Open(const char* _path);
  // Opens for reading a file that must lie inside the folder _root of the
  // working folder, where it really leads on the disk: a name that climbs
  // out, or passes through a symbolic link that leads out, fails exactly as
  // a missing file does (cause 2), and no folder outside the root is listed
  // on the way.
  void OpenWithin(const char* _root, const char* _path);
  // Opens for writing (created or truncated). When folders on the way are
  // missing, creates each folder named by the text before every backslash
  // and, when the innermost one was made, tries once more.
  void Create(const char* _path);

  // Reads exactly the size; a failed read raises cause 6, a short one cause 0.
  int64 Read(void* _buffer, uint _size);
  // Writes every byte; a short write raises cause 0, a full disk cause 9.
  int64 Write(const void* _data, uint _size);
  // Origin 0 start, 1 current, 2 end; the new position.
  int64 Seek(int64 _offset, int _origin);
  // The device, inode and size of the open file (all 0 when closed).
  disk_facts_t Measure() const;
  // Closes the handle when open, then empties the path.
  void Close();

  // Takes over an open handle; an open file refuses with cause 0.
  void Attach(const char* _path, int _handle);
  // Attaches a duplicate of the handle; an open file refuses with cause 0.
  void Duplicate(const char* _path, int _handle);

  int GetHandle() const { return handle; }
  const path_c& GetPath() const { return path; }

private:
  path_c path;
  int handle = -1;
};

// Changes the process's working directory; any failure is cause 5.
void ChangeDirectory(const char* _path);
// Creates one folder.
void MakeDirectory(const char* _path);
// Removes one empty folder.
void DeleteDirectory(const char* _path);

// The disk operations whose system errors map to file-error causes.
enum disk_operation_e {
  disk_open_for_reading,
  disk_open_for_writing,
  disk_read,
  disk_write,
  disk_seek,
  disk_measure,
  disk_close,
  disk_duplicate,
  disk_change_directory,
  disk_make_directory,
  disk_remove_directory,
};

// The cause a failed operation reports for a system error number (errno).
file_error_c::cause_e CauseOfDiskError(disk_operation_e _operation, int _error);
