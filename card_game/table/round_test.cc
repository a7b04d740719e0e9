/*
 * Drives whole rounds of the table through a fixture with a fake keyboard, joystick, clock, screen
 * and console. The tests check the money, the settlement kind, the spoken transcript, the played
 * clips and the screen rows. stackShoe fixes the cards a round will see before the keys are
 * queued. playRound then reads the queued keys and button presses in order, so each case queues
 * the keys its round reads, up to the continue key. Transcript pieces are matched with inOrder in
 * the order listed. A clip name ending in a star stands for any longer name with that prefix.
 */
#include "card_game/table/round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "card_game/table/hand.h"
#include "card_game/table/random_source.h"
#include "card_game/table/session_loop.h"
#include "card_game/table/shoe.h"
#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fakes::inOrder;
using fixtures::TableFixture;

// Extended keys as they arrive: a zero byte and the scan code; waitAtPrompt reads the last byte,
// so these share codes with ; < = > and ?.
const std::string kF1 = std::string("\0;", 2);
const std::string kF2 = std::string("\0<", 2);
const std::string kF3 = std::string("\0=", 2);
const std::string kF4 = std::string("\0>", 2);
const std::string kF5 = std::string("\0?", 2);
// F6 and F7 carry the codes of @ and A, 64 and 65, outside the F1 to F5 range, so the prompts
// ignore them.
const std::string kF6 = std::string("\0@", 2);
const std::string kF7 = std::string("\0A", 2);
const std::string kEsc = "\x1b";

// Puts `cards` at the shoe positions from `from` on; every other position
// of the deck holds a Ten.
void stackShoe(Game& game, const std::vector<int>& cards, int from = 1) {
  Shoe& shoe = game.shoe;
  // Position 0 and every position past the built decks stay 0.
  shoe.shoeCards.fill(0);
  // Positions start at 1; with one deck built they run from 1 to 52.
  for (int p = 1; p <= 52 * shoe.decksBuilt; ++p) shoe.shoeCards[p] = 10;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    shoe.shoeCards[from + i] = cards[i];
  }
  // The next card taken comes from `from`; the mark test relies on this when it starts at position
  // 31 with cards from 32.
  shoe.position = from - 1;
}

// Tests that run several cases build a fresh TableFixture for each case, so no state carries over
// between them.
struct TableTest : ::testing::Test {
  TableFixture fixture;
  Game& game = fixture.game;

  // Also sets the starting bankroll, which the summary compares against.
  void startWith(float bankroll) {
    game.session.bankroll = bankroll;
    game.session.startingBankroll = bankroll;
  }
  std::string log() { return fixture.log.transcript(); }
};

// ---- Settlement of every kind, through whole rounds.

struct SettlementCase {
  const char* name;
  std::vector<int> cards;  // player, dealer, player, dealer, then draws
  std::string keys;        // bet line, decisions, continue key
  float bankroll;
  Settlement kind;
  // The bankroll after settlement.
  float after;
  // Transcript pieces, in order.
  std::vector<std::string> lines;
  // Every clip in order; a trailing * accepts any longer name with that prefix.
  std::vector<std::string> clips;
};

TEST_F(TableTest, EverySettlementKindMovesTheMoneyAndSaysSo) {
  // Ace and King against Ten and Five pays 1.5 times 5, so 100 becomes 107.5. Doubling 10 on Six
  // and Four against Ten and Nine makes the bet 20, the drawn Two gives 12, and 10 minus 20 leaves
  // -10. Doubling 11 on Five and Six draws a Ten to 21, the dealer's 16 draws a Ten to 26, and 100
  // plus 10 gives 110.
  const SettlementCase cases[] = {
      {"player blackjack pays 3 to 2",
       {1, 10, 13, 5},
       "5\r ",
       100,
       Settlement::kPlayerBlackjack,
       107.5f,
       {"your 2 cards are Ace and King\r\n", "So Black Jack is what you have",
        "Dealers cards are Question and Five\r\n",
        " The 2 Dealers Cards Are Ten and Five\r\n",
        " Your Black Jack Wins\r\n", "You now have $ ", "107.50\r\n"},
       {"deal", "deal", "deal", "deal", "win", "win*", "cr"}},
      {"both blackjack: the dealer wins",
       {1, 1, 13, 12},
       "5\r ",
       100,
       Settlement::kDealerBlackjack,
       95,
       {"So Black Jack is what you have",
        "Dealers cards are Question and Queen\r\n",
        " The 2 Dealers Cards Are Ace and Queen\r\n",
        " Dealer Has Black Jack You Lose Your Bet\r\n", "95\r\n"},
       {"deal", "deal", "deal", "deal", "lose", "lose*", "cr"}},
      {"bust after a hit",
       {10, 5, 6, 7, 9},
       "5\rh ",
       100,
       Settlement::kBust,
       95,
       {" Your 3 Cards Are Ten and Six and Nine",
        "So 25 Busted is what you have\r\n", " busted equals loss of Bet\r\n",
        "95\r\n"},
       {"deal", "deal", "deal", "deal", "deal", "lose", "lose*", "cr"}},
      {"dealer draws on 16 and busts",
       {10, 10, 8, 6, 10},
       "5\rs ",
       100,
       Settlement::kDealerBusted,
       105,
       {" The 2 dealers Cards Are Ten and Six\r\n", "dealer Has 16 \r\n",
        "The 3 Dealers Cards Are Ten and Six and Ten", "dealer Has 26 \r\n",
        " Dealer Busted\r\n", "105\r\n"},
       {"deal", "deal", "deal", "deal", "deal", "win", "win*", "cr"}},
      {"higher total wins",
       {10, 10, 10, 8},
       "5\rs ",
       100,
       Settlement::kComparison,
       105,
       {"So 20 is what you have", "dealer Has 18 \r\n", " You Win\r\n"},
       {"deal", "deal", "deal", "deal", "win", "win*", "cr"}},
      {"lower total loses",
       {10, 10, 8, 10},
       "5\rs ",
       100,
       Settlement::kComparison,
       95,
       {"dealer Has 20 \r\n", " Dealer Wins\r\n"},
       {"deal", "deal", "deal", "deal", "lose", "lose*", "cr"}},
      {"equal totals push",
       {10, 10, 10, 10},
       "5\rs ",
       100,
       Settlement::kComparison,
       100,
       {" A Push\r\n", "You now have $ ", "100\r\n"},
       {"deal", "deal", "deal", "deal", "push*", "cr"}},
      {"dealer hits soft 17",
       {10, 1, 8, 6, 2},
       "5\rs ",
       100,
       Settlement::kComparison,
       95,
       {"dealer Has 17 \r\n", "The 3 Dealers Cards Are Ace and Six and Two",
        "dealer Has 19 \r\n", " Dealer Wins\r\n"},
       {"deal", "deal", "deal", "deal", "deal", "lose", "lose*", "cr"}},
      {"dealer stands on hard 17",
       {10, 10, 8, 7},
       "5\rs ",
       100,
       Settlement::kComparison,
       105,
       {"dealer Has 17 \r\n", " You Win\r\n"},
       {"deal", "deal", "deal", "deal", "win", "win*", "cr"}},
      {"double down on 10 lost leaves the bankroll owing",
       {6, 10, 4, 9, 2},
       "10\rd ",
       10,
       Settlement::kComparison,
       -10,
       {" double down", "Bet = $ 20\r\n",
        " Your 3 Cards Are Six and Four and Two", "So 12 is what you have",
        " The 2 dealers Cards Are Ten and Nine", " Dealer Wins\r\n", "-10\r\n"},
       {"deal", "deal", "deal", "deal", "deal", "lose", "lose*", "cr"}},
      {"double down on 11, dealer busts and pays the doubled stake",
       {5, 10, 6, 6, 10, 10},
       "5\rd ",
       100,
       Settlement::kDealerBusted,
       110,
       {"Bet = $ 10\r\n", "So 21 is what you have", " Dealer Busted\r\n",
        "110\r\n"},
       {"deal", "deal", "deal", "deal", "deal", "deal", "win", "win*", "cr"}},
  };
  // Each case gets its own fixture, so the shoe, bankroll and logs start fresh.
  for (const SettlementCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture f;
    f.game.session.bankroll = c.bankroll;
    stackShoe(f.game, c.cards);
    f.keyboard.type(c.keys);
    EXPECT_EQ(playRound(f.game), RoundEnd::kNextRound);
    EXPECT_EQ(f.game.round.settlement, c.kind);
    EXPECT_FLOAT_EQ(f.game.session.bankroll, c.after);
    EXPECT_TRUE(inOrder(f.log.transcript(), c.lines));
    const std::vector<std::string> played = f.log.clips();
    // Deal clips are counted too: one per card taken, four for the opening and one for each hit,
    // double-down card or dealer draw.
    ASSERT_EQ(played.size(), c.clips.size())
        << ::testing::PrintToString(played);
    for (std::size_t i = 0; i < c.clips.size(); ++i) {
      std::string want = c.clips[i];
      // A starred name needs the prefix and at least one more character.
      if (want.back() == '*') {
        want.pop_back();
        EXPECT_EQ(played[i].substr(0, want.size()), want);
        EXPECT_GT(played[i].size(), want.size());
      } else {
        EXPECT_EQ(played[i], want);
      }
    }
    // No key may remain, so a case that queues more keys than its round reads fails here.
    EXPECT_EQ(f.keyboard.keysLeft(), 0u) << "keys left over";
  }
}

// The same winning round, 20 against 18, is played each time; only the clips after the four
// opening deal clips depend on the switches.
TEST_F(TableTest, SoundSwitchesShapeTheSettlementClips) {
  struct Case {
    bool noSlide, noQuip, noCash;
    std::vector<std::string> afterDeal;
  };
  // As these rows expect, noSlide drops the first win clip, noQuip drops the longer one and noCash
  // drops the cash clip.
  const Case cases[] = {
      {false, false, false, {"win", "win*", "cr"}},
      {true, false, false, {"win*", "cr"}},
      {false, true, false, {"win", "cr"}},
      {true, true, true, {}},
  };
  for (const Case& c : cases) {
    TableFixture f;
    f.game.session.bankroll = 100;
    f.game.sound.switches.noSlide = c.noSlide;
    f.game.sound.switches.noQuip = c.noQuip;
    f.game.sound.switches.noCash = c.noCash;
    stackShoe(f.game, {10, 10, 10, 8});
    f.keyboard.type("5\rs ");
    playRound(f.game);
    const std::vector<std::string> played = f.log.clips();
    // Skips the four opening deal clips.
    std::vector<std::string> after(played.begin() + 4, played.end());
    ASSERT_EQ(after.size(), c.afterDeal.size())
        << ::testing::PrintToString(after);
    for (std::size_t i = 0; i < after.size(); ++i) {
      std::string want = c.afterDeal[i];
      if (want.back() == '*') {
        want.pop_back();
        EXPECT_EQ(after[i].rfind(want, 0), 0u);
        EXPECT_NE(after[i], want);
      } else {
        EXPECT_EQ(after[i], want);
      }
    }
    // Without the cash clip the amount follows the label at once.
    EXPECT_EQ(
        f.log.transcript().find("You now have $ 105\r\n") != std::string::npos,
        c.noCash);
  }
}

// Esc at the continue prompt returns before any reshuffle or clearing, so the finished table is
// still on the screen grid.
TEST_F(TableTest, TheTableOnTheScreenAtTheContinuePrompt) {
  for (bool speaking : {true, false}) {
    SCOPED_TRACE(speaking);
    TableFixture f;
    f.game.session.bankroll = 100;
    f.game.session.speakRepeatedInfo = speaking;
    stackShoe(f.game, {10, 10, 10, 8});
    f.keyboard.type("5\rs");
    f.keyboard.press(kEsc);  // leaves the table on the screen
    ASSERT_EQ(playRound(f.game), RoundEnd::kSessionEnd);
    // Rows use the 1-based numbers given to moveCursor, and trimmedRow drops only trailing blanks,
    // so text written at column 3 begins after two blanks.
    const platform::ScreenGrid& grid = f.screen.grid();
    const std::pair<int, std::string> rows[] = {
        {1, std::string(34, ' ') + "FELT-HAND"},
        {2, ""},
        {3, "  You now have $ 105"},
        {5, "  bet = $ 5"},
        {6, ""},
        {7, "  your 2 cards are Ten and Ten"},
        {8, "  So 20 is what you have"},
        {15, "  The 2 dealers Cards Are Ten and Eight"},
        {16, "  dealer Has 18"},
        {20, "  You Win"},
        {22, "  Press Space Bar to continue or E to Exit"},
        {25, ""},
    };
    for (const auto& [row, text] : rows) {
      EXPECT_EQ(grid.trimmedRow(row), text) << "row " << row;
    }
    // Repeated information reaches the console only while speaking is on;
    // the amount after a settlement is always spoken.
    const std::string spoken = f.log.transcript();
    // The first bankroll line and the prompts are repeated information; the cards, the totals and
    // the settled amount are spoken either way.
    EXPECT_EQ(spoken.find("You have $ 100") != std::string::npos, speaking);
    EXPECT_EQ(spoken.find("bet = $ 5") != std::string::npos, speaking);
    EXPECT_EQ(spoken.find("H = Hit") != std::string::npos, speaking);
    EXPECT_EQ(spoken.find("Press Space Bar") != std::string::npos, speaking);
    EXPECT_NE(spoken.find("You now have $ [clip:cr]105\r\n"),
              std::string::npos);
    EXPECT_NE(spoken.find("So 20 is what you have"), std::string::npos);
    // The title goes to the screen only.
    EXPECT_EQ(spoken.find("FELT-HAND"), std::string::npos);
  }
}

// Both hands get the same cards, so one case checks both evaluations; the dealer's evaluation
// advances the fake clock by 1900 ms in every case.
TEST_F(TableTest, TotalLinesOfThePlayerAndTheDealer) {
  struct Case {
    std::vector<int> cards;
    std::string playerLine;
    std::string dealerLine;
    DealerStep step;
  };
  // Ace with a ten card, in either order, is a blackjack for the player and 21 on the dealer's
  // line. Two Aces count 12. Ace and Six make a soft 17, on which the dealer draws.
  const Case cases[] = {
      {{1, 13},
       "So Black Jack is what you have\r\n",
       "dealer Has 21 \r\n",
       DealerStep::kStand},
      {{13, 1},
       "So Black Jack is what you have\r\n",
       "dealer Has 21 \r\n",
       DealerStep::kStand},
      {{1, 1},
       "So 12 is what you have\r\n",
       "dealer Has 12 \r\n",
       DealerStep::kDraw},
      {{1, 6},
       "So 17 is what you have\r\n",
       "dealer Has 17 \r\n",
       DealerStep::kDraw},
      {{9, 9, 5},
       "So 23 Busted is what you have\r\n",
       "dealer Has 23 \r\n",
       DealerStep::kBust},
      {{5},
       "So 5 is what you have\r\n",
       "dealer Has 5 \r\n",
       DealerStep::kDraw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cards));
    TableFixture f;
    f.game.round.playerHand.cards = c.cards;
    f.game.round.dealerHand.cards = c.cards;
    evaluatePlayerHand(f.game);
    EXPECT_EQ(f.log.transcript(), c.playerLine);
    EXPECT_EQ(f.screen.grid().trimmedRow(8),
              "  " + c.playerLine.substr(0, c.playerLine.size() - 2));
    f.log.clear();
    const std::uint64_t before = f.clock.nowMs();
    EXPECT_EQ(evaluateDealerHand(f.game), c.step);
    EXPECT_EQ(f.log.transcript(), c.dealerLine);
    EXPECT_EQ(f.clock.nowMs() - before, 1900u);
  }
}

// ---- Double down refused.

std::vector<std::uint64_t> beepTimesMs(const fakes::EventLog& log) {
  // Fake-clock times of the beeps, in the order they were logged.
  std::vector<std::uint64_t> times;
  for (const fakes::Event& e : log.events()) {
    if (e.kind == fakes::Event::kBeep) times.push_back(e.atMs);
  }
  return times;
}

TEST_F(TableTest, DoubleDownRefusedUnlessTenOrElevenOnTwoCards) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::string keysBeforeD;
  };
  // Ten on three cards is Two and Three plus a hit Five; soft 16 is an Ace and a Five.
  const Case cases[] = {
      {"nine", {4, 10, 5, 8}, ""},
      {"ten on three cards", {2, 10, 3, 8, 5}, "h"},
      {"soft 16", {1, 10, 5, 8}, ""},
      {"twelve", {10, 10, 2, 8}, ""},
  };
  // Runs at two delay factors to show that the refusal pause does not scale.
  for (float delay : {1.0f, 5.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TableFixture f;
      f.game.console.delayFactor = delay;
      f.game.session.bankroll = 100;
      stackShoe(f.game, c.cards);
      f.keyboard.type("5\r" + c.keysBeforeD + "ds ");
      playRound(f.game);
      // A refused double down leaves the bet and doubledDown untouched, and the prompt comes back
      // before the stay.
      EXPECT_FLOAT_EQ(f.game.session.bet, 5);
      EXPECT_FALSE(f.game.round.doubledDown);
      EXPECT_TRUE(inOrder(f.log.transcript(),
                          {" double down", "[beep]", "you can't do that\r\n",
                           "[beep]", "S = Stay  D = Double down", "H = Hit",
                           " The 2 dealers Cards Are "}));
      const std::vector<std::uint64_t> beeps = beepTimesMs(f.log);
      // Exactly the two beeps of the refusal.
      ASSERT_EQ(beeps.size(), 2u);
      // A short fixed pause, the same whatever the delay factor.
      EXPECT_EQ(beeps[1] - beeps[0], 200u);
    }
  }
}

// ---- The decision prompt's keys.

struct KeyCase {
  const char* name;
  std::vector<std::string> keys;   // pressed at the decision prompt
  std::vector<std::string> lines;  // written in answer, in order
  bool speakAfter;                 // speakRepeatedInfo afterwards
};

TEST_F(TableTest, DecisionPromptKeys) {
  // Player Ten and Five against a dealer's Nine up; the bet is 5.
  const KeyCase cases[] = {
      {"F1 repeats bankroll and bet",
       {kF1},
       {"You have $ 100\r\n", "bet = $ 5\r\n"},
       true},
      {"; acts as F1", {";"}, {"You have $ 100\r\n", "bet = $ 5\r\n"}, true},
      {"F2 repeats the cards and total",
       {kF2},
       {" Your 2 Cards Are Ten and Five", "So 15 is what you have\r\n"},
       true},
      {"F3 names only the up card",
       {kF3},
       {"Dealers cards are Question and Nine\r\n"},
       true},
      {"F4 repeats the prompt",
       {kF4},
       {"S = Stay  D = Double down", "H = Hit"},
       true},
      {"F5 writes only a line end", {kF5}, {"\r\n"}, true},
      {"? acts as F5", {"?"}, {"\r\n"}, true},
      {"T toggles", {"t"}, {" Speech toggled please continue"}, false},
      {"T twice toggles back",
       {"T", "t"},
       {" Speech toggled please continue", " Speech toggled please continue"},
       true},
      {"F1 then T turns speaking off",
       {kF1, "t"},
       {"bet = $ 5\r\n", " Speech toggled please continue"},
       false},
      {"X, E, Space and Enter are ignored", {"x", "e", " ", "\r"}, {}, true},
      {"F6 and F7, a voice's review keys, are ignored", {kF6, kF7}, {}, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture f;
    f.game.session.bankroll = 100;
    // Player Ten and Five, dealer Ten and Nine: the final stay loses 5 of 100 in every case.
    stackShoe(f.game, {10, 10, 5, 9});
    f.keyboard.type("5\r");
    // Each key is pressed on its own, so each is read by its own pass of the wait.
    for (const std::string& key : c.keys) f.keyboard.press(key);
    f.keyboard.type("s ");
    // Mark where the prompt's answers begin: after the first prompt.
    playRound(f.game);
    const std::string text = f.log.transcript();
    const std::size_t prompt = text.find("H = Hit");
    ASSERT_NE(prompt, std::string::npos);
    const std::size_t stay = text.find(" The 2 dealers Cards Are ");
    // From just past "H = Hit", whose 7 characters are skipped, to the dealer's reveal after the
    // stay.
    const std::string answered = text.substr(prompt + 7, stay - prompt - 7);
    EXPECT_TRUE(inOrder(answered, c.lines)) << answered;
    if (c.lines.empty()) {
      // Only the prompt's own lines come back, when speaking is on.
      EXPECT_EQ(answered, "") << answered;
    }
    // Only T changes the setting; a repeat key puts it back as it was.
    EXPECT_EQ(f.game.session.speakRepeatedInfo, c.speakAfter);
    EXPECT_EQ(f.game.session.bankroll, 95);  // 15 against 19 loses
    // Two cards show that no key acted as a hit.
    EXPECT_EQ(f.game.round.playerHand.cardCount(), 2);
  }
}

// F5 before the round is settled writes only a line end; a voice that
// follows the game says why there is nothing more. Once settled, the outcome
// itself is the answer.
TEST_F(TableTest, F5BeforeTheOutcomeIsExplainedByTheVoiceOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // after the bet
    std::string outcomeBytes;
    bool explained;
  };
  // Before the stay outcomeText is empty, so F5 writes only a line end and the voice explains;
  // after the round it holds " You Win" and nothing is explained.
  const Case cases[] = {
      {"at the decision prompt", {kF5, "s", " "}, "\r\n", true},
      {"after the round", {"s", kF5, " "}, " You Win\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture f;
    f.game.session.bankroll = 100;
    stackShoe(f.game, {10, 10, 10, 8});
    f.keyboard.type("5\r");
    for (const std::string& key : c.keys) f.keyboard.press(key);
    playRound(f.game);
    // The fake console records voice-only messages with a say: prefix.
    const std::string said = "say:No outcome yet";
    const auto& voice = f.console.voice;
    EXPECT_EQ(std::count(voice.begin(), voice.end(), said),
              c.explained ? 1 : 0);
    // The stream holds the outcome line as it always did, nothing more.
    EXPECT_EQ(f.console.bytes.find("No outcome"), std::string::npos);
    EXPECT_NE(f.console.bytes.find(c.outcomeBytes), std::string::npos);
  }
}

// Button 1 at the decision prompt hits and button 2 stays; pressed together, button 2 is read last
// and its stay wins.
TEST_F(TableTest, JoystickAtTheDecisionPrompt) {
  struct Case {
    std::vector<int> buttons;
    int playerCards;
  };
  // Button 1 hits, button 2 stays, both together stay.
  const Case cases[] = {{{1}, 3}, {{2}, 2}, {{1, 2}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.buttons));
    TableFixture f;
    f.game.session.bankroll = 100;
    // The player's 15 takes the Two on a hit to make 17, and the extra s then stays.
    stackShoe(f.game, {10, 10, 5, 9, 2});
    f.keyboard.type("5\r");
    f.keyboard.pressButtons(c.buttons);
    if (c.playerCards == 3) f.keyboard.type("s");
    f.keyboard.type(" ");
    playRound(f.game);
    EXPECT_EQ(f.game.round.playerHand.cardCount(), c.playerCards);
  }
}

// Esc ends the session before settle, so the settlement stays kNone and the bet of 50 is never
// taken from 100.
TEST_F(TableTest, EscAtTheDecisionPromptLeavesTheRoundUnsettled) {
  startWith(100);
  stackShoe(game, {10, 10, 5, 9});
  fixture.keyboard.type("50\r");
  fixture.keyboard.press(kEsc);
  EXPECT_EQ(playRound(game), RoundEnd::kSessionEnd);
  EXPECT_EQ(game.round.settlement, Settlement::kNone);
  EXPECT_EQ(game.session.bankroll, 100);
}

// Pending keys are drained on reaching the continue prompt, so the two e presses made during the
// dealer's pauses are thrown away and only the Space is read.
TEST_F(TableTest, KeysTypedWhileTheDealerDrawsAreDiscarded) {
  startWith(100);
  stackShoe(game, {10, 5, 10, 6, 3});  // dealer 11 draws a Three, 14, Ten
  fixture.keyboard.type("5\rs");
  // Typed during the dealer's pauses (the stay is taken at 1.5 s, the
  // continue prompt comes at 11.7 s): Es that must not end the session.
  fixture.keyboard.pressAt(3000, "e");
  fixture.keyboard.pressAt(6000, "e");
  fixture.keyboard.type(" ");
  EXPECT_EQ(playRound(game), RoundEnd::kNextRound);
}

// ---- The continue prompt's keys.

TEST_F(TableTest, ContinuePromptKeys) {
  // buttonA is the value left in session.buttonAPressed, which holds the last poll of button 1.
  struct Case {
    std::vector<std::string> keys;
    std::vector<int> buttons;  // pressed together after the keys
    RoundEnd end;
    bool buttonA;
  };
  // X, S and H are ignored at the continue prompt, and E ends the session in either case because
  // keys are lowercased. With both buttons, button 2's E wins, but button 1 was still seen.
  const Case cases[] = {
      {{" "}, {}, RoundEnd::kNextRound, false},
      {{"\r"}, {}, RoundEnd::kNextRound, false},
      {{}, {1}, RoundEnd::kNextRound, true},
      {{"x", "s", "h", " "}, {}, RoundEnd::kNextRound, false},
      {{"e"}, {}, RoundEnd::kSessionEnd, false},
      {{"E"}, {}, RoundEnd::kSessionEnd, false},
      {{kEsc}, {}, RoundEnd::kSessionEnd, false},
      {{}, {2}, RoundEnd::kSessionEnd, false},
      {{}, {1, 2}, RoundEnd::kSessionEnd, true},  // button 2 wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys) + " buttons " +
                 ::testing::PrintToString(c.buttons));
    TableFixture f;
    f.game.session.bankroll = 100;
    stackShoe(f.game, {10, 10, 10, 8});
    f.keyboard.type("5\rs");
    for (const std::string& key : c.keys) f.keyboard.press(key);
    if (!c.buttons.empty()) f.keyboard.pressButtons(c.buttons);
    EXPECT_EQ(playRound(f.game), c.end);
    EXPECT_EQ(f.game.session.buttonAPressed, c.buttonA);
    EXPECT_EQ(f.keyboard.keysLeft(), 0u);
  }
}

// Each case reads only what follows the first continue prompt, skipping its 40 characters.
TEST_F(TableTest, RepeatKeysAtTheContinuePrompt) {
  struct Case {
    const char* name;
    std::vector<int> cards;
    std::string decisions;
    std::string key;
    std::vector<std::string> lines;
    std::vector<std::string> clips;
  };
  // In the bust case the player has Ten and Six and hits a Nine. In the dealer blackjack case the
  // dealer shows Ace and King. In the dealer-draw case the dealer reaches 16 with Ten and Six and
  // draws a Two.
  const Case cases[] = {
      {"F1: bankroll after settlement and the bet",
       {10, 10, 10, 8},
       "s",
       kF1,
       {"You now have $ ", "105\r\n", "bet = $ 5\r\n"},
       {"cr"}},
      {"F5: the outcome", {10, 10, 10, 8}, "s", kF5, {" You Win\r\n"}, {}},
      {"F4: the continue prompt",
       {10, 10, 10, 8},
       "s",
       kF4,
       {"Press Space Bar to continue or E to Exit"},
       {}},
      {"F3 after a bust: only the up card",
       {10, 5, 6, 7, 9},
       "h",
       kF3,
       {"Dealers cards are Question and Seven\r\n"},
       {}},
      {"F3 after a player blackjack",
       {1, 5, 13, 7},
       "",
       kF3,
       {" The 2 dealers Cards Are Five and Seven\r\n"},
       {}},
      {"F3 after a dealer blackjack",
       {10, 1, 5, 13},
       "",
       kF3,
       {" The 2 Dealers Cards Are Ace and King\r\n"},
       {}},
      {"F3 after the dealer drew",
       {10, 10, 8, 6, 2},
       "s",
       kF3,
       {"The 3 Dealers Cards Are Ten and Six and Two", "dealer Has 18 \r\n"},
       {}},
      {"F2: the player's cards",
       {10, 10, 8, 6, 2},
       "s",
       kF2,
       {" Your 2 Cards Are Ten and Eight", "So 18 is what you have\r\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture f;
    f.game.session.bankroll = 100;
    stackShoe(f.game, c.cards);
    f.keyboard.type("5\r" + c.decisions);
    f.keyboard.press(c.key);
    f.keyboard.type(" ");
    EXPECT_EQ(playRound(f.game), RoundEnd::kNextRound);
    const std::string text = f.log.transcript();
    const std::size_t prompt =
        text.find("Press Space Bar to continue or E to Exit");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_TRUE(inOrder(text.substr(prompt + 40), c.lines));
    const std::vector<std::string> played = f.log.clips();
    // F1 replays the cash clip, so the last clips of the log are compared.
    const std::size_t clipsBefore = played.size() - c.clips.size();
    for (std::size_t i = 0; i < c.clips.size(); ++i) {
      EXPECT_EQ(played[clipsBefore + i], c.clips[i]);
    }
  }
}

// ---- The bet question.

TEST_F(TableTest, BetQuestion) {
  struct Case {
    const char* name;
    float bankroll;
    std::string typed;
    float bet;
    int beeps;
  };
  // 150% of 50 is 75, above the bankroll, so one beep comes before the typed 5 is read. 1,000 has
  // a comma outside quotes, so the bet is asked again.
  const Case cases[] = {
      {"a share of the bankroll", 100, "10%\r", 10, 0},
      {"more than the bankroll is refused", 50, "150%\r5\r", 5, 1},
      {"below one dollar is raised", 0.5f, "0.3\r", 1, 0},
      {"a comma asks again", 100, "1,000\r7\r", 7, 0},
      {"an empty first entry bets one dollar", 100, "\r", 1, 0},
      {"quotes are dropped", 100, "\"12\"\r", 12, 0},
      {"blanks around the entry", 100, "  8  \r", 8, 0},
      {"text that is no number bets one dollar", 100, "abc\r", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture f;
    f.game.session.bankroll = c.bankroll;
    stackShoe(f.game, {10, 10, 10, 10});
    f.keyboard.type(c.typed + "s ");
    playRound(f.game);
    EXPECT_FLOAT_EQ(f.game.session.bet, c.bet);
    EXPECT_EQ(f.screen.beeps, c.beeps);
    // The redo message is written for the screen only.
    EXPECT_EQ(f.log.transcript().find("Redo from start"), std::string::npos)
        << "never spoken";
  }
}

// Round one bets 10% of 200, that is 20, and pushes with all Tens. Button 1 at the continue prompt
// then makes round two reuse the text "10%" as 10 dollars.
TEST_F(TableTest, ButtonOneRepeatsTheLastTypedBetWithoutItsPercent) {
  startWith(200);
  stackShoe(game, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
  fixture.keyboard.type("10%\rs");
  fixture.keyboard.pressButtons({1});
  ASSERT_EQ(playRound(game), RoundEnd::kNextRound);
  EXPECT_FLOAT_EQ(game.session.bet, 20);
  fixture.keyboard.type("s ");
  ASSERT_EQ(playRound(game), RoundEnd::kNextRound);
  EXPECT_FLOAT_EQ(game.session.bet, 10);  // "10%" read as 10 dollars
}

// Round one bets 150 of 200 and pushes. Button 1 then repeats 150 against a bankroll lowered to
// 100, which beeps once, clears the button flag and reads the typed 30.
TEST_F(TableTest, ButtonOneBetAboveTheBankrollAsksForATypedBet) {
  startWith(200);
  stackShoe(game, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
  fixture.keyboard.type("150\rs");
  fixture.keyboard.pressButtons({1});
  ASSERT_EQ(playRound(game), RoundEnd::kNextRound);
  game.session.bankroll = 100;
  fixture.keyboard.type("30\rs ");
  ASSERT_EQ(playRound(game), RoundEnd::kNextRound);
  EXPECT_FLOAT_EQ(game.session.bet, 30);
  EXPECT_EQ(fixture.screen.beeps, 1);
}

TEST_F(TableTest, LessThanFiveCentsEndsTheSessionAtTheBankrollLine) {
  // Play goes on only above 0.04; the bankroll line is written before the check in every case.
  const std::pair<float, RoundEnd> cases[] = {
      {0.03f, RoundEnd::kSessionEnd}, {0.04f, RoundEnd::kSessionEnd},
      {0.0f, RoundEnd::kSessionEnd},  {-5.0f, RoundEnd::kSessionEnd},
      {0.05f, RoundEnd::kNextRound},
  };
  for (const auto& [bankroll, end] : cases) {
    TableFixture f;
    f.game.session.bankroll = bankroll;
    stackShoe(f.game, {10, 10, 10, 10});
    // Only the playing case needs keys: an empty bet line, a stay and the continue key.
    if (end == RoundEnd::kNextRound) f.keyboard.type("\rs ");
    EXPECT_EQ(playRound(f.game), end) << bankroll;
    EXPECT_NE(f.log.transcript().find("You have $ "), std::string::npos);
  }
}

// ---- The toggle hint.

TEST_F(TableTest, ToggleHintInTheFourthEleventhTwentySixthAndFiftyFirst) {
  // handsPlayed is set before the round, and the deal adds one after the bet line, so the hint
  // follows counts 3, 10, 25 and 50.
  for (int played = 0; played <= 51; ++played) {
    TableFixture f;
    f.game.session.bankroll = 100;
    f.game.session.handsPlayed = played;
    f.game.session.speakRepeatedInfo = false;  // spoken all the same
    stackShoe(f.game, {10, 10, 10, 10});
    f.keyboard.type("5\rs ");
    playRound(f.game);
    const bool hint =
        played == 3 || played == 10 || played == 25 || played == 50;
    EXPECT_EQ(f.log.transcript().find(
                  " press the letter T to toggle\r\n"
                  " the speaking of the repeated information\r\n") !=
                  std::string::npos,
              hint)
        << played;
    // The hint's clip plays before the opening deal clips, so when shown it is the first one.
    const std::string first = f.log.clips().front();
    EXPECT_EQ(first == "wl" || first == "fs", hint) << played;
  }
}

TEST_F(TableTest, F1ChecksTheHintWithTheCountAtThatMoment) {
  // The count grows at the deal: F1 at the decision prompt of the third
  // round sees 3 and shows the hint; in the fourth round it sees 4.
  struct Case {
    int playedBefore;
    int hints;
  };
  // From 2, the bet line sees 2 and F1 sees 3. From 3, the bet line sees 3 and F1 sees 4. From 4,
  // neither sees a hint count.
  const Case cases[] = {{2, 1}, {3, 1}, {4, 0}};
  for (const Case& c : cases) {
    TableFixture f;
    f.game.session.bankroll = 100;
    f.game.session.handsPlayed = c.playedBefore;
    stackShoe(f.game, {10, 10, 10, 10});
    f.keyboard.type("5\r");
    f.keyboard.press(kF1);
    f.keyboard.type("s ");
    playRound(f.game);
    int hints = 0;
    for (const std::string& clip : f.log.clips()) {
      hints += clip == "wl" || clip == "fs";
    }
    EXPECT_EQ(hints, c.hints) << c.playedBefore;
  }
}

// ---- Shoe limits met during play.

TEST_F(TableTest, ReshuffleOnlyWhenTheRoundEndsPastTheMark) {
  // One deck, mark 36. The round starts at position 31 (cards 32 to 35).
  struct Case {
    std::string decisions;
    int endPosition;
    bool shuffled;
  };
  // Staying ends at position 36, on the mark, with no reshuffle; one hit ends at 37, past it, and
  // the shoe is shuffled back to position 0.
  const Case cases[] = {{"s", 36, false}, {"hs", 37, true}};
  for (const Case& c : cases) {
    TableFixture f;
    f.game.session.bankroll = 100;
    // Player Ten and Two, dealer Ten and Eight, and a Two for a hit; the dealer's 18 stands.
    stackShoe(f.game, {10, 10, 2, 8, 2}, 32);
    f.game.shoe.position = 31;
    f.keyboard.type("5\r" + c.decisions);
    f.keyboard.press(" ");
    const int before = f.game.shoe.shuffleCount;
    playRound(f.game);
    EXPECT_EQ(f.game.shoe.shuffleCount - before, c.shuffled ? 1 : 0)
        << c.decisions;
    if (!c.shuffled) {
      EXPECT_EQ(f.game.shoe.position, c.endPosition);
    } else {
      EXPECT_EQ(f.game.shoe.position, 0);
      EXPECT_TRUE(
          inOrder(f.log.transcript(),
                  {"Press Space Bar", " please wait while I shuffle the cards",
                   "[clip:shuffle]", " O K let's play"}));
    }
  }
}

TEST_F(TableTest, APassedOverPositionIsNeverDealt) {
  startWith(100);
  stackShoe(game, {10, 10, 2, 6, 2, 3, 13, 13, 13, 13, 13, 13});
  fixture.keyboard.type("5\rh");
  fixture.keyboard.type("s ");
  playRound(game);  // positions 1 to 5, then the dealer's Three at 6
  EXPECT_EQ(game.shoe.position, 7);
  fixture.keyboard.type("5\rs ");
  playRound(game);  // opening cards from positions 8 to 11
  EXPECT_EQ(game.shoe.position, 12);
}

TEST_F(TableTest, AnEleventhCardIsStoredCountedAndAnnounced) {
  startWith(100);
  // Ace, Ace for the player, then eight small cards and a ninth hit.
  stackShoe(game, {1, 10, 1, 7, 1, 1, 2, 2, 2, 2, 3, 3, 3});
  fixture.keyboard.type("5\rhhhhhhhhhs ");
  playRound(game);
  // Each Ace counts one here: four Aces, four Twos and three Threes make 21, which beats the
  // dealer's hard 17, so the bankroll ends at 105.
  EXPECT_EQ(game.round.playerHand.cardCount(), 11);
  EXPECT_TRUE(inOrder(
      log(), {" Your 11 Cards Are Ace and Ace and Ace and Ace and Two and "
              "Two and Two and Two and Three and Three and Three",
              "So 21 is what you have", " You Win\r\n"}));
  EXPECT_EQ(game.round.dealerHand.cardCount(), 2);
  EXPECT_FLOAT_EQ(game.session.bankroll, 105);
}

TEST_F(TableTest, AShoeThatRunsShortIsShuffledAfreshMidRound) {
  for (float decks : {1.0f, 6.0f}) {
    SCOPED_TRACE(decks);
    TableFixture f;
    setDeckCount(f.game, decks);
    f.game.session.bankroll = 100;
    // The last position of the built decks and the reshuffle mark, as the shoe reports them.
    const int last = 52 * f.game.shoe.decksBuilt;
    const int mark = static_cast<int>(f.game.shoe.reshuffleMark);
    // The round starts at the mark; every card left is an Ace, so the
    // player can hit until the shoe is empty and beyond.
    std::vector<int> aces(last - mark, 1);
    stackShoe(f.game, aces, mark + 1);
    f.game.shoe.position = mark;
    // Hits that fit in the shoe after the four opening cards; three more run past its end.
    const int hitsLeft = last - (mark + 4);
    f.keyboard.type("5\r" + std::string(hitsLeft + 3, 'h') + "s ");
    playRound(f.game);
    // Every card dealt after the fresh shuffle is still a real card.
    for (int card : f.game.round.playerHand.cards) {
      EXPECT_GE(card, 1);
      EXPECT_LE(card, 13);
    }
    for (int card : f.game.round.dealerHand.cards) {
      EXPECT_GE(card, 1);
      EXPECT_LE(card, 13);
    }
    EXPECT_EQ(f.game.round.playerHand.cardCount(), 2 + hitsLeft + 3);
    EXPECT_GE(f.game.shoe.shuffleCount, 1);
    EXPECT_LT(f.game.shoe.position, Shoe::kPositions);
    EXPECT_TRUE(inOrder(f.log.transcript(),
                        {"H = Hit", " please wait while I shuffle the cards",
                         " O K let's play", "Cards Are "}));
  }
}

TEST_F(TableTest, AFractionalDeckCountShufflesOnlyRealCards) {
  // With 2.5 decks asked for, two whole decks, 104 positions, are filled and shuffled, with one
  // shuffle clip for each deck.
  setDeckCount(game, 2.5f);
  EXPECT_EQ(game.session.deckCount, 2.5f);
  shuffleShoe(game);
  int shuffleClips = 0;
  for (const std::string& clip : fixture.log.clips()) {
    shuffleClips += clip == "shuffle";
  }
  EXPECT_EQ(shuffleClips, 2);
  for (int p = 1; p <= 104; ++p) EXPECT_NE(game.shoe.shoeCards[p], 0) << p;
  EXPECT_EQ(game.shoe.shoeCards[105], 0);
  EXPECT_EQ(game.shoe.reshuffleMark, 88);
}

// ---- The shuffle screen and clips.

TEST_F(TableTest, ShuffleAtNoonWithItsMessagesAndClips) {
  struct Case {
    float decks;
    bool noKnuckles;
    int shuffleClips;
  };
  // One shuffle clip is played per deck; at the fixture's clock reading the knuckle switch changes
  // nothing.
  const Case cases[] = {{1, false, 1}, {6, false, 6}, {1, true, 1}};
  for (const Case& c : cases) {
    TableFixture f;
    setDeckCount(f.game, c.decks);
    f.game.sound.switches.noKnuckles = c.noKnuckles;
    shuffleShoe(f.game);
    EXPECT_EQ(f.game.shoe.position, 0);
    EXPECT_EQ(f.log.clips(),
              std::vector<std::string>(c.shuffleClips, "shuffle"));
    EXPECT_TRUE(inOrder(f.log.transcript(),
                        {" please wait while I shuffle the cards\r\n",
                         "[clip:shuffle]", " O K let's play\r\n"}));
    // Row 3 shows the shorter closing message written over the start of the wait message, whose
    // tail stays visible.
    EXPECT_EQ(f.screen.grid().trimmedRow(1),
              std::string(34, ' ') + "FELT-HAND");
    EXPECT_EQ(f.screen.grid().trimmedRow(3),
              "   O K let's playile I shuffle the cards");
    // 2 seconds before the build, 1 after it.
    EXPECT_EQ(f.clock.nowMs(), 3000u);
  }
  // At noon one deck begins Three, Ace, Five, Eight.
  TableFixture f;
  shuffleShoe(f.game);
  // At this clock reading the shuffled deck's first four positions hold Three, Ace, Five and
  // Eight.
  EXPECT_EQ(std::vector<int>(f.game.shoe.shoeCards.begin() + 1,
                             f.game.shoe.shoeCards.begin() + 5),
            (std::vector<int>{3, 1, 5, 8}));
}

// Ninety shuffles at different clock readings, each made both with and without the knuckle clip.
TEST_F(TableTest, KnuckleClipFollowsAboutOneShuffleInThree) {
  int knocks = 0;
  for (int minute = 0; minute < 90; ++minute) {
    TableFixture with;
    TableFixture without;
    without.game.sound.switches.noKnuckles = true;
    for (TableFixture* f : {&with, &without}) {
      f->clock.setTimeOfDay((8 * 3600 + minute * 61) * 100 + minute);
      shuffleShoe(f->game);
    }
    const bool knocked = with.log.clips().back() == "kn";
    knocks += knocked;
    EXPECT_NE(without.log.clips().back(), "kn");
    // Without the clip no fraction is drawn for it: one draw behind.
    RandomSource behind = without.game.random;
    const float fraction = nextFraction(behind);
    EXPECT_EQ(behind.state, with.game.random.state);
    // The knuckle clip follows when the extra fraction times 3 truncates to 2, that is, when the
    // fraction is two thirds or more.
    EXPECT_EQ(knocked, static_cast<int>(fraction * 3.0) == 2);
    // The knuckle draw leaves the shoe's order unchanged.
    EXPECT_EQ(with.game.shoe.shoeCards, without.game.shoe.shoeCards);
  }
  // About 30 of 90 are expected; the bounds leave room for chance.
  EXPECT_GT(knocks, 15);
  EXPECT_LT(knocks, 45);
}

}  // namespace
}  // namespace felthand
