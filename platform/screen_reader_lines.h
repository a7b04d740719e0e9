// The console stream as plain lines for a terminal screen reader: the
// game's places on the 80x25 screen become line ends, and long lines break
// at a blank.
#ifndef PLATFORM_SCREEN_READER_LINES_H_
#define PLATFORM_SCREEN_READER_LINES_H_

#include <string>
#include <string_view>

namespace platform {

class ScreenReaderLines {
 public:
  // Lines are broken to fit `width` columns (at least 10).
  explicit ScreenReaderLines(int width) { setWidth(width); }
  void setWidth(int width) { width_ = width < 10 ? 10 : width; }

  // The bytes for the terminal when the game writes `text` at screen row
  // `row`, column `column` (where the cursor is before the text). A new
  // line starts when the text does not continue where the previous one
  // left the cursor: on another row, or back on the same one. Only CR LF
  // and printable characters are passed on.
  std::string format(std::string_view text, int row, int column);

  // The bytes for a line of the host's own (a report, not part of the
  // game's stream): it starts on a fresh line and ends its line, so that a
  // screen reader reads it whole and apart from the game's lines. A line of
  // the game's it cuts is shown again after it, so that the line's next text
  // completes it there, as if the notice had come before the line.
  std::string notice(std::string_view text);

  // The bytes that show the answer being typed as `answer` now stands: it
  // goes on the current line after a blank (or opens a line), continues on
  // a new line where the width is reached, and loses characters to
  // Backspace ("\b \b"). Taking back characters of an earlier line of the
  // answer, or a notice in between, shows the answer anew on a line of its
  // own. The next text of the game starts a new line.
  std::string typedAnswer(std::string_view answer);

 private:
  void putWord(std::string& out);
  void endLine(std::string& out);
  // The answer's echo is over: the next text starts a line.
  void finishAnswer(std::string& out);

  int width_ = 80;
  // Where the previous text left the game's cursor (0: nothing written).
  int row_ = 0;
  int column_ = 0;
  // Characters on the terminal's current line, and blanks held back until
  // the next word shows whether they are needed.
  int lineLength_ = 0;
  int heldBlanks_ = 0;
  std::string word_;
  // The game's text on the terminal's current line, as shown.
  std::string gameLine_;
  // The answer being typed as shown, and how many of its characters are on
  // the terminal's current line.
  bool answering_ = false;
  std::string answerShown_;
  int answerOnLine_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_SCREEN_READER_LINES_H_
