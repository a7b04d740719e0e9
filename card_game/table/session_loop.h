// The session after the setup questions: round after round, then the summary.
#ifndef CARD_GAME_TABLE_SESSION_LOOP_H_
#define CARD_GAME_TABLE_SESSION_LOOP_H_

#include "card_game/game.h"

namespace felthand {

// Plays the session after the setup questions: the first shuffle, then
// round after round until the player leaves or runs out of money, then the
// summary. Returns when the summary is over and the program is to end.
void playSession(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_SESSION_LOOP_H_
