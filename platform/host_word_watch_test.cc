#include "platform/host_word_watch.h"

#include <gtest/gtest.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Two 16-bit words in one aligned 32-bit word: the futex is shared, and a
// change of the neighbour must not count.
struct alignas(4) Words {
  std::uint16_t first = 1;
  std::uint16_t second = 1;
};

void announce(std::uint16_t* word) {
  syscall(SYS_futex,
          reinterpret_cast<std::uintptr_t>(word) & ~std::uintptr_t{3},
          FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
}

// Each case changes one of the words from another thread, after 20 ms,
// with or without the futex wake, and says whether the watch must fire and
// within how long. The slice a writer that does not announce is waited for
// is long in the announced cases, so that only the wake can be what fired.
struct ChangeCase {
  const char* name;
  bool secondWord;  // the watched word is Words::second
  bool changeNeighbour;
  bool announced;
  int sliceMs;
  bool fires;
};

constexpr ChangeCase kChangeCases[] = {
    {"announced", false, false, true, 60'000, true},
    {"announced, upper half", true, false, true, 60'000, true},
    {"not announced: seen within the slice", false, false, false, 30, true},
    {"the neighbour changes", false, true, true, 60'000, false},
    {"the neighbour changes, upper half", true, true, true, 60'000, false},
};

std::thread changeLater(const ChangeCase& c, Words& words) {
  std::uint16_t* watched = c.secondWord ? &words.second : &words.first;
  std::uint16_t* other = c.secondWord ? &words.first : &words.second;
  return std::thread([=] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint16_t* target = c.changeNeighbour ? other : watched;
    __atomic_store_n(target, 0, __ATOMIC_RELEASE);
    if (c.announced) announce(target);
  });
}

TEST(HostWordWatch, SeesTheChangeOfItsOwnWord) {
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.name);
    Words words;
    std::uint16_t* watched = c.secondWord ? &words.second : &words.first;
    HostWordWatch watch(watched, 1, c.sliceMs);
    ASSERT_GE(watch.fd(), 0);
    EXPECT_FALSE(readable(watch.fd(), 0));
    std::thread writer = changeLater(c, words);
    auto start = Clock::now();
    bool fired = readable(watch.fd(), c.fires ? 10'000 : 200);
    writer.join();
    EXPECT_EQ(fired, c.fires);
    if (c.fires) {
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    }
  }
}

// The same changes, waited for on the calling thread: it returns on its
// own word's change, or at the end of its 200 ms.
TEST(WaitForWordChange, ReturnsOnTheChangeOfItsOwnWordOrAtTheTimeout) {
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.name);
    Words words;
    std::uint16_t* watched = c.secondWord ? &words.second : &words.first;
    std::thread writer = changeLater(c, words);
    auto start = Clock::now();
    waitForWordChange(watched, 1, c.fires ? 10'000 : 200, c.sliceMs);
    auto waited = Clock::now() - start;
    writer.join();
    if (c.fires) {
      EXPECT_EQ(*watched, 0);
      EXPECT_LT(waited, std::chrono::seconds(5));
    } else {
      EXPECT_EQ(*watched, 1);
      EXPECT_GE(waited, std::chrono::milliseconds(200));
    }
  }
  Words changed;
  auto start = Clock::now();
  waitForWordChange(&changed.first, 7, -1, 60'000);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST(HostWordWatch, AWordAlreadyChangedFiresAtOnce) {
  Words words;
  HostWordWatch watch(&words.first, 7, 60'000);
  EXPECT_TRUE(readable(watch.fd(), 10'000));
}

// Ended while the word still holds what it held: the watcher sleeps on a
// futex nobody else wakes, with a slice of a minute, and must still go at
// once.
TEST(HostWordWatch, EndsAtOnceWithoutAChange) {
  Words words;
  auto start = Clock::now();
  for (int i = 0; i < 50; ++i) {
    HostWordWatch watch(&words.first, 1, 60'000);
    ASSERT_GE(watch.fd(), 0);
    if (i % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace platform
