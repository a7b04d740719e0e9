/*
 * Moves decoded frames from the ring to the device and ends outputs. readBytes and writeBytes are
 * running totals, so their difference is the fill and each total modulo capacity is a position in
 * the ring. takeFrames applies the gain to the copy and advances readBytes only after that, then
 * signals wake so the feeder can refill. finishOutput and failOutput let only the caller that
 * turns playing false store 0 in the status word.
 */
#include "driver/output.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

namespace ovwdsk {

void storeStatus(uint16_t* status, uint16_t value) {
  if (status == nullptr) return;
  std::atomic_ref<uint16_t>(*status).store(value, std::memory_order_seq_cst);
  // The caller may sleep on the word instead of looking at it again and
  // again: wake it. A futex is the aligned 32-bit word that holds ours.
  auto* holding = reinterpret_cast<uint32_t*>(
      reinterpret_cast<uintptr_t>(status) & ~uintptr_t{3});
  syscall(SYS_futex, holding, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

size_t takeFrames(Output& out, void* to, size_t maxBytes) {
  const size_t read = out.readBytes.load(std::memory_order_relaxed);
  const size_t available =
      out.writeBytes.load(std::memory_order_acquire) - read;
  size_t take = available < maxBytes ? available : maxBytes;
  // Only whole frames are taken: 10 bytes available with 4-byte frames gives 8.
  take -= take % out.frameBytes;
  if (take == 0) return 0;
  const size_t at = read % out.capacity;
  // The copy is split at the ring's end: with capacity 100, position 90 and 20 bytes to take, 10
  // bytes come from the end and 10 from the start.
  const size_t first = take < out.capacity - at ? take : out.capacity - at;
  auto* bytes = static_cast<unsigned char*>(to);
  std::memcpy(bytes, out.ring + at, first);
  std::memcpy(bytes + first, out.ring, take - first);
  applyGain(out.gain, gainTarget(out.gain, monotonicNanos() / kNanosPerMilli),
            bytes, take / out.frameBytes, out.source.info.channels,
            out.source.kind, out.source.info.samplerate);
  // Published only after the copy, so the feeder cannot write over bytes still being read.
  out.readBytes.store(read + take, std::memory_order_release);
  out.wake.signal();
  return take;
}

bool ringEmpty(const Output& out) {
  return out.writeBytes.load(std::memory_order_acquire) ==
         out.readBytes.load(std::memory_order_acquire);
}

bool allFramesTaken(const Output& out) {
  return out.feederDone.load(std::memory_order_acquire) && ringEmpty(out);
}

void finishOutput(Output& out) {
  // The exchange lets exactly one caller see true, so the status word falls once even when the
  // device and a failure both end the output.
  if (out.playing.exchange(false)) storeStatus(out.status, 0);
}

void failOutput(Output& out, uint16_t code, int err) {
  if (!out.playing.load()) return;
  // The error is stored before playing falls, so it is already there when the status word reads 0.
  out.failErrno.store(err);
  out.failCode.store(code);
  finishOutput(out);
}

}  // namespace ovwdsk
