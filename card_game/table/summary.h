// The summary screen that ends every session.
#ifndef CARD_GAME_TABLE_SUMMARY_H_
#define CARD_GAME_TABLE_SUMMARY_H_

#include "card_game/game.h"

namespace felthand {

// The summary screen; ends the program by throwing ProgramEnd after "tl".
[[noreturn]] void showSummary(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_SUMMARY_H_
