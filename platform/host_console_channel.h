// The console channel on standard output.
#ifndef PLATFORM_HOST_CONSOLE_CHANNEL_H_
#define PLATFORM_HOST_CONSOLE_CHANNEL_H_

#include <string_view>

#include "platform/console_channel.h"
#include "platform/write_fully.h"

namespace platform {

class HostConsoleChannel : public ConsoleChannel {
 public:
  // Writes to `fd` (standard output, 1), and also to `mirrorFd` when it is
  // not negative. With `fd` negative nothing goes to the first descriptor
  // (standard output is the terminal the screen is drawn on, so the text is
  // shown through the screen only).
  explicit HostConsoleChannel(int fd = 1, int mirrorFd = -1)
      : fd_(fd), mirrorFd_(mirrorFd) {}

  // Every byte is handed to write(2) before this returns; partial writes and
  // interruptions are carried on. A failed write is reported with its errno.
  Status write(std::string_view bytes) override;

  // Changes where the bytes go (same meaning as the constructor's).
  void setTargets(int fd, int mirrorFd) {
    fd_ = fd;
    mirrorFd_ = mirrorFd;
  }

 private:
  int fd_;
  int mirrorFd_;
};

}  // namespace platform

#endif  // PLATFORM_HOST_CONSOLE_CHANNEL_H_
