// Process-wide restoration on SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGABRT,
// at exit and when the terminal is lost: the running child's whole process
// group is ended, the terminal is put back and the program dies of the same
// signal (SIGPIPE is ignored so that a closed output is a write error).
//
// The first install() blocks those signals (SIGABRT aside) in the calling
// thread and starts one thread that takes them with sigwait. Every thread
// started afterwards inherits the block; a thread started before it runs
// the handler instead, which passes the signal on to the signal thread.
// Either way no library or speech thread acts on a signal while the main
// thread is starting a child: the signal thread waits for the child to be
// recorded, then ends it.
//
// A program may leave install() to the first child it starts: until then
// it needs no thread. Before anything is set up, the signals' default
// actions are right (there is nothing to put back); once the terminal is,
// their handler puts it back and the program dies of the signal in
// whichever thread took it.
#ifndef PLATFORM_HOST_SIGNALS_H_
#define PLATFORM_HOST_SIGNALS_H_

#include <pthread.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace platform::host_signals {

// How the signal thread is started: pthread_create, or a stand-in that
// lets a test act while the thread is being started or make the start fail.
using ThreadStart = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                            void*);

// Blocks the signals and starts the signal thread; safe to call again. Until
// the thread runs, and for good when it cannot be started, the signals end
// the program straight from their handler (after ending the running child).
void install(ThreadStart startThread = pthread_create);
// Ignores SIGPIPE, as install() does, so that a closed output is a write
// error from the start; nothing else.
void ignoreBrokenPipe();
// Records the terminal state to go back to and the bytes that undo the
// program's terminal modes.
void armTerminal(int fd, const void* savedTermios, const char* resetBytes,
                 std::size_t resetSize);
// On Ctrl-Z (SIGTSTP) the terminal is put back before stopping, and the
// program's modes (`programTermios` and `resumeBytes`) return when the
// program is continued in the foreground. For a terminal that is not drawn
// on; ncurses does the same for a drawn one.
void handleStops(const void* programTermios, const char* resumeBytes,
                 std::size_t resumeSize);
// Forgets the terminal (after a normal restoration).
void disarmTerminal();
// Runs `start`, which returns the process group of the child it started (or
// 0), with the signal thread held back, and records the group so that a
// signal arriving from then on ends it.
pid_t startChild(const std::function<pid_t()>& start);
// The child has ended: nothing is left to end.
void forgetChild();
// Ends a process group: SIGTERM (and SIGCONT, should it be stopped), then
// SIGKILL to whatever is left after a short grace, so that a shell that
// traps TERM goes too. `leader` is reaped if it is a child of ours.
void endGroup(pid_t leader);
// The terminal is gone (hung up while SIGHUP is ignored): ends the child,
// puts back what can be put back and dies of SIGHUP, as a hang-up does.
[[noreturn]] void terminalLost();

}  // namespace platform::host_signals

#endif  // PLATFORM_HOST_SIGNALS_H_
