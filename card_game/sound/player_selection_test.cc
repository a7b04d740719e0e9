/*
 * Tests for readConfiguration's first-line rules at different read sizes and on failures. They
 * also cover how an over-long command or one with control bytes ends the game at the first clip.
 * The dialogue tests check its console text, the clips it plays, the keys it refuses or retests
 * on, the file it writes, and the error it throws when that write fails.
 */
#include "card_game/sound/player_selection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "card_game/sound/clips.h"
#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fakes::FakeKeyboard;
using fixtures::GameFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Each case is read with 1-byte and 4096-byte reads. A leading line end gives an empty command
// rather than nothing, and raw bytes, including NUL and 0xff, are kept as they are.
TEST(ReadConfigurationTest, FirstLineOnlyWhateverTheLineEnd) {
  struct Case {
    std::string contents;
    std::optional<std::string> command;
  } cases[] = {
      {"sndout /q\r\n", "sndout /q"},
      {"plany\n", "plany"},
      {"plany\r", "plany"},
      {"plany", "plany"},
      {"plany\r\nplaywav\r\n", "plany"},
      {"\r\nplany", ""},
      {"\n", ""},
      {"", std::nullopt},
      {std::string("\x01\xff\0z\nrest", 9), std::string("\x01\xff\0z", 4)},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
      GameFixture f;
      f.files.maxChunk = chunk;
      f.files.files[kConfigurationFile] = c.contents;
      EXPECT_EQ(readConfiguration(f.game), c.command) << c.contents;
    }
  }
}

TEST(ReadConfigurationTest, MissingOrUnreadableFileGivesNothing) {
  {
    GameFixture f;
    EXPECT_EQ(readConfiguration(f.game), std::nullopt);
  }
  {
    GameFixture f;
    f.files.files[kConfigurationFile] = "plany\r\n";
    f.files.failOpen.insert(kConfigurationFile);
    EXPECT_EQ(readConfiguration(f.game), std::nullopt);
  }
  {
    GameFixture f;
    f.files.files[kConfigurationFile] = "plany\r\n";
    // The read fails part way through the first line, and the bytes already read are dropped: the
    // result is nothing, not a partial command.
    f.files.failReadAfter[kConfigurationFile] = 3;
    f.files.maxChunk = 2;
    EXPECT_EQ(readConfiguration(f.game), std::nullopt);
  }
}

TEST(ReadConfigurationTest, MegabyteLineIsCutAndEndsTheGameAtTheFirstClip) {
  GameFixture f;
  f.files.files[kConfigurationFile] = std::string(1 << 20, 'x') + "\r\n";
  choosePlayer(f.game);
  EXPECT_EQ(f.game.sound.playerCommand,
            std::string(kLongestConfiguredCommand, 'x'));
  // Fewer than 1536 bytes read shows that the rest of the megabyte line is never read.
  EXPECT_LT(f.files.bytesRead, 2 * kLongestConfiguredCommand + 1024);
  EXPECT_THROW(
      {
        try {
          playClip(f.game, "tl");
        } catch (const FatalError& e) {
          EXPECT_STREQ(e.what(), "Illegal function call");
          throw;
        }
      },
      FatalError);
  // The 256-character command plus the clip part is far over 124 characters, so the game ends
  // before the interpreter runs.
  EXPECT_TRUE(f.interpreter.runs.empty());
}

TEST(ReadConfigurationTest, ConfiguredCommandLeadsEveryClip) {
  GameFixture f;
  f.files.files[kConfigurationFile] = "plany\r\n";
  choosePlayer(f.game);
  playClip(f.game, "tl");
  EXPECT_THAT(f.log.commands(), ElementsAre("plany tl.wav > nul"));
  // With a readable file the dialogue never starts, so nothing is written to the console.
  EXPECT_EQ(f.console.bytes, "");  // no selection
}

// A NUL or another control character in the file stays in the command: the
// interpreter refuses the whole of it, and the game ends with the error
// report naming the character, never playing a clip with the rest cut off.
TEST(ReadConfigurationTest, ControlCharactersReachTheInterpreterWhole) {
  struct Case {
    std::string command;
    std::string shown;
  } cases[] = {
      {std::string("sndout\0 /q", 10), "sndout^@ /q"},
      {"sndout /q\x1b[2J", "sndout /q^[[2J"},
      {"sndout\x7f/q", "sndout^?/q"},
  };
  for (const Case& c : cases) {
    GameFixture f;
    f.files.files[kConfigurationFile] = c.command + "\r\n";
    f.interpreter.result = platform::StartResult::kFailed;
    f.interpreter.hostError = EINVAL;
    choosePlayer(f.game);
    try {
      playClip(f.game, "tl");
      ADD_FAILURE() << "no error for " << c.shown;
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call");
      // The cause shows each control byte in caret form, while the interpreter received the raw
      // bytes.
      EXPECT_EQ(e.cause(),
                "the clip command made from felthand.cfg cannot be run "
                "(Invalid argument): " +
                    c.shown + " tl.wav > nul");
    }
    ASSERT_EQ(f.interpreter.runs.size(), 1u) << c.shown;
    EXPECT_EQ(f.interpreter.runs[0].line, c.command + " tl.wav > nul");
  }
}

constexpr char kNumberQuestion[] =
    " Please press the number of the sound player program to try\r\n"
    " 1 = sndout\r\n 2 = plany\r\n 3 = playwav\r\n";
constexpr char kConfirmQuestion[] =
    " Press y to use this sound player\r\n or if you didn't hear anything "
    "then press n to try a different player\r\n";

// Keys "1" then "y" choose the first player. The log shows both test clips before the file is
// replaced, and the screen is cleared afterwards.
TEST(PlayerSelectionTest, FirstRunChoosesAndRemembersThePlayer) {
  GameFixture f;
  for (const std::string& key : {std::string("1"), std::string("y")}) {
    f.keyboard.press(key);
  }
  choosePlayer(f.game);
  EXPECT_EQ(f.game.sound.playerCommand, "sndout /q");
  EXPECT_EQ(f.files.files[kConfigurationFile], "sndout /q\r\n");
  EXPECT_EQ(f.console.bytes, std::string(kNumberQuestion) + kConfirmQuestion);
  EXPECT_THAT(
      f.log.linesWithoutConsole(),
      ElementsAre("run: sndout /q wl.wav > nul", "run: sndout /q fs.wav > nul",
                  "replace: felthand.cfg"));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.row(r), "") << r;  // cleared

  // The next start reads the file and asks nothing.
  fixtures::GameFixture next;
  next.files.files = f.files.files;
  choosePlayer(next.game);
  EXPECT_EQ(next.game.sound.playerCommand, "sndout /q");
  EXPECT_EQ(next.console.bytes, "");
}

// "4", "0", "a" and an extended key are refused, so the menu shows five times before "2". "n" goes
// back to the menu. For playwav, F2 and "=" each replay both clips. "x" returns to the menu, and
// "Y" accepts plany. Refused keys make no beep.
TEST(PlayerSelectionTest, RefusedKeysRetestsAndOtherPlayers) {
  GameFixture f;
  std::vector<std::string> keys = {
      "4", "0",
      "a", FakeKeyboard::extended(72),  // refused, asked again
      "2", "n",                         // plany, not heard
      "3", FakeKeyboard::extended(60),
      "=",        // playwav, F2, "=": retest
      "x",        // not "y": choose again
      "2", "Y"};  // plany accepted
  for (const std::string& k : keys) f.keyboard.press(k);
  runPlayerSelection(f.game);
  EXPECT_EQ(f.game.sound.playerCommand, "plany");
  EXPECT_EQ(f.files.files[kConfigurationFile], "plany\r\n");
  EXPECT_EQ(f.screen.beeps, 0);
  std::vector<std::string> clips;
  for (const char* player :
       {"plany", "playwav -b332255 -v30 -k", "playwav -b332255 -v30 -k",
        "playwav -b332255 -v30 -k", "plany"}) {
    clips.push_back(std::string(player) + " wl.wav > nul");
    clips.push_back(std::string(player) + " fs.wav > nul");
  }
  EXPECT_THAT(f.log.commands(), ElementsAreArray(clips));
  std::string q = kNumberQuestion, c = kConfirmQuestion;
  EXPECT_EQ(f.console.bytes, q + q + q + q + q + c + q + c + c + c + q + c);
}

// The fake's replace fails with a disk-full error. The FatalError text names both that error and
// felthand.cfg.
TEST(PlayerSelectionTest, FailedWriteEndsTheGameNamingTheError) {
  GameFixture f;
  f.files.failReplace.insert(kConfigurationFile);
  f.keyboard.press("1");
  f.keyboard.press("y");
  try {
    choosePlayer(f.game);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_THAT(e.what(), HasSubstr("No space left on device"));
    EXPECT_THAT(e.what(), HasSubstr("felthand.cfg"));
  }
}

}  // namespace
}  // namespace felthand
