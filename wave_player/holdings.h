// What one run of the wave player holds from the host, in one owner.
#ifndef WAVE_PLAYER_HOLDINGS_H_
#define WAVE_PLAYER_HOLDINGS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/status.h"
#include "wave_player/host/dos_files.h"
#include "wave_player/host/driver_linker.h"
#include "wave_player/host/memory.h"

namespace sndout {

// The memory blocks a run takes, each at most once at a time.
enum class Block { kDriverImage, kDmaBuffer, kDiskBuffer };

// The driver image bound into the program and the memory it was read into,
// the DMA and disk buffers, and the one open file. Whatever way a run ends,
// the destructor ends what is still held, the reverse of the order of
// taking: the file, the disk buffer, the DMA buffer, then the image before
// the memory it was read into.
class Holdings {
 public:
  Holdings(platform::MemoryAllocator& memory, platform::DosFiles& files)
      : memory_(memory), files_(files) {}
  ~Holdings();
  Holdings(const Holdings&) = delete;
  Holdings& operator=(const Holdings&) = delete;

  // Takes `paragraphs` of memory for `slot`; false when there are not that
  // many to be had.
  bool allocate(Block slot, std::uint32_t paragraphs);
  const platform::MemoryBlock& block(Block slot) const {
    return blocks_[index(slot)];
  }

  // Opens the file at `hostPath`; its handle is `file()` until `closeFile`.
  platform::Status openFile(const std::string& hostPath);
  int file() const { return file_; }
  platform::Status closeFile();

  // The driver as bound, for the linker to fill; empty until then.
  std::unique_ptr<platform::DriverImage>& driver() { return driver_; }

 private:
  static int index(Block slot) { return static_cast<int>(slot); }
  void release(Block slot);

  platform::MemoryAllocator& memory_;
  platform::DosFiles& files_;
  platform::MemoryBlock blocks_[3];
  std::unique_ptr<platform::DriverImage> driver_;
  int file_ = -1;
};

}  // namespace sndout

#endif  // WAVE_PLAYER_HOLDINGS_H_
