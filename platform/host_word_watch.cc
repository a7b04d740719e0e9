#include "platform/host_word_watch.h"

#include <linux/futex.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <system_error>

namespace platform {
namespace {

// Futexes are 32-bit words; the 16-bit word is watched through the aligned
// one that holds it.
const std::uint32_t* holdingWord(const std::uint16_t* word) {
  return reinterpret_cast<const std::uint32_t*>(
      reinterpret_cast<std::uintptr_t>(word) & ~std::uintptr_t{3});
}

// The 16-bit word's value within a reading of the word that holds it.
std::uint16_t partOf(std::uint32_t holding, const std::uint16_t* word) {
  unsigned offset =
      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(word) & 3);
  unsigned shift = std::endian::native == std::endian::little
                       ? 8 * offset
                       : 8 * (2 - offset);
  return static_cast<std::uint16_t>(holding >> shift);
}

void futexWait(const std::uint32_t* address, std::uint32_t expected,
               const timespec* timeout) {
  syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, expected, timeout, nullptr,
          0);
}

void futexWake(const std::uint32_t* address) {
  syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

std::int64_t monotonicNanos() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void waitForWordChange(const std::uint16_t* word, std::uint16_t seen,
                       int timeoutMs, int sliceMs) {
  const std::uint32_t* holding = holdingWord(word);
  const std::int64_t sliceNs = std::int64_t{sliceMs} * 1'000'000;
  const std::int64_t deadline =
      timeoutMs < 0 ? -1
                    : monotonicNanos() + std::int64_t{timeoutMs} * 1'000'000;
  for (;;) {
    std::uint32_t value = __atomic_load_n(holding, __ATOMIC_ACQUIRE);
    if (partOf(value, word) != seen) return;
    std::int64_t wait = sliceNs;
    if (deadline >= 0) {
      const std::int64_t left = deadline - monotonicNanos();
      if (left <= 0) return;
      if (left < wait) wait = left;
    }
    const timespec span{static_cast<time_t>(wait / 1'000'000'000),
                        static_cast<long>(wait % 1'000'000'000)};
    futexWait(holding, value, &span);
  }
}

HostWordWatch::HostWordWatch(const std::uint16_t* word, std::uint16_t seen,
                             int sliceMs)
    : word_(word), seen_(seen), sliceMs_(sliceMs) {
  fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0) return;
  try {
    thread_ = std::thread(&HostWordWatch::watch, this);
  } catch (const std::system_error&) {
    close(fd_);
    fd_ = -1;
  }
}

HostWordWatch::~HostWordWatch() {
  if (thread_.joinable()) {
    stop_.store(true, std::memory_order_release);
    // The watcher may have looked at stop_ just before it went to sleep, and
    // would then miss a single wake: wake it until it has gone.
    const std::uint32_t* holding = holdingWord(word_);
    while (!exited_.load(std::memory_order_acquire)) {
      futexWake(holding);
      std::this_thread::yield();
    }
    thread_.join();
  }
  if (fd_ >= 0) close(fd_);
}

void HostWordWatch::watch() {
  const std::uint32_t* holding = holdingWord(word_);
  const timespec slice{sliceMs_ / 1000, (sliceMs_ % 1000) * 1'000'000L};
  while (!stop_.load(std::memory_order_acquire)) {
    // One reading serves both: a change after it makes the wait return at
    // once, since the futex no longer holds what was read.
    std::uint32_t value = __atomic_load_n(holding, __ATOMIC_ACQUIRE);
    if (partOf(value, word_) != seen_) {
      std::uint64_t one = 1;
      ssize_t written = write(fd_, &one, sizeof one);
      (void)written;  // an eventfd takes it unless it is full already
      break;
    }
    futexWait(holding, value, &slice);
  }
  exited_.store(true, std::memory_order_release);
}

}  // namespace platform
