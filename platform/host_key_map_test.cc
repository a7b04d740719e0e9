#include "platform/host_key_map.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string ext(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

TEST(KeyTextForCursesKeyTest, MapsTerminalKeysToPcKeyTexts) {
  struct Case {
    int key;
    std::string text;
  };
  const Case cases[] = {
      {'a', "a"},
      {'Y', "Y"},
      {'5', "5"},
      {' ', " "},
      {'\r', "\r"},
      {'\n', "\n"},  // Ctrl-J stays a line feed
      {'\t', "\t"},
      {27, "\x1b"},
      {127, "\b"},  // the Backspace key sends DEL
      {8, "\b"},
      {200, std::string(1, static_cast<char>(200))},
      {0, std::string(1, '\0')},
      {KEY_ENTER, "\r"},
      {KEY_BACKSPACE, "\b"},
      {KEY_F(1), ext(59)},
      {KEY_F(5), ext(63)},
      {KEY_F(10), ext(68)},
      {KEY_F(11), ext(133)},
      {KEY_F(12), ext(134)},
      {KEY_HOME, ext(71)},
      {KEY_UP, ext(72)},
      {KEY_PPAGE, ext(73)},
      {KEY_LEFT, ext(75)},
      {KEY_RIGHT, ext(77)},
      {KEY_END, ext(79)},
      {KEY_DOWN, ext(80)},
      {KEY_NPAGE, ext(81)},
      {KEY_IC, ext(82)},
      {KEY_DC, ext(83)},
      {KEY_A1, ext(71)},  // keypad corners
      {KEY_A3, ext(73)},
      {KEY_C1, ext(79)},
      {KEY_C3, ext(81)},
      {KEY_B2, ext(76)},
      {KEY_BTAB, ext(15)},
      // No PC equivalent: dropped.
      {KEY_F(13), ""},
      {KEY_MOUSE, ""},
      {KEY_RESIZE, ""},
      {-1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyTextForCursesKey(c.key), c.text) << "key " << c.key;
  }
}

TEST(AltKeyTextTest, LettersAndDigitsGetTheirScanCodes) {
  struct Case {
    int key;
    std::string text;
  };
  const Case cases[] = {
      {'q', ext(16)},
      {'p', ext(25)},
      {'a', ext(30)},
      {'l', ext(38)},
      {'z', ext(44)},
      {'m', ext(50)},
      {'x', ext(45)},
      {'X', ext(45)},
      {'E', ext(18)},
      {'1', ext(120)},
      {'9', ext(128)},
      {'0', ext(129)},
      // Not an Alt combination the PC reports: Esc and the key stay apart.
      {27, ""},
      {' ', ""},
      {'[', ""},
      {KEY_UP, ""},
      {'\r', ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(altKeyText(c.key), c.text) << "key " << c.key;
  }
}

}  // namespace
}  // namespace platform
