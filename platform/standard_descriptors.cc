#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

Status openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower one is open by now, so this takes `fd` itself. Kept across
    // exec: the children need it as much.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) {
      int error = errno;
      return Status::error("cannot open /dev/null for descriptor " +
                               std::to_string(fd) + ": " + std::strerror(error),
                           error);
    }
    if (opened != fd) {
      // Only if something else opened `fd` meanwhile (another thread).
      ::close(opened);
    }
  }
  return Status::ok();
}

}  // namespace platform
