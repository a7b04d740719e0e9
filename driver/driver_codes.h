// Error codes the driver answers through Get error (function 6).
#ifndef DRIVER_DRIVER_CODES_H_
#define DRIVER_DRIVER_CODES_H_

#include <cstdint>

namespace ovwdsk {

enum DriverCode : uint16_t {
  kNoError = 0,
  kOutOfMemory = 1,
  kOutputRunning = 2,  // another output is already running
  kReadError = 3,
  kSeekError = 5,
  kNotWaveFile = 7,  // not wave data at all
  kNoDiskBuffer = 8,
  kNoAudioOutput = 10,  // no audio output can be opened
  kNoDmaBuffer = 15,
  kBadHandle = 18,       // the I/O handle is not 0
  kUnplayableWave = 19,  // wave data this driver cannot play
};

}  // namespace ovwdsk

#endif  // DRIVER_DRIVER_CODES_H_
