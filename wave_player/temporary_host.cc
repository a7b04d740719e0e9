/*
 * Host services built on POSIX calls: byte writes to standard output, environment lookups,
 * wall-clock and monotonic time, child processes that run to completion, and a keyboard whose wait
 * only sleeps. Each class carries no state; every method goes straight to the system.
 */
#include "wave_player/temporary_host.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace sndout {
namespace {

// Runs argv[0], searched on PATH, and blocks until it exits. Only spawn errors change the result:
// ENOMEM and EAGAIN become out-of-memory, and the child's exit status is never reported.
platform::StartResult spawnAndWait(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& a : argv)
    pointers.push_back(const_cast<char*>(a.c_str()));
  // posix_spawnp needs the argument array to end with a null pointer.
  pointers.push_back(nullptr);
  pid_t pid = 0;
  platform::StartResult result;
  int error = posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(),
                           environ);
  if (error != 0) {
    result.kind = error == ENOMEM || error == EAGAIN
                      ? platform::StartResult::kOutOfMemory
                      : platform::StartResult::kFailed;
    result.hostError = error;
    return result;
  }
  int status = 0;
  // Retries the wait only when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace

platform::Status StdoutChannel::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return platform::Status::error("write", errno);
    // Handles short writes by dropping the bytes already written and looping.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return platform::Status::ok();
}

std::optional<std::string> ProcessEnvironment::get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::int32_t MonotonicClock::hundredthsSinceMidnight() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // Has one-second resolution, so the last two digits are always zero; 01:02:03 gives 372300.
  return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100;
}

std::uint64_t MonotonicClock::monotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void MonotonicClock::sleepMs(std::uint64_t ms) {
  struct timespec ts {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  // nanosleep stores the time left in ts, so a retry sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

platform::StartResult ChildRunner::runCommandLine(std::string_view line) {
  const char* comspec = std::getenv("COMSPEC");
  std::string interpreter = comspec && *comspec ? comspec : "/bin/sh";
  platform::StartResult result =
      spawnAndWait({interpreter, "-c", std::string(line)});
  // When the COMSPEC interpreter cannot be started, the same line is tried once more under
  // /bin/sh.
  if (result.kind != platform::StartResult::kStarted &&
      interpreter != "/bin/sh") {
    result = spawnAndWait({"/bin/sh", "-c", std::string(line)});
  }
  return result;
}

platform::StartResult ChildRunner::runProgram(const std::string& program) {
  return spawnAndWait({program});
}

void NoKeys::waitForInput(int timeoutMs) {
  // With no descriptors, poll simply sleeps; a negative timeout becomes 1000 ms.
  poll(nullptr, 0, timeoutMs < 0 ? 1000 : timeoutMs);
}

}  // namespace sndout
