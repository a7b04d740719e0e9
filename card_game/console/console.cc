#include "card_game/console/console.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "card_game/fatal_error.h"
#include "platform/ascii_case.h"

namespace felthand {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kKeyWaitDiscards = 32;
constexpr int kAnyKeyDiscards = 35;

platform::ScreenGrid& grid(Console& console) {
  return console.platform.screen.grid();
}

void rememberPlace(Console& console) {
  console.placeRow = grid(console).row();
  console.placeColumn = grid(console).column();
}

// Hands bytes to the console channel; a refused write ends the program.
void writeToChannel(Console& console, std::string_view bytes) {
  platform::Status status = console.platform.console.write(bytes);
  if (!status.isOk()) {
    std::string name = "Device I/O error";
    if (!status.message().empty()) name += ": " + status.message();
    throw FatalError(name);
  }
}

// Blocks until a key may be waiting; never spins.
void idleUntilKey(Console& console) {
  console.platform.screen.present();
  console.platform.keyboard.waitForInput(-1);
}

// The previous cell in reading order, for erasing an echoed character that
// may have wrapped onto the next row.
void stepBack(platform::ScreenGrid& g) {
  if (g.column() > 1) {
    g.moveCursor(g.row(), g.column() - 1);
  } else if (g.row() > 1) {
    g.moveCursor(g.row() - 1, platform::ScreenGrid::kColumns);
  }
}

}  // namespace

// ---- Screen and console channel -------------------------------------------

void setUpScreen(Console& console) { clearScreen(console); }

void moveCursor(Console& console, int row, int column, bool showCursor) {
  // Text at another place is another line to a listener, even where no
  // line end came before it.
  console.platform.console.endUtterance();
  grid(console).moveCursor(row, column);
  if (showCursor) grid(console).setCursorVisible(true);
  rememberPlace(console);
}

void clearScreen(Console& console) {
  grid(console).clear();
  rememberPlace(console);
  console.platform.screen.present();
}

void writeSpoken(Console& console, std::string_view text, bool lineEnd) {
  std::string bytes(text);
  if (lineEnd) bytes += kLineEnd;
  writeToChannel(console, bytes);
  grid(console).write(bytes);
  console.platform.screen.present();
}

void writeScreenOnly(Console& console, std::string_view text, bool lineEnd) {
  grid(console).write(text);
  if (lineEnd) grid(console).write(kLineEnd);
  rememberPlace(console);
  console.platform.screen.present();
}

void writeEditorMessage(Console& console, std::string_view text) {
  writeScreenOnly(console, text, false);
  console.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kText,
                                   text);
}

void writeRepeated(Console& console, std::string_view text, bool spoken) {
  if (spoken) {
    writeSpoken(console, text, false);
  } else {
    writeScreenOnly(console, text, false);
  }
}

std::string numberForm(double number) {
  std::string digits;
  double magnitude = std::fabs(number);
  if (magnitude == std::floor(magnitude) && magnitude < 1e15) {
    digits = std::to_string(static_cast<long long>(magnitude));
  } else {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.7g", magnitude);
    digits = buffer;
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
      digits.erase(0, 1);  // ".5", as the old number form wrote it
    }
  }
  return (number < 0 ? "-" : " ") + digits + " ";
}

void writeNumber(Console& console, double number, Channel channel) {
  std::string text = numberForm(number);
  if (channel == Channel::kSpoken) {
    writeSpoken(console, text, false);
  } else {
    writeScreenOnly(console, text, false);
  }
}

void toggleSpeaking(Console& console, bool& speakRepeatedInfo) {
  moveCursor(console, 25, 2);
  writeSpoken(console, " Speech toggled please continue", false);
  speakRepeatedInfo = !speakRepeatedInfo;
  moveCursor(console, 25, 2);
  writeScreenOnly(console, std::string(39, ' '), false);
}

void restoreCursor(Console& console) {
  grid(console).moveCursor(console.placeRow, console.placeColumn);
  console.platform.screen.present();
}

// ---- Keys, joystick and pacing --------------------------------------------

std::string pollKey(Console& console) {
  return console.platform.keyboard.pollKey();
}

bool readButton(Console& console, int button) {
  return console.platform.joystick.readButton(button);
}

void waitForInputOrButtons(Console& console) {
  console.platform.screen.present();
  console.platform.keyboard.waitForInput(
      console.platform.joystick.pollIntervalMs());
}

KeyPress lowerCasedKey(std::string_view keyText) {
  KeyPress key;
  key.value = static_cast<float>(numericValue(keyText));
  key.text = platform::toLowerAscii(keyText);
  key.code = key.text.empty() ? 0 : static_cast<unsigned char>(key.text.back());
  return key;
}

KeyPress waitForKey(Console& console) {
  for (int i = 0; i < kKeyWaitDiscards; ++i) pollKey(console);
  std::string text = pollKey(console);
  while (text.empty()) {
    idleUntilKey(console);
    text = pollKey(console);
  }
  return lowerCasedKey(text);
}

void waitForAnyKey(Console& console) {
  std::string text;
  for (int i = 0; i < kAnyKeyDiscards; ++i) text = pollKey(console);
  while (text.empty()) {
    idleUntilKey(console);
    text = pollKey(console);
  }
}

void pause(Console& console, float seconds) {
  console.platform.screen.present();
  float scaled = seconds * console.delayFactor;
  if (!(scaled > 0)) return;
  double ms = std::round(static_cast<double>(scaled) * 1000.0);
  if (ms > 86400000.0) ms = 86400000.0;  // never longer than a day
  console.platform.clock.sleepMs(static_cast<std::uint64_t>(ms));
}

void beep(Console& console) {
  // A paste at a typed answer refuses every key past the limit; one bell per
  // key would ring the terminal a hundred thousand times. Bells closer than
  // this merge into the first.
  constexpr std::uint64_t kBellSpacingMs = 100;
  const std::uint64_t now = console.platform.clock.monotonicMs();
  if (console.belled && now - console.lastBellMs < kBellSpacingMs) return;
  console.belled = true;
  console.lastBellMs = now;
  console.platform.screen.beep();
  // A voice that follows the game may be all the player hears.
  console.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kText,
                                   "beep");
}

std::string readLine(Console& console, std::size_t maxLength) {
  std::string line;
  platform::ScreenGrid& g = grid(console);
  while (true) {
    std::string key = pollKey(console);
    if (key.empty()) {
      idleUntilKey(console);
      continue;
    }
    if (key.size() > 1) continue;  // extended keys do not edit the line
    auto c = static_cast<unsigned char>(key[0]);
    if (c == 13) break;
    // Backspace takes back one character; Esc, as the old line editors
    // did, all of them.
    if (c == 8 || c == 127 || c == 27) {
      std::size_t keep = c == 27 || line.empty() ? 0 : line.size() - 1;
      if (line.size() > keep) {
        for (std::size_t n = line.size() - keep; n > 0; --n) {
          stepBack(g);
          g.write(" ");
          stepBack(g);
        }
        line.resize(keep);
        rememberPlace(console);
        console.platform.screen.present();
        console.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kKey,
                                         c == 27 ? "clear" : "backspace");
        console.platform.console.showTypedAnswer(line);
      }
      continue;
    }
    if (line.size() >= maxLength) {
      beep(console);
      continue;
    }
    line.push_back(static_cast<char>(c));
    // Control characters are kept in the line but shown as a blank.
    writeScreenOnly(
        console, c < 32 ? std::string_view(" ") : std::string_view(key), false);
    // The echo is never spoken through the console channel; a voice says
    // the character as a speech program echoes typed keys.
    console.platform.console.sayOnly(
        platform::ConsoleChannel::Spoken::kCharacter, key);
    console.platform.console.showTypedAnswer(line);
  }
  return line;
}

float secondsSinceMidnight(Console& console) {
  std::int32_t hundredths = console.platform.clock.hundredthsSinceMidnight();
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

// ---- Text helpers -----------------------------------------------------------

float readDelayFactor(std::string_view commandTail) {
  std::size_t at = commandTail.find("/D");
  if (at == std::string_view::npos) return 1.0f;
  std::string_view digits = commandTail.substr(at + 2, 4);
  float factor = static_cast<float>(numericValue(digits)) / 100.0f;
  if (factor < 0.01f) factor = 1.0f;
  return factor;
}

double numericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string numeral;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    numeral.push_back(text[i++]);
  }
  bool sawDigit = false;
  bool sawPoint = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      sawDigit = true;
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      break;
    }
    numeral.push_back(c);
  }
  if (!sawDigit) return 0.0;
  // from_chars takes no leading '+' and ignores the locale.
  std::string_view digits = numeral;
  bool negative = false;
  if (digits[0] == '+' || digits[0] == '-') {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  double value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(),
                                value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity when the whole part has
    // a digit other than 0, else 0.
    std::string_view whole = digits.substr(0, digits.find('.'));
    value =
        whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

}  // namespace felthand
