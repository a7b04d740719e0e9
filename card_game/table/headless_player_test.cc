// A headless player: many sessions of random keys and joystick presses
// through the fake platform. After every round the money must have moved
// exactly as the settlement rules say for the hands dealt, every shuffle
// must hold four cards of each code per deck, and nothing may crash.
//
// FELTHAND_HEADLESS_ROUNDS sets the number of rounds (default 3000), for a
// longer manual run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "card_game/table/hand.h"
#include "card_game/table/round.h"
#include "card_game/table/shoe.h"
#include "card_game/table/summary.h"
#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fixtures::TableFixture;

// Counted without the game's code: aces as 1, one of them as 11 when that
// stays at 21 or less.
struct Count {
  // Sum with every ace as 1, plus 10 when one ace can count 11.
  int total;
  // True when one ace is counted as 11.
  bool soft;
};
// Counts only the first n cards, so the dealer's count before each draw can be checked. Only one
// ace can ever count 11, since two would pass 21; for 1, 1, 9 the sum is 11, then 21 and soft.
Count countOf(const std::vector<int>& cards, std::size_t n) {
  int total = 0;
  bool ace = false;
  for (std::size_t i = 0; i < n; ++i) {
    total += cards[i] >= 10 ? 10 : cards[i];
    ace = ace || cards[i] == 1;
  }
  if (ace && total + 10 <= 21) return {total + 10, true};
  return {total, false};
}

// Codes 10 and up count as ten-value cards, the same split as the game's test of code above 9.
bool naturalOf(const std::vector<int>& cards) {
  return cards.size() >= 2 && ((cards[0] == 1 && cards[1] >= 10) ||
                               (cards[0] >= 10 && cards[1] == 1));
}

// Positions start at 1: each of the 52 positions per deck built must hold a code from 1 to 13,
// each code exactly four times per deck, and every later position up to kPositions must be 0.
void expectFullShoe(const Shoe& shoe) {
  int counts[14] = {};
  for (int p = 1; p <= 52 * shoe.decksBuilt; ++p) {
    const int code = shoe.shoeCards[p];
    // A fatal assertion only returns from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_GE(code, 1) << "position " << p;
    ASSERT_LE(code, 13) << "position " << p;
    ++counts[code];
  }
  for (int code = 1; code <= 13; ++code) {
    ASSERT_EQ(counts[code], 4 * shoe.decksBuilt) << "code " << code;
  }
  for (int p = 52 * shoe.decksBuilt + 1; p < Shoe::kPositions; ++p) {
    ASSERT_EQ(shoe.shoeCards[p], 0) << "position " << p;
  }
}

// Checks one round's money against the hands; a mismatch fails the test.
void expectSettledByTheRules(const Game& game, float before) {
  const Round& round = game.round;
  const float bet = game.session.bet;
  const float after = game.session.bankroll;
  // A round that ended at the decision prompt is unsettled and must leave the bankroll alone.
  if (round.settlement == Settlement::kNone) {
    EXPECT_EQ(after, before) << "an unsettled round moved money";
    return;
  }
  const std::vector<int>& player = round.playerHand.cards;
  const std::vector<int>& dealer = round.dealerHand.cards;
  for (int card : player) ASSERT_TRUE(card >= 1 && card <= 13);
  for (int card : dealer) ASSERT_TRUE(card >= 1 && card <= 13);
  const bool playerNatural = naturalOf(player);
  const bool dealerNatural = naturalOf(dealer);
  const int playerTotal = countOf(player, player.size()).total;
  Settlement kind;
  float expected;
  // The order matters: a player natural pays 1.5 times the bet only when the dealer has none, and
  // a dealer natural beats everything else, a player natural included.
  if (playerNatural && !dealerNatural) {
    kind = Settlement::kPlayerBlackjack;
    expected = before + 1.5f * bet;
    EXPECT_EQ(player.size(), 2u);
  } else if (dealerNatural) {
    kind = Settlement::kDealerBlackjack;
    expected = before - bet;
  } else if (playerTotal > 21) {
    kind = Settlement::kBust;
    expected = before - bet;
    EXPECT_EQ(dealer.size(), 2u) << "the dealer played after a bust";
  } else {
    // The dealer drew exactly while below 17 or on a soft 17.
    for (std::size_t n = 2; n < dealer.size(); ++n) {
      const Count c = countOf(dealer, n);
      EXPECT_TRUE(c.total < 17 || (c.total == 17 && c.soft))
          << "the dealer drew on " << c.total;
    }
    const Count last = countOf(dealer, dealer.size());
    // The final count must be one the dealer stands or busts on.
    EXPECT_FALSE(last.total < 17 || (last.total == 17 && last.soft))
        << "the dealer stopped on " << last.total;
    if (last.total > 21) {
      kind = Settlement::kDealerBusted;
      expected = before + bet;
    } else {
      kind = Settlement::kComparison;
      // Equal totals push and leave the bankroll unchanged.
      expected = playerTotal > last.total   ? before + bet
                 : playerTotal < last.total ? before - bet
                                            : before;
    }
  }
  EXPECT_EQ(round.settlement, kind);
  // Amounts are compared exactly as floats, not within a tolerance.
  EXPECT_EQ(after, expected) << "bet " << bet << " before " << before;
  // A doubled round must hold exactly three player cards, and the first two must have counted 10
  // or 11.
  if (round.doubledDown) {
    EXPECT_EQ(player.size(), 3u);
    const int firstTwo = countOf(player, 2).total;
    EXPECT_TRUE(firstTwo == 10 || firstTwo == 11);
  }
}

TEST(HeadlessPlayer, RandomKeysNeverBreakTheRulesOfMoney) {
  int rounds = 3000;
  // A value that is not a number or is not positive gives atoi 0 or less, and max lifts it to one
  // round.
  if (const char* text = std::getenv("FELTHAND_HEADLESS_ROUNDS")) {
    rounds = std::max(1, std::atoi(text));
  }
  // A fixed seed makes each run replay the same keys, deck counts and bankrolls.
  std::mt19937 rng(20261213);
  auto chance = [&](double p) {
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
  };
  // Repeated entries, such as the digits and carriage return, are more likely to be picked; the
  // two-byte entries begin with a zero byte.
  const std::string keys[] = {"0",
                              "1",
                              "2",
                              "5",
                              "7",
                              "9",
                              ".",
                              "%",
                              "0",
                              "1",
                              "2",
                              "3",  // bets
                              "\r",
                              "\r",
                              "\r",
                              " ",
                              " ",
                              "s",
                              "S",
                              "h",
                              "H",
                              "d",
                              "D",
                              "t",
                              "x",
                              ",",
                              "\"",
                              "\b",
                              std::string("\0;", 2),
                              std::string("\0<", 2),
                              std::string("\0=", 2),
                              std::string("\0>", 2),
                              std::string("\0?", 2),
                              ";",
                              "?",
                              std::string("\0H", 2)};
  // Number of entries in keys; it bounds the uniform pick in the feeder.
  const int keyCount = sizeof keys / sizeof keys[0];

  TableFixture f;
  Game& game = f.game;
  f.keyboard.feeder = [&]() -> std::string {
    // About 0.4 per cent of reads press button 1 or 2 at the fake clock's time and return no key.
    if (chance(0.004)) {  // now and then a joystick button instead of a key
      f.joystick.pressAt(chance(0.5) ? 1 : 2, f.clock.nowMs());
      return "";
    }
    // Of the other reads, six in ten return nothing; a key read is now and then escape or an e,
    // and otherwise a uniform pick from keys.
    if (!chance(0.4)) return "";
    if (chance(0.004)) return "\x1b";
    if (chance(0.004)) return chance(0.5) ? "e" : "E";
    return keys[std::uniform_int_distribution<int>(0, keyCount - 1)(rng)];
  };

  int sessions = 0;
  int shufflesChecked = 0;
  // Each session picks a deck count, 2.5 included, and a bankroll from 0.01 to 1000.00 in whole
  // cents, clears the remembered bet and button, and shuffles.
  auto startSession = [&] {
    ++sessions;
    const float decks[] = {1, 2, 2.5f, 3, 4, 5, 6};
    setDeckCount(game, decks[std::uniform_int_distribution<int>(0, 6)(rng)]);
    game.session.bankroll =
        std::uniform_int_distribution<int>(1, 100000)(rng) / 100.0f;
    game.session.startingBankroll = game.session.bankroll;
    game.session.handsPlayed = 0;
    game.session.speakRepeatedInfo = true;
    game.session.buttonAPressed = false;
    game.session.lastBetText.clear();
    shuffleShoe(game);
  };

  startSession();
  int seenShuffles = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    // A shuffle can happen in startSession or inside playRound, so the shoe is checked before and
    // after each round whenever shuffleCount has moved.
    if (game.shoe.shuffleCount != seenShuffles) {
      ASSERT_NO_FATAL_FAILURE(expectFullShoe(game.shoe));
      seenShuffles = game.shoe.shuffleCount;
      ++shufflesChecked;
    }
    const float before = game.session.bankroll;
    const RoundEnd end = playRound(game);
    ASSERT_NO_FATAL_FAILURE(expectSettledByTheRules(game, before))
        << "round " << round;
    // EXPECT failures do not stop the loop by themselves, so HasFailure ends the run at the first
    // bad round.
    if (::testing::Test::HasFailure()) break;
    if (game.shoe.shuffleCount != seenShuffles) {
      ASSERT_NO_FATAL_FAILURE(expectFullShoe(game.shoe));
      seenShuffles = game.shoe.shuffleCount;
      ++shufflesChecked;
    }
    // A finished session shows its summary, and a new one starts on the same fixture.
    if (end == RoundEnd::kSessionEnd) {
      showSummary(game);
      startSession();
    }
    // Nothing here reads what the fakes recorded; forgetting it keeps a long
    // run small.
    f.log.clear();
    // The console bytes are also dropped for the same reason.
    f.console.bytes.clear();
    f.interpreter.runs.clear();
  }
  // The elapsed time only feeds the printed rate; max keeps a zero duration from dividing by zero.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  std::cout << "headless player: " << rounds << " rounds, " << sessions
            << " sessions, " << shufflesChecked << " shuffles checked, "
            << static_cast<long>(rounds / std::max(seconds, 1e-9))
            << " rounds per second\n";
  // Every session shuffles when it starts, so more checked shuffles than sessions shows that the
  // shoe was reshuffled during play at least once.
  EXPECT_GT(shufflesChecked, sessions);
}

}  // namespace
}  // namespace felthand
