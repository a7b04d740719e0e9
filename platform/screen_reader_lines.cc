#include "platform/screen_reader_lines.h"

#include "platform/text_screen.h"

namespace platform {

std::string ScreenReaderLines::format(std::string_view text, int row,
                                      int column) {
  std::string out;
  finishAnswer(out);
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
  const std::size_t lastBreak = out.rfind("\r\n");
  if (lastBreak == std::string::npos) {
    gameLine_ += out;
  } else {
    gameLine_.assign(out, lastBreak + 2);
  }
  return out;
}

std::string ScreenReaderLines::notice(std::string_view text) {
  std::string out;
  // An answer being typed is shown again after the notice, whole.
  const bool answering = answering_;
  finishAnswer(out);
  // A line of the game's the notice cuts is shown again after it, blanks
  // held for its next word included; blanks a line opens with wait for
  // their word as they are.
  const int gameBlanks = heldBlanks_;
  if (lineLength_ > 0 || !word_.empty()) endLine(out);
  heldBlanks_ = 0;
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
  out += gameLine_;
  lineLength_ = static_cast<int>(gameLine_.size());
  heldBlanks_ = gameBlanks;
  answering_ = answering;
  return out;
}

std::string ScreenReaderLines::typedAnswer(std::string_view answer) {
  std::string out;
  if (!answering_) {
    answering_ = true;
    answerShown_.clear();
    answerOnLine_ = 0;
    putWord(out);
    // After the question, one blank apart; else at the line's start.
    if (lineLength_ > 0) {
      if (lineLength_ + 1 < width_) {
        out += ' ';
        ++lineLength_;
      } else {
        out += "\r\n";
        lineLength_ = 0;
      }
    }
    heldBlanks_ = 0;
  }
  std::size_t keep = 0;
  while (keep < answer.size() && keep < answerShown_.size() &&
         answer[keep] == answerShown_[keep]) {
    ++keep;
  }
  const std::size_t erase = answerShown_.size() - keep;
  if (erase > static_cast<std::size_t>(answerOnLine_)) {
    // Backspace cannot go back to an earlier line: the answer anew.
    if (lineLength_ > 0) out += "\r\n";
    lineLength_ = 0;
    answerOnLine_ = 0;
    answerShown_.clear();
    keep = 0;
  } else {
    for (std::size_t n = 0; n < erase; ++n) out += "\b \b";
    lineLength_ -= static_cast<int>(erase);
    answerOnLine_ -= static_cast<int>(erase);
    answerShown_.resize(keep);
  }
  for (std::size_t i = keep; i < answer.size(); ++i) {
    if (lineLength_ >= width_) {
      out += "\r\n";
      lineLength_ = 0;
      answerOnLine_ = 0;
    }
    // Only printable characters reach the terminal.
    auto byte = static_cast<unsigned char>(answer[i]);
    char shown = byte >= 32 && byte != 127 ? answer[i] : ' ';
    out += shown;
    answerShown_ += answer[i];
    ++lineLength_;
    ++answerOnLine_;
  }
  return out;
}

void ScreenReaderLines::finishAnswer(std::string& out) {
  if (!answering_) return;
  answering_ = false;
  answerShown_.clear();
  answerOnLine_ = 0;
  if (lineLength_ > 0) out += "\r\n";
  lineLength_ = 0;
  heldBlanks_ = 0;
  gameLine_.clear();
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
