/*
 * Keeps the 80x25 grid of characters with a 1-based cursor that write() fills as a teletype would:
 * carriage return, line feed, backspace, wrapping past the last column and scrolling on the last
 * row. Each clear, moveCursor and write bumps generation_, the count a drawer compares to see that
 * something changed.
 */
#include <algorithm>

#include "platform/text_screen.h"

namespace platform {

void ScreenGrid::clear() {
  for (auto& r : cells_) r.fill(' ');
  row_ = 1;
  column_ = 1;
  ++generation_;
}

void ScreenGrid::moveCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  ++generation_;
}

void ScreenGrid::lineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // On the last row the cursor stays put and every row moves up one, losing the top row.
  for (int r = 0; r + 1 < kRows; ++r) cells_[r] = cells_[r + 1];
  cells_[kRows - 1].fill(' ');
}

void ScreenGrid::write(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      column_ = 1;
    } else if (byte == '\n') {
      lineFeed();
    } else if (byte == '\b') {
      if (column_ > 1) --column_;
    } else if (byte == 7) {
      // The bell is sounded by the screen service, never drawn.
    } else {
      cells_[row_ - 1][column_ - 1] = (byte < 32 || byte == 127) ? ' ' : c;
      ++column_;
      if (column_ > kColumns) {
        column_ = 1;
        lineFeed();
      }
    }
  }
  ++generation_;
}

std::string ScreenGrid::rowText(int row) const {
  const auto& r = cells_[row - 1];
  return std::string(r.begin(), r.end());
}

std::string ScreenGrid::trimmedRow(int row) const {
  std::string s = rowText(row);
  // An all-blank row gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace platform
