#include "platform/host_text_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/curses_calls.h"
#include "platform/screen_reader_lines.h"

namespace platform {

void HostTextScreen::present() {
  if (terminal_ == nullptr || !terminal_->drawing()) return;
  // A notice stays until the game writes to the table again, which is then
  // drawn over it.
  if (!notice_.empty() && grid_.generation() != noticeGeneration_) {
    notice_.clear();
  }
  const bool noticeDue = !notice_.empty() && !noticeDrawn_;
  if (!stale_ && !noticeDue && drawnGeneration_ == grid_.generation() &&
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
  if (!notice_.empty()) {
    drawNotice();
    noticeDrawn_ = true;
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

void HostTextScreen::showNotice(std::string_view text) {
  if (terminal_ == nullptr || !terminal_->drawing()) return;
  notice_.assign(text);
  noticeGeneration_ = grid_.generation();
  noticeDrawn_ = false;
  present();
}

void HostTextScreen::drawNotice() {
  const CursesCalls& k = terminal_->curses();
  WINDOW* screen = *k.stdScr;
  const int columns = *k.screenColumns;
  const int lines = *k.screenLines;
  if (columns <= 0 || lines <= 0) return;
  // Broken between words to the terminal's width, as screen-reader lines
  // are, and set on the bottom rows.
  std::vector<std::string> rows;
  const std::string broken = ScreenReaderLines(columns).notice(notice_);
  for (std::size_t at = 0; at < broken.size();) {
    std::size_t end = broken.find("\r\n", at);
    if (end == std::string::npos) end = broken.size();
    rows.push_back(broken.substr(at, end - at));
    at = end + 2;
  }
  const int count = std::min(static_cast<int>(rows.size()), lines);
  for (int i = 0; i < count; ++i) {
    const std::string& row = rows[rows.size() - count + i];
    const int y = lines - count + i;
    for (int x = 0; x < columns; ++x) {
      const chtype shown = x < static_cast<int>(row.size())
                               ? static_cast<unsigned char>(row[x])
                               : ' ';
      if (k.wMove(screen, y, x) != ERR) k.wAddCh(screen, shown);
    }
  }
}

void HostTextScreen::beep() {
  if (terminal_ != nullptr) terminal_->writeRaw("\a", 1);
}

}  // namespace platform
