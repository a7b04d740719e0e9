#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

#include "platform/testing/report_from_child.h"

namespace platform {
namespace {

// What descriptor `fd` is open on, or "closed".
std::string target(int fd) {
  char path[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  if (n < 0) return "closed";
  return std::string(path, static_cast<std::size_t>(n));
}

using ::platform::testing::reportFromChild;

// A program started with standard descriptors closed gets each of them on
// /dev/null, readable and writable and kept by the children it starts,
// and its first own open() no longer lands on one of them. Open ones are
// left as they were.
TEST(StandardDescriptorsTest, ClosedOnesAreOpenedOnDevNull) {
  struct Case {
    bool closed[3];
  } cases[] = {
      {{false, false, false}}, {{false, false, true}}, {{false, true, false}},
      {{true, false, false}},  {{false, true, true}},  {{true, true, true}},
      {{true, false, true}},
  };
  for (const Case& c : cases) {
    std::string found = reportFromChild([&] {
      // Each descriptor that stays open is on a pipe of its own, so that
      // it can be told apart from /dev/null.
      std::string before[3];
      for (int fd = 0; fd < 3; ++fd) {
        int ends[2];
        if (pipe(ends) != 0) return std::string("no pipe");
        dup2(ends[fd == 0 ? 0 : 1], fd);
        before[fd] = target(fd);
      }
      for (int fd = 0; fd < 3; ++fd) {
        if (c.closed[fd]) close(fd);
      }
      Status status = openStandardDescriptors();
      std::string report = status.isOk() ? "" : status.message();
      for (int fd = 0; fd < 3; ++fd) {
        std::string expected = c.closed[fd] ? "/dev/null" : before[fd];
        if (target(fd) != expected) {
          report += " fd " + std::to_string(fd) + " on " + target(fd);
        }
        int flags = fcntl(fd, F_GETFL);
        if (c.closed[fd] && (flags < 0 || (flags & O_ACCMODE) != O_RDWR)) {
          report += " fd " + std::to_string(fd) + " not read-write";
        }
        if (fcntl(fd, F_GETFD) != 0) {
          report += " fd " + std::to_string(fd) + " closed on exec";
        }
      }
      int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (next < 3) report += " next open got " + std::to_string(next);
      return report.empty() ? std::string("ok") : report;
    });
    EXPECT_EQ(found, "ok") << "closed: " << c.closed[0] << c.closed[1]
                           << c.closed[2];
  }
}

}  // namespace
}  // namespace platform
