// The console channel, the screen places, keys, the joystick and pacing.
#ifndef CARD_GAME_CONSOLE_CONSOLE_H_
#define CARD_GAME_CONSOLE_CONSOLE_H_

#include <string>
#include <string_view>

#include "card_game/game.h"

namespace felthand {

// ---- Screen and console channel -------------------------------------------

// Clears the screen; the console channel is the platform's and stays open.
void setUpScreen(Game& game);
// Places the cursor (rows 1-25, columns 1-80); optionally shows it.
void moveCursor(Game& game, int row, int column, bool showCursor = false);
// Blanks the screen and puts the cursor at row 1, column 1.
void clearScreen(Game& game);
// Through the console channel (spoken) and onto the screen at the cursor.
// A line end is CR LF.
void writeSpoken(Game& game, std::string_view text, bool lineEnd);
// Onto the screen only; never spoken.
void writeScreenOnly(Game& game, std::string_view text, bool lineEnd);
// A message of the line editor about a typed answer ("Redo from start"):
// onto the screen only, like the answer's echo, and said by a voice that
// follows the game (speaking mode), never through the console channel.
void writeEditorMessage(Game& game, std::string_view text);
// Spoken while speakRepeatedInfo is on, else screen only. No line end.
void writeRepeated(Game& game, std::string_view text);
enum class Channel { kSpoken, kScreenOnly };
// The number form: a blank (or minus sign), the digits, a blank.
void writeNumber(Game& game, double number, Channel channel);
// The T key: speaks " Speech toggled please continue", flips
// speakRepeatedInfo, erases the confirmation.
void toggleSpeaking(Game& game);
// The number form of `number` as text.
std::string numberForm(double number);
// Puts the cursor back at the game's last place (after a clip).
void restoreCursor(Game& game);

// ---- Keys, joystick and pacing --------------------------------------------

struct KeyPress {
  std::string text;  // lower-cased
  float value = 0;   // numeric value of the text as read
  int code = 0;      // last character of the lower-cased text
};

// One waiting key's text, or empty. Never waits.
std::string pollKey(Game& game);
// The latch of joystick button 1 or 2, cleared by the reading.
bool readButton(Game& game, int button);
// The key wait's view of one key text: lower-cased text, value and code.
KeyPress lowerCasedKey(std::string_view keyText);
// Blocks until a key may be waiting or the joystick is due to be read again
// (never spins); for key waits that also read the buttons.
void waitForInputOrButtons(Game& game);
// Discards waiting keys, waits for one and returns it lower-cased.
KeyPress waitForKey(Game& game);
// Discards waiting keys, waits for one key and throws it away.
void waitForAnyKey(Game& game);
// Waits seconds × delayFactor on the clock; keys stay in the buffer.
void pause(Game& game, float seconds);
// Sounds the bell on the terminal (never on the console channel); a voice
// that follows the game says "beep".
void beep(Game& game);
// Reads one line typed at the cursor, echoed on the screen only (and by a
// voice that follows the game, character by character), ended by Enter.
// Backspace edits. At most `maxLength` characters are kept; further
// typing beeps.
std::string readLine(Game& game, std::size_t maxLength = 255);
// Seconds since midnight as the game's clock gives it (single precision).
float secondsSinceMidnight(Game& game);

// ---- Text helpers -----------------------------------------------------------

// The "/D" switch of the command tail (already upper-cased): 1.0 unless set.
float readDelayFactor(std::string_view commandTail);
// A text read as a decimal numeral: leading blanks skipped, optional sign,
// digits with an optional point, stops at the first other character; no
// digits give 0.
double numericValue(std::string_view text);
// Letters a to z turned into A to Z (or the other way).
std::string toUpperAscii(std::string_view text);
std::string toLowerAscii(std::string_view text);

}  // namespace felthand

#endif  // CARD_GAME_CONSOLE_CONSOLE_H_
