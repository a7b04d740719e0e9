// The deal at the start of a round.
#ifndef CARD_GAME_TABLE_DEAL_H_
#define CARD_GAME_TABLE_DEAL_H_

#include "card_game/game.h"

namespace felthand {

// Counts the round as a hand played, empties both hands and deals two cards
// to each in turn, player first, with a "deal" clip per card; then names
// the player's two.
void deal(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_DEAL_H_
