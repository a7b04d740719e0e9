/*
 * Checks the grid's cursor rules: wrapping past column 80, scrolling from row 25, clamping of
 * out-of-range moves, and control bytes.
 */
#include <gtest/gtest.h>

#include "platform/text_screen.h"

namespace platform {
namespace {

TEST(ScreenGridTest, WritesAtCursorAndWrapsAtColumn80) {
  ScreenGrid g;
  g.moveCursor(3, 78);
  g.write("abcde");
  // Columns 78 to 80 take abc, and the d wraps to row 4.
  EXPECT_EQ(g.trimmedRow(3).substr(77), "abc");
  EXPECT_EQ(g.trimmedRow(4), "de");
  EXPECT_EQ(g.row(), 4);
  EXPECT_EQ(g.column(), 3);
}

TEST(ScreenGridTest, LineEndOnLastRowScrollsUp) {
  ScreenGrid g;
  g.moveCursor(1, 1);
  g.write("top");
  g.moveCursor(25, 1);
  g.write("bottom\r\n");
  EXPECT_EQ(g.trimmedRow(1), "");
  EXPECT_EQ(g.trimmedRow(24), "bottom");
  EXPECT_EQ(g.trimmedRow(25), "");
  EXPECT_EQ(g.row(), 25);
  EXPECT_EQ(g.column(), 1);
}

TEST(ScreenGridTest, ControlBytesNeverLeaveTheGrid) {
  ScreenGrid g;
  g.moveCursor(0, 200);
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.column(), 80);
  g.moveCursor(2, 1);
  g.write(std::string("a\bb\x07\x01", 5));
  EXPECT_EQ(g.trimmedRow(2), "b");
  // From column 3, 78 x's end row 2; the other 9922 fill 124 whole rows and 2 cells, so the cursor
  // ends at column 3.
  std::string longText(10000, 'x');
  g.write(longText);  // scrolls many times, stays in bounds
  EXPECT_EQ(g.row(), 25);
  EXPECT_EQ(g.column(), 3);  // the \x01 took a blank cell
  EXPECT_EQ(g.trimmedRow(25), "xx");
  EXPECT_EQ(g.trimmedRow(24), std::string(80, 'x'));
}

}  // namespace
}  // namespace platform
