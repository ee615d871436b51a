#pragma once

#include <cstddef>

// Heap use of the process as the benchmark sees it: the game replaces the
// global operator new and delete (foundation/memory_ceiling.h), so every C++
// allocation (the program's and the shared libraries' alike) is counted in
// the bytes the C allocator hands out for it (malloc_usable_size: the
// request rounded up to the allocator's size class), and so are the blocks
// of the Lua states. Plain malloc calls are not seen. Single-threaded use
// only.
namespace bench_memory {

// Bytes held now.
size_t GetLive();
// The most bytes held at once since the last ResetPeak.
size_t GetPeak();
// Allocations made since the start of the process.
size_t GetAllocationCount();
// The peak starts again from the bytes held now.
void ResetPeak();

// The peak and held bytes of one call, above what was held before it.
struct usage_t {
  size_t peak = 0;
  size_t held = 0;
  size_t allocations = 0;
};

// Measures _run(), which returns what it made; held counts the bytes still
// held when _run returns, before its result is destroyed.
template <typename run_t>
usage_t Measure(run_t&& _run)
{
  const size_t base = GetLive();
  const size_t allocations = GetAllocationCount();
  ResetPeak();
  usage_t usage;
  {
    auto result = _run();
    usage.held = GetLive() - base;
    usage.allocations = GetAllocationCount() - allocations;
  }
  usage.peak = GetPeak() - base;
  return usage;
}

} // namespace bench_memory
