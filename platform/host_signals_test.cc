#include "platform/host_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace platform::host_signals {
namespace {

// A thread started before install(), as a driver's or a library's is: it
// does not block the ending signals, so one delivered to it runs their
// handler.
pthread_t gEarlyThread;
int gSignalForEarlyThread = 0;

void* idle(void*) {
  for (;;) pause();
  return nullptr;
}

// The signal reaches the early thread while install() starts the signal
// thread, before that thread exists.
int signalWhileStarting(pthread_t* thread, const pthread_attr_t* attributes,
                        void* (*run)(void*), void* argument) {
  pthread_kill(gEarlyThread, gSignalForEarlyThread);
  // Long enough for the early thread to run the handler, which ends the
  // process one way or the other.
  for (int i = 0; i < 50; ++i) usleep(10000);
  return pthread_create(thread, attributes, run, argument);
}

// The signal thread cannot be started (no memory, no threads left).
int failToStart(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}

// Runs `inChild` in a forked child with an early thread and returns how the
// child ended.
int statusOfChild(const std::function<void()>& inChild) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);  // a child that hangs dies of SIGALRM and fails the test
    if (pthread_create(&gEarlyThread, nullptr, idle, nullptr) != 0) _exit(3);
    inChild();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

// Whatever thread takes an ending signal, and however far the signal
// thread has got, the program dies of that very signal: never of a crash
// in the handler, never a hang.
TEST(HostSignalsTest, ASignalBeforeTheSignalThreadRunsEndsTheProgramWithIt) {
  struct Case {
    const char* name;
    ThreadStart start;
    int signal;
    bool signalAfterInstall;  // sent to the early thread once install() ends
  };
  const Case cases[] = {
      {"while starting, SIGINT", signalWhileStarting, SIGINT, false},
      {"while starting, SIGTERM", signalWhileStarting, SIGTERM, false},
      {"while starting, SIGHUP", signalWhileStarting, SIGHUP, false},
      {"thread never started, SIGTERM", failToStart, SIGTERM, true},
      {"thread never started, SIGINT", failToStart, SIGINT, true},
      {"thread running, SIGTERM", pthread_create, SIGTERM, true},
  };
  for (const Case& c : cases) {
    int status = statusOfChild([&] {
      gSignalForEarlyThread = c.signal;
      install(c.start);
      if (!c.signalAfterInstall) _exit(4);  // the signal did nothing
      pthread_kill(gEarlyThread, c.signal);
      for (;;) pause();
    });
    EXPECT_EQ(describe(status), "signal " + std::to_string(c.signal)) << c.name;
  }
}

}  // namespace
}  // namespace platform::host_signals
