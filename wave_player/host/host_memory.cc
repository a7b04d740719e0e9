#include "wave_player/host/host_memory.h"

#include <sys/mman.h>

namespace platform {

bool HostMemoryAllocator::allocate(std::uint32_t paragraphs,
                                   MemoryBlock* block) {
  std::uint64_t size = static_cast<std::uint64_t>(paragraphs) * 16;
  if (paragraphs == 0 || nextAddress_ + size > 0x1'0000'0000ULL) return false;
  // Pages of our own, zero from the system: a block costs resident memory
  // only for the pages that are written (sndout's buffers are lent to the
  // driver, which may never touch them), where clearing a heap block would
  // make every page resident at once.
  void* data = mmap(nullptr, static_cast<std::size_t>(size),
                    PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return false;
  block->data = data;
  block->address = static_cast<std::uint32_t>(nextAddress_);
  block->paragraphs = paragraphs;
  nextAddress_ += size;
  return true;
}

void HostMemoryAllocator::release(const MemoryBlock& block) {
  if (block.data == nullptr) return;
  munmap(block.data, static_cast<std::size_t>(block.paragraphs) * 16);
}

}  // namespace platform
