#include "platform/host_news_outlet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace platform {

HostNewsOutlet::HostNewsOutlet(const std::optional<std::string>& variable) {
  if (!variable.has_value() || variable->empty()) return;
  const std::string& text = *variable;
  int fd = -1;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), fd);
  if (error != std::errc() || end != text.data() + text.size() || fd <= 2) {
    return;
  }
  struct stat about;
  if (fstat(fd, &about) != 0 || !S_ISFIFO(about.st_mode)) return;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
  fd_ = fd;
}

HostNewsOutlet::~HostNewsOutlet() {
  if (fd_ >= 0) close(fd_);
}

void HostNewsOutlet::send(const ChildNews& news) {
  if (fd_ < 0) return;
  // A line is shorter than PIPE_BUF, so it goes whole or not at all; a
  // reader that has gone gives EPIPE (SIGPIPE is ignored), which drops it
  // like a full pipe.
  std::string line = newsLine(news);
  ssize_t written;
  do {
    written = write(fd_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
}

}  // namespace platform
