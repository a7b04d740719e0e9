#include "card_game/console/console.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace felthand {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kKeyWaitDiscards = 32;
constexpr int kAnyKeyDiscards = 35;

platform::ScreenGrid& grid(Game& game) { return game.platform.screen.grid(); }

void rememberPlace(Game& game) {
  game.console.placeRow = grid(game).row();
  game.console.placeColumn = grid(game).column();
}

// Hands bytes to the console channel; a refused write ends the program.
void writeToChannel(Game& game, std::string_view bytes) {
  platform::Status status = game.platform.console.write(bytes);
  if (!status.isOk()) {
    std::string name = "Device I/O error";
    if (!status.message().empty()) name += ": " + status.message();
    throw FatalError(name);
  }
}

// Blocks until a key may be waiting; never spins.
void idleUntilKey(Game& game) {
  game.platform.screen.present();
  game.platform.keyboard.waitForInput(-1);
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

void setUpScreen(Game& game) { clearScreen(game); }

void moveCursor(Game& game, int row, int column, bool showCursor) {
  // Text at another place is another line to a listener, even where no
  // line end came before it.
  game.platform.console.endUtterance();
  grid(game).moveCursor(row, column);
  if (showCursor) grid(game).setCursorVisible(true);
  rememberPlace(game);
}

void clearScreen(Game& game) {
  grid(game).clear();
  rememberPlace(game);
  game.platform.screen.present();
}

void writeSpoken(Game& game, std::string_view text, bool lineEnd) {
  std::string bytes(text);
  if (lineEnd) bytes += kLineEnd;
  writeToChannel(game, bytes);
  grid(game).write(bytes);
  game.platform.screen.present();
}

void writeScreenOnly(Game& game, std::string_view text, bool lineEnd) {
  grid(game).write(text);
  if (lineEnd) grid(game).write(kLineEnd);
  rememberPlace(game);
  game.platform.screen.present();
}

void writeEditorMessage(Game& game, std::string_view text) {
  writeScreenOnly(game, text, false);
  game.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kText, text);
}

void writeRepeated(Game& game, std::string_view text) {
  if (game.session.speakRepeatedInfo) {
    writeSpoken(game, text, false);
  } else {
    writeScreenOnly(game, text, false);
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

void writeNumber(Game& game, double number, Channel channel) {
  std::string text = numberForm(number);
  if (channel == Channel::kSpoken) {
    writeSpoken(game, text, false);
  } else {
    writeScreenOnly(game, text, false);
  }
}

void toggleSpeaking(Game& game) {
  moveCursor(game, 25, 2);
  writeSpoken(game, " Speech toggled please continue", false);
  game.session.speakRepeatedInfo = !game.session.speakRepeatedInfo;
  moveCursor(game, 25, 2);
  writeScreenOnly(game, std::string(39, ' '), false);
}

void restoreCursor(Game& game) {
  grid(game).moveCursor(game.console.placeRow, game.console.placeColumn);
  game.platform.screen.present();
}

// ---- Keys, joystick and pacing --------------------------------------------

std::string pollKey(Game& game) { return game.platform.keyboard.pollKey(); }

bool readButton(Game& game, int button) {
  return game.platform.joystick.readButton(button);
}

void waitForInputOrButtons(Game& game) {
  game.platform.screen.present();
  game.platform.keyboard.waitForInput(game.platform.joystick.pollIntervalMs());
}

KeyPress lowerCasedKey(std::string_view keyText) {
  KeyPress key;
  key.value = static_cast<float>(numericValue(keyText));
  key.text = toLowerAscii(keyText);
  key.code = key.text.empty() ? 0 : static_cast<unsigned char>(key.text.back());
  return key;
}

KeyPress waitForKey(Game& game) {
  for (int i = 0; i < kKeyWaitDiscards; ++i) pollKey(game);
  std::string text = pollKey(game);
  while (text.empty()) {
    idleUntilKey(game);
    text = pollKey(game);
  }
  return lowerCasedKey(text);
}

void waitForAnyKey(Game& game) {
  std::string text;
  for (int i = 0; i < kAnyKeyDiscards; ++i) text = pollKey(game);
  while (text.empty()) {
    idleUntilKey(game);
    text = pollKey(game);
  }
}

void pause(Game& game, float seconds) {
  game.platform.screen.present();
  float scaled = seconds * game.console.delayFactor;
  if (!(scaled > 0)) return;
  double ms = std::round(static_cast<double>(scaled) * 1000.0);
  if (ms > 86400000.0) ms = 86400000.0;  // never longer than a day
  game.platform.clock.sleepMs(static_cast<std::uint64_t>(ms));
}

void beep(Game& game) {
  game.platform.screen.beep();
  // A voice that follows the game may be all the player hears.
  game.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kText,
                                "beep");
}

std::string readLine(Game& game, std::size_t maxLength) {
  std::string line;
  platform::ScreenGrid& g = grid(game);
  while (true) {
    std::string key = pollKey(game);
    if (key.empty()) {
      idleUntilKey(game);
      continue;
    }
    if (key.size() > 1) continue;  // extended keys do not edit the line
    auto c = static_cast<unsigned char>(key[0]);
    if (c == 13) break;
    if (c == 8 || c == 127) {
      if (!line.empty()) {
        line.pop_back();
        stepBack(g);
        g.write(" ");
        stepBack(g);
        rememberPlace(game);
        game.platform.screen.present();
        game.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kKey,
                                      "backspace");
      }
      continue;
    }
    if (line.size() >= maxLength) {
      beep(game);
      continue;
    }
    line.push_back(static_cast<char>(c));
    // Control characters are kept in the line but shown as a blank.
    writeScreenOnly(
        game, c < 32 ? std::string_view(" ") : std::string_view(key), false);
    // The echo is never spoken through the console channel; a voice says
    // the character as a speech program echoes typed keys.
    game.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kCharacter,
                                  key);
  }
  return line;
}

float secondsSinceMidnight(Game& game) {
  std::int32_t hundredths = game.platform.clock.hundredthsSinceMidnight();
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

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace felthand
