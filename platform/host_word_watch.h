// A 16-bit word that another thread writes, watched through a descriptor
// that poll() can wait on beside the terminal: the way sndout sleeps until
// a key comes or the driver's status word falls.
#ifndef PLATFORM_HOST_WORD_WATCH_H_
#define PLATFORM_HOST_WORD_WATCH_H_

#include <atomic>
#include <cstdint>
#include <thread>

namespace platform {

class HostWordWatch {
 public:
  // Starts watching: fd() becomes readable once `*word` no longer holds
  // `seen`. A writer that announces the change with a futex wake on the
  // aligned 32-bit word holding `word` is seen at once; one that does not,
  // within `sliceMs`.
  HostWordWatch(const std::uint16_t* word, std::uint16_t seen, int sliceMs);
  // Ends the watch at once, changed or not.
  ~HostWordWatch();
  HostWordWatch(const HostWordWatch&) = delete;
  HostWordWatch& operator=(const HostWordWatch&) = delete;

  // -1 when the watch could not be set up (no descriptor or no thread left).
  int fd() const { return fd_; }

 private:
  void watch();

  const std::uint16_t* word_;
  std::uint16_t seen_;
  int sliceMs_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> exited_{false};
  std::thread thread_;
};

// Sleeps on the calling thread until `*word` no longer holds `seen` or
// `timeoutMs` has passed (-1: no limit). A change announced as above ends
// the sleep at once; one that is not, within `sliceMs`. With nothing else to
// wait for, this spares the watch's thread and its hand-over.
void waitForWordChange(const std::uint16_t* word, std::uint16_t seen,
                       int timeoutMs, int sliceMs);

}  // namespace platform

#endif  // PLATFORM_HOST_WORD_WATCH_H_
