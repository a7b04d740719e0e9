/*
 * Tests the start-up against the fixture's fake keyboard, console, files, clock and interpreter.
 * Each test checks the bytes written, the log of spoken lines, sleeps and clip commands, and the
 * session fields left behind. The StartUp fixture adds a configuration file naming the sound
 * player and a one-line instructions file, so the player selection is skipped and "y" shows
 * "Rules". Keys are queued before the call. A run that uses up its keys ends with
 * fakes::OutOfInput, which several tests use to stop the start-up at the first question.
 */
#include "card_game/table/start_up.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>

#include "card_game/sound/instructions_viewer.h"
#include "card_game/sound/player_selection.h"
#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fakes::FakeKeyboard;
using fixtures::GameFixture;
using ::testing::ElementsAre;

constexpr char kInstructionsQuestion[] =
    " Would you like to read the instructions ( Y or N )";
constexpr char kDeckQuestion[] =
    " Please enter the number of decks of cards that you wish to play with "
    "(1-6)";
constexpr char kMoneyLines[] =
    " There is a one dollar bet minimum\r\n"
    " How much money do you want to start with\r\n";

// A fixture that has a player configured and instructions to read.
struct StartUp : GameFixture {
  StartUp() {
    // With this file the selection does not run, and clips are run as "sndout /q <clip>.wav >
    // nul".
    files.files[kConfigurationFile] = "sndout /q\r\n";
    files.files[kInstructionsFile] = "Rules\r\n";
  }
};

TEST(StartUpTest, WholeStartUpByteForByte) {
  StartUp f;
  f.keyboard.press("Y");
  // The viewer asks its own "again" question after "Rules", and this "n" answers it, which also
  // ends askForInstructions.
  f.keyboard.press("n");     // leave the instructions
  // 7 lies outside 1 to 6, so it brings one beep and a second asking of the deck question.
  f.keyboard.typeLine("7");  // refused
  f.keyboard.typeLine("3");
  f.keyboard.typeLine("100");
  // The tail is upper-cased and cut at the carriage return, so "ignored" is never read. /d50 gives
  // a delay factor of 0.5.
  runStartUp(f.game, "  /d50 noslide\rignored");

  EXPECT_EQ(f.console.bytes,
            std::string("Felt - Hand\r\n By\r\nQuenwick\r\n") +
                kInstructionsQuestion + "Rules\r\n" +
                " Would you like to read the instructions again ( Y or N )" +
                kDeckQuestion + kDeckQuestion + kMoneyLines);
  // The 2-second title pause is logged as sleep 1000 because /d50 halves it. The refusal's beep
  // falls between the two deck questions.
  EXPECT_THAT(
      f.log.lines(),
      ElementsAre("say: Felt - Hand\r\n", "say:  By\r\n", "say: Quenwick\r\n",
                  "sleep 1000", "run: sndout /q tl.wav > nul",
                  std::string("say: ") + kInstructionsQuestion,
                  "say: Rules\r\n",
                  "say:  Would you like to read the instructions again ( Y or "
                  "N )",
                  std::string("say: ") + kDeckQuestion, "beep",
                  std::string("say: ") + kDeckQuestion,
                  "say:  There is a one dollar bet minimum\r\n",
                  "say:  How much money do you want to start with\r\n"));

  // The viewer cleared the screen on leaving; the setup questions stand.
  EXPECT_EQ(f.row(1), "");
  // Only the accepted 3 remains after the question on row 12.
  EXPECT_EQ(f.row(12), std::string(kDeckQuestion) + " 3");
  EXPECT_EQ(f.row(14), "  There is a one dollar bet minimum");
  EXPECT_EQ(f.row(15), "  How much money do you want to start with 100");
  EXPECT_FLOAT_EQ(f.game.console.delayFactor, 0.5f);
  EXPECT_TRUE(f.game.sound.switches.noSlide);
  EXPECT_FALSE(f.game.sound.switches.noQuip);
  EXPECT_FLOAT_EQ(f.game.session.deckCount, 3);
  EXPECT_FLOAT_EQ(f.game.session.bankroll, 100);
  EXPECT_FLOAT_EQ(f.game.session.startingBankroll, 100);
  EXPECT_EQ(f.game.session.handsPlayed, 0);
  EXPECT_TRUE(f.game.session.speakRepeatedInfo);
  EXPECT_EQ(f.keyboard.keysLeft(), 0u);
}

TEST(StartUpTest, TitleScreenPlacesAndTheCursorShown) {
  StartUp f;
  // The cursor is hidden first, so the later check shows that the title screen's first moveCursor
  // makes it visible again.
  f.screen.grid().setCursorVisible(false);
  // No keys are queued, so the start-up stops at the instructions question, after the title screen
  // and the "tl" clip.
  EXPECT_THROW(runStartUp(f.game, ""), fakes::OutOfInput);
  // Column 33 leaves 32 blanks before the text. The other rows follow the same way from columns
  // 49, 53 and 14.
  EXPECT_EQ(f.row(1), std::string(32, ' ') + "Felt - Hand");
  EXPECT_EQ(f.row(20), std::string(48, ' ') + " By");
  EXPECT_EQ(f.row(22), std::string(52, ' ') + "Quenwick");
  EXPECT_EQ(f.row(5), std::string(13, ' ') + kInstructionsQuestion);
  EXPECT_TRUE(f.screen.grid().cursorVisible());
  // With no delay switch the 2-second pause is logged as sleep 2000.
  EXPECT_THAT(f.log.linesWithoutConsole(),
              ElementsAre("sleep 2000", "run: sndout /q tl.wav > nul"));
}

TEST(StartUpTest, NoConfigurationRunsTheSelectionBeforeTheTitleClip) {
  GameFixture f;
  f.keyboard.press("2");
  f.keyboard.press("y");
  EXPECT_THROW(runStartUp(f.game, ""), fakes::OutOfInput);
  // Without a configuration file, the selection's two clips and the rewrite of felthand.cfg come
  // before "tl". "tl" is then run with the player command just chosen.
  EXPECT_THAT(f.log.linesWithoutConsole(),
              ElementsAre("sleep 2000", "run: plany wl.wav > nul",
                          "run: plany fs.wav > nul", "replace: felthand.cfg",
                          "run: plany tl.wav > nul"));
  // The selection cleared the screen; the question stands alone.
  EXPECT_EQ(f.row(1), "");
  EXPECT_EQ(f.row(5), std::string(13, ' ') + kInstructionsQuestion);
}

TEST(StartUpTest, KeysTypedDuringThePauseOrTheClipAreNotAnswers) {
  StartUp f;
  // A key at 500 ms falls in the 2-second title pause, and the test expects it not to answer the
  // instructions question.
  f.keyboard.pressAt(500, "y");  // during the title pause
  f.interpreter.runMs = 1500;
  // Each clip run schedules another "y" 700 ms into its 1500 ms run.
  f.interpreter.whileRunning = [&f](std::string_view) {
    f.keyboard.pressAt(f.clock.nowMs() + 700, "y");  // while "tl" plays
  };
  // Only this "n" may answer the question, so the instructions are never shown, which the search
  // for "Rules" confirms.
  f.keyboard.press("n");
  f.keyboard.typeLine("1");
  f.keyboard.typeLine("5");
  runStartUp(f.game, "");
  EXPECT_EQ(f.console.bytes.find("Rules"), std::string::npos);
  EXPECT_FLOAT_EQ(f.game.session.deckCount, 1);
  EXPECT_FLOAT_EQ(f.game.session.bankroll, 5);
}

TEST(StartUpTest, InstructionsQuestionAsksUntilN) {
  struct Case {
    std::vector<std::string> keys;
    bool withFile;
    int questions;  // times the question was spoken
    int passes;     // times the file (or its absence) was reported
  } cases[] = {
      {{"n"}, true, 1, 0},
      {{"N"}, true, 1, 0},
      {{"x", FakeKeyboard::extended(72), "n"}, true, 3, 0},
      {{"y", "n"}, true, 1, 1},
      {{"y", "y", "n"}, true, 1, 2},
      // No file: a key other than n after the message asks again.
      {{"y", " ", "n"}, false, 2, 1},
      {{"y", "n"}, false, 1, 1},
      // F3 shows the message again; "y" closes it and the question comes
      // back before the file is tried again.
      {{"y", FakeKeyboard::extended(61), "y", "n"}, false, 2, 2},
      {{"y", "y", "y", "n"}, false, 2, 2},
  };
  for (const Case& c : cases) {
    StartUp f;
    // Without the file, "y" brings the not-found message instead of "Rules", and either counts as
    // one pass.
    if (!c.withFile) f.files.files.erase(kInstructionsFile);
    for (const std::string& k : c.keys) f.keyboard.press(k);
    askForInstructions(f.game);
    int questions = 0, passes = 0;
    for (const std::string& line : f.log.lines()) {
      // The viewer's "again" question has other wording, so only askForInstructions' own askings
      // are counted.
      if (line == std::string("say: ") + kInstructionsQuestion) ++questions;
      if (line == "say: Rules\r\n" ||
          line.find("can not be found") != std::string::npos) {
        ++passes;
      }
    }
    EXPECT_EQ(questions, c.questions) << c.keys.size() << c.withFile;
    EXPECT_EQ(passes, c.passes) << c.keys.size() << c.withFile;
    EXPECT_EQ(f.keyboard.keysLeft(), 0u);
  }
}

TEST(SetupQuestionsTest, DeckAnswersOutsideOneToSixBeepAndAskAgain) {
  struct Case {
    std::string answer;
    bool accepted;
    float decks;
  } cases[] = {
      {"1", true, 1},
      {"2", true, 2},
      {"3", true, 3},
      {"4", true, 4},
      {"5", true, 5},
      {"6", true, 6},
      {"2.5", true, 2.5f},
      {"  4", true, 4},
      {"6abc", true, 6},
      {"6.00000001", true, 6},  // single precision: that is 6
      {"7", false, 0},
      {"0", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"-3", false, 0},
      {"6.5", false, 0},
      {"0.99", false, 0},
      {std::string(10000, '5'), false, 0},
      {std::string("\t\x01\x1b", 3), false, 0},
      {std::string("\x02", 1) + "3", false, 0},
  };
  for (const Case& c : cases) {
    GameFixture f;
    f.keyboard.typeLine(c.answer);
    // This line is read as a deck answer only when the first answer is refused. Otherwise it
    // becomes the money answer.
    f.keyboard.typeLine("4");  // the answer after a refusal
    f.keyboard.typeLine("100");
    askSetupQuestions(f.game);
    int asked = 0;
    for (const std::string& line : f.log.lines()) {
      if (line == std::string("say: ") + kDeckQuestion) ++asked;
    }
    if (c.accepted) {
      EXPECT_FLOAT_EQ(f.game.session.deckCount, c.decks) << c.answer;
      EXPECT_EQ(asked, 1) << c.answer;
      EXPECT_EQ(f.screen.beeps, 0) << c.answer;
    } else {
      // After a refusal the deck count comes from the following "4".
      EXPECT_FLOAT_EQ(f.game.session.deckCount, 4) << c.answer.substr(0, 9);
      EXPECT_EQ(asked, 2) << c.answer.substr(0, 9);
      // The bells for the keys past the limit and for the refusal come at
      // one instant, and ring as one.
      EXPECT_EQ(f.screen.beeps, 1) << c.answer.substr(0, 9);
    }
    // The typed answers are never spoken.
    std::string spoken;
    // One copy of the deck question per asking, followed by the two money lines.
    for (int i = 0; i < asked; ++i) spoken += kDeckQuestion;
    EXPECT_EQ(f.console.bytes, spoken + kMoneyLines);
  }
}

TEST(SetupQuestionsTest, MoneyIsNeverRefused) {
  struct Case {
    std::string answer;
    float bankroll;
  } cases[] = {
      {"100", 100},
      {"0.03", 0.03f},
      {"0.05", 0.05f},
      {"-50", -50},
      {"abc", 0},
      {"", 0},
      {"$100", 0},
      {"1e5", 1},
      {"12.345", 12.345f},
      {" 250 dollars", 250},
      {"99999999999999999999", 1e20f},
      {std::string(10000, '9'), FLT_MAX},
      {"-" + std::string(10000, '9'), -FLT_MAX},
  };
  for (const Case& c : cases) {
    GameFixture f;
    // A valid deck answer comes first, so the next line reaches the money question.
    f.keyboard.typeLine("1");
    f.keyboard.typeLine(c.answer);
    askSetupQuestions(f.game);
    // toSingle holds 10000 nines at FLT_MAX and their negative at -FLT_MAX. "1e5" gives 1 and
    // "$100" gives 0, so the value comes only from the digits before the first character the
    // numeral reader does not take.
    EXPECT_FLOAT_EQ(f.game.session.bankroll, c.bankroll) << c.answer.size();
    EXPECT_FLOAT_EQ(f.game.session.startingBankroll, c.bankroll);
    EXPECT_EQ(f.console.bytes, std::string(kDeckQuestion) + kMoneyLines);
  }
}

TEST(CommandTailTest, SwitchesAreReadFromTheUpperCasedTail) {
  struct Case {
    const char* tail;
    const char* normal;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  /d50 /noquip", "/D50 /NOQUIP"},
      {"nocash\r/NOQUIP", "NOCASH"},
      {"/D25/NOCASH", "/D25/NOCASH"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeCommandTail(c.tail), c.normal) << c.tail;
  }
  StartUp f;
  // The leading blank is dropped, and /noquip after the carriage return is never read.
  EXPECT_THROW(runStartUp(f.game, " /d25/nocash noknuckles\r/noquip"),
               fakes::OutOfInput);
  EXPECT_FLOAT_EQ(f.game.console.delayFactor, 0.25f);
  EXPECT_TRUE(f.game.sound.switches.noCash);
  EXPECT_TRUE(f.game.sound.switches.noKnuckles);
  EXPECT_FALSE(f.game.sound.switches.noQuip);  // after the carriage return
  // /d25 turns the 2-second title pause into sleep 500.
  EXPECT_EQ(f.log.linesWithoutConsole()[0], "sleep 500");
}

}  // namespace
}  // namespace felthand
