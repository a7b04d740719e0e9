#include "platform/host_keyboard.h"

#include <curses.h>
#include <poll.h>

#include <utility>

#include "platform/host_key_map.h"

namespace platform {

HostKeyboard::HostKeyboard(HostTerminal* terminal,
                           std::function<void()> beforeWait,
                           std::function<void()> onResize)
    : terminal_(terminal),
      beforeWait_(std::move(beforeWait)),
      onResize_(std::move(onResize)) {}

std::string HostKeyboard::pollKey() {
  if (terminal_ == nullptr) return "";
  for (;;) {
    int key = terminal_->readKey();
    if (key < 0) return "";
    if (key == KEY_RESIZE) {
      if (onResize_) onResize_();
      continue;
    }
    if (key == 27) {
      // Esc with a key right behind it in the same burst is Alt and that
      // key; a lone Esc answers as Esc. A control sequence that ncurses did
      // not know (a key with modifiers, a terminal report) is dropped whole,
      // so that it never reads as Esc.
      int next = terminal_->readKey();
      if (next == '[' || next == 'O') {
        skipControlSequence(next);
        continue;
      }
      if (next >= 0) {
        std::string alt = altKeyText(next);
        if (!alt.empty()) return alt;
        terminal_->unreadKey(next);
      }
    }
    std::string text = keyTextForCursesKey(key);
    // Keys without a PC equivalent (mouse reports and the like) are dropped.
    if (!text.empty()) return text;
  }
}

void HostKeyboard::skipControlSequence(int introducer) {
  // SS3 (Esc O) is followed by one character; CSI (Esc [) by parameter and
  // intermediate bytes up to a final byte from @ to ~. Only what has already
  // arrived is taken, and at most a sane length.
  if (introducer == 'O') {
    terminal_->readKey();
    return;
  }
  for (int taken = 0; taken < 32; ++taken) {
    int key = terminal_->readKey();
    if (key < 0 || (key >= '@' && key <= '~') || key > 255) return;
  }
}

void HostKeyboard::waitForInput(int timeoutMs) {
  if (beforeWait_) beforeWait_();
  if (terminal_ == nullptr) {
    poll(nullptr, 0, timeoutMs < 0 ? -1 : timeoutMs);
    return;
  }
  terminal_->waitForInput(timeoutMs);
}

}  // namespace platform
