#include "support/allocation_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

size_t live = 0;
size_t peak = 0;
size_t allocation_count = 0;

void* Counted(void* _block)
{
  if (_block == nullptr) throw std::bad_alloc();
  live += malloc_usable_size(_block);
  if (live > peak) peak = live;
  ++allocation_count;
  return _block;
}

void Release(void* _block) noexcept
{
  if (_block == nullptr) return;
  live -= malloc_usable_size(_block);
  std::free(_block);
}

void* Aligned(size_t _size, std::align_val_t _alignment)
{
  const size_t alignment = static_cast<size_t>(_alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return Counted(std::aligned_alloc(alignment, (_size + alignment - 1) / alignment * alignment));
}

} // namespace

namespace bench_memory {

size_t GetLive()
{
  return live;
}

size_t GetPeak()
{
  return peak;
}

size_t GetAllocationCount()
{
  return allocation_count;
}

void ResetPeak()
{
  peak = live;
}

} // namespace bench_memory

void* operator new(size_t _size)
{
  return Counted(std::malloc(_size == 0 ? 1 : _size));
}

void* operator new[](size_t _size)
{
  return Counted(std::malloc(_size == 0 ? 1 : _size));
}

void* operator new(size_t _size, const std::nothrow_t&) noexcept
{
  try {
    return operator new(_size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](size_t _size, const std::nothrow_t&) noexcept
{
  try {
    return operator new[](_size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new(size_t _size, std::align_val_t _alignment)
{
  return Aligned(_size, _alignment);
}

void* operator new[](size_t _size, std::align_val_t _alignment)
{
  return Aligned(_size, _alignment);
}

void operator delete(void* _block) noexcept
{
  Release(_block);
}

void operator delete[](void* _block) noexcept
{
  Release(_block);
}

void operator delete(void* _block, size_t) noexcept
{
  Release(_block);
}

void operator delete[](void* _block, size_t) noexcept
{
  Release(_block);
}

void operator delete(void* _block, std::align_val_t) noexcept
{
  Release(_block);
}

void operator delete[](void* _block, std::align_val_t) noexcept
{
  Release(_block);
}

void operator delete(void* _block, size_t, std::align_val_t) noexcept
{
  Release(_block);
}

void operator delete[](void* _block, size_t, std::align_val_t) noexcept
{
  Release(_block);
}

void operator delete(void* _block, const std::nothrow_t&) noexcept
{
  Release(_block);
}

void operator delete[](void* _block, const std::nothrow_t&) noexcept
{
  Release(_block);
}
