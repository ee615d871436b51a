#include "platform/c_heap.h"

#include "support/child_process.h"
#include "support/preloaded_allocator.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

namespace {

constexpr size_t large = size_t(8) << 20;

// The C allocator's calls as a library makes them, each taking _bytes; the
// block taken, or null.
struct taking_t {
  const char* name;
  std::function<void*(size_t)> take;
  // The call tells a refusal by errno (FFmpeg's says it by null alone).
  bool tells_errno = true;
};

// Through an opaque pointer, so that the compiler cannot see a call to the
// C allocator as one it may leave out.
void* (*volatile malloc_call)(size_t) = std::malloc;
void* (*volatile calloc_call)(size_t, size_t) = std::calloc;
void* (*volatile realloc_call)(void*, size_t) = std::realloc;

const taking_t takings[] = {
    {"malloc", [](size_t _bytes) { return malloc_call(_bytes); }},
    {"calloc", [](size_t _bytes) { return calloc_call(_bytes / 16, 16); }},
    {"realloc growing a block",
     [](size_t _bytes) {
       void* block = malloc_call(16);
       void* grown = realloc_call(block, _bytes);
       if (grown == nullptr)
         std::free(block);
       return grown;
     }},
    {"reallocarray", [](size_t _bytes) { return reallocarray(nullptr, _bytes / 8, 8); }},
    {"posix_memalign",
     [](size_t _bytes) {
       void* block = nullptr;
       const int result = posix_memalign(&block, 64, _bytes);
       if (result != 0)
         errno = result;
       return result == 0 ? block : nullptr;
     }},
    {"aligned_alloc", [](size_t _bytes) { return aligned_alloc(4096, _bytes); }},
    {"memalign", [](size_t _bytes) { return memalign(4096, _bytes); }},
    {"valloc", [](size_t _bytes) { return valloc(_bytes); }},
    // A library the program links (FFmpeg's, through posix_memalign) as
    // much as the program itself.
    {"FFmpeg's av_malloc", [](size_t _bytes) { return av_malloc(_bytes); }, false},
};

class c_heap_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!IsCHeapCounted())
      GTEST_SKIP() << "the sanitizer owns the C allocator in this build";
  }
};

// Every way of taking a block is asked for on a thread held under a bound,
// and a refusal is taken as the C library's want of memory: a null block
// and ENOMEM. The same calls on a thread not held, or once the bound's
// scope has ended, are not asked.
TEST_F(c_heap_test, EveryWayOfTakingABlockIsAskedForAndRefused)
{
  for (const taking_t& taking : takings) {
    SCOPED_TRACE(taking.name);
    size_t asked = 0;
    c_heap_bound_c bound([&](int64, size_t _bytes) {
      asked = std::max(asked, _bytes);
      return _bytes < large;
    });
    {
      const c_heap_bound_c::scope_c held(&bound);
      void* small = taking.take(4096);
      EXPECT_NE(small, nullptr);
      std::free(small);
      errno = 0;
      void* refused = taking.take(large);
      const int error = errno;
      EXPECT_EQ(refused, nullptr);
      if (taking.tells_errno) {
        EXPECT_EQ(error, ENOMEM);
      }
      std::free(refused);
    }
    EXPECT_GE(asked, large);
    asked = 0;
    void* unheld = taking.take(large);
    EXPECT_NE(unheld, nullptr);
    std::free(unheld);
    std::thread([&] {
      void* elsewhere = taking.take(large);
      EXPECT_NE(elsewhere, nullptr);
      std::free(elsewhere);
    }).join();
    EXPECT_EQ(asked, 0u) << "a thread not held under the bound was asked";
  }
}

// What the process's C blocks grew by is counted from the bound's start on
// every thread, at the size the allocator hands out, and given back as the
// blocks are: the growth a block is asked with is what the process took of
// the C allocator since, whoever took it.
TEST_F(c_heap_test, TheGrowthCountsEveryThreadsBlocks)
{
  int64 grown_when_asked = -1;
  c_heap_bound_c bound([&](int64 _grown, size_t) {
    grown_when_asked = _grown;
    return true;
  });
  EXPECT_EQ(bound.GetGrowth(), 0);
  // (Starting a thread takes a few blocks of its own.)
  void* other = nullptr;
  int64 other_growth = 0;
  std::thread([&] {
    const int64 before = bound.GetGrowth();
    other = malloc_call(large);
    other_growth = bound.GetGrowth() - before;
  }).join();
  ASSERT_NE(other, nullptr);
  const int64 other_bytes = int64(malloc_usable_size(other));
  EXPECT_GE(other_bytes, int64(large));
  EXPECT_EQ(other_growth, other_bytes);
  {
    const c_heap_bound_c::scope_c held(&bound);
    const int64 before = bound.GetGrowth();
    EXPECT_GE(before, other_bytes);
    void* own = malloc_call(1000);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(grown_when_asked, before);
    EXPECT_EQ(bound.GetGrowth() - before, int64(malloc_usable_size(own)));
    void* grown = realloc_call(own, 3 * large);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(bound.GetGrowth() - before, int64(malloc_usable_size(grown)));
    std::free(grown);
    EXPECT_EQ(bound.GetGrowth(), before);
    // A resize to nothing frees the block.
    void* dropped = malloc_call(large);
    ASSERT_NE(dropped, nullptr);
    EXPECT_GE(bound.GetGrowth() - before, int64(large));
    EXPECT_EQ(realloc_call(dropped, 0), nullptr);
    EXPECT_EQ(bound.GetGrowth(), before);
    std::free(other);
    EXPECT_EQ(bound.GetGrowth(), before - other_bytes);
  }
  // A block taken before the bound and given back under it leaves the
  // process that much more room.
  void* earlier = malloc_call(large);
  ASSERT_NE(earlier, nullptr);
  const int64 earlier_bytes = int64(malloc_usable_size(earlier));
  c_heap_bound_c later(nullptr);
  std::free(earlier);
  EXPECT_EQ(later.GetGrowth(), -earlier_bytes);
}

// The program's own allocators that count their blocks in their own way
// take them uncounted; what the bound's asking allocates is not asked
// again.
TEST_F(c_heap_test, UncountedBlocksAndTheAskingAreNotCounted)
{
  bool asked_inside = false;
  int depth = 0;
  c_heap_bound_c bound([&](int64, size_t) {
    ++depth;
    if (depth > 1)
      asked_inside = true;
    void* inside = malloc_call(64);
    std::free(inside);
    --depth;
    return true;
  });
  const c_heap_bound_c::scope_c held(&bound);
  void* uncounted = CHeapTakeUncounted(large);
  ASSERT_NE(uncounted, nullptr);
  uncounted = CHeapResizeUncounted(uncounted, 2 * large);
  ASSERT_NE(uncounted, nullptr);
  // Threads a test before left behind (a graphics driver's) may take or
  // give back a few blocks meanwhile: the uncounted ones are megabytes.
  EXPECT_LT(std::abs(bound.GetGrowth()), int64(large));
  CHeapGiveUncounted(uncounted);
  void* aligned = CHeapTakeAlignedUncounted(64, large);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  EXPECT_LT(std::abs(bound.GetGrowth()), int64(large));
  CHeapGiveUncounted(aligned);
  EXPECT_LT(std::abs(bound.GetGrowth()), int64(large));
  void* counted = malloc_call(100);
  EXPECT_FALSE(asked_inside);
  std::free(counted);
}

// What the C library's own heap holds in use, by its own account.
int64 CLibraryHolds()
{
  const struct mallinfo2 heap = mallinfo2();
  return int64(heap.uordblks + heap.hblkhd);
}

// Every block the process takes is the C library's, and every question
// about one is answered by it, whatever allocator a system loads ahead of
// the program (run so by the test after this one): the C library's heap
// holds the block, its size is the C library's, and it is given back
// there.
TEST_F(c_heap_test, EveryBlockIsTheCLibrarys)
{
  std::vector<taking_t> every(std::begin(takings), std::end(takings));
  every.push_back({"pvalloc", [](size_t _bytes) { return pvalloc(_bytes); }});
  every.push_back({"the program's own, uncounted", CHeapTakeUncounted});
  every.push_back({"the program's own, uncounted and aligned",
                   [](size_t _bytes) { return CHeapTakeAlignedUncounted(64, _bytes); }});
  for (const taking_t& taking : every) {
    SCOPED_TRACE(taking.name);
    const int64 before = CLibraryHolds();
    void* block = taking.take(large);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(CLibraryHolds() - before, int64(large));
    EXPECT_GE(malloc_usable_size(block), large);
    std::memset(block, 1, large);
    std::free(block);
    EXPECT_LT(CLibraryHolds() - before, int64(large));
  }
  // The C++ allocator's, which asks the C library each block's size.
  void* (*volatile new_call)(size_t) = ::operator new;
  void (*volatile delete_call)(void*) = ::operator delete;
  const int64 before = CLibraryHolds();
  void* block = new_call(large);
  EXPECT_GE(CLibraryHolds() - before, int64(large));
  delete_call(block);
  EXPECT_LT(CLibraryHolds() - before, int64(large));
}

class c_heap_preload_test : public c_heap_test, public ::testing::WithParamInterface<const char*> {};

// The allocator's tests pass in a process with another allocator loaded
// ahead of the program.
TEST_P(c_heap_preload_test, TheAllocatorStandsBeforeAPreloadedOne)
{
  std::string why;
  const std::filesystem::path library = velmora_test::FindPreloadedAllocator(GetParam(), why);
  if (library.empty())
    GTEST_SKIP() << why;
  EXPECT_EQ(velmora_test::RunTestAgain("c_heap_test.*", {{"LD_PRELOAD", library.string()}}, std::chrono::seconds(300)),
            0);
}

INSTANTIATE_TEST_SUITE_P(Allocators, c_heap_preload_test, ::testing::ValuesIn(velmora_test::preloaded_allocators));

} // namespace
