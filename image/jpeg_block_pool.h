#pragma once

#include <cstddef>

// The blocks of one pool of the game's libjpeg memory manager
// (jpeg_codec.cpp): counted against the memory ceiling (a block past it is
// refused), each aligned as libjpeg-turbo's own manager aligns its blocks
// (ALIGN_SIZE): its SIMD code loads whole vectors from every block and row.
// Freed all at once, as libjpeg frees a pool.
class jpeg_block_pool_c {
public:
  static constexpr std::size_t alignment = 32;

  jpeg_block_pool_c() = default;
  ~jpeg_block_pool_c() { Free(); }
  jpeg_block_pool_c(const jpeg_block_pool_c&) = delete;
  jpeg_block_pool_c& operator=(const jpeg_block_pool_c&) = delete;

  // _bytes at an address that is a multiple of alignment; null when the
  // memory ceiling refuses them.
  void* Take(std::size_t _bytes);
  void Free();
  // What the blocks take, their headers and padding included.
  std::size_t GetBytes() const { return bytes; }

  // _bytes rounded up to a multiple of alignment (rows of a block).
  static constexpr std::size_t Round(std::size_t _bytes) { return (_bytes + alignment - 1) / alignment * alignment; }

private:
  // Before each block: the next one and where its allocation starts.
  struct header_t {
    header_t* next;
    void* allocation;
    std::size_t bytes;
  };

  header_t* blocks = nullptr;
  std::size_t bytes = 0;
};
