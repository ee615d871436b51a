#pragma once

#include <string>

#include "foundation/types.h"

// The disk boundary. Paths inside the program use backslashes and the data
// names its files in whatever letter case its authors typed; here they
// become '/' paths and every component is looked up in its folder without
// regard to ASCII case, so "DATA\MENU\SCRIPTS\missions.txt" opens
// data/menu/scripts/missions.txt. Where names differ only in case, the one
// spelled exactly as asked answers; a spelling that matches none of them
// exactly gets the smallest in byte order.
//
// Every operation reports failure as a negative errno value and never
// throws; the file shell above turns those into its own file errors.

// The on-disk name of a program path. Components that exist take their
// spelling on disk; components that exist nowhere are kept as given (so a
// file about to be created gets the caller's spelling).
std::string DiskResolvePath(const char* _path);

// Opens for reading as raw bytes, never waiting for a writer: anything but
// a regular file (a folder, a FIFO, a device, a socket) is refused as a
// missing file (-ENOENT). Returns the handle or -errno.
int DiskOpenForReading(const char* _path);
// Opens for reading a file that must lie inside the folder _root (a name
// relative to the working folder, such as "data"), as DiskOpenForReading
// does; the path names the file from the root on ("data\sky\up.dds"). "."
// and ".." are resolved in the name first; then the walk goes from a handle
// of the root one component at a time, each looked up in the folder the walk
// holds as DiskResolvePath does. No symbolic link below the root is
// followed, not even one that would stay inside, and none is read: the
// kernel's own walk below the root refuses them where the kernel has one,
// else each component is opened without following links, so both walks give
// one answer. A link anywhere on the way, and a name that climbs out, are
// refused as a missing file (-ENOENT). Returns the handle or -errno.
int DiskOpenForReadingWithin(const char* _root, const char* _path);
// Tests walk both ways: false makes DiskOpenForReadingWithin walk by itself
// as on a kernel without the beneath walk.
void DiskAllowKernelWalk(bool _allowed);

// What the file behind an open handle is: its device and inode name it
// whatever name reached it.
struct disk_facts_t {
  uint64 device = 0;
  uint64 inode = 0;
  int64 size = 0;
};
// 0 or -errno.
int DiskMeasure(int _handle, disk_facts_t& _facts);
// Opens for writing as raw bytes, created when missing, truncated when
// present. Returns the handle or -errno.
int DiskOpenForWriting(const char* _path);

// Bytes moved (fewer only at the end of the data) or -errno. Interrupted
// and partial transfers are resumed until the whole count is moved.
int64 DiskRead(int _handle, void* _buffer, uint _size);
int64 DiskWrite(int _handle, const void* _data, uint _size);
// Origin 0 start, 1 current position, 2 end. The new position or -errno.
int64 DiskSeek(int _handle, int64 _offset, int _origin);
// 0 or -errno; the handle is released either way.
int DiskClose(int _handle);
// A new handle on the same open file, or -errno.
int DiskDuplicate(int _handle);

// 0 or -errno.
int DiskChangeDirectory(const char* _path);
int DiskMakeDirectory(const char* _path);
int DiskRemoveDirectory(const char* _path);

// The process's working directory as the system spells it ('/' separators);
// empty when the system cannot tell.
std::string DiskGetWorkingDirectory();
