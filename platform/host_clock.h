// The clock service on the host's clocks.
#ifndef PLATFORM_HOST_CLOCK_H_
#define PLATFORM_HOST_CLOCK_H_

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace platform {

class HostClock : public Clock {
 public:
  // Local time of day from the wall clock, in hundredths since midnight.
  std::int32_t hundredthsSinceMidnight() override;
  // CLOCK_MONOTONIC in milliseconds.
  std::uint64_t monotonicMs() override;
  // Sleeps the whole time even when signals interrupt it.
  void sleepMs(std::uint64_t ms) override;
};

// Hundredths since midnight of a broken-down local time plus nanoseconds.
std::int32_t hundredthsOfDay(const std::tm& local, long nanoseconds);

}  // namespace platform

#endif  // PLATFORM_HOST_CLOCK_H_
