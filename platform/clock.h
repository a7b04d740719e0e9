// The clock service.
#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Local time of day in hundredths of a second since midnight
  // (0 to 8,639,999).
  virtual std::int32_t hundredthsSinceMidnight() = 0;

  // Milliseconds on a monotonic clock with an arbitrary start; never jumps
  // at midnight or when the wall clock is set.
  virtual std::uint64_t monotonicMs() = 0;

  // Waits `ms` milliseconds on the monotonic clock.
  virtual void sleepMs(std::uint64_t ms) = 0;
};

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
