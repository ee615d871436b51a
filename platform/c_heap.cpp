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
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#endif

namespace {

// Bounds alive: while there is one, every block is counted. Otherwise the
// count costs one load and a branch, and the C library's functions once
// found another.
std::atomic<int> counting{0};
// Bytes taken less bytes given back while counting; only differences of it
// mean anything.
std::atomic<int64> counted{0};
// The bound the thread is held under.
thread_local c_heap_bound_c* thread_bound = nullptr;

#ifndef VELMORA_SANITIZER_ALLOCATOR

// The C library's own allocator, found in the C library itself: a library
// preloaded in front of it (another allocator) defines the same public
// names, and some also the names the C library gives its own
// (__libc_malloc), so neither name reaches the C library from here. Looked
// up where the C library alone is searched, every block the program takes
// and every question about one go to the allocator that made it.
struct glibc_heap_t {
  void* (*malloc)(size_t);
  void (*free)(void*);
  void* (*calloc)(size_t, size_t);
  void* (*realloc)(void*, size_t);
  void* (*memalign)(size_t, size_t);
  void* (*valloc)(size_t);
  void* (*pvalloc)(size_t);
  size_t (*usable_size)(void*);
  struct mallinfo (*mallinfo)();
  struct mallinfo2 (*mallinfo2)();
  int (*trim)(size_t);
  int (*mallopt)(int, int);
  void (*stats)();
  int (*info)(int, FILE*);
};

glibc_heap_t glibc_functions;
// Null until the functions are found; then &glibc_functions for good.
std::atomic<const glibc_heap_t*> glibc{nullptr};
std::atomic<bool> finding{false};

// What the loader takes while the functions are being found (dlopen and
// dlsym allocate), and what other threads take meanwhile: a few small
// blocks, never given back, each with its size in the word before it.
constexpr size_t bootstrap_bytes = 64 << 10;
constexpr size_t bootstrap_alignment = 16;
alignas(bootstrap_alignment) unsigned char bootstrap[bootstrap_bytes];
std::atomic<size_t> bootstrap_used{0};

bool IsBootstrap(const void* _block)
{
  return reinterpret_cast<uintptr_t>(_block) - reinterpret_cast<uintptr_t>(bootstrap) < bootstrap_bytes;
}

void* TakeBootstrap(size_t _alignment, size_t _bytes)
{
  const uintptr_t start = reinterpret_cast<uintptr_t>(bootstrap);
  const size_t alignment = std::max(_alignment, bootstrap_alignment);
  size_t used = bootstrap_used.load(std::memory_order_relaxed);
  for (;;) {
    const size_t at = ((start + used + sizeof(size_t) + alignment - 1) & ~(alignment - 1)) - start;
    if (at > bootstrap_bytes || _bytes > bootstrap_bytes - at) {
      errno = ENOMEM;
      return nullptr;
    }
    if (bootstrap_used.compare_exchange_weak(used, at + _bytes, std::memory_order_relaxed)) {
      std::memcpy(bootstrap + at - sizeof(size_t), &_bytes, sizeof(size_t));
      return bootstrap + at;
    }
  }
}

size_t BootstrapSize(const void* _block)
{
  size_t bytes = 0;
  std::memcpy(&bytes, static_cast<const unsigned char*>(_block) - sizeof(size_t), sizeof(size_t));
  return bytes;
}

[[noreturn]] void Missing(const char* _name)
{
  // The allocator cannot stand: nothing that allocates may report it.
  constexpr char text[] = "Velmora: the C library's allocator is not found: ";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text, sizeof(text) - 1);
  written = write(STDERR_FILENO, _name, std::strlen(_name));
  written = write(STDERR_FILENO, "\n", 1);
  std::abort();
}

template <typename function_t>
void Find(void* _library, const char* _name, function_t& _function)
{
  _function = reinterpret_cast<function_t>(dlsym(_library, _name));
  if (!_function)
    Missing(_name);
}

// The C library's functions, or null while they are being found (by this
// thread, which is asking again from inside the loader, or by another).
// They are found at the first block the process takes, before main.
const glibc_heap_t* FindGlibc()
{
  if (finding.exchange(true, std::memory_order_acquire))
    return glibc.load(std::memory_order_acquire);
  // A handle of the C library searches it and what it depends on (the
  // loader), not what was loaded before it.
  void* library = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!library)
    Missing("libc.so.6");
  glibc_heap_t& found = glibc_functions;
  Find(library, "malloc", found.malloc);
  Find(library, "free", found.free);
  Find(library, "calloc", found.calloc);
  Find(library, "realloc", found.realloc);
  Find(library, "memalign", found.memalign);
  Find(library, "valloc", found.valloc);
  Find(library, "pvalloc", found.pvalloc);
  Find(library, "malloc_usable_size", found.usable_size);
  Find(library, "mallinfo", found.mallinfo);
  Find(library, "mallinfo2", found.mallinfo2);
  Find(library, "malloc_trim", found.trim);
  Find(library, "mallopt", found.mallopt);
  Find(library, "malloc_stats", found.stats);
  Find(library, "malloc_info", found.info);
  glibc.store(&found, std::memory_order_release);
  return &found;
}

inline const glibc_heap_t* Glibc()
{
  const glibc_heap_t* functions = glibc.load(std::memory_order_acquire);
  return functions ? functions : FindGlibc();
}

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

void* Taken(const glibc_heap_t* _glibc, void* _block)
{
  if (_block != nullptr && counting.load(std::memory_order_relaxed) != 0)
    counted.fetch_add(int64(_glibc->usable_size(_block)), std::memory_order_relaxed);
  return _block;
}

void Given(const glibc_heap_t* _glibc, void* _block)
{
  if (counting.load(std::memory_order_relaxed) != 0)
    counted.fetch_sub(int64(_glibc->usable_size(_block)), std::memory_order_relaxed);
}

bool IsPowerOfTwo(size_t _value)
{
  return _value != 0 && (_value & (_value - 1)) == 0;
}

// The C library's blocks, neither asked nor counted; while its functions
// are being found, the bootstrap's.
void* TakeAligned(size_t _alignment, size_t _bytes)
{
  const glibc_heap_t* heap = Glibc();
  return heap ? heap->memalign(_alignment, _bytes) : TakeBootstrap(_alignment, _bytes);
}

void* Take(size_t _bytes)
{
  const glibc_heap_t* heap = Glibc();
  return heap ? heap->malloc(_bytes) : TakeBootstrap(bootstrap_alignment, _bytes);
}

// A block of the bootstrap moves into one of _take's; the bootstrap's stays
// where it is.
template <typename take_t>
void* MoveOutOfBootstrap(void* _block, size_t _bytes, take_t&& _take)
{
  if (_bytes == 0)
    return nullptr;
  void* moved = _take(_bytes);
  if (moved)
    std::memcpy(moved, _block, std::min(_bytes, BootstrapSize(_block)));
  return moved;
}

#endif

} // namespace

#ifndef VELMORA_SANITIZER_ALLOCATOR

// --- The C allocator, counted and bounded: every function the C library's
// manual asks of an allocator that replaces its own, and its other
// questions about the heap. One definition in the process: the dynamic
// linker binds every library's calls to these, the C library's own and a
// preloaded allocator's included.
extern "C" {

void* malloc(size_t _bytes)
{
  if (!Asked(_bytes))
    return nullptr;
  const glibc_heap_t* heap = Glibc();
  return heap ? Taken(heap, heap->malloc(_bytes)) : TakeBootstrap(bootstrap_alignment, _bytes);
}

void free(void* _block)
{
  if (_block == nullptr || IsBootstrap(_block))
    return;
  const glibc_heap_t* heap = Glibc();
  Given(heap, _block);
  heap->free(_block);
}

void* calloc(size_t _count, size_t _bytes)
{
  size_t total = 0;
  // An overflowing product is the C library's to refuse.
  const bool overflows = __builtin_mul_overflow(_count, _bytes, &total);
  if (!overflows && !Asked(total))
    return nullptr;
  const glibc_heap_t* heap = Glibc();
  if (heap)
    return Taken(heap, heap->calloc(_count, _bytes));
  if (overflows) {
    errno = ENOMEM;
    return nullptr;
  }
  // The bootstrap's bytes were never handed out before.
  return TakeBootstrap(bootstrap_alignment, total);
}

void* realloc(void* _block, size_t _bytes)
{
  if (_block == nullptr)
    return malloc(_bytes);
  if (IsBootstrap(_block))
    return MoveOutOfBootstrap(_block, _bytes, malloc);
  const glibc_heap_t* heap = Glibc();
  if (_bytes == 0) {
    // The C library frees the block.
    Given(heap, _block);
    return heap->realloc(_block, 0);
  }
  // A block that grows may be copied whole beside the old one: the new
  // size is asked for whole.
  const size_t before = heap->usable_size(_block);
  if (_bytes > before && !Asked(_bytes))
    return nullptr;
  void* resized = heap->realloc(_block, _bytes);
  if (resized == nullptr)
    return nullptr;
  if (counting.load(std::memory_order_relaxed) != 0)
    counted.fetch_add(int64(heap->usable_size(resized)) - int64(before), std::memory_order_relaxed);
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
  if (!Asked(_bytes))
    return nullptr;
  const glibc_heap_t* heap = Glibc();
  return heap ? Taken(heap, heap->memalign(_alignment, _bytes)) : TakeBootstrap(_alignment, _bytes);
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
  if (!Asked(_bytes))
    return nullptr;
  const glibc_heap_t* heap = Glibc();
  return heap ? Taken(heap, heap->valloc(_bytes)) : TakeBootstrap(size_t(getpagesize()), _bytes);
}

void* pvalloc(size_t _bytes)
{
  if (!Asked(_bytes))
    return nullptr;
  const glibc_heap_t* heap = Glibc();
  if (heap)
    return Taken(heap, heap->pvalloc(_bytes));
  const size_t page = size_t(getpagesize());
  return TakeBootstrap(page, (_bytes + page - 1) / page * page);
}

size_t malloc_usable_size(void* _block)
{
  if (_block == nullptr)
    return 0;
  if (IsBootstrap(_block))
    return BootstrapSize(_block);
  return Glibc()->usable_size(_block);
}

// The questions about the C library's heap: only its own allocator can
// answer them for the blocks it made. While its functions are being found
// there is nothing of it to tell.
struct mallinfo mallinfo()
{
  const glibc_heap_t* heap = Glibc();
  if (!heap)
    return {};
  return heap->mallinfo();
}

struct mallinfo2 mallinfo2()
{
  const glibc_heap_t* heap = Glibc();
  if (!heap)
    return {};
  return heap->mallinfo2();
}

int malloc_trim(size_t _pad)
{
  const glibc_heap_t* heap = Glibc();
  return heap ? heap->trim(_pad) : 0;
}

int mallopt(int _parameter, int _value)
{
  const glibc_heap_t* heap = Glibc();
  return heap ? heap->mallopt(_parameter, _value) : 0;
}

void malloc_stats()
{
  if (const glibc_heap_t* heap = Glibc())
    heap->stats();
}

int malloc_info(int _options, FILE* _stream)
{
  const glibc_heap_t* heap = Glibc();
  if (heap)
    return heap->info(_options, _stream);
  errno = EAGAIN;
  return -1;
}

} // extern "C"

bool IsCHeapCounted()
{
  return true;
}

void* CHeapTakeUncounted(size_t _bytes)
{
  return Take(_bytes);
}

void* CHeapTakeAlignedUncounted(size_t _alignment, size_t _bytes)
{
  return TakeAligned(_alignment, _bytes);
}

void* CHeapResizeUncounted(void* _block, size_t _bytes)
{
  if (_block == nullptr)
    return Take(_bytes);
  if (IsBootstrap(_block))
    return MoveOutOfBootstrap(_block, _bytes, Take);
  return Glibc()->realloc(_block, _bytes);
}

void CHeapGiveUncounted(void* _block)
{
  if (_block != nullptr && !IsBootstrap(_block))
    Glibc()->free(_block);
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
