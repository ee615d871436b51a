#include "platform/c_heap.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMORA_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifndef VELMORA_SANITIZER_ALLOCATOR
// The C library's own allocator, under the names it gives it for a program
// that replaces the public ones.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}
#endif

namespace {

// Bounds alive: while there is one, every block is counted. Otherwise the
// allocator costs one load and a branch more than the C library's.
std::atomic<int> counting{0};
// Bytes taken less bytes given back while counting; only differences of it
// mean anything.
std::atomic<int64> counted{0};
// The bound the thread is held under.
thread_local c_heap_bound_c* thread_bound = nullptr;

#ifndef VELMORA_SANITIZER_ALLOCATOR

// The thread's bound is being asked now: what the asking allocates is not
// asked again.
thread_local bool asking = false;

bool Asked(size_t _bytes)
{
  c_heap_bound_c* bound = thread_bound;
  if (bound == nullptr || asking)
    return true;
  asking = true;
  const bool admitted = bound->Admit(_bytes);
  asking = false;
  if (!admitted)
    errno = ENOMEM;
  return admitted;
}

void* Taken(void* _block)
{
  if (_block != nullptr && counting.load(std::memory_order_relaxed) != 0)
    counted.fetch_add(int64(malloc_usable_size(_block)), std::memory_order_relaxed);
  return _block;
}

void Given(void* _block)
{
  if (_block != nullptr && counting.load(std::memory_order_relaxed) != 0)
    counted.fetch_sub(int64(malloc_usable_size(_block)), std::memory_order_relaxed);
}

bool IsPowerOfTwo(size_t _value)
{
  return _value != 0 && (_value & (_value - 1)) == 0;
}

#endif

} // namespace

#ifndef VELMORA_SANITIZER_ALLOCATOR

// --- The C allocator, counted and bounded. One definition in the process:
// the dynamic linker binds every library's calls to these, the C library's
// own included.
extern "C" {

void* malloc(size_t _bytes)
{
  return Asked(_bytes) ? Taken(__libc_malloc(_bytes)) : nullptr;
}

void free(void* _block)
{
  Given(_block);
  __libc_free(_block);
}

void* calloc(size_t _count, size_t _bytes)
{
  size_t total = 0;
  // An overflowing product is the C library's to refuse.
  if (!__builtin_mul_overflow(_count, _bytes, &total) && !Asked(total))
    return nullptr;
  return Taken(__libc_calloc(_count, _bytes));
}

void* realloc(void* _block, size_t _bytes)
{
  if (_block == nullptr)
    return malloc(_bytes);
  if (_bytes == 0) {
    // The C library frees the block.
    Given(_block);
    return __libc_realloc(_block, 0);
  }
  // A block that grows may be copied whole beside the old one: the new
  // size is asked for whole.
  const size_t before = malloc_usable_size(_block);
  if (_bytes > before && !Asked(_bytes))
    return nullptr;
  void* resized = __libc_realloc(_block, _bytes);
  if (resized == nullptr)
    return nullptr;
  if (counting.load(std::memory_order_relaxed) != 0)
    counted.fetch_add(int64(malloc_usable_size(resized)) - int64(before), std::memory_order_relaxed);
  return resized;
}

void* reallocarray(void* _block, size_t _count, size_t _bytes)
{
  size_t total = 0;
  if (__builtin_mul_overflow(_count, _bytes, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(_block, total);
}

void* memalign(size_t _alignment, size_t _bytes)
{
  return Asked(_bytes) ? Taken(__libc_memalign(_alignment, _bytes)) : nullptr;
}

void* aligned_alloc(size_t _alignment, size_t _bytes)
{
  if (!IsPowerOfTwo(_alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  return memalign(_alignment, _bytes);
}

int posix_memalign(void** _block, size_t _alignment, size_t _bytes)
{
  if (!IsPowerOfTwo(_alignment) || _alignment % sizeof(void*) != 0)
    return EINVAL;
  const int saved = errno;
  void* block = memalign(_alignment, _bytes);
  errno = saved;
  if (block == nullptr)
    return ENOMEM;
  *_block = block;
  return 0;
}

void* valloc(size_t _bytes)
{
  return Asked(_bytes) ? Taken(__libc_valloc(_bytes)) : nullptr;
}

void* pvalloc(size_t _bytes)
{
  return Asked(_bytes) ? Taken(__libc_pvalloc(_bytes)) : nullptr;
}

} // extern "C"

bool IsCHeapCounted()
{
  return true;
}

void* CHeapTakeUncounted(size_t _bytes)
{
  return __libc_malloc(_bytes);
}

void* CHeapTakeAlignedUncounted(size_t _alignment, size_t _bytes)
{
  return __libc_memalign(_alignment, _bytes);
}

void* CHeapResizeUncounted(void* _block, size_t _bytes)
{
  return __libc_realloc(_block, _bytes);
}

void CHeapGiveUncounted(void* _block)
{
  __libc_free(_block);
}

#else

bool IsCHeapCounted()
{
  return false;
}

void* CHeapTakeUncounted(size_t _bytes)
{
  return std::malloc(_bytes);
}

void* CHeapTakeAlignedUncounted(size_t _alignment, size_t _bytes)
{
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(_alignment, (_bytes + _alignment - 1) / _alignment * _alignment);
}

void* CHeapResizeUncounted(void* _block, size_t _bytes)
{
  return std::realloc(_block, _bytes);
}

void CHeapGiveUncounted(void* _block)
{
  std::free(_block);
}

#endif

c_heap_bound_c::c_heap_bound_c(admit_t _admit) : admit(std::move(_admit))
{
  counting.fetch_add(1, std::memory_order_relaxed);
  base = counted.load(std::memory_order_relaxed);
}

c_heap_bound_c::~c_heap_bound_c()
{
  counting.fetch_sub(1, std::memory_order_relaxed);
}

int64 c_heap_bound_c::GetGrowth() const
{
  return counted.load(std::memory_order_relaxed) - base;
}

bool c_heap_bound_c::Admit(size_t _bytes)
{
  return !admit || admit(GetGrowth(), _bytes);
}

c_heap_bound_c::scope_c::scope_c(c_heap_bound_c* _bound) : previous(thread_bound)
{
  thread_bound = _bound;
}

c_heap_bound_c::scope_c::~scope_c()
{
  thread_bound = previous;
}
