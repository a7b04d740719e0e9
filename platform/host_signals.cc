#include "platform/host_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/write_fully.h"

namespace platform::host_signals {
namespace {

// signal(2) and raise(3) fail only for a signal number that does not
// exist, and every one here is fixed: their results are dropped on purpose.

// Taken by the signal thread. SIGABRT is not among them: abort() raises it
// in the aborting thread, so it keeps a handler of its own.
constexpr int kTaken[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::size_t kResetCapacity = 256;
constexpr int kGraceMs = 300;

// What the terminal goes back to. Written only while `gArmed` is false and
// published by the release store that sets it; every reader claims it with
// an acquiring exchange, so the state is put back once and never half-set.
std::atomic<bool> gArmed{false};
std::atomic<int> gFd{-1};
termios gSaved;
char gReset[kResetCapacity];
std::size_t gResetSize = 0;
// Ctrl-Z when nothing is drawn (ncurses looks after a drawn screen); set
// once before the handler is installed.
termios gProgram;
char gResume[kResetCapacity];
std::size_t gResumeSize = 0;

// The running child's process group. The mutex makes starting a child and
// recording it one step for the signal thread.
std::mutex gChildMutex;
std::atomic<pid_t> gChildGroup{0};

std::atomic<bool> gInstalled{false};
// The terminal was armed before any install(): its signals end the program
// straight from their handler (endDirectly) until a child starts.
std::atomic<bool> gTakenDirectly{false};
pthread_t gSignalThread;
// The process whose signal thread gSignalThread is (0: none is running): a
// forked copy has none of its own.
std::atomic<pid_t> gSignalThreadProcess{0};
sigset_t gTakenSet;

// Sent by the program to its own signal thread as it exits: the thread
// ends and is joined. An idle thread left for the exit to take down costs
// every run about a tenth of a millisecond more, and sndout runs once for
// every clip the game plays.
int quitSignal() { return SIGRTMIN + 1; }

void sleepMs(int ms) {
  timespec delay{0, ms * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// Async-signal-safe. SIGTTOU is held back so that restoring from the
// background cannot stop the process; the terminal's foreground comes back
// to this program's group if a child held it.
void restoreNow() {
  if (!gArmed.exchange(false, std::memory_order_acquire)) return;
  int fd = gFd.load(std::memory_order_relaxed);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  pid_t foreground = tcgetpgrp(fd);
  if (foreground > 0 && foreground != getpgrp() &&
      foreground == gChildGroup.load()) {
    tcsetpgrp(fd, getpgrp());
  }
  writeEveryByte(fd, gReset, gResetSize, false);
  tcsetattr(fd, TCSANOW, &gSaved);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Ends the child, puts the terminal back and dies of `sig` in this thread.
[[noreturn]] void endWith(int sig) {
  pid_t group = gChildGroup.exchange(0);
  if (group > 0) endGroup(group);
  restoreNow();
  static_cast<void>(signal(sig, SIG_DFL));
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  static_cast<void>(raise(sig));
  _exit(128 + sig);
}

void* takeSignals(void*) {
  for (;;) {
    int sig = 0;
    if (sigwait(&gTakenSet, &sig) != 0) continue;
    if (sig == quitSignal()) return nullptr;
    std::unique_lock<std::mutex> hold(gChildMutex);
    // Ctrl-C and Ctrl-\ while a child runs are the child's to act on, as
    // with system(3).
    if (gChildGroup.load() > 0 && (sig == SIGINT || sig == SIGQUIT)) continue;
    endWith(sig);
  }
  return nullptr;
}

void onAbort(int) {
  pid_t group = gChildGroup.exchange(0);
  if (group > 0) kill(-group, SIGTERM);
  restoreNow();
  static_cast<void>(signal(SIGABRT, SIG_DFL));
  static_cast<void>(raise(SIGABRT));
}

void restoreAtExit() {
  restoreNow();
  if (gSignalThreadProcess.load() != getpid() ||
      pthread_equal(pthread_self(), gSignalThread)) {
    return;
  }
  gSignalThreadProcess.store(0);
  pthread_kill(gSignalThread, quitSignal());
  pthread_join(gSignalThread, nullptr);
}

void onStop(int) {
  int savedErrno = errno;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  bool armed = gArmed.load(std::memory_order_acquire);
  int fd = gFd.load(std::memory_order_relaxed);
  if (armed) {
    writeEveryByte(fd, gReset, gResetSize, false);
    tcsetattr(fd, TCSANOW, &gSaved);
  }
  // Stop for real, then carry on here when continued.
  static_cast<void>(signal(SIGTSTP, SIG_DFL));
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  static_cast<void>(raise(SIGTSTP));
  static_cast<void>(signal(SIGTSTP, onStop));
  // Continued in the foreground: the program's modes come back.
  if (armed && tcgetpgrp(fd) == getpgrp()) {
    tcsetattr(fd, TCSANOW, &gProgram);
    writeEveryByte(fd, gResume, gResumeSize, false);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = savedErrno;
}

// The ending signals while no signal thread is published (a terminal armed
// before any install(), the thread not yet started or never started):
// end the child, put the terminal back and die of the signal, in whichever
// thread took it.
void endDirectly(int sig) {
  pid_t group = gChildGroup.exchange(0);
  if (group > 0) kill(-group, SIGTERM);
  restoreNow();
  static_cast<void>(signal(sig, SIG_DFL));
  // Held back while this handler runs: it takes its default action as the
  // handler returns.
  static_cast<void>(raise(sig));
}

// A thread that unblocked a taken signal passes it on to the signal thread,
// or ends the program itself in a process that has none.
void passOn(int sig) {
  if (gSignalThreadProcess.load(std::memory_order_acquire) != getpid()) {
    endDirectly(sig);
    return;
  }
  int savedErrno = errno;
  pthread_kill(gSignalThread, sig);
  errno = savedErrno;
}

// A forked copy of a process (a test's child) has no signal thread: it
// takes its signals with the ordinary handlers' defaults until it installs
// its own.
void forgetInForkedCopy() {
  static bool atForkSet = false;
  if (atForkSet) return;
  atForkSet = true;
  pthread_atfork(nullptr, nullptr, [] {
    gInstalled.store(false);
    gTakenDirectly.store(false);
    pthread_sigmask(SIG_UNBLOCK, &gTakenSet, nullptr);
    for (int sig : kTaken) {
      if (sigismember(&gTakenSet, sig)) static_cast<void>(signal(sig, SIG_DFL));
    }
  });
}

// Records in gTakenSet the signals to take: all of kTaken but one the
// caller chose to ignore (nohup), which stays ignored.
void recordTakenSignals() {
  sigemptyset(&gTakenSet);
  for (int sig : kTaken) {
    struct sigaction previous;
    sigaction(sig, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaddset(&gTakenSet, sig);
  }
}

// Gives the signals of gTakenSet `handler`; SIGABRT and SIGPIPE as the
// header says; restoration at exit.
void setHandlers(void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int sig : kTaken) {
    if (sigismember(&gTakenSet, sig)) sigaction(sig, &action, nullptr);
  }
  struct sigaction abortAction;
  sigaction(SIGABRT, nullptr, &abortAction);
  if (abortAction.sa_handler != SIG_IGN)
    static_cast<void>(signal(SIGABRT, onAbort));
  ignoreBrokenPipe();
  static bool exitHookSet = false;
  if (!exitHookSet) {
    exitHookSet = true;
    static_cast<void>(std::atexit(restoreAtExit));
  }
}

// The signal thread is started and published before any handler can pass
// a signal on to it: until then a signal ends the program as it did before
// install(). Without the thread the signals are taken directly for good.
void installOnce(ThreadStart startThread) {
  recordTakenSignals();
  sigaddset(&gTakenSet, quitSignal());
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &gTakenSet, &old);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{64} * 1024);
  bool started =
      startThread(&gSignalThread, &attributes, takeSignals, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    gTakenDirectly.store(true);
    setHandlers(endDirectly);
    return;
  }
  gSignalThreadProcess.store(getpid(), std::memory_order_release);
  setHandlers(passOn);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = passOn;
  sigemptyset(&action.sa_mask);
  sigaction(quitSignal(), &action, nullptr);
}

}  // namespace

void ignoreBrokenPipe() {
  // A closed standard output is a write error for the caller to handle, not
  // a silent death with the terminal left in the program's modes.
  struct sigaction pipeAction;
  sigaction(SIGPIPE, nullptr, &pipeAction);
  if (pipeAction.sa_handler == SIG_DFL)
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
}

void install(ThreadStart startThread) {
  forgetInForkedCopy();
  if (!gInstalled.exchange(true)) installOnce(startThread);
}

void armTerminal(int fd, const void* savedTermios, const char* resetBytes,
                 std::size_t resetSize) {
  if (!gInstalled.load()) {
    forgetInForkedCopy();
    if (!gTakenDirectly.exchange(true)) {
      recordTakenSignals();
      setHandlers(endDirectly);
    }
  }
  std::lock_guard<std::mutex> hold(gChildMutex);
  gArmed.store(false, std::memory_order_release);
  gFd.store(fd, std::memory_order_relaxed);
  std::memcpy(&gSaved, savedTermios, sizeof gSaved);
  gResetSize = std::min(resetSize, kResetCapacity);
  std::memcpy(gReset, resetBytes, gResetSize);
  gArmed.store(true, std::memory_order_release);
}

void handleStops(const void* programTermios, const char* resumeBytes,
                 std::size_t resumeSize) {
  std::memcpy(&gProgram, programTermios, sizeof gProgram);
  gResumeSize = std::min(resumeSize, kResetCapacity);
  std::memcpy(gResume, resumeBytes, gResumeSize);
  struct sigaction previous;
  sigaction(SIGTSTP, nullptr, &previous);
  // A shell without job control ignores Ctrl-Z for its children.
  if (previous.sa_handler == SIG_IGN) return;
  static_cast<void>(signal(SIGTSTP, onStop));
}

void disarmTerminal() {
  std::lock_guard<std::mutex> hold(gChildMutex);
  gArmed.store(false, std::memory_order_release);
}

pid_t startChild(const std::function<pid_t()>& start) {
  install();
  std::lock_guard<std::mutex> hold(gChildMutex);
  pid_t group = start();
  gChildGroup.store(group > 0 ? group : 0);
  return group;
}

void forgetChild() {
  std::lock_guard<std::mutex> hold(gChildMutex);
  gChildGroup.store(0);
}

void endGroup(pid_t leader) {
  if (leader <= 0) return;
  kill(-leader, SIGTERM);
  kill(-leader, SIGCONT);
  for (int waited = 0; waited < kGraceMs; waited += 10) {
    waitpid(leader, nullptr, WNOHANG);
    if (kill(-leader, 0) != 0 && errno == ESRCH) return;
    sleepMs(10);
  }
  kill(-leader, SIGKILL);
  waitpid(leader, nullptr, WNOHANG);
}

void terminalLost() {
  std::unique_lock<std::mutex> hold(gChildMutex);
  endWith(SIGHUP);
}

}  // namespace platform::host_signals
