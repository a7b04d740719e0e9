// The 80x25 text screen: a grid of character cells with a cursor.
#ifndef PLATFORM_TEXT_SCREEN_H_
#define PLATFORM_TEXT_SCREEN_H_

#include <array>
#include <string>
#include <string_view>

namespace platform {

// The in-memory grid. Rows and columns are 1-based, as the game places text.
// Writing follows the old text-mode teletype rules:
//   - a printable byte fills the cell at the cursor and moves it right; past
//     column 80 the cursor wraps to column 1 of the next row;
//   - CR moves to column 1; LF moves down one row;
//   - moving down from row 25 scrolls the grid up one row;
//   - BS moves one column left (not past column 1); BEL writes nothing;
//   - every other control byte is shown as a blank cell.
class ScreenGrid {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  ScreenGrid() { clear(); }

  // Blanks every cell and puts the cursor at row 1, column 1.
  void clear();
  // Places the cursor; values outside the screen are clamped to it.
  void moveCursor(int row, int column);
  void write(std::string_view text);

  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  char cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  // One row as 80 characters.
  std::string rowText(int row) const;
  // One row without its trailing blanks.
  std::string trimmedRow(int row) const;
  // Increases on every change; lets a view redraw only when needed.
  unsigned long generation() const { return generation_; }

 private:
  void lineFeed();

  std::array<std::array<char, kColumns>, kRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = true;
  unsigned long generation_ = 0;
};

// The screen service: the grid plus whatever shows it to a person.
class TextScreen {
 public:
  virtual ~TextScreen() = default;

  // The grid every write lands on.
  virtual ScreenGrid& grid() = 0;
  // Shows the grid's current state to the user (draws the terminal). Called
  // after a batch of writes; a screen that is not drawn does nothing.
  virtual void present() = 0;
  // Sounds the terminal bell. Never touches the console channel.
  virtual void beep() = 0;
};

}  // namespace platform

#endif  // PLATFORM_TEXT_SCREEN_H_
