// DOS memory: blocks counted in 16-byte paragraphs, from the host heap.
#ifndef WAVE_PLAYER_HOST_MEMORY_H_
#define WAVE_PLAYER_HOST_MEMORY_H_

#include <cstdint>

namespace platform {

struct MemoryBlock {
  void* data = nullptr;  // host address of the first byte
  std::uint32_t address =
      0;  // the block's "physical" address, a multiple of 16
  std::uint32_t paragraphs = 0;
};

class MemoryAllocator {
 public:
  virtual ~MemoryAllocator() = default;
  // Allocates `paragraphs` × 16 bytes. Returns false when there is not enough
  // memory. The physical address is what address arithmetic (such as the
  // 64 KB boundary rule) works on; it maps to `data` byte for byte.
  virtual bool allocate(std::uint32_t paragraphs, MemoryBlock* block) = 0;
  virtual void release(const MemoryBlock& block) = 0;
};

}  // namespace platform

#endif  // WAVE_PLAYER_HOST_MEMORY_H_
