// The summary screen that ends every session.
#ifndef CARD_GAME_TABLE_SUMMARY_H_
#define CARD_GAME_TABLE_SUMMARY_H_

#include "card_game/game.h"

namespace felthand {

// The summary screen, up to the clip "tl"; the program ends when it returns.
void showSummary(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_SUMMARY_H_
