/*
 * Tests for the sound clip functions: the plain search of the command tail for switches, the
 * command that playClip builds, where it leaves the cursor and how it fails, the remark clips that
 * switches and the random generator choose, and the number and order of result clips. Each test
 * builds a GameFixture whose fakes record interpreter runs, console output and sleeps. The test
 * then compares those logs with expected lists.
 */
#include "card_game/sound/clips.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "card_game/console/console.h"
#include "card_game/testing/game_fixture.h"
#include "platform/ascii_case.h"

namespace felthand {
namespace {

using fixtures::GameFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The table shows that NOKNUCKLES and NOSLIDE match with or without a slash and anywhere in the
// tail, even inside "NOCASHNOSLIDE" or "XNOKNUCKLESX". NOQUIP and NOCASH count only with their
// leading slash.
TEST(SoundSwitchesTest, PlainSearchOfTheUpperCasedTail) {
  struct Case {
    const char* tail;
    bool knuckles, quip, cash, slide;
  } cases[] = {
      {"", false, false, false, false},
      {"NOKNUCKLES", true, false, false, false},
      {"/NOKNUCKLES", true, false, false, false},
      {"NOQUIP", false, false, false, false},  // needs the slash
      {"/NOQUIP", false, true, false, false},
      {"/NOCASH", false, false, true, false},
      {"NOCASH", false, false, false, false},
      {"NOSLIDE", false, false, false, true},
      {"/D50/NOCASHNOSLIDE/NOQUIP", false, true, true, true},
      {"XNOKNUCKLESX", true, false, false, false},
  };
  for (const Case& c : cases) {
    SoundSwitches s = readSoundSwitches(c.tail);
    EXPECT_EQ(s.noKnuckles, c.knuckles) << c.tail;
    EXPECT_EQ(s.noQuip, c.quip) << c.tail;
    EXPECT_EQ(s.noCash, c.cash) << c.tail;
    EXPECT_EQ(s.noSlide, c.slide) << c.tail;
  }
  // readSoundSwitches expects a tail that is already upper-cased, so a lower-case switch is passed
  // through toUpperAscii first.
  EXPECT_TRUE(readSoundSwitches(platform::toUpperAscii("/noquip")).noQuip);
}

// The spoken line with its line end moves the cursor off row 7, column 3. playClip must return it
// to the place last set with moveCursor, not leave it where the text ended.
TEST(PlayClipTest, RunsTheClipCommandAndPutsTheCursorBack) {
  GameFixture f;
  f.game.sound.playerCommand = "sndout /q";
  moveCursor(f.game.console, 7, 3);
  writeSpoken(f.game.console, "spoken", true);
  playClip(f.game, "deal");
  EXPECT_THAT(f.log.commands(), ElementsAre("sndout /q deal.wav > nul"));
  EXPECT_EQ(f.screen.grid().row(), 7);
  EXPECT_EQ(f.screen.grid().column(), 3);
}

// The fixture starts with an empty playerCommand, yet the clip still runs, and its command begins
// with the separating blank.
TEST(PlayClipTest, EmptyPlayerCommandStillRuns) {
  GameFixture f;
  playClip(f.game, "tl");
  EXPECT_THAT(f.log.commands(), ElementsAre(" tl.wav > nul"));
}

// The name of the error is all the console channel gets; the cause is kept
// for standard error.
TEST(PlayClipTest, FailuresEndTheGameNamingTheError) {
  struct Case {
    std::size_t commandLength;
    platform::StartResult::Kind start;
    const char* comspec;  // nullptr: not set
    const char* error;    // nullptr: the clip runs
    std::string cause;
    int hostError = 0;  // the fake's usual one
  } cases[] = {
      {124, platform::StartResult::kStarted, nullptr, nullptr, ""},
      {125, platform::StartResult::kStarted, nullptr, "Illegal function call",
       "the clip command made from felthand.cfg is 125 characters long, "
       "more than 124: " +
           std::string(110, 'p') + " deal.wav > nul"},
      {20, platform::StartResult::kOutOfMemory, nullptr, "Out of memory", ""},
      {20, platform::StartResult::kFailed, "/no/such/shell",
       "Illegal function call",
       "COMSPEC names nothing that can be run: /no/such/shell (No such file "
       "or directory)"},
      {20, platform::StartResult::kFailed, nullptr, "Illegal function call",
       "the command interpreter /bin/sh cannot be started (No such file or "
       "directory)"},
      // A command the interpreter will not take as it is.
      {20, platform::StartResult::kFailed, nullptr, "Illegal function call",
       "the clip command made from felthand.cfg cannot be run (Invalid "
       "argument): ppppp deal.wav > nul",
       EINVAL},
  };
  for (const Case& c : cases) {
    GameFixture f;
    // " deal.wav > nul" is 15 characters.
    f.game.sound.playerCommand = std::string(c.commandLength - 15, 'p');
    f.interpreter.result = c.start;
    f.interpreter.hostError = c.hostError;
    if (c.comspec != nullptr) f.environment.values["COMSPEC"] = c.comspec;
    if (c.error == nullptr) {
      playClip(f.game, "deal");
      ASSERT_EQ(f.interpreter.runs.size(), 1u);
      // The line run is exactly commandLength characters, so 124 is the longest command that
      // reaches the interpreter.
      EXPECT_EQ(f.interpreter.runs[0].line.size(), c.commandLength);
      continue;
    }
    try {
      playClip(f.game, "deal");
      ADD_FAILURE() << "no error for " << c.commandLength;
    } catch (const FatalError& e) {
      // what() carries only the error name; the detail is in cause(), which is empty for an
      // out-of-memory start.
      EXPECT_STREQ(e.what(), c.error);
      EXPECT_EQ(e.cause(), c.cause);
    }
    // Too long a command never reaches the interpreter.
    EXPECT_EQ(f.interpreter.runs.size(), c.commandLength > 124 ? 0u : 1u);
  }
}

TEST(RemarkTest, SwitchesChooseTheClips) {
  // From the starting generator state the next fraction is 0.7055475, so the
  // random choice is 4 of 5, 3 of 4 and 3 of 3.
  enum Remark { kWin, kLose, kPush };
  struct Case {
    Remark remark;
    const char* tail;
    std::vector<std::string> clips;
  } cases[] = {
      {kWin, "", {"win", "win4"}},    {kWin, "NOSLIDE", {"win4"}},
      {kWin, "/NOQUIP", {"win"}},     {kWin, "NOSLIDE /NOQUIP", {}},
      {kLose, "", {"lose", "lose3"}}, {kLose, "NOSLIDE", {"lose3"}},
      {kLose, "/NOQUIP", {"lose"}},   {kPush, "", {"push3"}},
      {kPush, "NOSLIDE", {"push3"}},  {kPush, "/NOQUIP", {}},
  };
  // Each case uses a fresh fixture, so every remark starts from the same generator state and makes
  // the same random choice. Without a switch, a win plays "win" then "win4". NOSLIDE drops the
  // first clip and /NOQUIP drops the numbered one. A push has only its numbered clip.
  for (const Case& c : cases) {
    GameFixture f;
    f.game.sound.playerCommand = "p";
    f.game.sound.switches = readSoundSwitches(c.tail);
    if (c.remark == kWin) playWinRemark(f.game);
    if (c.remark == kLose) playLoseRemark(f.game);
    if (c.remark == kPush) playPushRemark(f.game);
    std::vector<std::string> expected;
    for (const std::string& clip : c.clips) {
      expected.push_back("p " + clip + ".wav > nul");
    }
    EXPECT_THAT(f.log.commands(), ElementsAreArray(expected)) << c.tail;
  }
}

TEST(ResultClipsTest, CountsHalvesOfTheStartAboveIt) {
  struct Case {
    float bankroll, start;
    int wins;
  } cases[] = {
      {100, 100, 0}, {99, 100, 0},    {120, 100, 1},        {149.9f, 100, 1},
      {150, 100, 2}, {300, 100, 5},   {100.01f, 100, 1},    {10, 0, 1},
      {5, -10, 1},   {1e10f, 1, 100}, {3e38f, 1e-30f, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resultWinClips(c.bankroll, c.start), c.wins)
        << c.bankroll << " " << c.start;
  }
}

// The log holds the 3000 ms sleep before the clips. An even result leaves the log empty, with no
// pause at all.
TEST(ResultClipsTest, PauseThenClipsAndNothingWhenEven) {
  struct Case {
    float bankroll;
    std::vector<std::string> events;
  } cases[] = {
      {100, {}},
      {99, {"sleep 3000", "run: p lose.wav > nul"}},
      {150, {"sleep 3000", "run: p win.wav > nul", "run: p win.wav > nul"}},
  };
  for (const Case& c : cases) {
    GameFixture f;
    f.game.sound.playerCommand = "p";
    f.game.sound.switches = readSoundSwitches("NOSLIDE /NOQUIP");
    playResultClips(f.game, c.bankroll, 100);
    EXPECT_THAT(f.log.lines(), ElementsAreArray(c.events)) << c.bankroll;
  }
}

}  // namespace
}  // namespace felthand
