// The controlling terminal: opened explicitly as /dev/tty, drawn on with
// ncurses or only read from, handed to child programs and put back exactly as
// it was on every way out, signals included.
#ifndef PLATFORM_HOST_TERMINAL_H_
#define PLATFORM_HOST_TERMINAL_H_

#include <sys/types.h>

#include <memory>

namespace platform {

struct CursesCalls;

class HostTerminal {
 public:
  // Opens /dev/tty. With `draw` the terminal shows an ncurses screen (the
  // alternate screen where the terminal has one); without it nothing is ever
  // written to the terminal (not even the keypad mode switch), so whatever
  // it showed before stays visible. Returns nullptr when there is no
  // controlling terminal or it cannot be set up, and for `draw` when the
  // terminal cannot place its cursor (TERM=dumb, an editor's shell buffer).
  // With `keysSetUpAtFirstUse` (and not `draw`) the key decoding and the
  // terminal's mode are set up when keys are first asked for or the
  // terminal is handed to a child, not here: a program that starts its work
  // first has it going sooner, and keys typed meanwhile wait in the
  // terminal. A terminal that cannot be set up then gives no keys.
  static std::unique_ptr<HostTerminal> open(bool draw,
                                            bool keysSetUpAtFirstUse = false);

  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;
  // Restores the terminal.
  ~HostTerminal();

  bool drawing() const { return drawing_; }
  int fd() const { return fd_; }
  // The curses calls of a terminal that is set up (drawing() among them).
  const CursesCalls& curses() const;
  // Whether `otherFd` is this very terminal device.
  bool isSameDevice(int otherFd) const;

  // One key from ncurses' keypad decoding (a character, a KEY_* code), or -1
  // when none is waiting. Never blocks longer than the escape delay.
  int readKey();
  // Gives one key back; the next readKey returns it.
  void unreadKey(int key);
  // Blocks until input may be waiting, `alsoFd` (when not -1) is readable,
  // or `timeoutMs` has passed (negative: no limit). Returns at once when a
  // key is already decoded and held. A terminal that is gone (hung up while
  // SIGHUP is ignored) ends the program as a hang-up does.
  void waitForInput(int timeoutMs, int alsoFd = -1);

  // Hands the terminal to a child in its normal mode (line discipline as
  // found, cursor shown, keypad normal; a drawn screen stays in place);
  // without `echoKeys` the line discipline does not echo what is typed
  // meanwhile, so the drawn screen is not written over: such a child is one
  // whose output goes elsewhere (the game's clips), and the screen is taken
  // to be as it was when it ends. Returns the descriptor whose foreground
  // the child's group should take, or -1 when this program does not hold
  // the terminal's foreground.
  int releaseForChild(bool echoKeys);
  // Takes the terminal back. Returns whether the child may have drawn on
  // it: its keys were echoed and the cursor is not where the drawn screen
  // left it, or the terminal cannot say where it is (it has no answer, or
  // once gave none in time and is not asked again). The caller then draws
  // the screen again.
  bool reclaimAfterChild();

  // Puts the terminal back as it was found; idempotent. Afterwards nothing
  // is drawn and no keys are read.
  void restore();

  // Sends raw bytes to the terminal (the bell).
  void writeRaw(const char* bytes, std::size_t size);

 private:
  HostTerminal() = default;
  bool openDevice();
  bool setUp(bool draw);
  void setUpIfPending();
  void applyProgramMode();
  bool cursorMovedSinceDrawn();
  bool takeCursorAnswer(int waitMs, int* row, int* column);
  void dropLateCursorAnswer();

  int fd_ = -1;
  bool drawing_ = false;
  bool active_ = false;
  bool setUpPending_ = false;
  int heldKey_ = -1;
  // Whether the last child had its keys echoed.
  bool childEchoed_ = true;
  // The terminal gave no answer in time to a cursor position question: it
  // is not asked again, and an answer still on its way is thrown away.
  bool cursorUnanswered_ = false;
  bool cursorAnswerOwed_ = false;
  struct Curses;
  std::unique_ptr<Curses> curses_;
};

}  // namespace platform

#endif  // PLATFORM_HOST_TERMINAL_H_
