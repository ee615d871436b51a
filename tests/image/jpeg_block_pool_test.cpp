#include "image/jpeg_block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/memory_ceiling.h"

namespace {

// libjpeg-turbo's SIMD code loads whole vectors from every block and row its
// memory manager hands out: the game's manager aligns each block as its own
// does, whatever the size asked for, and the blocks are the game's memory.
TEST(jpeg_block_pool_test, EveryBlockIsAlignedAndCounted)
{
  const size_t held = memory_ceiling_c::GetHeld();
  {
    jpeg_block_pool_c pool;
    for (size_t bytes = 0; bytes < 300; ++bytes) {
      auto* block = static_cast<unsigned char*>(pool.Take(bytes));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 32, 0u) << bytes;
      // The block is the caller's whole (the sanitizer sees any byte past it).
      std::memset(block, 0xA5, jpeg_block_pool_c::Round(bytes));
    }
    for (size_t bytes : {size_t(4096), size_t(100000), size_t(1) << 20}) {
      void* block = pool.Take(bytes);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 32, 0u) << bytes;
    }
    EXPECT_GE(memory_ceiling_c::GetHeld(), held + pool.GetBytes());
    EXPECT_GT(pool.GetBytes(), size_t(1) << 20);
    pool.Free();
    EXPECT_EQ(pool.GetBytes(), 0u);
  }
  EXPECT_EQ(memory_ceiling_c::GetHeld(), held);
  // Past the ceiling a block is refused, as libjpeg expects: no memory.
  const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(1 << 20));
  jpeg_block_pool_c pool;
  EXPECT_EQ(pool.Take(size_t(64) << 20), nullptr);
}

} // namespace
