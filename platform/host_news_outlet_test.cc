#include "platform/host_news_outlet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// Everything in the pipe now, without waiting.
std::string drain(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

class HostNewsOutletTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(pipe_, O_NONBLOCK), 0);
    file_ = open("/dev/null", O_WRONLY);
    ASSERT_GE(file_, 0);
  }
  void TearDown() override {
    close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
    close(file_);
  }
  int pipe_[2] = {-1, -1};
  int file_ = -1;
};

TEST_F(HostNewsOutletTest, OnlyAWritablePipeNamedByItsNumberIsTaken) {
  const std::string writeEnd = std::to_string(pipe_[1]);
  const struct {
    std::optional<std::string> variable;
    bool taken;
  } cases[] = {
      {std::nullopt, false},
      {"", false},
      {"news", false},
      {writeEnd + "x", false},
      {" " + writeEnd, false},
      {"+" + writeEnd, false},
      {"0", false},
      {"1", false},
      {"2", false},
      {"-5", false},
      {"99999999999999999999", false},
      {"1000000", false},                 // not open
      {std::to_string(file_), false},     // not a pipe
      {std::to_string(pipe_[0]), false},  // the end that reads
      {writeEnd, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable.value_or("(unset)"));
    {
      HostNewsOutlet outlet(c.variable);
      EXPECT_EQ(outlet.connected(), c.taken);
      outlet.send({ChildNews::kPaused, ""});
      if (c.taken) {
        // The outlet owns the end it took: it closes it when it goes.
        EXPECT_EQ(fcntl(pipe_[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
      }
    }
    EXPECT_EQ(drain(pipe_[0]), c.taken ? "paused\n" : "");
    if (c.taken) {
      EXPECT_EQ(fcntl(pipe_[1], F_GETFD), -1);
      pipe_[1] = -1;
    }
  }
}

TEST_F(HostNewsOutletTest, AFullPipeDropsNewsInsteadOfWaiting) {
  int writeEnd = pipe_[1];
  // Back to blocking, as a parent would hand it over: the outlet makes
  // its writes non-blocking itself.
  fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) & ~O_NONBLOCK);
  HostNewsOutlet outlet(std::to_string(writeEnd));
  ASSERT_TRUE(outlet.connected());
  const std::size_t capacity =
      static_cast<std::size_t>(fcntl(writeEnd, F_GETPIPE_SZ));
  const std::string line = "key-ignored x\n";
  // Well past what the pipe holds; a blocking write would hang here.
  for (std::size_t sent = 0; sent < 2 * capacity; sent += line.size()) {
    outlet.send({ChildNews::kKeyIgnored, "x"});
  }
  std::string got = drain(pipe_[0]);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LE(got.size(), capacity);
  // Only whole lines went in.
  EXPECT_EQ(got.size() % line.size(), 0u);
  outlet.send({ChildNews::kStopped, ""});
  EXPECT_EQ(drain(pipe_[0]), "stopped\n");
  pipe_[1] = -1;  // the outlet closes it
}

}  // namespace
}  // namespace platform
