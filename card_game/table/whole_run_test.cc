// Whole runs of the game on the shared fake platform: the start-up and setup
// questions, the first shuffle, rounds, and the summary that ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_game/table/session_loop.h"
#include "card_game/table/start_up.h"
#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fakes::inOrder;

struct WholeRun : ::testing::Test {
  WholeRun() {
    f.files.files["felthand.cfg"] = "sndout /q\r\n";
    // The title screen pauses 2 seconds, so the first shuffle reads the
    // clock at 12:00:00.00.
    f.clock.setTimeOfDay(12 * 3600 * 100 - 200);
  }
  void run(std::string_view tail) {
    runStartUp(f.game, tail);
    playSession(f.game);
  }
  fixtures::GameFixture f;
};

TEST_F(WholeRun, OneRoundFromTheFirstShuffleToTheSummary) {
  f.keyboard.press("n");       // no instructions
  f.keyboard.typeLine("1");    // one deck
  f.keyboard.typeLine("100");  // starting money
  f.keyboard.typeLine("10");   // the bet
  f.keyboard.press("h");       // Three and Five, then a Three: 11
  f.keyboard.press("s");
  f.keyboard.press("e");
  f.keyboard.press("q");  // the summary's key
  run("");
  // What the player heard, clips and all, from the first shuffle on.
  EXPECT_TRUE(inOrder(f.log.transcript(),
                      {" please wait while I shuffle the cards\r\n",
                       "[clip:shuffle]",
                       " O K let's play\r\n",
                       "You have $ 100\r\n",
                       "How much is your bet ",
                       "bet = $ 10\r\n",
                       "[clip:deal][clip:deal][clip:deal][clip:deal]",
                       "your 2 cards are Three and Five\r\n",
                       "So 8 is what you have\r\n",
                       "Dealers cards are Question and Eight\r\n",
                       "S = Stay  D = Double down",
                       "H = Hit",
                       "[clip:deal]",
                       " Your 3 Cards Are Three and Five and Three",
                       "So 11 is what you have\r\n",
                       " The 2 dealers Cards Are Ace and Eight\r\n",
                       "dealer Has 19 \r\n",
                       " Dealer Wins\r\n",
                       "[clip:lose",
                       "You now have $ ",
                       "[clip:cr]",
                       "90\r\n",
                       "Press Space Bar to continue or E to Exit",
                       "Felt - Hand\r\n",
                       "You played 1 hands\r\n",
                       "You started with $ 100\r\n",
                       "    You now have $ 90\r\n",
                       "[clip:lose]",
                       "Oh well easy come easy go\r\n",
                       "Thank you for playing come back soon!\r\n",
                       "Press Any Key",
                       "[clip:tl]"}));
  const std::vector<std::string> clips = f.log.clips();
  const std::vector<std::string> head = {"tl",   "shuffle", "deal", "deal",
                                         "deal", "deal",    "deal", "lose"};
  ASSERT_GE(clips.size(), head.size() + 3);
  EXPECT_EQ(std::vector<std::string>(clips.begin(), clips.begin() + 8), head);
  EXPECT_EQ(clips[8].substr(0, 4), "lose");  // one of lose1 to lose4
  EXPECT_EQ(clips[9], "cr");
  EXPECT_EQ(clips[10], "lose");  // the summary's result clip
  EXPECT_EQ(clips.back(), "tl");
  EXPECT_EQ(clips.size(), 12u);
  // The typed answers were echoed on the screen, never spoken.
  EXPECT_EQ(f.console.bytes.find("100\r\n You have"), std::string::npos);
  EXPECT_EQ(f.row(1), "");  // the screen is cleared before "tl"
  EXPECT_EQ(f.row(23), "");
  // The summary is shown once, and the run ends with it.
  const std::string heard = f.log.transcript();
  EXPECT_EQ(heard.find("You played"), heard.rfind("You played"));
  EXPECT_EQ(f.keyboard.keysLeft(), 0u);
}

TEST_F(WholeRun, JoystickPlaysAndRepeatsTheBetUntilButtonTwo) {
  f.keyboard.press("n");
  f.keyboard.typeLine("2");
  f.keyboard.typeLine("1000");
  f.keyboard.typeLine("25");
  // From here on only the joystick: button 2 stays, button 1 continues
  // and repeats the bet, and button 2 at the continue prompt leaves.
  for (int i = 1; i <= 6; ++i) f.keyboard.pressButtons({i % 2 == 1 ? 2 : 1});
  f.keyboard.pressButtons({2});
  f.keyboard.press("q");
  run(" /nocash /noquip");
  // Three rounds were played with the same bet, without typing it again.
  EXPECT_EQ(f.game.session.handsPlayed, 3);
  std::size_t bets = 0;
  for (std::size_t at = 0;
       (at = f.console.bytes.find("bet = $ 25\r\n", at)) != std::string::npos;
       ++at) {
    ++bets;
  }
  EXPECT_EQ(bets, 3u);
  for (const std::string& clip : f.log.clips()) {
    EXPECT_NE(clip, "cr");
    EXPECT_EQ(clip.find_first_of("0123456789"), std::string::npos) << clip;
  }
}

TEST_F(WholeRun, StartingWithFourCentsGoesStraightToTheSummary) {
  f.keyboard.press("n");
  f.keyboard.typeLine("6");
  f.keyboard.typeLine("0.04");
  f.keyboard.press("q");
  run("");
  EXPECT_TRUE(
      inOrder(f.console.bytes,
              {"You have $ 0.04\r\n", "You played 0 hands\r\n",
               "You started with $ 0.04\r\n", "    You now have $ 0.03\r\n",
               "Oh well easy come easy go\r\n", "But you are bankrupt\r\n"}));
  EXPECT_EQ(f.console.bytes.find("How much is your bet"), std::string::npos);
  int shuffles = 0;
  for (const std::string& clip : f.log.clips()) shuffles += clip == "shuffle";
  EXPECT_EQ(shuffles, 6);
}

}  // namespace
}  // namespace felthand
