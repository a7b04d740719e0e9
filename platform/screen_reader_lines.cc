#include "platform/screen_reader_lines.h"

#include "platform/text_screen.h"

namespace platform {

std::string ScreenReaderLines::format(std::string_view text, int row,
                                      int column) {
  std::string out;
  bool continues =
      row == row_ && column >= column_ && (row_ != 0 || column_ != 0);
  if (!continues && (lineLength_ > 0 || !word_.empty())) endLine(out);
  row_ = row;
  column_ = column;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      column_ = 1;
    } else if (byte == '\n') {
      endLine(out);
      if (row_ < ScreenGrid::kRows) ++row_;
    } else if (byte == ' ') {
      putWord(out);
      ++heldBlanks_;
      ++column_;
    } else if (byte >= 32 && byte != 127) {
      word_ += c;
      ++column_;
    }
    if (column_ > ScreenGrid::kColumns) {
      column_ = 1;
      if (row_ < ScreenGrid::kRows) ++row_;
    }
  }
  putWord(out);
  return out;
}

std::string ScreenReaderLines::notice(std::string_view text) {
  std::string out;
  // Blanks the game's line opens with wait for its next word: kept.
  int gameIndent = 0;
  if (lineLength_ > 0 || !word_.empty()) {
    endLine(out);
  } else {
    gameIndent = heldBlanks_;
    heldBlanks_ = 0;
  }
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      putWord(out);
      ++heldBlanks_;
    } else if (byte >= 32 && byte != 127) {
      word_ += c;
    }
  }
  endLine(out);
  heldBlanks_ = gameIndent;
  return out;
}

void ScreenReaderLines::putWord(std::string& out) {
  if (word_.empty()) return;
  int length = static_cast<int>(word_.size());
  if (lineLength_ > 0 && lineLength_ + heldBlanks_ + length > width_) {
    out += "\r\n";
    lineLength_ = 0;
    heldBlanks_ = 0;
  }
  // Blanks that open a line are the game's indent, kept while they fit.
  if (lineLength_ + heldBlanks_ + length > width_) heldBlanks_ = 0;
  out.append(static_cast<std::size_t>(heldBlanks_), ' ');
  lineLength_ += heldBlanks_;
  heldBlanks_ = 0;
  // A word longer than a whole line has to be cut.
  while (length > width_ - lineLength_ && lineLength_ == 0) {
    out.append(word_, 0, static_cast<std::size_t>(width_));
    out += "\r\n";
    word_.erase(0, static_cast<std::size_t>(width_));
    length = static_cast<int>(word_.size());
  }
  out += word_;
  lineLength_ += length;
  word_.clear();
}

void ScreenReaderLines::endLine(std::string& out) {
  putWord(out);
  out += "\r\n";
  lineLength_ = 0;
  heldBlanks_ = 0;
}

}  // namespace platform
