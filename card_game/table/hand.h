// The cards of the player or the dealer in one round, and how they count.
#ifndef CARD_GAME_TABLE_HAND_H_
#define CARD_GAME_TABLE_HAND_H_

#include <vector>

namespace felthand {

struct Game;

struct Hand {
  // Card codes in the order received. The vector grows with the hand, so a
  // hand of eleven or more small cards is stored, counted and announced
  // like any other.
  std::vector<int> cards;
  int total = 0;
  int softAces = 0;
  bool isBlackjack = false;

  int cardCount() const { return static_cast<int>(cards.size()); }
};

// How a round was settled.
enum class Settlement {
  kNone,  // not settled (the session ended at the decision prompt)
  kPlayerBlackjack,
  kDealerBlackjack,
  kBust,
  kDealerBusted,
  kComparison,
};

// Per-round state kept beside the session.
struct Round {
  Hand playerHand;
  Hand dealerHand;  // card 1 face down, card 2 face up
  bool dealerUpCardAnnounced = false;
  bool doubledDown = false;
  Settlement settlement = Settlement::kNone;
};

// Counts a hand: aces 11 while that keeps the total at 21 or less, Ten to
// King 10, the others their code, code 0 nothing. Sets total and softAces.
void countHand(Hand& hand);
// The first two cards are an ace and a card of code 10 to 13, either order.
bool isBlackjackPair(const Hand& hand);

// Counts the player's hand (a blackjack is not counted: total 1) and writes
// the total line "So ... is what you have".
void evaluatePlayerHand(Game& game);
// The blackjack test on the dealer's first two cards; also records it in
// the dealer's hand.
bool dealerHasBlackjack(Game& game);

enum class DealerStep { kBust, kStand, kDraw };
// The dealer's rule on a counted hand: bust above 21, stand on 18 to 21 and
// on a hard 17, draw below 17 and on a soft 17.
DealerStep dealerStepFor(const Hand& hand);
// Counts the dealer's hand, writes "dealer Has" and the total, pauses and
// returns the dealer's next step.
DealerStep evaluateDealerHand(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_HAND_H_
