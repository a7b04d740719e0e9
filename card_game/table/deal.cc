/*
 * Starts a round: clears the double-down flag and both hands, counts one more hand played, and
 * gives the four opening cards from takeOpeningCards alternately to the player and the dealer,
 * playing a clip for each card.
 */
#include "card_game/table/deal.h"

#include <array>
#include <string>

#include "card_game/sound/clips.h"
#include "card_game/table/hand.h"
#include "card_game/table/shoe.h"
#include "card_game/table/table_lines.h"

namespace felthand {

void deal(Game& game) {
  Round& round = game.round;
  round.doubledDown = false;
  ++game.session.handsPlayed;
  round.playerHand = Hand();
  round.dealerHand = Hand();
  const std::array<int, 4> cards = takeOpeningCards(game);
  // With this order the dealer's first card is cards[1] and the second is cards[3].
  Hand* receivers[4] = {&round.playerHand, &round.dealerHand, &round.playerHand,
                        &round.dealerHand};
  for (int i = 0; i < 4; ++i) {
    receivers[i]->cards.push_back(cards[i]);
    playClip(game, "deal");
  }
  const Hand& player = round.playerHand;
  // Only the player's cards are named here.
  writeAt(game, 7, 3,
          "your 2 cards are " + cardName(game.shoe, player.cards[0]) + " and " +
              cardName(game.shoe, player.cards[1]),
          true);
}

}  // namespace felthand
