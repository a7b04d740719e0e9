/*
 * Runs the summary over a table of starting amounts, final bankrolls and hand counts. For each
 * case it checks that the expected transcript pieces appear in order and which result clips play
 * before "tl". It also checks that the two verdicts never both appear, and whether three seconds
 * pass.
 */
#include "card_game/table/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fakes::inOrder;
using fixtures::TableFixture;

TEST(SummaryTest, VerdictsAndResultClips) {
  struct Case {
    const char* name;
    float start;
    float bankroll;
    int hands;
    std::vector<std::string> lines;
    std::vector<std::string> clips;  // before the final "tl"
  };
  const Case cases[] = {
      {"ahead",
       100,
       150.5f,
       3,
       {"Felt - Hand\r\n", "You played 3 hands\r\n",
        "You started with $ 100\r\n", "    You now have $ 150.50\r\n",
        "[clip:win][clip:win]", "Wow you quit while you were ahead\r\n",
        "Thank you for playing come back soon!\r\n", "Press Any Key"},
       {"win", "win"}},
      {"even", 100, 100, 1, {"You played 1 hands", "Cool you broke even"}, {}},
      {"cut to even",
       100,
       100.004f,
       2,
       {"    You now have $ 100\r\n", "Cool you broke even"},
       {}},
      {"cut below the start",
       10.555f,
       10.555f,
       0,
       {"You started with $ 10.56\r\n", "    You now have $ 10.55\r\n",
        "[clip:lose]", "Oh well easy come easy go\r\n"},
       {"lose"}},
      {"owing",
       100,
       -50,
       4,
       {"    You now owe $ -50\r\n", "Oh well easy come easy go\r\n",
        "But you are bankrupt\r\n"},
       {"lose"}},
      {"nothing left",
       100,
       0,
       4,
       {"    You now have $   0\r\n", "Oh well easy come easy go\r\n",
        "But you are bankrupt\r\n"},
       {"lose"}},
      {"four cents",
       0.04f,
       0.04f,
       0,
       {"You started with $ 0.04\r\n", "    You now have $ 0.03\r\n",
        "Oh well easy come easy go\r\n", "But you are bankrupt\r\n"},
       {"lose"}},
      {"three times the start",
       100,
       300,
       9,
       {"Wow"},
       {"win", "win", "win", "win", "win"}},
      {"started with nothing",
       0,
       0,
       0,
       {"You started with $ 0\r\n", "    You now have $ 0\r\n",
        "Cool you broke even"},
       {}},
      {"started owing",
       -5,
       -5,
       0,
       {"You started with $ -5\r\n", "    You now owe $ -5\r\n"},
       {}},
  };
  // Each case builds a fresh TableFixture, so clock time, log lines and keys do not carry over
  // from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableFixture f;
    // In "cut below the start", 10.555 is written as 10.56 for the start but floored to 10.55 for
    // the bankroll, so it counts as a loss with one lose clip.
    f.game.session.startingBankroll = c.start;
    f.game.session.bankroll = c.bankroll;
    f.game.session.handsPlayed = c.hands;
    // showSummary sets this back to true, so the amounts are still spoken.
    f.game.session.speakRepeatedInfo = false;
    // One key for the final "Press Any Key" wait.
    f.keyboard.press("x");
    showSummary(f.game);
    // The listed pieces may be parts of lines, such as "Wow", and are looked for in the given
    // order.
    EXPECT_TRUE(inOrder(f.log.transcript(), c.lines));
    std::vector<std::string> clips = c.clips;
    // Every case ends with "tl" after the key wait, so it is added here rather than in each case.
    clips.push_back("tl");
    EXPECT_EQ(f.log.clips(), clips);
    // A bankroll is either at or above the start or below it, so at most one verdict is written.
    EXPECT_EQ(f.log.transcript().find("Wow") != std::string::npos &&
                  f.log.transcript().find("Oh well") != std::string::npos,
              false);
    // The result clips come 3 seconds after the amounts, when there are any.
    EXPECT_EQ(f.clock.nowMs() >= 3000, !c.clips.empty());
  }
}

}  // namespace
}  // namespace felthand
