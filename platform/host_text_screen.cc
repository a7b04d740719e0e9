#include "platform/host_text_screen.h"

#include <curses.h>

#include <algorithm>

namespace platform {

void HostTextScreen::present() {
  if (terminal_ == nullptr || !terminal_->drawing()) return;
  if (!stale_ && drawnGeneration_ == grid_.generation() &&
      drawnCursorVisible_ == grid_.cursorVisible()) {
    return;
  }
  if (stale_) {
    clearok(curscr, TRUE);
    // The cursor may have been shown by someone else meanwhile: make ncurses
    // send the wanted state, not trust the one it remembers.
    curs_set(grid_.cursorVisible() ? 0 : 1);
  }
  int rows = std::min(ScreenGrid::kRows, LINES);
  int columns = std::min(ScreenGrid::kColumns, COLS);
  erase();
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      auto byte = static_cast<unsigned char>(grid_.cell(r, c));
      // Only plain ASCII is drawn as itself; anything else would be read by
      // the terminal as part of a multibyte character.
      chtype shown = (byte >= 32 && byte < 127) ? byte : '?';
      if (byte == ' ') shown = ' ';
      mvaddch(r - 1, c - 1, shown);
    }
  }
  bool cursorInside = grid_.row() <= rows && grid_.column() <= columns;
  if (grid_.cursorVisible() && cursorInside) {
    move(grid_.row() - 1, grid_.column() - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
  stale_ = false;
  drawnGeneration_ = grid_.generation();
  drawnCursorVisible_ = grid_.cursorVisible();
}

void HostTextScreen::beep() {
  if (terminal_ != nullptr) terminal_->writeRaw("\a", 1);
}

}  // namespace platform
