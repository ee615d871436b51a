#include "support/allocation_counter.h"

#include "foundation/memory_ceiling.h"

// The counting allocation functions are the game's own (memory_ceiling.cpp):
// the benchmark reads their numbers.
namespace bench_memory {

size_t GetLive()
{
  return memory_ceiling_c::GetHeld();
}

size_t GetPeak()
{
  return memory_ceiling_c::GetPeak();
}

size_t GetAllocationCount()
{
  return memory_ceiling_c::GetAllocationCount();
}

void ResetPeak()
{
  memory_ceiling_c::ResetPeak();
}

} // namespace bench_memory
