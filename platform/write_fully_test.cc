#include "platform/write_fully.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// The terminal reset written from a signal handler must not hang on a
// reader that stopped: a full non-blocking descriptor ends the write there,
// after every byte it did take.
TEST(WriteEveryByteTest, FullNonBlockingDescriptorEndsTheWriteWhenNotWaiting) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
  const int capacity = fcntl(pipeFds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::string bytes(static_cast<std::size_t>(capacity) + 100, 'r');
  EXPECT_EQ(writeEveryByte(pipeFds[1], bytes.data(), bytes.size(), false),
            EAGAIN);
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  std::string received;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    received.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(received.size(), static_cast<std::size_t>(capacity));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace platform
