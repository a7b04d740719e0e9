#include "platform/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/curses_calls.h"
#include "platform/host_signals.h"
#include "platform/write_fully.h"

namespace platform {

// ---------------------------------------------------------------------------
// The terminal.

namespace {

std::string capability(const CursesCalls& calls, const char* name) {
  const char* value = calls.tiGetStr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
    return "";
  }
  return value;
}

void writeAllTo(int fd, const std::string& bytes) {
  // A terminal that takes nothing has gone; the program carries on without
  // it, so the failure has no one to tell.
  writeEveryByte(fd, bytes.data(), bytes.size(), false);
}

// Key sequences that terminals send in one keypad mode or the other, or that
// some terminal descriptions leave out; ncurses adds them to its decoding.
struct ExtraKey {
  const char* sequence;
  int key;
};
const ExtraKey kExtraKeys[] = {
    {"\033[A", KEY_UP},      {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},    {"\033OA", KEY_UP},      {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT},   {"\033OD", KEY_LEFT},    {"\033[H", KEY_HOME},
    {"\033[F", KEY_END},     {"\033OH", KEY_HOME},    {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},   {"\033[4~", KEY_END},    {"\033[7~", KEY_HOME},
    {"\033[8~", KEY_END},    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},
    {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},  {"\033OP", KEY_F(1)},
    {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},
    {"\033[14~", KEY_F(4)},  {"\033[15~", KEY_F(5)},  {"\033[[A", KEY_F(1)},
    {"\033[[B", KEY_F(2)},   {"\033[[C", KEY_F(3)},   {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},   {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},
    {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)},  {"\033[21~", KEY_F(10)},
    {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
};

constexpr int kEscapeDelayMs = 25;

}  // namespace

struct HostTerminal::Curses {
  const CursesCalls* calls = nullptr;
  SCREEN* screen = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  WINDOW* pad = nullptr;
  termios saved{};
  termios program{};
  std::string keypadOn;
  std::string keypadOff;
  std::string childBytes;
};

std::unique_ptr<HostTerminal> HostTerminal::open(bool draw,
                                                 bool keysSetUpAtFirstUse) {
  std::unique_ptr<HostTerminal> terminal(new HostTerminal());
  if (!terminal->openDevice()) return nullptr;
  if (keysSetUpAtFirstUse && !draw) {
    terminal->setUpPending_ = true;
    return terminal;
  }
  if (!terminal->setUp(draw)) return nullptr;
  return terminal;
}

bool HostTerminal::openDevice() {
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return false;
  curses_ = std::make_unique<Curses>();
  if (tcgetattr(fd_, &curses_->saved) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void HostTerminal::setUpIfPending() {
  if (!setUpPending_) return;
  setUpPending_ = false;
  // A terminal that cannot be set up now gives no keys, as one that could
  // not be set up at the start.
  static_cast<void>(setUp(false));
}

bool HostTerminal::setUp(bool draw) {
  Curses& c = *curses_;
  int inFd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  int outFd = draw ? fcntl(fd_, F_DUPFD_CLOEXEC, 0)
                   : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  c.in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  c.out = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  const char* term = std::getenv("TERM");
  c.calls = cursesCalls();
  if (c.in != nullptr && c.out != nullptr && c.calls != nullptr) {
    if (term != nullptr && *term != '\0') {
      c.screen = c.calls->newTerm(term, c.out, c.in);
    }
    // Only the keys matter when nothing is drawn: a common description
    // decodes them on nearly every terminal emulator.
    if (c.screen == nullptr && !draw) {
      c.screen = c.calls->newTerm("xterm", c.out, c.in);
    }
  }
  if (c.screen != nullptr && draw && capability(*c.calls, "cup").empty()) {
    // A terminal that cannot place its cursor would show the table as one
    // smear; the caller reads keys only and gives it plain lines.
    c.calls->delScreen(c.screen);
    c.screen = nullptr;
  }
  if (c.screen == nullptr) {
    if (c.in != nullptr) static_cast<void>(fclose(c.in));
    if (c.out != nullptr) static_cast<void>(fclose(c.out));
    tcsetattr(fd_, TCSANOW, &c.saved);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  const CursesCalls& k = *c.calls;
  k.setTerm(c.screen);
  k.setEscDelay(kEscapeDelayMs);
  c.pad = k.newPad(1, 1);
  k.keyPad(c.pad, TRUE);
  k.noDelay(c.pad, TRUE);
  for (const ExtraKey& extra : kExtraKeys) {
    if (k.keyDefined(extra.sequence) == 0) {
      k.defineKey(extra.sequence, extra.key);
    }
  }
  if (draw) {
    c.keypadOn = capability(k, "smkx");
    c.keypadOff = capability(k, "rmkx");
  }
  // Without a drawn screen the terminal is sent nothing at all: what it
  // shows is the lines a screen reader follows, and a mode switch around
  // every child would be noise in them. Keys decode in either keypad mode
  // (kExtraKeys has both sets of sequences).
  // Enter arrives as CR and stays 13.
  k.noNewline();
  drawing_ = draw;
  std::string reset = c.keypadOff;
  c.childBytes = c.keypadOff;
  if (draw) {
    k.cBreak();
    k.noEcho();
    k.intrFlush(*k.stdScr, FALSE);
    c.childBytes += capability(k, "sgr0") + capability(k, "cnorm");
    reset = c.childBytes + capability(k, "rmcup");
  }
  c.program = c.saved;
  c.program.c_lflag &= ~(ICANON | ECHO | ECHONL);
  c.program.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  c.program.c_cc[VMIN] = 1;
  c.program.c_cc[VTIME] = 0;
  active_ = true;
  host_signals::armTerminal(fd_, &c.saved, reset.data(), reset.size());
  if (!draw) {
    host_signals::handleStops(&c.program, c.keypadOn.data(), c.keypadOn.size());
  }
  applyProgramMode();
  return true;
}

HostTerminal::~HostTerminal() { restore(); }

const CursesCalls& HostTerminal::curses() const { return *curses_->calls; }

void HostTerminal::applyProgramMode() {
  Curses& c = *curses_;
  if (drawing_) {
    c.calls->resetProgMode();
  } else {
    tcsetattr(fd_, TCSANOW, &c.program);
  }
  writeAllTo(fd_, c.keypadOn);
}

bool HostTerminal::isSameDevice(int otherFd) const {
  if (fd_ < 0 || !isatty(otherFd)) return false;
  // Opened as /dev/tty, the terminal's own inode is /dev/tty's (5,0), not
  // the real device's: ask the terminal layer for the device behind each.
  unsigned int mine = 0, other = 0;
  if (ioctl(fd_, TIOCGDEV, &mine) == 0 &&
      ioctl(otherFd, TIOCGDEV, &other) == 0) {
    return mine == other;
  }
  struct stat a, b;
  return fstat(fd_, &a) == 0 && fstat(otherFd, &b) == 0 &&
         a.st_rdev == b.st_rdev;
}

int HostTerminal::readKey() {
  if (heldKey_ >= 0) {
    int key = heldKey_;
    heldKey_ = -1;
    return key;
  }
  setUpIfPending();
  if (!active_) return -1;
  int key = curses_->calls->wGetCh(curses_->pad);
  return key == ERR ? -1 : key;
}

void HostTerminal::unreadKey(int key) { heldKey_ = key; }

void HostTerminal::waitForInput(int timeoutMs, int alsoFd) {
  if (heldKey_ >= 0) return;
  setUpIfPending();
  pollfd also{alsoFd, POLLIN, 0};
  if (!active_) {
    poll(&also, alsoFd >= 0 ? 1 : 0, timeoutMs < 0 ? -1 : timeoutMs);
    return;
  }
  // ncurses may already hold bytes it read ahead; they never wake poll().
  int key = curses_->calls->wGetCh(curses_->pad);
  if (key != ERR) {
    heldKey_ = key;
    return;
  }
  pollfd inputs[2] = {{fd_, POLLIN, 0}, also};
  int ready = poll(inputs, alsoFd >= 0 ? 2 : 1, timeoutMs < 0 ? -1 : timeoutMs);
  if (ready <= 0 || (inputs[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) {
    return;
  }
  // A hang-up may still leave the last keys to read; once they are taken,
  // poll reports the end for ever and every read gives nothing.
  key = curses_->calls->wGetCh(curses_->pad);
  if (key != ERR) {
    heldKey_ = key;
    return;
  }
  host_signals::terminalLost();
}

int HostTerminal::releaseForChild(bool echoKeys) {
  setUpIfPending();
  if (!active_) return -1;
  childEchoed_ = echoKeys;
  dropLateCursorAnswer();
  Curses& c = *curses_;
  // The child gets the line discipline as it was found, the cursor shown
  // and the keypad in its normal mode. The drawn screen stays where it is
  // (no flip to the shell's screen on every clip).
  if (drawing_) c.calls->defProgMode();
  writeAllTo(fd_, c.childBytes);
  termios child = c.saved;
  if (!echoKeys) child.c_lflag &= ~(ECHO | ECHONL);
  tcsetattr(fd_, TCSANOW, &child);
  return tcgetpgrp(fd_) == getpgrp() ? fd_ : -1;
}

bool HostTerminal::reclaimAfterChild() {
  if (!active_) return false;
  applyProgramMode();
  if (!drawing_) return false;
  // The cursor was shown for the child; ncurses skips a change to the
  // state it believes in, so show it in its eyes first.
  const CursesCalls& k = *curses_->calls;
  if (k.cursSet(1) == 0) k.cursSet(0);
  if (!cursorMovedSinceDrawn()) return false;
  k.clearOk(*k.curScr, TRUE);
  return true;
}

// How long the terminal is given to say where its cursor is.
constexpr int kCursorAnswerWaitMs = 300;

bool HostTerminal::cursorMovedSinceDrawn() {
  // A child whose keys were not echoed wrote nothing here: its output goes
  // elsewhere (the caller says so by turning the echo off). Nothing to ask.
  if (!childEchoed_) return false;
  // Otherwise the terminal's own report of where its cursor is tells
  // whether anything was drawn, as anything drawn moves it. A terminal that
  // cannot be asked, or once left the question unanswered, is drawn again.
  const CursesCalls& k = *curses_->calls;
  if (cursorUnanswered_ || capability(k, "u7") != "\033[6n") return true;
  writeAllTo(fd_, "\033[6n");
  int row = 0, column = 0;
  if (!takeCursorAnswer(kCursorAnswerWaitMs, &row, &column)) {
    cursorUnanswered_ = true;
    cursorAnswerOwed_ = true;
    return true;
  }
  return row - 1 != k.getCurY(*k.curScr) || column - 1 != k.getCurX(*k.curScr);
}

// Reads the answer to a cursor position question for up to `waitMs`, in the
// program's mode (nothing is echoed). Keys typed before it are handed back
// to ncurses in their order.
bool HostTerminal::takeCursorAnswer(int waitMs, int* row, int* column) {
  const CursesCalls& k = *curses_->calls;
  std::string bytes;
  bool answered = false;
  for (int waited = 0; !answered && waited < waitMs; waited += 10) {
    pollfd input{fd_, POLLIN, 0};
    if (poll(&input, 1, 10) > 0 && (input.revents & POLLIN) != 0) {
      char chunk[64];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    for (std::size_t at = bytes.find("\033["); at != std::string::npos;
         at = bytes.find("\033[", at + 1)) {
      int length = 0;
      if (std::sscanf(bytes.c_str() + at, "\033[%d;%dR%n", row, column,
                      &length) == 2 &&
          length > 0) {
        bytes.erase(at, static_cast<std::size_t>(length));
        answered = true;
        break;
      }
    }
  }
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    k.unGetCh(static_cast<unsigned char>(*it));
  }
  return answered;
}

// An answer that came after its question was given up on arrives while the
// program reads keys (which drops it whole, as any sequence that is no key)
// or after the terminal has been handed on, where a child would read it or
// its echo would show it. Before handing the terminal on, it is given one
// more wait and thrown away; then it is no longer waited for.
void HostTerminal::dropLateCursorAnswer() {
  if (!cursorAnswerOwed_ || !drawing_) return;
  cursorAnswerOwed_ = false;
  int row = 0, column = 0;
  static_cast<void>(takeCursorAnswer(kCursorAnswerWaitMs, &row, &column));
}

void HostTerminal::restore() {
  if (setUpPending_) {
    // Never set up: the terminal is as it was found.
    setUpPending_ = false;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  if (!active_) return;
  dropLateCursorAnswer();
  active_ = false;
  Curses& c = *curses_;
  host_signals::disarmTerminal();
  if (drawing_) {
    c.calls->cursSet(1);
    c.calls->endWin();
  }
  writeAllTo(fd_, c.keypadOff);
  tcsetattr(fd_, TCSANOW, &c.saved);
  c.calls->delWin(c.pad);
  c.calls->delScreen(c.screen);
  static_cast<void>(fclose(c.in));
  static_cast<void>(fclose(c.out));
  ::close(fd_);
  fd_ = -1;
  drawing_ = false;
}

void HostTerminal::writeRaw(const char* bytes, std::size_t size) {
  setUpIfPending();
  if (!active_) return;
  writeAllTo(fd_, std::string(bytes, size));
}

}  // namespace platform
