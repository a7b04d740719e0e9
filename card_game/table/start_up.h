// The game session's start: switches, title screen, wave player,
// instructions and the setup questions.
#ifndef CARD_GAME_TABLE_START_UP_H_
#define CARD_GAME_TABLE_START_UP_H_

#include <string>
#include <string_view>

#include "card_game/game.h"

namespace felthand {

// The command tail as the switches read it: leading blanks dropped, cut at
// the first carriage return, letters upper-cased.
std::string normalizeCommandTail(std::string_view commandTail);

// Runs the start-up from the switches to the end of the setup questions.
void runStartUp(Game& game, std::string_view commandTail);

// The whole program: the start-up, then play up to the end of the summary.
void runGame(Game& game, std::string_view commandTail);

// The title screen: "Felt - Hand", " By", "Quenwick", then a 2-second pause.
void showTitleScreen(Game& game);

// Asks whether to read the instructions until "n" is the key held.
void askForInstructions(Game& game);

// Asks the number of decks (1 to 6, refused with a beep) and the starting
// money (never refused); sets deckCount, bankroll, startingBankroll,
// handsPlayed and speakRepeatedInfo.
void askSetupQuestions(Game& game);

// A numeral's value as single-precision money: beyond the largest single
// value it is held at that value (with its sign).
float toSingle(double value);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_START_UP_H_
