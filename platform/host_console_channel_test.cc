/*
 * Exercises HostConsoleChannel over pipes: full delivery past a pipe's buffer on blocking and
 * non-blocking write ends, mirroring to a second descriptor, and errno reporting when writes fail.
 */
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

// Reads until read returns 0 or fails, so every write end must be closed first or this blocks.
std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

TEST(HostConsoleChannelTest, WritesEveryByteEvenPastThePipeBuffer) {
  // More than a pipe holds: write(2) takes part of it at a time, and on a
  // non-blocking descriptor it says to come back later.
  std::string lines;
  for (int i = 0; i < 50000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  const struct {
    const char* name;
    bool nonBlocking;
    std::string bytes;
  } cases[] = {
      {"blocking", false, lines},
      {"non-blocking", true, std::string(300000, 'z')},
  };
  for (const auto& c : cases) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // On a non-blocking end write fails with EAGAIN whenever the pipe is full; the test expects
    // write to keep going until the reader thread has drained it.
    if (c.nonBlocking) fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    std::string received;
    std::thread reader([&] { received = drain(pipeFds[0]); });
    HostConsoleChannel channel(pipeFds[1]);
    Status s = channel.write(c.bytes);
    // Closing the write end lets drain see end of file, so the reader thread ends and join
    // returns.
    close(pipeFds[1]);
    reader.join();
    close(pipeFds[0]);
    EXPECT_TRUE(s.isOk()) << c.name << ": " << s.message();
    EXPECT_EQ(received, c.bytes) << c.name;
  }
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
  // b got both writes in order, since both channels share b[1]; a got nothing from mirrorOnly
  // because its -1 is skipped.
  EXPECT_EQ(drain(b[0]), "You have $ 100\r\nx");
  close(a[0]);
  close(b[0]);
}

TEST(HostConsoleChannelTest, FailedWriteIsReportedWithErrno) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);
  // SIGPIPE is ignored so that writing to a pipe with no reader fails with EPIPE instead of
  // killing the test process.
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
