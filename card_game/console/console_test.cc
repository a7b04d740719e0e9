#include "card_game/console/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fake_platform.h"

namespace felthand {
namespace {

using fakes::FakeKeyboard;
using fakes::GameFixture;
using ::testing::ElementsAre;

TEST(ConsoleWriteTest, SpokenTextReachesTheChannelAndTheScreen) {
  GameFixture f;
  moveCursor(f.game, 3, 3);
  writeSpoken(f.game, "hello", true);
  writeScreenOnly(f.game, "quiet", false);
  writeSpoken(f.game, "loud", false);
  EXPECT_EQ(f.console.bytes, "hello\r\nloud");
  EXPECT_EQ(f.row(3), "  hello");
  EXPECT_EQ(f.row(4), "quietloud");
}

TEST(ConsoleWriteTest, RepeatedInfoIsSpokenOnlyWhileSwitchedOn) {
  GameFixture f;
  f.game.session.speakRepeatedInfo = false;
  moveCursor(f.game, 3, 3);
  writeRepeated(f.game, "You have $ ");
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_EQ(f.row(3), "  You have $");
  f.game.session.speakRepeatedInfo = true;
  moveCursor(f.game, 22, 11);
  writeRepeated(f.game, "H = Hit");
  EXPECT_EQ(f.console.bytes, "H = Hit");
}

TEST(ConsoleWriteTest, CursorReturnsToLastPlaceNotAfterSpokenText) {
  GameFixture f;
  moveCursor(f.game, 5, 3);
  writeScreenOnly(f.game, "ab", false);  // place is now 5, 5
  moveCursor(f.game, 9, 9);              // place is now 9, 9
  writeSpoken(f.game, "spoken text", true);
  restoreCursor(f.game);
  EXPECT_EQ(f.screen.grid().row(), 9);
  EXPECT_EQ(f.screen.grid().column(), 9);
  writeScreenOnly(f.game, "xy", false);
  writeSpoken(f.game, "more", false);
  restoreCursor(f.game);
  EXPECT_EQ(f.screen.grid().column(), 11);
}

TEST(ConsoleWriteTest, LineEndOnRow25ScrollsTheScreen) {
  GameFixture f;
  moveCursor(f.game, 1, 1);
  writeSpoken(f.game, "top", true);
  moveCursor(f.game, 25, 1);
  writeSpoken(f.game, "bottom", true);
  EXPECT_EQ(f.row(1), "");
  EXPECT_EQ(f.row(24), "bottom");
}

TEST(ConsoleWriteTest, RefusedChannelWriteEndsTheGameNamingTheError) {
  GameFixture f;
  f.console.failWith = "Broken pipe";
  try {
    writeSpoken(f.game, "x", true);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Broken pipe"));
  }
}

TEST(ConsoleWriteTest, NumberForm) {
  struct Case {
    double number;
    const char* text;
  } cases[] = {{17, " 17 "}, {5, " 5 "},    {0, " 0 "},
               {-3, "-3 "},  {0.5, " .5 "}, {2.25, " 2.25 "}};
  for (const Case& c : cases)
    EXPECT_EQ(numberForm(c.number), c.text) << c.number;
  GameFixture f;
  writeNumber(f.game, 17, Channel::kSpoken);
  writeNumber(f.game, 2, Channel::kScreenOnly);
  EXPECT_EQ(f.console.bytes, " 17 ");
  EXPECT_EQ(f.row(1), " 17  2");
}

TEST(ConsoleWriteTest, ToggleSpeaksBothTimesAndErasesTheConfirmation) {
  GameFixture f;
  toggleSpeaking(f.game);
  EXPECT_FALSE(f.game.session.speakRepeatedInfo);
  toggleSpeaking(f.game);
  EXPECT_TRUE(f.game.session.speakRepeatedInfo);
  EXPECT_EQ(f.console.bytes,
            " Speech toggled please continue Speech toggled please continue");
  EXPECT_EQ(f.row(25), "");
}

// ---- Keys ---------------------------------------------------------------

TEST(KeyWaitTest, LowerCasesKeysExtendedOnesIncluded) {
  struct Case {
    std::string typed;
    std::string text;
    float value;
    int code;
  } cases[] = {
      {"Y", "y", 0, 'y'},
      {"n", "n", 0, 'n'},
      {"3", "3", 3, '3'},
      {"\r", "\r", 0, 13},
      {"\x1b", "\x1b", 0, 27},
      {";", ";", 0, 59},
      {FakeKeyboard::extended(59), FakeKeyboard::extended(59), 0, 59},  // F1
      {FakeKeyboard::extended(64), FakeKeyboard::extended(64), 0, 64},  // F6
      {FakeKeyboard::extended(65), FakeKeyboard::extended(97), 0, 97},  // F7
      {FakeKeyboard::extended(68), FakeKeyboard::extended(100), 0, 100},
      {FakeKeyboard::extended(72), FakeKeyboard::extended(104), 0, 104},  // Up
      {FakeKeyboard::extended(83), FakeKeyboard::extended(115), 0, 115},
      {FakeKeyboard::extended(133), FakeKeyboard::extended(133), 0, 133},
  };
  for (const Case& c : cases) {
    GameFixture f;
    f.keyboard.press(c.typed);
    KeyPress key = waitForKey(f.game);
    EXPECT_EQ(key.text, c.text);
    EXPECT_EQ(key.value, c.value);
    EXPECT_EQ(key.code, c.code);
  }
}

TEST(KeyWaitTest, KeyValueIsTheDigitOfADigitKey) {
  struct Case {
    std::string key;
    float value;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"2", 2},
      {"3", 3},
      {"4", 4},
      {"9", 9},
      {"a", 0},
      {" ", 0},
      {"-", 0},
      {".", 0},
      {"+", 0},
      {FakeKeyboard::extended(79), 0},  // End: scan code 79 is "O"
      {FakeKeyboard::extended(2), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowerCasedKey(c.key).value, c.value) << c.key;
  }
}

TEST(KeyWaitTest, DiscardsKeysTypedBeforeAndBlocksWhileWaiting) {
  GameFixture f;
  for (int i = 0; i < 5; ++i) f.keyboard.pressAt(0, "y");
  f.keyboard.press("n", 3000);
  KeyPress key = waitForKey(f.game);
  EXPECT_EQ(key.text, "n");
  EXPECT_EQ(f.clock.nowMs(), 3000u);
  EXPECT_LE(f.keyboard.waits(), 2);  // slept, did not spin
}

TEST(KeyWaitTest, DiscardCountsAre32And35) {
  {
    GameFixture f;
    for (int i = 0; i < 33; ++i) f.keyboard.pressAt(0, i == 32 ? "k" : "x");
    EXPECT_EQ(waitForKey(f.game).text, "k");
  }
  {
    // The 35th discarding call's key counts: with 35 keys waiting the plain
    // wait returns at once; with 36 one key is left over.
    GameFixture f;
    for (int i = 0; i < 36; ++i) f.keyboard.pressAt(0, "x");
    waitForAnyKey(f.game);
    EXPECT_EQ(f.keyboard.keysLeft(), 1u);
    EXPECT_EQ(f.keyboard.waits(), 0);
  }
  {
    GameFixture f;
    for (int i = 0; i < 34; ++i) f.keyboard.pressAt(0, "x");
    EXPECT_THROW(waitForAnyKey(f.game), fakes::OutOfInput);
  }
}

TEST(KeyWaitTest, KeyTypedDuringAPauseIsDiscardedByTheNextWait) {
  GameFixture f;
  f.game.console.delayFactor = 1.0f;
  f.keyboard.pressAt(500, "y");
  f.keyboard.press("n");
  pause(f.game, 2.0f);
  EXPECT_EQ(waitForKey(f.game).text, "n");
}

TEST(KeyWaitTest, ButtonWaitWakesAtThePollIntervalToReadButtons) {
  GameFixture f;
  f.joystick.pressAt(1, 200);
  bool pressed = false;
  while (!pressed) {
    ASSERT_EQ(pollKey(f.game), "");
    pressed = readButton(f.game, 1);
    if (!pressed) waitForInputOrButtons(f.game);
  }
  EXPECT_GE(f.clock.nowMs(), 200u);
  EXPECT_LT(f.clock.nowMs(), 200u + 55u);
  EXPECT_FALSE(readButton(f.game, 1));  // the reading cleared the latch
}

TEST(PauseTest, LastsNominalSecondsTimesDelayFactor) {
  struct Case {
    float factor;
    float seconds;
    const char* slept;
  } cases[] = {{1.0f, 2.0f, "sleep 2000"},
               {0.5f, 2.0f, "sleep 1000"},
               {2.0f, 0.7f, "sleep 1400"},
               {0.01f, 0.4f, "sleep 4"}};
  for (const Case& c : cases) {
    GameFixture f;
    f.game.console.delayFactor = c.factor;
    pause(f.game, c.seconds);
    EXPECT_THAT(f.log.lines(), ElementsAre(c.slept));
  }
}

TEST(BeepTest, SoundsOnTheTerminalNotTheChannel) {
  GameFixture f;
  beep(f.game);
  EXPECT_EQ(f.screen.beeps, 1);
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_THAT(f.console.voice, ElementsAre("say:beep"));
}

TEST(VoiceTest, EveryMoveEndsTheUtteranceAndEditorMessagesAreVoiceOnly) {
  GameFixture f;
  writeSpoken(f.game, "Jack", false);
  moveCursor(f.game, 16, 3);
  writeSpoken(f.game, "So 20 is what you have", true);
  writeEditorMessage(f.game, "Redo from start");
  EXPECT_EQ(f.console.bytes, "JackSo 20 is what you have\r\n");
  EXPECT_THAT(f.console.voice, ElementsAre("|", "say:Redo from start"));
  EXPECT_EQ(f.row(17).substr(0, 15), "Redo from start");
}

// ---- Typed lines ----------------------------------------------------------

TEST(ReadLineTest, EchoesOnTheScreenOnlyAndEditsWithBackspace) {
  GameFixture f;
  moveCursor(f.game, 12, 77);
  for (const char* k : {"2", "x", "\b", "5", "\x7f", "."}) f.keyboard.press(k);
  f.keyboard.press(FakeKeyboard::extended(72));  // Up: ignored
  f.keyboard.typeLine("5");
  EXPECT_EQ(readLine(f.game), "2.5");
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_EQ(f.row(12).substr(76), "2.5");
  EXPECT_EQ(f.screen.beeps, 0);
  // Heard as typed: Backspace only where it erased something.
  EXPECT_THAT(f.console.voice,
              ElementsAre("|", "char:2", "char:x", "key:backspace", "char:5",
                          "key:backspace", "char:.", "char:5"));
}

TEST(ReadLineTest, BackspaceAcrossTheRowEndErasesTheWrappedCharacter) {
  GameFixture f;
  moveCursor(f.game, 12, 79);
  f.keyboard.typeLine(std::string("abc\b\bd"));
  EXPECT_EQ(readLine(f.game), "ad");
  EXPECT_EQ(f.row(12).substr(78), "ad");
  EXPECT_EQ(f.row(13), "");
}

TEST(ReadLineTest, ControlCharactersStayInTheLineAndShowAsBlanks) {
  GameFixture f;
  f.keyboard.typeLine(std::string("\t3\x1b", 3));
  EXPECT_EQ(readLine(f.game), "\t3\x1b");
  EXPECT_EQ(f.screen.grid().rowText(1).substr(0, 4), " 3  ");
  EXPECT_EQ(f.screen.grid().column(), 4);
}

TEST(ReadLineTest, LongLineIsCutAtTheLimitAndFurtherTypingBeeps) {
  GameFixture f;
  moveCursor(f.game, 15, 44);
  f.keyboard.typeLine(std::string(10000, '9'));
  std::string line = readLine(f.game);
  EXPECT_EQ(line, std::string(255, '9'));
  EXPECT_EQ(f.screen.beeps, 10000 - 255);
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_EQ(f.keyboard.keysLeft(), 0u);
}

// ---- Text rules -----------------------------------------------------------

TEST(DelayFactorTest, ReadsUpToFourCharactersAfterTheFirstSlashD) {
  struct Case {
    const char* tail;  // already upper-cased
    float factor;
  } cases[] = {
      {"", 1.0f},
      {"/D50", 0.5f},
      {"/D200", 2.0f},
      {"/D1", 0.01f},
      {"/D0", 1.0f},
      {"/D", 1.0f},
      {"/D-50", 1.0f},
      {"/D0.5", 1.0f},
      {"/D1.5", 0.015f},
      {"/D12345", 12.34f},
      {"/D25/NOCASH", 0.25f},
      {"X/DX /D50", 1.0f},
      {"/D 75", 0.75f},
      {"NOSLIDE /D300 /D50", 3.0f},
      {"/DABC", 1.0f},
      {"/D99999999", 99.99f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(readDelayFactor(c.tail), c.factor) << c.tail;
  }
  EXPECT_FLOAT_EQ(readDelayFactor(toUpperAscii("/d50")), 0.5f);
}

TEST(NumericValueTest, ReadsADecimalNumeral) {
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"", 0},        {"abc", 0},         {"  42", 42}, {"-7", -7},
      {"+3", 3},      {"2.5", 2.5},       {".5", 0.5},  {"5.", 5},
      {"1.2.3", 1.2}, {"12abc", 12},      {"1 2", 1},   {"$100", 0},
      {"-", 0},       {".", 0},           {"1e3", 1},   {"\t5", 0},
      {"0.03", 0.03}, {"100.75", 100.75},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(numericValue(c.text), c.value) << c.text;
  }
}

TEST(NumericValueTest, HugeAndTinyNumeralsGiveInfinityAndZero) {
  EXPECT_EQ(numericValue(std::string(400, '9')), HUGE_VAL);
  EXPECT_EQ(numericValue("-" + std::string(400, '9')), -HUGE_VAL);
  EXPECT_EQ(numericValue("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(ClockTest, SecondsSinceMidnightToTheHundredth) {
  GameFixture f;
  f.clock.setTimeOfDay(43200 * 100 + 25);
  EXPECT_FLOAT_EQ(secondsSinceMidnight(f.game), 43200.25f);
}

}  // namespace
}  // namespace felthand
