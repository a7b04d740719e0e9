#include "platform/host_key_map.h"

#include <curses.h>

#include "platform/keyboard.h"

namespace platform {
namespace {

std::string extended(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

}  // namespace

std::string keyTextForCursesKey(int key) {
  if (key >= 0 && key <= 255) {
    // Terminals send DEL for the Backspace key.
    if (key == 127) return std::string(1, '\b');
    return std::string(1, static_cast<char>(key));
  }
  if (key >= KEY_F(1) && key <= KEY_F(10)) {
    return extended(scan::kF1 + (key - KEY_F(1)));
  }
  switch (key) {
    case KEY_F(11):
      return extended(scan::kF11);
    case KEY_F(12):
      return extended(scan::kF12);
    case KEY_HOME:
    case KEY_A1:
      return extended(scan::kHome);
    case KEY_UP:
      return extended(scan::kUp);
    case KEY_PPAGE:
    case KEY_A3:
      return extended(scan::kPageUp);
    case KEY_LEFT:
      return extended(scan::kLeft);
    case KEY_RIGHT:
      return extended(scan::kRight);
    case KEY_END:
    case KEY_C1:
      return extended(scan::kEnd);
    case KEY_DOWN:
      return extended(scan::kDown);
    case KEY_NPAGE:
    case KEY_C3:
      return extended(scan::kPageDown);
    case KEY_IC:
      return extended(scan::kInsert);
    case KEY_DC:
      return extended(scan::kDelete);
    case KEY_ENTER:
      return std::string(1, '\r');
    case KEY_BACKSPACE:
      return std::string(1, '\b');
    case KEY_BTAB:
      return extended(15);  // Shift-Tab
    case KEY_B2:
      return extended(76);  // the keypad's centre key
    default:
      return "";
  }
}

std::string altKeyText(int key) {
  // Scan codes of the letter keys, a to z.
  static constexpr unsigned char kLetters[26] = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (key >= 'a' && key <= 'z') return extended(kLetters[key - 'a']);
  if (key >= 'A' && key <= 'Z') return extended(kLetters[key - 'A']);
  if (key >= '1' && key <= '9') return extended(120 + (key - '1'));
  if (key == '0') return extended(129);
  return "";
}

}  // namespace platform
