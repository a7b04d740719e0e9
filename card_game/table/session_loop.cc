/*
 * Shuffles once, plays rounds while playRound returns kNextRound, then shows the summary.
 */
#include "card_game/table/session_loop.h"

#include "card_game/table/round.h"
#include "card_game/table/shoe.h"
#include "card_game/table/summary.h"

namespace felthand {

void playSession(Game& game) {
  shuffleShoe(game);
  // Any other RoundEnd value ends the loop, and the empty body means each pass is just one
  // playRound call.
  while (playRound(game) == RoundEnd::kNextRound) {
  }
  showSummary(game);
}

}  // namespace felthand
