// DOS memory blocks from the host heap.
#ifndef WAVE_PLAYER_HOST_HOST_MEMORY_H_
#define WAVE_PLAYER_HOST_HOST_MEMORY_H_

#include <cstdint>

#include "wave_player/host/memory.h"

namespace platform {

class HostMemoryAllocator : public MemoryAllocator {
 public:
  // Zero-filled blocks mapped from the system, page-aligned. Their physical
  // addresses are handed out in rising order from `firstAddress` (a multiple
  // of 16) and never reused, so no two blocks overlap. A request that does
  // not fit the 32-bit address space or the host's memory fails.
  explicit HostMemoryAllocator(std::uint32_t firstAddress = 0x10000)
      : nextAddress_(firstAddress) {}

  bool allocate(std::uint32_t paragraphs, MemoryBlock* block) override;
  void release(const MemoryBlock& block) override;

 private:
  std::uint64_t nextAddress_;
};

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_HOST_MEMORY_H_
