// One output in progress, as the caller's side, the feeder thread and the
// sound device share it: the ring of decoded frames and the status word.
#ifndef DRIVER_OUTPUT_H_
#define DRIVER_OUTPUT_H_

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "driver/gain_stage.h"
#include "driver/sync.h"
#include "driver/wave_source.h"

namespace ovwdsk {

struct Output {
  // True from Start output until the output ends; whoever turns it false
  // stores 0 in the status word.
  std::atomic<bool> playing{false};
  std::atomic<bool> feederDone{false};  // the data has ended
  std::atomic<bool> stopFeeder{false};
  std::atomic<size_t> readBytes{0};   // total bytes taken by the device
  std::atomic<size_t> writeBytes{0};  // total bytes put in by the feeder
  // Why the output ended early (a driver code, 0 for none), with errno.
  std::atomic<uint16_t> failCode{0};
  std::atomic<int> failErrno{0};
  uint16_t* status = nullptr;
  std::atomic<bool> feederExited{true};
  unsigned char* ringStore = nullptr;  // malloc'd, kept between outputs
  size_t ringStoreBytes = 0;
  unsigned char* ring = nullptr;
  size_t capacity = 0;    // bytes, a whole number of frames
  size_t frameBytes = 1;  // bytes of one decoded frame
  WaveSource source;
  // Applied to the frames as the device takes them; the ring keeps them as
  // decoded.
  GainStage gain;
  pthread_t feeder{};
  bool feederStarted = false;  // not yet joined nor detached
  Mutex wakeMutex;
  Condition wake;  // room in the ring, or stop
};

void storeStatus(uint16_t* status, uint16_t value);

// Copies up to `maxBytes` (whole frames) out of the ring into `to`, through
// the output's gain stage; returns the bytes copied.
size_t takeFrames(Output& out, void* to, size_t maxBytes);

bool ringEmpty(const Output& out);

// The data has ended and every frame of it has been taken from the ring.
bool allFramesTaken(const Output& out);

// The device has played the last frame: the status word falls.
void finishOutput(Output& out);

// The output ends early with `code` for Get error.
void failOutput(Output& out, uint16_t code, int err);

}  // namespace ovwdsk

#endif  // DRIVER_OUTPUT_H_
