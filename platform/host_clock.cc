#include "platform/host_clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

std::int32_t hundredthsOfDay(const std::tm& local, long nanoseconds) {
  // A leap second (tm_sec 60) holds the last hundredth of the day, so the
  // count never runs backwards and stays within 0 to 8,639,999.
  if (local.tm_sec > 59) return 8'639'999;
  std::int32_t value =
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
      static_cast<std::int32_t>(nanoseconds / 10'000'000);
  return value > 8'639'999 ? 8'639'999 : value;
}

std::int32_t HostClock::hundredthsSinceMidnight() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local;
  localtime_r(&now.tv_sec, &local);
  return hundredthsOfDay(local, now.tv_nsec);
}

std::uint64_t HostClock::monotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

void HostClock::sleepMs(std::uint64_t ms) {
  // An absolute deadline on the monotonic clock: an interrupted sleep goes
  // back to sleep for what is left, never for the whole time again.
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) ==
         EINTR) {
  }
}

}  // namespace platform
