/*
 * Hands a byte range to write(2) until all of it is taken, returning the errno that stopped it;
 * writeFully wraps that loop into a console Status with a readable message.
 */
#include "platform/write_fully.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

int writeEveryByte(int fd, const char* bytes, std::size_t size,
                   bool waitWhenFull) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n >= 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (waitWhenFull && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      // Waits without limit for room, then retries the write, which returns any error that lasts.
      poll(&ready, 1, -1);
      continue;
    }
    return errno;
  }
  return 0;
}

Status writeFully(int fd, std::string_view bytes) {
  int error = writeEveryByte(fd, bytes.data(), bytes.size(), true);
  if (error == 0) return Status::ok();
  return Status::error(
      std::string("console write failed: ") + std::strerror(error), error);
}

}  // namespace platform
