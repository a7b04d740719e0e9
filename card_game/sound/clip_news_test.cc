/*
 * Checks ClipNews through playClip on a game fixture whose fake interpreter hands out scripted
 * news for each command line. The words shown as notices and the words told to the voice must
 * match, in order, and nothing may reach the console stream or be left on the keyboard. The two
 * helpers below pick the notices out of the fixture's event log and the voice's words out of the
 * fake console. Further tests check that taken keys are told after their own clip only, that
 * no-output news is told once per run while every clip still runs, and that a long list of keys is
 * cut off and counted.
 */
#include "card_game/sound/clip_news.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "card_game/sound/clips.h"
#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fixtures::GameFixture;
using platform::ChildNews;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every notice in the log, in order.
std::vector<std::string> notices(const fakes::EventLog& log) {
  std::vector<std::string> out;
  for (const std::string& line : log.lines()) {
    // rfind at position 0 tests for the prefix, and "notice: " is eight characters, hence
    // substr(8).
    if (line.rfind("notice: ", 0) == 0) out.push_back(line.substr(8));
  }
  return out;
}

// What the voice was told besides the stream, words only.
std::vector<std::string> spokenWords(const fakes::FakeConsole& console) {
  std::vector<std::string> out;
  for (const std::string& v : console.voice) {
    // "say:" is four characters; voice entries with any other prefix are skipped.
    if (v.rfind("say:", 0) == 0) out.push_back(v.substr(4));
  }
  return out;
}

TEST(ClipNewsTest, EachKindOfNewsHasItsWordsOrNone) {
  const struct {
    std::vector<ChildNews> news;
    std::vector<std::string> words;  // said and shown, in order
  } cases[] = {
      {{{ChildNews::kPaused, ""}, {ChildNews::kResumed, ""}},
       {"The sound is paused. Press any key to go on."}},
      {{{ChildNews::kShellOpened, ""}, {ChildNews::kShellClosed, ""}},
       {"The sound player opened a command shell. Type exit and Enter to "
        "come back to the game."}},
      {{{ChildNews::kStopped, ""}}, {}},
      {{{ChildNews::kKeyIgnored, "5"}},
       {"The sound took the key 5. Type it again."}},
      {{{ChildNews::kKeyIgnored, "1"},
        {ChildNews::kKeyIgnored, "0"},
        {ChildNews::kKeyIgnored, "Enter"}},
       {"The sound took the keys 1, 0, Enter. Type them again."}},
      // Keys and a pause in one clip: the pause at once, the keys at the end.
      {{{ChildNews::kKeyIgnored, "2"},
        {ChildNews::kPaused, ""},
        {ChildNews::kResumed, ""}},
       {"The sound is paused. Press any key to go on.",
        "The sound took the key 2. Type it again."}},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each case, so the once-per-run flag and gathered keys never carry over
    // between cases.
    GameFixture f;
    f.game.sound.playerCommand = "sndout /q";
    // Every command line in a case gets the same news, whatever clip it names.
    f.interpreter.newsFor = [&](std::string_view) { return c.news; };
    playClip(f.game, "shuffle");
    EXPECT_THAT(notices(f.log), ElementsAreArray(c.words));
    // The same words are expected on both paths because tell sends each sentence to the voice and
    // to the notices alike.
    EXPECT_THAT(spokenWords(f.console), ElementsAreArray(c.words));
    // Nothing of it on the console stream, and no key reaches the game.
    EXPECT_EQ(f.console.bytes, "");
    EXPECT_EQ(f.keyboard.keysLeft(), 0u);
  }
}

TEST(ClipNewsTest, TakenKeysAreToldAfterTheClipAndOnlyForIt) {
  GameFixture f;
  f.game.sound.playerCommand = "sndout /q";
  f.interpreter.newsFor = [](std::string_view line) {
    std::vector<ChildNews> news;
    // Only the shuffle clip's command line carries a key, so the deal clip must add no notice:
    // each playClip has its own ClipNews and its own list.
    if (line.find("shuffle") != std::string_view::npos) {
      news.push_back({ChildNews::kKeyIgnored, "h"});
    }
    return news;
  };
  playClip(f.game, "shuffle");
  playClip(f.game, "deal");
  EXPECT_THAT(f.log.linesWithoutConsole(),
              ElementsAre("run: sndout /q shuffle.wav > nul",
                          "notice: The sound took the key h. Type it again.",
                          "run: sndout /q deal.wav > nul"));
}

TEST(ClipNewsTest, NoSoundOutputIsToldOncePerRunWithItsReason) {
  GameFixture f;
  f.game.sound.playerCommand = "sndout /q";
  f.interpreter.newsFor = [](std::string_view) {
    return std::vector<ChildNews>{
        {ChildNews::kNoOutput, "Error SNDOUT07: no card (host error 19)"}};
  };
  playClip(f.game, "deal");
  playClip(f.game, "deal");
  playClip(f.game, "win");
  const std::string rest =
      " The game goes on without them; see Hearing the clips in the README.";
  const std::string whole =
      "The clips make no sound (Error SNDOUT07: no card (host error 19))." +
      rest;
  // One entry only: the second and third clips' no-output news is silenced by the flag; the entry
  // holds both texts given to report, joined by "|".
  EXPECT_THAT(notices(f.log), ElementsAre("report:" + whole +
                                          "|The clips make no sound." + rest));
  EXPECT_THAT(spokenWords(f.console), ElementsAre(whole));
  // Silenced news stops no clip: all three still run.
  EXPECT_EQ(f.log.clips(), (std::vector<std::string>{"deal", "deal", "win"}));
}

TEST(ClipNewsTest, EveryClipIsRunWithAListener) {
  GameFixture f;
  f.game.sound.playerCommand = "sndout /q";
  playClip(f.game, "deal");
  playClip(f.game, "tl");
  EXPECT_EQ(f.interpreter.listenedRuns, 2);
  EXPECT_TRUE(notices(f.log).empty());
}

TEST(ClipNewsTest, ALongRunOfTakenKeysIsCounted) {
  // Twenty-five names: kMostNamedKeys of them are named and the other 5 are counted.
  std::vector<std::string> names(25, "x");
  EXPECT_EQ(takenKeysWords(names),
            "The sound took the keys x, x, x, x, x, x, x, x, x, x, x, x, x, "
            "x, x, x, x, x, x, x and 5 more. Type them again.");
  EXPECT_EQ(takenKeysWords({}), "");
}

}  // namespace
}  // namespace felthand
