#include "wave_player/host/host_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace platform {
namespace {

TEST(HostMemoryAllocatorTest, BlocksAreAlignedZeroedAndDoNotOverlap) {
  HostMemoryAllocator memory(0x1DFF0);
  MemoryBlock a, b;
  ASSERT_TRUE(memory.allocate(1024, &a));
  ASSERT_TRUE(memory.allocate(3, &b));
  EXPECT_EQ(a.address, 0x1DFF0u);
  EXPECT_EQ(a.paragraphs, 1024u);
  EXPECT_GE(b.address, a.address + 1024 * 16);
  EXPECT_EQ(b.address % 16, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data) % 16, 0u);
  const auto* bytes = static_cast<const unsigned char*>(a.data);
  for (int i = 0; i < 1024 * 16; ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memset(b.data, 0xff, 3 * 16);  // the whole block is usable
  memory.release(b);
  memory.release(a);
}

// sndout lends its 64 KB disk buffer and DMA block to the driver, which may
// never write them: they must not cost resident memory until written.
TEST(HostMemoryAllocatorTest, PagesNotWrittenAreNotResident) {
  HostMemoryAllocator memory;
  MemoryBlock block;
  ASSERT_TRUE(memory.allocate(4096, &block));  // 64 KB
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = 4096 * 16 / page;
  auto resident = [&] {
    std::vector<unsigned char> in(pages);
    EXPECT_EQ(mincore(block.data, pages * page, in.data()), 0);
    int count = 0;
    for (unsigned char p : in) count += p & 1;
    return count;
  };
  EXPECT_EQ(resident(), 0);
  static_cast<char*>(block.data)[page] = 1;
  EXPECT_EQ(resident(), 1);
  memory.release(block);
}

TEST(HostMemoryAllocatorTest, RefusesWhatCannotBeGiven) {
  HostMemoryAllocator memory(0xFFFF'0000u);
  MemoryBlock block;
  EXPECT_FALSE(memory.allocate(0, &block));
  // Past the end of the 32-bit address space.
  EXPECT_FALSE(memory.allocate(0x1001, &block));
  ASSERT_TRUE(memory.allocate(0x1000, &block));  // exactly to the end
  memory.release(block);
}

}  // namespace
}  // namespace platform
