#include "platform/host_platform.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/testing/report_from_child.h"

namespace platform {
namespace {

struct Outcome {
  bool hasTerminal;
  bool drawing;
  bool screenReader;
  bool keyEmpty;
  bool waitedTimeout;
  std::string stdoutBytes;
};

// Builds the services in a child process without a controlling terminal
// (so nothing can ever be drawn on the terminal running the tests) and
// reports what it found.
Outcome runWithoutTerminal(const std::optional<std::string>& screenReader,
                           bool fromEnvironment) {
  int report[2], out[2];
  EXPECT_EQ(pipe(report), 0);
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(out[1], 1);
    if (screenReader.has_value()) {
      setenv(kScreenReaderVariable, screenReader->c_str(), 1);
    } else {
      unsetenv(kScreenReaderVariable);
    }
    HostOptions options;
    options.screenReaderFromEnvironment = fromEnvironment;
    char bytes[5];
    {
      HostPlatform host(options);
      EXPECT_TRUE(host.console().write("spoken\r\n").isOk());
      host.screen().grid().write("screen only");
      host.screen().present();
      auto start = std::chrono::steady_clock::now();
      host.keyboard().waitForInput(30);
      auto waited = std::chrono::steady_clock::now() - start;
      bytes[0] = host.hasTerminal();
      bytes[1] = host.drawing();
      bytes[2] = host.screenReaderMode();
      bytes[3] = host.keyboard().pollKey().empty();
      bytes[4] = waited >= std::chrono::milliseconds(30);
    }
    (void)!write(report[1], bytes, sizeof bytes);
    _exit(0);
  }
  close(report[1]);
  close(out[1]);
  char bytes[5] = {};
  EXPECT_EQ(read(report[0], bytes, sizeof bytes), 5);
  std::string printed;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    printed.append(buffer, n);
  int status = 0;
  waitpid(pid, &status, 0);
  close(report[0]);
  close(out[0]);
  return {bytes[0] != 0, bytes[1] != 0, bytes[2] != 0,
          bytes[3] != 0, bytes[4] != 0, printed};
}

TEST(HostPlatformTest, WithoutTerminalKeepsConsoleAndHasNoKeys) {
  Outcome o = runWithoutTerminal(std::nullopt, true);
  EXPECT_FALSE(o.hasTerminal);
  EXPECT_FALSE(o.drawing);
  EXPECT_TRUE(o.keyEmpty);
  EXPECT_TRUE(o.waitedTimeout);
  // Screen-only text never reaches standard output.
  EXPECT_EQ(o.stdoutBytes, "spoken\r\n");
}

TEST(HostPlatformTest, ScreenReaderModeComesFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    bool fromEnvironment;
    bool screenReader;
  };
  const Case cases[] = {
      {"1", true, true},
      {"yes", true, true},
      {"0", true, false},
      {"", true, false},
      {std::nullopt, true, false},
      {"1", false, false},  // the program chose not to look
  };
  for (const Case& c : cases) {
    Outcome o = runWithoutTerminal(c.value, c.fromEnvironment);
    EXPECT_EQ(o.screenReader, c.screenReader)
        << c.value.value_or("(unset)") << " " << c.fromEnvironment;
    EXPECT_EQ(o.stdoutBytes, "spoken\r\n");
  }
}

using ::platform::testing::reportFromChild;

// A signal taken by some other thread while the main thread starts a child
// would find no child recorded yet and leave the new one running: only the
// signal thread may take them, so every thread started after the host
// services has them blocked.
TEST(HostPlatformTest, ThreadsStartedLaterCannotTakeTheEndingSignals) {
  std::string blocked = reportFromChild([] {
    HostPlatform host(HostOptions{});
    std::string found;
    std::thread later([&] {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        found += sigismember(&mask, sig) == 1 ? 'y' : 'n';
      }
    });
    later.join();
    return found;
  });
  EXPECT_EQ(blocked, "yyyy") << "SIGTERM, SIGHUP, SIGINT, SIGQUIT";
}

// Threads of the process, from /proc.
int threadCount() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (struct dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// Without a terminal to set up, a program that sets its keys up at their
// first use takes no signals and starts no thread for them: SIGTERM ends it
// as it would any program. SIGPIPE is ignored either way.
TEST(HostPlatformTest, SignalsAreTakenFromTheStartUnlessKeysWaitForFirstUse) {
  struct Case {
    bool keysSetUpAtFirstUse;
    // Threads started (a sanitizer's runtime may have its own before),
    // SIGTERM blocked, SIGPIPE ignored.
    std::string found;
  } cases[] = {{false, "1yy"}, {true, "0ny"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysSetUpAtFirstUse);
    std::string found = reportFromChild([&] {
      // ThreadSanitizer starts a thread of its own with the first thread
      // there is: that one comes first.
      std::thread([] {}).join();
      int threadsBefore = threadCount();
      HostOptions options;
      options.drawScreen = false;
      options.keysSetUpAtFirstUse = c.keysSetUpAtFirstUse;
      HostPlatform host(options);
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      struct sigaction pipeAction;
      sigaction(SIGPIPE, nullptr, &pipeAction);
      return std::to_string(threadCount() - threadsBefore) +
             (sigismember(&mask, SIGTERM) == 1 ? 'y' : 'n') +
             (pipeAction.sa_handler == SIG_IGN ? 'y' : 'n');
    });
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
}  // namespace platform
