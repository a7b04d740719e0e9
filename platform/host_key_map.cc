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
  if (key >= KEY_F(1) && key <= KEY_F(10)) {
    return extended(104 + (key - KEY_F(1)));
  }
  switch (key) {
    case '0':
      return extended(129);
    case '-':
      return extended(130);
    case '=':
      return extended(131);
    case '[':
      return extended(26);
    case ']':
      return extended(27);
    case ';':
      return extended(39);
    case '\'':
      return extended(40);
    case '`':
      return extended(41);
    case '\\':
      return extended(43);
    case ',':
      return extended(51);
    case '.':
      return extended(52);
    case '/':
      return extended(53);
    case ' ':
      return " ";
    case 27:
      return extended(1);
    case 127:
    case 8:
    case KEY_BACKSPACE:
      return extended(14);
    case '\r':
    case KEY_ENTER:
      return extended(28);
    case '\t':
      return extended(165);
    case KEY_F(11):
      return extended(139);
    case KEY_F(12):
      return extended(140);
    case KEY_HOME:
      return extended(151);
    case KEY_UP:
      return extended(152);
    case KEY_PPAGE:
      return extended(153);
    case KEY_LEFT:
      return extended(155);
    case KEY_RIGHT:
      return extended(157);
    case KEY_END:
      return extended(159);
    case KEY_DOWN:
      return extended(160);
    case KEY_NPAGE:
      return extended(161);
    case KEY_IC:
      return extended(162);
    case KEY_DC:
      return extended(163);
    default:
      return "";
  }
}

namespace {

using State = KeyDecoder::State;

// The bytes after Esc that open a control string: DCS, SOS, OSC, PM, APC.
bool opensString(int key) {
  return key == 'P' || key == 'X' || key == ']' || key == '^' || key == '_';
}

// Ends of a control string besides ESC \: BEL, and CAN and SUB, which
// cancel it.
bool endsString(int key) { return key == 7 || key == 0x18 || key == 0x1a; }

// The most parameter bytes a control sequence is given before what came is
// taken as no sequence at all.
constexpr int kLongestControlSequence = 64;

std::string settle(KeyDecoder& decoder, std::string text = "") {
  decoder = KeyDecoder{};
  return text;
}

std::string afterEscape(KeyDecoder& decoder, int key) {
  if (key == '[' || key == 'O' || opensString(key)) {
    decoder.state = State::kIntroducer;
    decoder.introducer = key;
    return "";
  }
  if (key == KEY_MOUSE) {
    decoder.state = State::kMouseStart;
    return "";
  }
  return settle(decoder, altKeyText(key));
}

}  // namespace

std::string decodeKey(KeyDecoder& decoder, int key) {
  const bool none = key == kNoMoreInput;
  switch (decoder.state) {
    case State::kIdle:
      if (none) return "";
      if (key == 27) {
        decoder.state = State::kEscape;
        return "";
      }
      if (key == KEY_MOUSE) {
        decoder.state = State::kMouseStart;
        return "";
      }
      return keyTextForCursesKey(key);
    case State::kEscape:
      if (none) return settle(decoder, "\x1b");
      if (key == 27) {
        decoder.state = State::kDoubleEscape;
        return "";
      }
      return afterEscape(decoder, key);
    case State::kDoubleEscape:
      // Esc pressed twice within the escape delay is still Esc.
      if (none) return settle(decoder, "\x1b");
      if (key == 27) return "";
      return afterEscape(decoder, key);
    case State::kIntroducer:
      // Nothing after it: the player pressed Alt with that key.
      if (none) return settle(decoder, altKeyText(decoder.introducer));
      if (decoder.introducer == 'O') return settle(decoder);  // SS3 and one
      if (decoder.introducer == '[') {
        if (key == 'M') {
          // X10 mouse report: ESC [ M and three bytes.
          decoder.state = State::kMouseBytes;
          decoder.count = 3;
          return "";
        }
        decoder.state = State::kControlSequence;
        return decodeKey(decoder, key);
      }
      decoder.state = State::kString;
      return decodeKey(decoder, key);
    case State::kControlSequence:
      if (none) return settle(decoder);
      if (key >= '@' && key <= '~') return settle(decoder);
      if (key >= ' ' && key <= '?' &&
          ++decoder.count <= kLongestControlSequence) {
        return "";
      }
      // Not a control sequence after all: what follows is read afresh.
      settle(decoder);
      return decodeKey(decoder, key);
    case State::kString:
      if (none || endsString(key)) return settle(decoder);
      if (key == 27) decoder.state = State::kStringEscape;
      return "";
    case State::kStringEscape:
      if (key == '\\') return settle(decoder);
      // An Esc that is not the string terminator ends the string and starts
      // something new, so the player's Esc always gets out.
      decoder = KeyDecoder{};
      decoder.state = State::kEscape;
      return decodeKey(decoder, key);
    case State::kMouseStart:
      if (none) return settle(decoder);
      if (key == '<') {
        // SGR mouse report: parameters up to "M" or "m".
        decoder.state = State::kControlSequence;
        return "";
      }
      if ((key >= '0' && key <= '9') || key == ';') {
        // The same, where the terminal description's mouse key already
        // holds the "<".
        decoder.state = State::kControlSequence;
        return decodeKey(decoder, key);
      }
      decoder.state = State::kMouseBytes;
      decoder.count = 2;
      return "";
    case State::kMouseBytes:
      if (none || --decoder.count == 0) return settle(decoder);
      return "";
  }
  return settle(decoder);
}

bool midSequence(const KeyDecoder& decoder) {
  return decoder.state != State::kIdle && decoder.state != State::kEscape &&
         decoder.state != State::kDoubleEscape;
}

}  // namespace platform
