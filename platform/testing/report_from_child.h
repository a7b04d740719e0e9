// Runs a check in a forked child, so that what it does to the process (its
// descriptors, its signals, its session) stays there.
#ifndef PLATFORM_TESTING_REPORT_FROM_CHILD_H_
#define PLATFORM_TESTING_REPORT_FROM_CHILD_H_

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace platform::testing {

// Runs `inChild` in a forked child without a controlling terminal and
// returns the bytes it reports.
inline std::string reportFromChild(
    const std::function<std::string()>& inChild) {
  int report[2];
  if (pipe(report) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    std::string bytes = inChild();
    (void)!write(report[1], bytes.data(), bytes.size());
    _exit(0);
  }
  close(report[1]);
  std::string bytes;
  char buffer[64];
  ssize_t n;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return bytes;
}

}  // namespace platform::testing

#endif  // PLATFORM_TESTING_REPORT_FROM_CHILD_H_
