// The cards of the player or the dealer in one round.
#ifndef CARD_GAME_TABLE_HAND_H_
#define CARD_GAME_TABLE_HAND_H_

#include <vector>

namespace felthand {

struct Hand {
  std::vector<int> cards;  // card codes in the order received
  int total = 0;
  int softAces = 0;
  bool isBlackjack = false;

  int cardCount() const { return static_cast<int>(cards.size()); }
};

// Per-round state kept beside the session.
struct Round {
  Hand playerHand;
  Hand dealerHand;  // card 1 face down, card 2 face up
  bool dealerUpCardAnnounced = false;
  bool doubledDown = false;
};

}  // namespace felthand

#endif  // CARD_GAME_TABLE_HAND_H_
