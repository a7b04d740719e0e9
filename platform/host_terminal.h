// The controlling terminal: opened explicitly as /dev/tty, drawn on with
// ncurses or only read from, handed to child programs and put back exactly as
// it was on every way out, signals included.
#ifndef PLATFORM_HOST_TERMINAL_H_
#define PLATFORM_HOST_TERMINAL_H_

#include <sys/types.h>

#include <memory>

namespace platform {

class HostTerminal {
 public:
  // Opens /dev/tty. With `draw` the terminal shows an ncurses screen (the
  // alternate screen where the terminal has one); without it nothing is ever
  // written to the terminal except the keypad mode switch, so whatever it
  // showed before stays visible. Returns nullptr when there is no
  // controlling terminal or it cannot be set up.
  static std::unique_ptr<HostTerminal> open(bool draw);

  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;
  // Restores the terminal.
  ~HostTerminal();

  bool drawing() const { return drawing_; }
  int fd() const { return fd_; }
  // Whether `otherFd` is this very terminal device.
  bool isSameDevice(int otherFd) const;

  // One key from ncurses' keypad decoding (a character, a KEY_* code), or -1
  // when none is waiting. Never blocks longer than the escape delay.
  int readKey();
  // Gives one key back; the next readKey returns it.
  void unreadKey(int key);
  // Blocks until input may be waiting or `timeoutMs` has passed (negative:
  // no limit). Returns at once when a key is already decoded and held.
  void waitForInput(int timeoutMs);

  // Hands the terminal to a child in its normal mode (line discipline as
  // found, cursor shown, keypad normal; a drawn screen stays in place), and
  // takes it back. The screen is drawn again by the caller after
  // `reclaimAfterChild`.
  void releaseForChild();
  void reclaimAfterChild();

  // Puts the terminal back as it was found; idempotent. Afterwards nothing
  // is drawn and no keys are read.
  void restore();

  // Sends raw bytes to the terminal (the bell).
  void writeRaw(const char* bytes, std::size_t size);

 private:
  HostTerminal() = default;
  bool setUp(bool draw);
  void applyProgramMode();

  int fd_ = -1;
  bool drawing_ = false;
  bool active_ = false;
  int heldKey_ = -1;
  struct Curses;
  std::unique_ptr<Curses> curses_;
};

// Process-wide restoration on SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGABRT
// and at exit (SIGPIPE is ignored so that a closed output is a write error):
// the handler ends the running child (if any), puts the terminal back and dies
// of the same signal. Only async-signal-safe calls are made there.
namespace host_signals {
// Records the terminal state to go back to and the bytes that undo the
// program's terminal modes; installs the handlers on first use.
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
// The running child, ended by SIGTERM if the program is signalled; 0: none.
void setChild(pid_t pid);
// Installs the handlers (also done by armTerminal); safe to call twice.
void install();
}  // namespace host_signals

}  // namespace platform

#endif  // PLATFORM_HOST_TERMINAL_H_
