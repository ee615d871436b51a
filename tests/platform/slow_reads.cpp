#include "slow_reads.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace {

struct slowed_file_t {
  std::atomic<bool> armed{false};
  dev_t device = 0;
  ino_t inode = 0;
  std::function<void()> on_read;
  std::atomic<size_t> reads{0};
};

slowed_file_t& Slowed()
{
  static slowed_file_t slowed;
  return slowed;
}

// Before a read of _handle: the slowed file's function, when it is that
// file.
void BeforeRead(int _handle)
{
  slowed_file_t& slowed = Slowed();
  if (!slowed.armed.load(std::memory_order_acquire))
    return;
  struct stat facts;
  if (fstat(_handle, &facts) != 0 || facts.st_dev != slowed.device || facts.st_ino != slowed.inode)
    return;
  ++slowed.reads;
  slowed.on_read();
}

template <typename function_t>
function_t* System(const char* _name)
{
  return reinterpret_cast<function_t*>(dlsym(RTLD_NEXT, _name));
}

} // namespace

extern "C" {

ssize_t read(int _handle, void* _buffer, size_t _count)
{
  static auto* const system = System<ssize_t(int, void*, size_t)>("read");
  BeforeRead(_handle);
  return system(_handle, _buffer, _count);
}

ssize_t pread(int _handle, void* _buffer, size_t _count, off_t _offset)
{
  static auto* const system = System<ssize_t(int, void*, size_t, off_t)>("pread");
  BeforeRead(_handle);
  return system(_handle, _buffer, _count, _offset);
}

ssize_t pread64(int _handle, void* _buffer, size_t _count, off64_t _offset)
{
  static auto* const system = System<ssize_t(int, void*, size_t, off64_t)>("pread64");
  BeforeRead(_handle);
  return system(_handle, _buffer, _count, _offset);
}

} // extern "C"

namespace velmora_test {

slow_reads_c::slow_reads_c(const std::filesystem::path& _path, std::function<void()> _on_read)
{
  slowed_file_t& slowed = Slowed();
  struct stat facts;
  if (slowed.armed || stat(_path.c_str(), &facts) != 0)
    throw std::runtime_error("cannot slow the reads of " + _path.string());
  slowed.device = facts.st_dev;
  slowed.inode = facts.st_ino;
  slowed.on_read = std::move(_on_read);
  slowed.reads = 0;
  slowed.armed.store(true, std::memory_order_release);
}

slow_reads_c::~slow_reads_c()
{
  Slowed().armed.store(false, std::memory_order_release);
}

size_t slow_reads_c::GetReads() const
{
  return Slowed().reads;
}

} // namespace velmora_test
