// The console channel: the byte stream that speech software reads.
#ifndef PLATFORM_CONSOLE_CHANNEL_H_
#define PLATFORM_CONSOLE_CHANNEL_H_

#include <string_view>

#include "platform/status.h"

namespace platform {

class ConsoleChannel {
 public:
  virtual ~ConsoleChannel() = default;

  // Hands every byte to the host at once (no buffering left behind when this
  // returns). Line ends are written by the caller as CR LF.
  virtual Status write(std::string_view bytes) = 0;
};

}  // namespace platform

#endif  // PLATFORM_CONSOLE_CHANNEL_H_
