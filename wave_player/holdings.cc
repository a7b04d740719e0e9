#include "wave_player/holdings.h"

namespace sndout {

Holdings::~Holdings() {
  // A file whose close fails at the end of a run has nothing left to lose:
  // the run has said all it has to say.
  if (file_ >= 0) static_cast<void>(closeFile());
  release(Block::kDiskBuffer);
  release(Block::kDmaBuffer);
  // The image lies in its block: unbound first.
  driver_.reset();
  release(Block::kDriverImage);
}

bool Holdings::allocate(Block slot, std::uint32_t paragraphs) {
  release(slot);
  platform::MemoryBlock taken;
  if (!memory_.allocate(paragraphs, &taken)) return false;
  blocks_[index(slot)] = taken;
  return true;
}

platform::Status Holdings::openFile(const std::string& hostPath) {
  if (file_ >= 0) static_cast<void>(closeFile());
  int handle = -1;
  platform::Status opened = files_.open(hostPath, &handle);
  if (opened.isOk()) file_ = handle;
  return opened;
}

platform::Status Holdings::closeFile() {
  int handle = file_;
  file_ = -1;
  return files_.close(handle);
}

void Holdings::release(Block slot) {
  platform::MemoryBlock& block = blocks_[index(slot)];
  if (block.data == nullptr) return;
  memory_.release(block);
  block = {};
}

}  // namespace sndout
