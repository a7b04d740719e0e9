/*
 * Runs the program's start in a fixed order. The command tail is normalized and read for the delay
 * factor and sound switches, and the card names are loaded. Then come the title screen, the player
 * choice, the "tl" clip, the instructions question and the setup questions. runGame hands the same
 * Game on to playSession, with deckCount, bankroll and startingBankroll set by the setup
 * questions.
 */
#include "card_game/table/start_up.h"

#include <cfloat>

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "card_game/sound/instructions_viewer.h"
#include "card_game/sound/player_selection.h"
#include "card_game/table/session_loop.h"
#include "card_game/table/shoe.h"
#include "platform/ascii_case.h"

namespace felthand {

std::string normalizeCommandTail(std::string_view commandTail) {
  std::size_t start = commandTail.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  std::string_view tail = commandTail.substr(start);
  // find gives npos when there is no carriage return, and substr with npos keeps the whole tail.
  tail = tail.substr(0, tail.find('\r'));
  return platform::toUpperAscii(tail);
}

float toSingle(double value) {
  // Values beyond the float range are held at ±FLT_MAX, because a double-to-float conversion out
  // of range is undefined in C++.
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

void showTitleScreen(Game& game) {
  setUpScreen(game.console);
  moveCursor(game.console, 1, 33, true);
  writeSpoken(game.console, "Felt - Hand", true);
  moveCursor(game.console, 20, 49);
  writeSpoken(game.console, " By", true);
  moveCursor(game.console, 22, 53);
  writeSpoken(game.console, "Quenwick", true);
  pause(game.console, 2.0f);
}

void askForInstructions(Game& game) {
  while (true) {
    moveCursor(game.console, 5, 14);
    writeSpoken(game.console,
                " Would you like to read the instructions ( Y or N )", false);
    KeyPress key = waitForKey(game.console);
    if (key.text == "y") key = showInstructions(game);
    // showInstructions returns the key that closed the viewer, so an "n" there also ends the
    // question, and any other key asks it again.
    if (key.text == "n") return;
  }
}

void askSetupQuestions(Game& game) {
  GameSession& session = game.session;
  while (true) {
    moveCursor(game.console, 12, 1);
    writeSpoken(game.console,
                " Please enter the number of decks of cards that you wish to "
                "play with (1-6)",
                false);
    moveCursor(game.console, 12, 77);
    float decks = toSingle(numericValue(readLine(game.console)));
    // NaN fails both comparisons and is refused like any value outside 1 to 6, while fractions
    // such as 2.5 pass.
    if (decks >= 1 && decks <= 6) {
      setDeckCount(game, decks);
      break;
    }
    beep(game.console);
  }
  moveCursor(game.console, 14, 2);
  writeSpoken(game.console, " There is a one dollar bet minimum", true);
  moveCursor(game.console, 15, 2);
  writeSpoken(game.console, " How much money do you want to start with", true);
  moveCursor(game.console, 15, 44);
  // The money answer is kept as typed, including negative amounts and 0 for text that holds no
  // number.
  session.bankroll = toSingle(numericValue(readLine(game.console)));
  session.startingBankroll = session.bankroll;
  session.handsPlayed = 0;
  session.speakRepeatedInfo = true;
}

void runStartUp(Game& game, std::string_view commandTail) {
  std::string tail = normalizeCommandTail(commandTail);
  // The switches are read before anything is written, so the delay factor already applies to the
  // title pause.
  game.console.delayFactor = readDelayFactor(tail);
  game.sound.switches = readSoundSwitches(tail);
  loadCardNames(game.shoe);
  showTitleScreen(game);
  choosePlayer(game);
  playClip(game, "tl");
  askForInstructions(game);
  askSetupQuestions(game);
}

void runGame(Game& game, std::string_view commandTail) {
  runStartUp(game, commandTail);
  playSession(game);
}

}  // namespace felthand
