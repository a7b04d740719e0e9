/*
 * Counts blackjack hands and decides what the dealer does next. countHand first counts aces as 11,
 * then takes 10 off per soft ace while the total is over 21. The player and dealer evaluators
 * count a round's hand and speak its total. On the player's side a natural is not counted but
 * marked with total 1.
 */
#include "card_game/table/hand.h"

#include "card_game/console/console.h"
#include "card_game/game.h"

namespace felthand {

void countHand(Hand& hand) {
  hand.total = 0;
  hand.softAces = 0;
  for (int code : hand.cards) {
    // The three tests are separate on purpose: code 1 gets 10 here and 1 more from the code < 10
    // test, making 11; codes 2 to 9 add themselves and code 0 adds nothing.
    if (code > 9) hand.total += 10;
    if (code == 1) {
      hand.total += 10;
      ++hand.softAces;
    }
    if (code < 10) hand.total += code;
  }
  // Each pass turns one ace from 11 into 1; for 10, 6, 1, 1 the total goes 38, 28, 18, leaving no
  // soft ace.
  while (hand.total > 21 && hand.softAces > 0) {
    hand.total -= 10;
    --hand.softAces;
  }
}

bool isBlackjackPair(const Hand& hand) {
  if (hand.cards.size() < 2) return false;
  const int first = hand.cards[0];
  const int second = hand.cards[1];
  return (first == 1 && second > 9) || (first > 9 && second == 1);
}

void evaluatePlayerHand(Game& game) {
  Hand& hand = game.round.playerHand;
  moveCursor(game.console, 8, 3);
  writeSpoken(game.console, "So", false);
  hand.isBlackjack = isBlackjackPair(hand);
  if (hand.isBlackjack) {
    // Total 1 marks the natural; no number is spoken for it.
    hand.total = 1;
    hand.softAces = 0;
    writeSpoken(game.console, " Black Jack ", false);
  } else {
    countHand(hand);
    writeNumber(game.console, hand.total, Channel::kSpoken);
    if (hand.total > 21) writeSpoken(game.console, "Busted ", false);
  }
  writeSpoken(game.console, "is what you have", true);
}

bool dealerHasBlackjack(Game& game) {
  Hand& hand = game.round.dealerHand;
  hand.isBlackjack = isBlackjackPair(hand);
  return hand.isBlackjack;
}

DealerStep dealerStepFor(const Hand& hand) {
  if (hand.total > 21) return DealerStep::kBust;
  if (hand.total > 17) return DealerStep::kStand;
  // A soft 17 still has an ace counted as 11, so it falls through to a draw.
  if (hand.total == 17 && hand.softAces == 0) return DealerStep::kStand;
  return DealerStep::kDraw;
}

DealerStep evaluateDealerHand(Game& game) {
  Hand& hand = game.round.dealerHand;
  countHand(hand);
  moveCursor(game.console, 16, 3);
  writeSpoken(game.console, "dealer Has", false);
  writeNumber(game.console, hand.total, Channel::kSpoken);
  writeSpoken(game.console, "", true);
  pause(game.console, 1.9f);
  return dealerStepFor(hand);
}

}  // namespace felthand
