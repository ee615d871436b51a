#include "image/jpeg_block_pool.h"

#include <cstdint>

#include "foundation/memory_ceiling.h"

void* jpeg_block_pool_c::Take(std::size_t _bytes)
{
  // The header goes right before the block; the allocator aligns less than
  // the block needs, so there is room to move it up.
  const std::size_t total = sizeof(header_t) + alignment + Round(_bytes);
  void* allocation = memory_ceiling_c::AllocateForLibrary(total);
  if (allocation == nullptr)
    return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(allocation) + sizeof(header_t);
  const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
  unsigned char* block = static_cast<unsigned char*>(allocation) + (aligned - reinterpret_cast<std::uintptr_t>(allocation));
  header_t* header = static_cast<header_t*>(static_cast<void*>(block - sizeof(header_t)));
  header->next = blocks;
  header->allocation = allocation;
  header->bytes = total;
  blocks = header;
  bytes += total;
  return block;
}

void jpeg_block_pool_c::Free()
{
  while (blocks != nullptr) {
    header_t* next = blocks->next;
    bytes -= blocks->bytes;
    memory_ceiling_c::FreeForLibrary(blocks->allocation);
    blocks = next;
  }
}
