// Settlement of a round: the outcome line, the money and the new bankroll.
#ifndef CARD_GAME_TABLE_SETTLEMENT_H_
#define CARD_GAME_TABLE_SETTLEMENT_H_

#include "card_game/game.h"
#include "card_game/table/hand.h"

namespace felthand {

// Writes the outcome, moves the bet into or out of the bankroll and writes
// the new bankroll. Records the kind in game.round.settlement.
void settle(Game& game, Settlement kind);

// The bankroll line after a settlement: blanked, "You now have $ ", the cash
// register clip unless switched off, then the bankroll, always spoken.
void writeBankrollAfterSettlement(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_SETTLEMENT_H_
