// The console channel, the screen places, keys, the joystick and pacing.
#ifndef CARD_GAME_CONSOLE_CONSOLE_H_
#define CARD_GAME_CONSOLE_CONSOLE_H_

#include <string>
#include <string_view>

#include "card_game/platform.h"

namespace felthand {

// The console layer's own record: the services it writes, reads and waits
// through, and what it keeps between calls.
struct Console {
  explicit Console(Platform& services) : platform(services) {}

  Platform& platform;
  float delayFactor = 1.0f;
  // Where the game last moved the cursor or last wrote screen-only text;
  // the cursor goes back there after a clip.
  int placeRow = 1;
  int placeColumn = 1;
  // When the last bell sounded, on the monotonic clock.
  bool belled = false;
  std::uint64_t lastBellMs = 0;
};

// ---- Screen and console channel -------------------------------------------

// Clears the screen; the console channel is the platform's and stays open.
void setUpScreen(Console& console);
// Places the cursor (rows 1-25, columns 1-80); optionally shows it.
void moveCursor(Console& console, int row, int column, bool showCursor = false);
// Blanks the screen and puts the cursor at row 1, column 1.
void clearScreen(Console& console);
// Through the console channel (spoken) and onto the screen at the cursor.
// A line end is CR LF.
void writeSpoken(Console& console, std::string_view text, bool lineEnd);
// Onto the screen only; never spoken.
void writeScreenOnly(Console& console, std::string_view text, bool lineEnd);
// A message of the line editor about a typed answer ("Redo from start"):
// onto the screen only, like the answer's echo, and said by a voice that
// follows the game (speaking mode), never through the console channel.
void writeEditorMessage(Console& console, std::string_view text);
// Repeated information: spoken when `spoken` (the player's speaking of
// repeated information, or a repeat key), else screen only. No line end.
void writeRepeated(Console& console, std::string_view text, bool spoken);
enum class Channel { kSpoken, kScreenOnly };
// The number form: a blank (or minus sign), the digits, a blank.
void writeNumber(Console& console, double number, Channel channel);
// The T key: speaks " Speech toggled please continue", flips
// `speakRepeatedInfo`, erases the confirmation.
void toggleSpeaking(Console& console, bool& speakRepeatedInfo);
// The number form of `number` as text.
std::string numberForm(double number);
// Puts the cursor back at the game's last place (after a clip).
void restoreCursor(Console& console);

// ---- Keys, joystick and pacing --------------------------------------------

struct KeyPress {
  std::string text;  // lower-cased
  float value = 0;   // numeric value of the text as read
  int code = 0;      // last character of the lower-cased text
};

// One waiting key's text, or empty. Never waits.
std::string pollKey(Console& console);
// The latch of joystick button 1 or 2, cleared by the reading.
bool readButton(Console& console, int button);
// The key wait's view of one key text: lower-cased text, value and code.
KeyPress lowerCasedKey(std::string_view keyText);
// Blocks until a key may be waiting or the joystick is due to be read again
// (never spins); for key waits that also read the buttons.
void waitForInputOrButtons(Console& console);
// Discards waiting keys, waits for one and returns it lower-cased.
KeyPress waitForKey(Console& console);
// Discards waiting keys, waits for one key and throws it away.
void waitForAnyKey(Console& console);
// Waits seconds × delayFactor on the clock; keys stay in the buffer.
void pause(Console& console, float seconds);
// Sounds the bell on the terminal (never on the console channel), at most
// once in any tenth of a second on the platform clock; a voice that follows
// the game says "beep".
void beep(Console& console);
// Reads one line typed at the cursor, echoed on the screen only (and by a
// voice that follows the game, character by character, and where no screen
// is drawn as lines for a screen reader), ended by Enter.
// Backspace takes back one character, Esc all of them. At most `maxLength`
// characters are kept; further typing beeps.
std::string readLine(Console& console, std::size_t maxLength = 255);
// Seconds since midnight as the game's clock gives it (single precision).
float secondsSinceMidnight(Console& console);

// ---- Text helpers -----------------------------------------------------------

// The "/D" switch of the command tail (already upper-cased): 1.0 unless set.
float readDelayFactor(std::string_view commandTail);
// A text read as a decimal numeral: leading blanks skipped, optional sign,
// digits with an optional point, stops at the first other character; no
// digits give 0.
double numericValue(std::string_view text);

}  // namespace felthand

#endif  // CARD_GAME_CONSOLE_CONSOLE_H_
