#include "platform/host_text_screen.h"

#include <algorithm>

#include "platform/curses_calls.h"

namespace platform {

void HostTextScreen::present() {
  if (terminal_ == nullptr || !terminal_->drawing()) return;
  if (!stale_ && drawnGeneration_ == grid_.generation() &&
      drawnCursorVisible_ == grid_.cursorVisible()) {
    return;
  }
  const CursesCalls& k = terminal_->curses();
  WINDOW* screen = *k.stdScr;
  if (stale_) {
    k.clearOk(*k.curScr, TRUE);
    // The cursor may have been shown by someone else meanwhile: make ncurses
    // send the wanted state, not trust the one it remembers.
    k.cursSet(grid_.cursorVisible() ? 0 : 1);
  }
  int rows = std::min(ScreenGrid::kRows, *k.screenLines);
  int columns = std::min(ScreenGrid::kColumns, *k.screenColumns);
  k.wErase(screen);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      auto byte = static_cast<unsigned char>(grid_.cell(r, c));
      // Only plain ASCII is drawn as itself; anything else would be read by
      // the terminal as part of a multibyte character.
      chtype shown = (byte >= 32 && byte < 127) ? byte : '?';
      if (byte == ' ') shown = ' ';
      if (k.wMove(screen, r - 1, c - 1) != ERR) k.wAddCh(screen, shown);
    }
  }
  bool cursorInside = grid_.row() <= rows && grid_.column() <= columns;
  if (grid_.cursorVisible() && cursorInside) {
    k.wMove(screen, grid_.row() - 1, grid_.column() - 1);
    k.cursSet(1);
  } else {
    k.cursSet(0);
  }
  k.wRefresh(screen);
  stale_ = false;
  drawnGeneration_ = grid_.generation();
  drawnCursorVisible_ = grid_.cursorVisible();
}

void HostTextScreen::beep() {
  if (terminal_ != nullptr) terminal_->writeRaw("\a", 1);
}

}  // namespace platform
