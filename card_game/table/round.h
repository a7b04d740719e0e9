// One round of blackjack, from the cleared screen to the continue prompt.
#ifndef CARD_GAME_TABLE_ROUND_H_
#define CARD_GAME_TABLE_ROUND_H_

#include "card_game/game.h"

namespace felthand {

enum class RoundEnd {
  kNextRound,   // the continue key; the reshuffle check has run
  kSessionEnd,  // E, button 2, Esc, or too little money at the round start
};
// One round from the cleared screen to the continue prompt's key. The
// settlement kind is left in game.round.settlement.
RoundEnd playRound(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_ROUND_H_
