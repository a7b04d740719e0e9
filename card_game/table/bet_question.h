// The bet question at the start of every round.
#ifndef CARD_GAME_TABLE_BET_QUESTION_H_
#define CARD_GAME_TABLE_BET_QUESTION_H_

#include "card_game/game.h"

namespace felthand {

// Reads the bet: a typed line, or the last typed text again after joystick
// button 1. A trailing "%" takes that share of the bankroll. A bet above the
// bankroll beeps and asks again; one of 1 or less becomes 1.
void askBet(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_BET_QUESTION_H_
