#include "platform/host_console_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace platform {
namespace {

std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

TEST(HostConsoleChannelTest, WritesEveryByteEvenPastThePipeBuffer) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // More than a pipe holds: write(2) returns part of it at a time.
  std::string big;
  for (int i = 0; i < 50000; ++i) big += "line " + std::to_string(i) + "\r\n";
  std::string received;
  std::thread reader([&] { received = drain(pipeFds[0]); });
  HostConsoleChannel channel(pipeFds[1]);
  Status s = channel.write(big);
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
  EXPECT_TRUE(s.isOk()) << s.message();
  EXPECT_EQ(received, big);
}

TEST(HostConsoleChannelTest, NonBlockingOutputStillGetsEveryByte) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
  std::string big(300000, 'z');
  std::string received;
  std::thread reader([&] { received = drain(pipeFds[0]); });
  HostConsoleChannel channel(pipeFds[1]);
  Status s = channel.write(big);
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
  EXPECT_TRUE(s.isOk()) << s.message();
  EXPECT_EQ(received.size(), big.size());
}

TEST(HostConsoleChannelTest, MirrorGetsTheSameBytesAndNegativeFdNone) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  HostConsoleChannel both(a[1], b[1]);
  EXPECT_TRUE(both.write("You have $ 100\r\n").isOk());
  HostConsoleChannel mirrorOnly(-1, b[1]);
  EXPECT_TRUE(mirrorOnly.write("x").isOk());
  close(a[1]);
  close(b[1]);
  EXPECT_EQ(drain(a[0]), "You have $ 100\r\n");
  EXPECT_EQ(drain(b[0]), "You have $ 100\r\nx");
  close(a[0]);
  close(b[0]);
}

TEST(HostConsoleChannelTest, FailedWriteIsReportedWithErrno) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  auto old = signal(SIGPIPE, SIG_IGN);
  HostConsoleChannel channel(pipeFds[1]);
  Status s = channel.write("nobody reads this\r\n");
  signal(SIGPIPE, old);
  close(pipeFds[1]);
  EXPECT_FALSE(s.isOk());
  EXPECT_EQ(s.hostError(), EPIPE);

  HostConsoleChannel closed(1000);  // not an open descriptor
  EXPECT_EQ(closed.write("x").hostError(), EBADF);
}

}  // namespace
}  // namespace platform
