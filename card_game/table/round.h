// A session of blackjack: rounds from the first shuffle to the summary.
#ifndef CARD_GAME_TABLE_ROUND_H_
#define CARD_GAME_TABLE_ROUND_H_

#include "card_game/game.h"

namespace felthand {

// Plays the session after the setup questions: the first shuffle, then
// round after round until the player leaves or runs out of money, then the
// summary. Never returns: the summary ends the program by throwing
// ProgramEnd.
[[noreturn]] void playSession(Game& game);

enum class RoundEnd {
  kNextRound,   // the continue key; the reshuffle check has run
  kSessionEnd,  // E, button 2, Esc, or too little money at the round start
};
// One round from the cleared screen to the continue prompt's key. The
// settlement kind is left in game.round.settlement.
RoundEnd playRound(Game& game);

// The summary screen; ends the program by throwing ProgramEnd after "tl".
[[noreturn]] void showSummary(Game& game);

// At the bet line of the 4th, 11th, 26th and 51st rounds: a random clip and
// the reminder that T toggles the speaking of repeated information.
void showToggleHint(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_ROUND_H_
