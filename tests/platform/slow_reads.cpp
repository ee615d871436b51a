#include "slow_reads.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace {

// Set up before main, before any thread: a process forked from a threaded
// one reads through here too, and must take no lock another thread held.
struct slowed_file_t {
  std::atomic<bool> armed{false};
  dev_t device = 0;
  ino_t inode = 0;
  std::function<void()> on_read;
  std::atomic<size_t> reads{0};
  // The count of the read that fails (0: none), whether every read after
  // it fails too, and their error.
  std::atomic<size_t> failing_read{0};
  std::atomic<bool> failing_on{false};
  std::atomic<int> failure{0};
};
slowed_file_t slowed;

// Before a read of _handle: the slowed file's function, when it is that
// file. The error the read fails with, or 0 for none.
int BeforeRead(int _handle)
{
  if (!slowed.armed.load(std::memory_order_acquire))
    return 0;
  struct stat facts;
  if (fstat(_handle, &facts) != 0 || facts.st_dev != slowed.device || facts.st_ino != slowed.inode)
    return 0;
  const size_t read = ++slowed.reads;
  slowed.on_read();
  const size_t failing = slowed.failing_read;
  const bool fails = failing != 0 && (read == failing || (read > failing && slowed.failing_on));
  return fails ? slowed.failure.load() : 0;
}

// The system's answer to a read that fails.
ssize_t Failed(int _error)
{
  errno = _error;
  return -1;
}

} // namespace

// The system's own calls, straight to the kernel: no look-up of the
// library's functions, which takes the loader's lock.
extern "C" {

ssize_t read(int _handle, void* _buffer, size_t _count)
{
  if (const int error = BeforeRead(_handle))
    return Failed(error);
  return ssize_t(syscall(SYS_read, _handle, _buffer, _count));
}

ssize_t pread(int _handle, void* _buffer, size_t _count, off_t _offset)
{
  if (const int error = BeforeRead(_handle))
    return Failed(error);
  return ssize_t(syscall(SYS_pread64, _handle, _buffer, _count, _offset));
}

ssize_t pread64(int _handle, void* _buffer, size_t _count, off64_t _offset)
{
  if (const int error = BeforeRead(_handle))
    return Failed(error);
  return ssize_t(syscall(SYS_pread64, _handle, _buffer, _count, _offset));
}

} // extern "C"

namespace velmora_test {

slow_reads_c::slow_reads_c(const std::filesystem::path& _path, std::function<void()> _on_read)
{
  struct stat facts;
  if (slowed.armed || stat(_path.c_str(), &facts) != 0)
    throw std::runtime_error("cannot slow the reads of " + _path.string());
  slowed.device = facts.st_dev;
  slowed.inode = facts.st_ino;
  slowed.on_read = std::move(_on_read);
  slowed.reads = 0;
  slowed.failing_read = 0;
  slowed.failing_on = false;
  slowed.armed.store(true, std::memory_order_release);
}

slow_reads_c::~slow_reads_c()
{
  slowed.armed.store(false, std::memory_order_release);
}

size_t slow_reads_c::GetReads() const
{
  return slowed.reads;
}

void slow_reads_c::FailRead(size_t _later, int _error)
{
  slowed.failure = _error;
  slowed.failing_on = false;
  slowed.failing_read = slowed.reads + _later;
}

void slow_reads_c::FailReadsFrom(size_t _later, int _error)
{
  slowed.failure = _error;
  slowed.failing_on = true;
  slowed.failing_read = slowed.reads + _later;
}

} // namespace velmora_test
