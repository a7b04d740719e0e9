#include "wave_player/host/host_memory.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool HostMemoryAllocator::allocate(std::uint32_t paragraphs,
                                   MemoryBlock* block) {
  std::uint64_t size = static_cast<std::uint64_t>(paragraphs) * 16;
  if (paragraphs == 0 || nextAddress_ + size > 0x1'0000'0000ULL) return false;
  void* data = std::aligned_alloc(16, static_cast<std::size_t>(size));
  if (data == nullptr) return false;
  std::memset(data, 0, static_cast<std::size_t>(size));
  block->data = data;
  block->address = static_cast<std::uint32_t>(nextAddress_);
  block->paragraphs = paragraphs;
  nextAddress_ += size;
  return true;
}

void HostMemoryAllocator::release(const MemoryBlock& block) {
  std::free(block.data);
}

}  // namespace platform
