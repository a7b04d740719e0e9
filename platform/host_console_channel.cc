/*
 * Writes the bytes to the main descriptor, then to the mirror, skipping either one when it is
 * negative; the main write's failure wins over the mirror's.
 */
#include "platform/host_console_channel.h"

#include "platform/write_fully.h"

namespace platform {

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
