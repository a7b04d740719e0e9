/*
 * Table tests for countHand, dealerStepFor and isBlackjackPair, each case built from a list of
 * card codes.
 */
#include "card_game/table/hand.h"

#include <gtest/gtest.h>

#include <vector>

namespace felthand {
namespace {

// Only the cards are set; total, softAces and isBlackjack keep their defaults until the code under
// test fills them.
Hand handOf(std::vector<int> cards) {
  Hand hand;
  hand.cards = std::move(cards);
  return hand;
}

TEST(CountHand, TotalsSoftAcesAndTheDealersStep) {
  struct Case {
    std::vector<int> cards;
    int total;
    int softAces;
    DealerStep dealer;
  };
  // Each case gives the total after aces are reduced, the soft aces left and the dealer step for
  // that count; for example {1, 6, 10} starts at 27, one ace drops to 1, and the hard 17 stands.
  const Case cases[] = {
      {{1, 1}, 12, 1, DealerStep::kDraw},          // 22 reduced once
      {{1, 6}, 17, 1, DealerStep::kDraw},          // soft 17: dealer draws
      {{10, 7}, 17, 0, DealerStep::kStand},        // hard 17 stands
      {{1, 6, 10}, 17, 0, DealerStep::kStand},     // 27 reduced to hard 17
      {{10, 6, 1, 1}, 18, 0, DealerStep::kStand},  // 38 reduced twice
      {{9, 9, 5}, 23, 0, DealerStep::kBust},
      {{10, 6}, 16, 0, DealerStep::kDraw},
      {{12, 13}, 20, 0, DealerStep::kStand},  // faces count 10
      {{11, 1}, 21, 1, DealerStep::kStand},
      {{1, 1, 1, 1, 2, 2, 2, 2, 3, 3}, 18, 0, DealerStep::kStand},
      // an eleventh card and more are counted like the rest
      {{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3}, 21, 0, DealerStep::kStand},
      {{1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}, 16, 0, DealerStep::kDraw},
      {{0, 5}, 5, 0, DealerStep::kDraw},  // no card counts 0
  };
  for (const Case& c : cases) {
    // A fresh hand per case keeps totals from one case out of the next.
    Hand hand = handOf(c.cards);
    countHand(hand);
    EXPECT_EQ(hand.total, c.total) << ::testing::PrintToString(c.cards);
    EXPECT_EQ(hand.softAces, c.softAces) << ::testing::PrintToString(c.cards);
    // The cards are printed with each failure because the cases carry no names.
    EXPECT_EQ(dealerStepFor(hand), c.dealer)
        << ::testing::PrintToString(c.cards);
  }
}

TEST(BlackjackPair, OnlyTheFirstTwoCardsCount) {
  // Only the first two cards decide: {1, 12, 5} is a pair while {5, 1, 10} is not, and fewer than
  // two cards never are.
  const std::pair<std::vector<int>, bool> cases[] = {
      {{1, 13}, true},     {{13, 1}, true},    {{1, 10}, true},
      {{11, 1}, true},     {{1, 9}, false},    {{1, 1}, false},
      {{10, 13}, false},   {{1, 12, 5}, true},  // a third card changes nothing
      {{5, 1, 10}, false}, {{1}, false},       {{}, false},
  };
  for (const auto& [cards, blackjack] : cases) {
    // handOf builds a fresh hand per case, so isBlackjack starts false and does not affect the
    // result.
    EXPECT_EQ(isBlackjackPair(handOf(cards)), blackjack)
        << ::testing::PrintToString(cards);
  }
}

}  // namespace
}  // namespace felthand
