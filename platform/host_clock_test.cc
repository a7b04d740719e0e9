#include "platform/host_clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <ctime>

namespace platform {
namespace {

TEST(HundredthsOfDayTest, CountsFromMidnight) {
  struct Case {
    int hour, minute, second;
    long nanoseconds;
    std::int32_t hundredths;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 0, 9'999'999, 0},  // below one hundredth
      {0, 0, 1, 10'000'000, 101},
      {12, 34, 56, 789'000'000, 4'529'678},
      {23, 59, 59, 999'999'999, 8'639'999},
      {23, 59, 60, 500'000'000, 8'639'999},  // a leap second stays in range
  };
  for (const Case& c : cases) {
    std::tm t{};
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    EXPECT_EQ(hundredthsOfDay(t, c.nanoseconds), c.hundredths)
        << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(HostClockTest, TimeOfDayStaysInRange) {
  HostClock clock;
  std::int32_t now = clock.hundredthsSinceMidnight();
  EXPECT_GE(now, 0);
  EXPECT_LE(now, 8'639'999);
}

void ignoreAlarm(int) {}

// Real time on purpose, and short: a signal in the middle of a sleep must
// not cut it short.
TEST(HostClockTest, SleepLastsItsLengthThroughSignals) {
  struct sigaction action {};
  action.sa_handler = ignoreAlarm;  // no SA_RESTART: the sleep sees EINTR
  struct sigaction old;
  sigaction(SIGALRM, &action, &old);
  itimerval every10ms{{0, 10'000}, {0, 10'000}};
  setitimer(ITIMER_REAL, &every10ms, nullptr);
  HostClock clock;
  std::uint64_t start = clock.monotonicMs();
  clock.sleepMs(80);
  std::uint64_t elapsed = clock.monotonicMs() - start;
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(elapsed, 80u);
  EXPECT_LT(elapsed, 400u);
}

}  // namespace
}  // namespace platform
