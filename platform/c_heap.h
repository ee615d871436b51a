#pragma once

// The C allocator's blocks, counted and bounded where they are taken.
// c_heap.cpp replaces malloc, calloc, realloc, free, their aligned forms,
// malloc_usable_size and the other questions about the heap (mallinfo2,
// malloc_trim, ...) for the whole process (the program and every library
// it links or opens later, FFmpeg among them), each forwarding to the C
// library's own allocator, found in the C library itself: where a block
// lies and how large it is stay the C library's, whatever allocator a
// system loads ahead of the program (LD_PRELOAD).
// What is added:
//   - while a c_heap_bound_c lives, every block taken or given back on any
//     thread is counted, at the size the allocator hands out for it
//     (malloc_usable_size), so that the bound knows what the process's C
//     blocks grew by since it began;
//   - a thread held under a bound (c_heap_bound_c::scope_c) has each block
//     it takes asked for first, and gets none where the bound refuses it:
//     a null pointer and ENOMEM, as a C library expects for want of memory.
// A library that takes its memory from the C allocator without asking
// anyone (FFmpeg copies what a file declares inside calls that ask nothing)
// is held under the bound all the same, block by block.
//
// Where a sanitizer owns the C allocator (AddressSanitizer's build) nothing
// is replaced: IsCHeapCounted() is false there, and no block is counted or
// refused.

#include "foundation/types.h"

#include <cstddef>
#include <functional>

// Whether the C allocator's blocks are counted in this build.
bool IsCHeapCounted();

// The C library's allocator itself, neither counted nor asked: for an
// allocator of the program's own that counts its blocks in its own way
// (the C++ operator new, a Lua state's, a C library's hooks).
void* CHeapTakeUncounted(size_t _bytes);
void* CHeapTakeAlignedUncounted(size_t _alignment, size_t _bytes);
void* CHeapResizeUncounted(void* _block, size_t _bytes);
void CHeapGiveUncounted(void* _block);

class c_heap_bound_c {
public:
  // Whether a block of _bytes may be taken, the process's C blocks having
  // grown by _grown bytes since the bound began (less than 0: they shrank).
  // Called inside the allocator, on the thread that takes the block: it
  // must not throw, and what it allocates itself is neither asked nor
  // refused.
  using admit_t = std::function<bool(int64 _grown, size_t _bytes)>;

  // Counting begins now; _admit null asks nothing.
  explicit c_heap_bound_c(admit_t _admit);
  ~c_heap_bound_c();
  c_heap_bound_c(const c_heap_bound_c&) = delete;
  c_heap_bound_c& operator=(const c_heap_bound_c&) = delete;

  // What the process's C blocks grew by since the bound began.
  int64 GetGrowth() const;

  // Holds the calling thread under _bound while it lives (null: under
  // none); the bound before comes back after it.
  class scope_c {
  public:
    explicit scope_c(c_heap_bound_c* _bound);
    ~scope_c();
    scope_c(const scope_c&) = delete;
    scope_c& operator=(const scope_c&) = delete;

  private:
    c_heap_bound_c* previous;
  };

  // Called by the allocator on the bound's threads.
  bool Admit(size_t _bytes);

private:
  admit_t admit;
  int64 base = 0;
};
