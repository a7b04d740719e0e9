/*
 * Tests the shoe's card names, the marks set from a deck count, and the shuffle's draw, using the
 * screenless layOutDeck and drawShoe through shuffledShoe. A fixed seed pins the exact order of a
 * one-deck shoe and the knuckle draw after it. A sweep of deck counts and seeds checks that each
 * built deck gives four of every code and that positions beyond the cards stay 0. reshuffleDue is
 * checked on both sides of its mark.
 */
#include "card_game/table/shoe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "card_game/table/random_source.h"

namespace felthand {
namespace {

// Builds and draws a shoe the way a shuffle does, without screen or clips.
Shoe shuffledShoe(float deckCount, RandomSource& random) {
  Shoe shoe;
  loadCardNames(shoe);
  setShoeDeckCount(shoe, deckCount);
  // Each layOutDeck appends 52 cards after the current position, so decksBuilt calls fill
  // positions 1 to 52 × decksBuilt before the draw takes them all.
  for (int deck = 1; deck <= shoe.decksBuilt; ++deck) layOutDeck(shoe);
  drawShoe(shoe, random);
  return shoe;
}

TEST(CardNames, CodesZeroToThirteenAndOutOfRange) {
  Shoe shoe;
  loadCardNames(shoe);
  // Codes 14 and -1 fall outside 0 to 13 and get the empty name of index 0.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, ""},      {1, "Ace"},    {2, "Two"},   {9, "Nine"}, {10, "Ten"},
      {11, "Jack"}, {12, "Queen"}, {13, "King"}, {14, ""},    {-1, ""},
  };
  for (const auto& [code, name] : cases) {
    EXPECT_EQ(cardName(shoe, code), name) << "code " << code;
  }
}

TEST(DeckCount, MarksFollowTheDecksBuilt) {
  struct Case {
    float deckCount;
    int decksBuilt;
    float endMark;
    float reshuffleMark;
  };
  // endMark is 52 × decksBuilt + 1 and reshuffleMark is 17 less: 5.99 decks floor to 5 decks,
  // giving 261 and 244.
  const Case cases[] = {
      {1, 1, 53, 36},     {2, 2, 105, 88},      {6, 6, 313, 296},
      {2.5f, 2, 105, 88},  // a fraction is cut to the whole decks built
      {1.9f, 1, 53, 36},  {5.99f, 5, 261, 244},
  };
  for (const Case& c : cases) {
    Shoe shoe;
    setShoeDeckCount(shoe, c.deckCount);
    EXPECT_EQ(shoe.decksBuilt, c.decksBuilt) << c.deckCount;
    EXPECT_EQ(shoe.endMark, c.endMark) << c.deckCount;
    EXPECT_EQ(shoe.reshuffleMark, c.reshuffleMark) << c.deckCount;
  }
}

TEST(Shuffle, OneDeckAtNoonGivesTheKnownShoe) {
  RandomSource random;
  // 43200 seconds since midnight is noon. The same seed must give the same draw, so a change to
  // the random source or to the draw order changes these names.
  reseedFromSeconds(random, 43200.0f);
  Shoe shoe = shuffledShoe(1, random);
  const std::vector<std::string> expected = {"Three", "Ace", "Five", "Eight",
                                             "Three", "Two", "King", "Ace",
                                             "Jack",  "King"};
  for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
    EXPECT_EQ(cardName(shoe, shoe.shoeCards[i + 1]), expected[i])
        << "position " << i + 1;
  }
  EXPECT_EQ(shoe.position, 0);
  // The knuckle draw that follows the shuffle.
  EXPECT_EQ(static_cast<int>(std::floor(nextFraction(random) * 3.0)), 1);
}

TEST(Shuffle, EveryShoeHoldsFourOfEachCodePerDeckAndNothingElse) {
  RandomSource random;
  for (float deckCount : {1.0f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 6.0f}) {
    for (int seed = 0; seed < 5; ++seed) {
      // Adding deckCount makes the seeds differ between deck counts, including 2.5, which builds 2
      // decks.
      reseedFromSeconds(random, 1000.0f * seed + deckCount);
      Shoe shoe = shuffledShoe(deckCount, random);
      const int cards = 52 * shoe.decksBuilt;
      int counts[14] = {};
      // All kPositions are scanned, so a card written past 52 × decksBuilt would show as a nonzero
      // code beyond the cards.
      for (int p = 0; p < Shoe::kPositions; ++p) {
        const int code = shoe.shoeCards[p];
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 13);
        if (p >= 1 && p <= cards) {
          EXPECT_NE(code, 0) << "empty position " << p << " of " << cards;
        } else {
          EXPECT_EQ(code, 0) << "position " << p << " beyond the cards";
        }
        ++counts[code];
      }
      for (int code = 1; code <= 13; ++code) {
        EXPECT_EQ(counts[code], 4 * shoe.decksBuilt)
            << "code " << code << " decks " << deckCount;
      }
    }
  }
}

TEST(Shuffle, ReshuffleDueOnlyPastTheMark) {
  Shoe shoe;
  setShoeDeckCount(shoe, 1);
  // With one deck reshuffleMark is 36, and the test is strictly greater, so 36 is not due and 37
  // is.
  const std::pair<int, bool> cases[] = {
      {0, false}, {35, false}, {36, false}, {37, true}, {53, true}};
  for (const auto& [position, due] : cases) {
    shoe.position = position;
    EXPECT_EQ(reshuffleDue(shoe), due) << position;
  }
  setShoeDeckCount(shoe, 6);
  // Six decks put the mark at 296, so 297 is the first position that is due.
  shoe.position = 296;
  EXPECT_FALSE(reshuffleDue(shoe));
  shoe.position = 297;
  EXPECT_TRUE(reshuffleDue(shoe));
}

}  // namespace
}  // namespace felthand
