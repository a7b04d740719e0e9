#include "platform/host_console_channel.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

Status writeFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Standard output was left non-blocking by another program sharing
        // it: wait until it takes bytes again.
        pollfd ready{fd, POLLOUT, 0};
        poll(&ready, 1, -1);
        continue;
      }
      int error = errno;
      return Status::error(
          std::string("console write failed: ") + std::strerror(error), error);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status::ok();
}

Status HostConsoleChannel::write(std::string_view bytes) {
  Status result;
  if (fd_ >= 0) result = writeFully(fd_, bytes);
  if (mirrorFd_ >= 0) {
    Status mirrored = writeFully(mirrorFd_, bytes);
    if (result.isOk()) result = mirrored;
  }
  return result;
}

}  // namespace platform
