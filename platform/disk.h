#pragma once

#include <linux/limits.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/types.h"

// The disk boundary. Paths inside the program use backslashes and the data
// names its files in whatever letter case its authors typed; here they
// become '/' paths and every component is looked up in its folder without
// regard to ASCII case, so "DATA\MENU\SCRIPTS\missions.txt" opens
// data/menu/scripts/missions.txt. Where names differ only in case, files and
// folders alike, one rule answers (ChooseSpelling), the same as in the pack
// archives: every path on the disk whose whole name matches ignoring case
// is a candidate, so a file under any twin folder is found.
//
// Every operation reports failure as a negative errno value and never
// throws; the file shell above turns those into its own file errors.

// Of the spellings of one name that exist in a store (each as its
// components, in the store's order: a pack's directory order, the disk's
// byte order, which is the order the pack tool writes a tree in), the one
// the name asks for: from the first component on, of the spellings left
// those spelled there exactly as asked are kept where any is; the first
// kept answers. So each of two files or folders that differ only in case
// is reached by its own spelling, and any spelling finds a file under any
// of twin folders. The index of the answer; 0 for no spelling.
size_t ChooseSpelling(const std::vector<std::string>& _asked,
                      const std::vector<std::vector<std::string>>& _spellings);
// The same rule between two spellings, for a store that weighs its
// spellings one at a time rather than holding them all: whether _spelling
// comes before _other, that is, at the first component where one of them is
// spelled as asked and the other is not, _spelling is. False where neither
// comes first, so the earlier of two alike keeps its place.
bool IsSpelledCloser(const std::vector<std::string>& _asked, const std::vector<std::string>& _spelling,
                     const std::vector<std::string>& _other);

// The longest path the system opens (its PATH_MAX less the NUL): the open
// of a file and the kernel's walk below the data folder refuse a longer
// one. The game's names are held to it where the system does not see them
// (a pack entry's name).
inline constexpr size_t most_path_bytes = PATH_MAX - 1;

// The on-disk name of a program path. A path that exists takes its
// spelling on disk (ChooseSpelling among all that match it); of one that
// does not, the components that exist on the way take their spelling (the
// exact one, else the smallest in byte order) and the rest are kept as
// given (so a file about to be created gets the caller's spelling).
std::string DiskResolvePath(const char* _path);

// Opens for reading as raw bytes, never waiting for a writer: anything but
// a regular file (a folder, a FIFO, a device, a socket) is refused as a
// missing file (-ENOENT). Returns the handle or -errno.
int DiskOpenForReading(const char* _path);
// What stands at the path, found as DiskResolvePath finds it: nothing, a
// regular file (also through a link), or something else (a folder, a FIFO,
// a device, a socket, a link to nothing). DiskOpenForReading answers all
// but a regular file as missing; this tells them apart for a message.
enum class disk_entry_e { none, file, other };
disk_entry_e DiskLookUp(const char* _path);
// Opens for reading a file that must lie inside the folder _root (a name
// relative to the working folder, such as "data"), as DiskOpenForReading
// does; the path names the file from the root on ("data\sky\up.dds"). "."
// and ".." are resolved in the name first; then the walk goes from a handle
// of the root one component at a time, each looked up in the folders the
// walk holds, all twins followed, and the file is chosen as DiskResolvePath
// chooses (a twin that is a link, or not a folder on the way, or not a
// regular file at the end, is no candidate). No symbolic link below the
// root is followed, not even one that would stay inside, and none is read: the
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
// What the writing opens answer (negated) for a name that holds anything
// but a regular file: a symbolic link (to a file or to nothing), a FIFO, a
// device, a socket. EISDIR is the system's own answer for a folder.
inline constexpr int disk_not_regular = ELOOP;
// Opens for writing as raw bytes, created when missing, truncated when
// present. Only a regular file is written, under its own name: a link in
// its place is not followed (the file it leads to is left alone), and
// nothing waits (a FIFO with or without a reader is refused at once); each
// answers -disk_not_regular, and nothing is truncated. The folders on the
// way are the player's to place. Returns the handle or -errno.
int DiskOpenForWriting(const char* _path);
// The same for adding at the end: created when missing, never truncated.
int DiskOpenForAppending(const char* _path);

// Bytes moved (fewer only at the end of the data) or -errno. Interrupted
// and partial transfers are resumed until the whole count is moved.
int64 DiskRead(int _handle, void* _buffer, uint _size);
int64 DiskWrite(int _handle, const void* _data, uint _size);
// DiskRead from the file's byte _offset on, leaving the handle's position
// where it was (a reader that looks ahead of another on the same handle).
int64 DiskReadAt(int _handle, int64 _offset, void* _buffer, uint _size);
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

// From now on a write past the file-size limit (RLIMIT_FSIZE: a shell's
// "ulimit -f", a container's limit) fails with EFBIG and is told as a full
// disk is, instead of ending the program by SIGXFSZ. Called at the
// program's start, before anything writes.
void IgnoreFileSizeSignal();
