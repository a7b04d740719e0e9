/*
 * Tests the console layer against a GameFixture whose fakes record what the code did: the console
 * channel's bytes (spoken text only), the voice log, the screen grid's rows and cursor, the fake
 * clock, the joystick and the keyboard queue. Each test builds its own fixture, queues keys with
 * press, pressAt or typeLine, calls console functions through f.game.console, then checks those
 * records. A wait that finds no key left ends in fakes::OutOfInput, which lets a test prove
 * exactly how many keys a wait discards.
 */
#include "card_game/console/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "card_game/testing/game_fixture.h"
#include "platform/ascii_case.h"

namespace felthand {
namespace {

using fakes::FakeKeyboard;
using fixtures::GameFixture;
using ::testing::ElementsAre;

// "hello" starts at row 3, column 3, so the row reads "  hello"; its CR LF puts the cursor at row
// 4, column 1, where the screen-only "quiet" and the spoken "loud" follow with no gap, while the
// channel gets only the spoken parts.
TEST(ConsoleWriteTest, SpokenTextReachesTheChannelAndTheScreen) {
  GameFixture f;
  moveCursor(f.game.console, 3, 3);
  writeSpoken(f.game.console, "hello", true);
  writeScreenOnly(f.game.console, "quiet", false);
  writeSpoken(f.game.console, "loud", false);
  EXPECT_EQ(f.console.bytes, "hello\r\nloud");
  EXPECT_EQ(f.row(3), "  hello");
  EXPECT_EQ(f.row(4), "quietloud");
}

// Not spoken means nothing reaches the channel; the trailing blank of "You have $ " does not show
// in f.row(3).
TEST(ConsoleWriteTest, RepeatedInfoIsSpokenOnlyWhileSwitchedOn) {
  GameFixture f;
  moveCursor(f.game.console, 3, 3);
  writeRepeated(f.game.console, "You have $ ", /*spoken=*/false);
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_EQ(f.row(3), "  You have $");
  moveCursor(f.game.console, 22, 11);
  writeRepeated(f.game.console, "H = Hit", /*spoken=*/true);
  EXPECT_EQ(f.console.bytes, "H = Hit");
}

// Trace: "ab" at 5,3 leaves the place at 5,5; the move sets it to 9,9; spoken text never updates
// the place, so restoreCursor returns to 9,9. Then "xy" screen-only moves the place to 9,11, and
// "more" spoken leaves it there.
TEST(ConsoleWriteTest, CursorReturnsToLastPlaceNotAfterSpokenText) {
  GameFixture f;
  moveCursor(f.game.console, 5, 3);
  writeScreenOnly(f.game.console, "ab", false);  // place is now 5, 5
  moveCursor(f.game.console, 9, 9);              // place is now 9, 9
  writeSpoken(f.game.console, "spoken text", true);
  restoreCursor(f.game.console);
  EXPECT_EQ(f.screen.grid().row(), 9);
  EXPECT_EQ(f.screen.grid().column(), 9);
  writeScreenOnly(f.game.console, "xy", false);
  writeSpoken(f.game.console, "more", false);
  restoreCursor(f.game.console);
  EXPECT_EQ(f.screen.grid().column(), 11);
}

// The CR LF after "bottom" on row 25 scrolls everything up one row, so "bottom" ends on row 24 and
// "top" is gone from row 1.
TEST(ConsoleWriteTest, LineEndOnRow25ScrollsTheScreen) {
  GameFixture f;
  moveCursor(f.game.console, 1, 1);
  writeSpoken(f.game.console, "top", true);
  moveCursor(f.game.console, 25, 1);
  writeSpoken(f.game.console, "bottom", true);
  EXPECT_EQ(f.row(1), "");
  EXPECT_EQ(f.row(24), "bottom");
}

// failWith makes the fake channel refuse the write; FAIL catches the case where no FatalError is
// thrown.
TEST(ConsoleWriteTest, RefusedChannelWriteEndsTheGameNamingTheError) {
  GameFixture f;
  f.console.failWith = "Broken pipe";
  try {
    writeSpoken(f.game.console, "x", true);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Broken pipe"));
  }
}

// Whole numbers go through to_string; 0.5 prints as "0.5" and loses its leading zero; -3 gets the
// minus sign in place of the leading blank.
TEST(ConsoleWriteTest, NumberForm) {
  struct Case {
    double number;
    const char* text;
  } cases[] = {{17, " 17 "}, {5, " 5 "},    {0, " 0 "},
               {-3, "-3 "},  {0.5, " .5 "}, {2.25, " 2.25 "}};
  for (const Case& c : cases)
    EXPECT_EQ(numberForm(c.number), c.text) << c.number;
  GameFixture f;
  writeNumber(f.game.console, 17, Channel::kSpoken);
  writeNumber(f.game.console, 2, Channel::kScreenOnly);
  // Only the spoken 17 reaches the channel; the screen-only " 2 " follows " 17 " on row 1, giving
  // two blanks between the numbers.
  EXPECT_EQ(f.console.bytes, " 17 ");
  EXPECT_EQ(f.row(1), " 17  2");
}

// Both confirmations are spoken, so the text appears twice in the channel; the 39 screen-only
// blanks from column 2 cover the 31-character confirmation and leave row 25 empty.
TEST(ConsoleWriteTest, ToggleSpeaksBothTimesAndErasesTheConfirmation) {
  GameFixture f;
  bool speakRepeatedInfo = true;
  toggleSpeaking(f.game.console, speakRepeatedInfo);
  EXPECT_FALSE(speakRepeatedInfo);
  toggleSpeaking(f.game.console, speakRepeatedInfo);
  EXPECT_TRUE(speakRepeatedInfo);
  EXPECT_EQ(f.console.bytes,
            " Speech toggled please continue Speech toggled please continue");
  EXPECT_EQ(f.row(25), "");
}

// ---- Keys ---------------------------------------------------------------

TEST(KeyWaitTest, LowerCasesKeysExtendedOnesIncluded) {
  // typed is what the keyboard delivers; text, value and code are what waitForKey returns for it.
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
  // The whole key text is lower-cased, extended keys included, so extended(65) comes back as
  // extended(97) with code 97, while extended(59) is unchanged; the code is always the last byte
  // of the lowered text.
  for (const Case& c : cases) {
    GameFixture f;
    f.keyboard.press(c.typed);
    KeyPress key = waitForKey(f.game.console);
    EXPECT_EQ(key.text, c.text);
    EXPECT_EQ(key.value, c.value);
    EXPECT_EQ(key.code, c.code);
  }
}

// Only a digit key has a value; a lone sign or point has no digit, so numericValue gives 0.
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

// The 32 discarding polls empty the five waiting "y" keys, so the wait blocks until "n" arrives at
// 3000 ms; at most two keyboard waits shows idleUntilKey slept instead of polling in a loop.
TEST(KeyWaitTest, DiscardsKeysTypedBeforeAndBlocksWhileWaiting) {
  GameFixture f;
  for (int i = 0; i < 5; ++i) f.keyboard.pressAt(0, "y");
  f.keyboard.press("n", 3000);
  KeyPress key = waitForKey(f.game.console);
  EXPECT_EQ(key.text, "n");
  EXPECT_EQ(f.clock.nowMs(), 3000u);
  EXPECT_LE(f.keyboard.waits(), 2);  // slept, did not spin
}

// 33 keys at once: waitForKey throws away 32 and returns the 33rd.
TEST(KeyWaitTest, DiscardCountsAre32And35) {
  {
    GameFixture f;
    for (int i = 0; i < 33; ++i) f.keyboard.pressAt(0, i == 32 ? "k" : "x");
    EXPECT_EQ(waitForKey(f.game.console).text, "k");
  }
  {
    // The 35th discarding call's key counts: with 35 keys waiting the plain
    // wait returns at once; with 36 one key is left over.
    GameFixture f;
    for (int i = 0; i < 36; ++i) f.keyboard.pressAt(0, "x");
    waitForAnyKey(f.game.console);
    EXPECT_EQ(f.keyboard.keysLeft(), 1u);
    EXPECT_EQ(f.keyboard.waits(), 0);
  }
  {
    // With 34 keys the 35th discarding poll is empty, so the wait blocks and the fake keyboard,
    // having nothing more, throws OutOfInput.
    GameFixture f;
    for (int i = 0; i < 34; ++i) f.keyboard.pressAt(0, "x");
    EXPECT_THROW(waitForAnyKey(f.game.console), fakes::OutOfInput);
  }
}

// pause never reads the keyboard, so the "y" typed at 500 ms is still queued afterwards and
// waitForKey's discards drop it, returning "n".
TEST(KeyWaitTest, KeyTypedDuringAPauseIsDiscardedByTheNextWait) {
  GameFixture f;
  f.game.console.delayFactor = 1.0f;
  f.keyboard.pressAt(500, "y");
  f.keyboard.press("n");
  pause(f.game.console, 2.0f);
  EXPECT_EQ(waitForKey(f.game.console).text, "n");
}

// The loop mirrors a key wait that also reads the buttons: each waitForInputOrButtons sleeps at
// most one joystick poll interval, so the press at 200 ms is seen less than 55 ms late.
TEST(KeyWaitTest, ButtonWaitWakesAtThePollIntervalToReadButtons) {
  GameFixture f;
  f.joystick.pressAt(1, 200);
  bool pressed = false;
  while (!pressed) {
    ASSERT_EQ(pollKey(f.game.console), "");
    pressed = readButton(f.game.console, 1);
    if (!pressed) waitForInputOrButtons(f.game.console);
  }
  EXPECT_GE(f.clock.nowMs(), 200u);
  EXPECT_LT(f.clock.nowMs(), 200u + 55u);
  EXPECT_FALSE(readButton(f.game.console, 1));  // the reading cleared the latch
}

// seconds × factor, rounded to ms: 0.7 × 2 gives 1400, and 0.4 × 0.01 gives 4.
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
    pause(f.game.console, c.seconds);
    EXPECT_THAT(f.log.lines(), ElementsAre(c.slept));
  }
}

// The bell rings on the screen only; the channel stays empty and the voice says "beep".
TEST(BeepTest, SoundsOnTheTerminalNotTheChannel) {
  GameFixture f;
  beep(f.game.console);
  EXPECT_EQ(f.screen.beeps, 1);
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_THAT(f.console.voice, ElementsAre("say:beep"));
}

// The "|" in the voice log is the utterance end from moveCursor; spoken text goes to the channel,
// not the voice. The editor message lands on row 17 because the CR LF moved the cursor down from
// row 16.
TEST(VoiceTest, EveryMoveEndsTheUtteranceAndEditorMessagesAreVoiceOnly) {
  GameFixture f;
  writeSpoken(f.game.console, "Jack", false);
  moveCursor(f.game.console, 16, 3);
  writeSpoken(f.game.console, "So 20 is what you have", true);
  writeEditorMessage(f.game.console, "Redo from start");
  EXPECT_EQ(f.console.bytes, "JackSo 20 is what you have\r\n");
  EXPECT_THAT(f.console.voice, ElementsAre("|", "say:Redo from start"));
  EXPECT_EQ(f.row(17).substr(0, 15), "Redo from start");
}

// At most one bell in any tenth of a second: a bell within 100 ms of the
// last one that sounded is dropped.
TEST(BeepTest, AtMostOneBellInATenthOfASecond) {
  // "counted from the last that sounded": 0 sounds, 60 is dropped, 120 is 120 ms after 0 and
  // sounds, 180 is 60 ms after 120 and is dropped. Calls every 30 ms from 0 to 990 sound at 0,
  // 120, 240 and so on up to 960: nine bells.
  struct Case {
    const char* name;
    std::vector<std::uint64_t> atMs;  // when beep() is called
    int bells;
  } cases[] = {
      {"one", {0}, 1},
      {"a burst", {0, 0, 0, 0, 0}, 1},
      {"just inside the tenth", {0, 99}, 1},
      {"a tenth apart", {0, 100}, 2},
      {"the double-down refusal", {0, 200}, 2},
      {"every 30 ms for a second", {}, 9},
      {"counted from the last that sounded", {0, 60, 120, 180}, 2},
  };
  for (Case& c : cases) {
    if (c.atMs.empty()) {
      for (std::uint64_t t = 0; t < 1000; t += 30) c.atMs.push_back(t);
    }
    SCOPED_TRACE(c.name);
    GameFixture f;
    const std::uint64_t start = f.clock.monotonicMs();
    for (std::uint64_t at : c.atMs) {
      // Each call is placed relative to the fixture's starting monotonic time, which need not be
      // zero.
      f.clock.sleepMs(start + at - f.clock.monotonicMs());
      beep(f.game.console);
    }
    EXPECT_EQ(f.screen.beeps, c.bells);
  }
}

// ---- Typed lines ----------------------------------------------------------

TEST(ReadLineTest, EchoesOnTheScreenOnlyAndEditsWithBackspace) {
  // Trace: "2x", backspace to "2", "25", DEL to "2", "2.", then "2.5"; the Up key is longer than
  // one byte and changes nothing. Starting at column 77, "2.5" fills columns 77 to 79.
  GameFixture f;
  moveCursor(f.game.console, 12, 77);
  for (const char* k : {"2", "x", "\b", "5", "\x7f", "."}) f.keyboard.press(k);
  f.keyboard.press(FakeKeyboard::extended(72));  // Up: ignored
  f.keyboard.typeLine("5");
  EXPECT_EQ(readLine(f.game.console), "2.5");
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_EQ(f.row(12).substr(76), "2.5");
  EXPECT_EQ(f.screen.beeps, 0);
  // Heard as typed: Backspace only where it erased something.
  EXPECT_THAT(f.console.voice,
              ElementsAre("|", "char:2", "char:x", "key:backspace", "char:5",
                          "key:backspace", "char:.", "char:5"));
}

// Where no screen is drawn the channel shows the answer as it stands after
// every key that changed it; keys that change nothing show nothing.
TEST(ReadLineTest, TheAnswerIsShownAsItStandsAfterEachChange) {
  // Trace: the first backspace on an empty line and the second Esc change nothing, so they add no
  // entry; the rest give 1, 10, 1, 15, 150, empty, 2, 20.
  GameFixture f;
  for (const char* k : {"\b", "1", "0", "\b", "5", "0", "\x1b", "\x1b"}) {
    f.keyboard.press(k);
  }
  f.keyboard.press(FakeKeyboard::extended(72));  // Up: ignored
  f.keyboard.typeLine("20");
  EXPECT_EQ(readLine(f.game.console), "20");
  EXPECT_THAT(f.console.typedAnswers,
              ElementsAre("1", "10", "1", "15", "150", "", "2", "20"));
  EXPECT_EQ(f.console.bytes, "");
}

// From column 79, "a" and "b" fill columns 79 and 80 and "c" wraps to 13,1. The first backspace
// erases "c" at 13,1; the second steps back from 13,1 to 12,80 and erases "b", so "d" lands at
// 12,80 and row 13 is empty.
TEST(ReadLineTest, BackspaceAcrossTheRowEndErasesTheWrappedCharacter) {
  GameFixture f;
  moveCursor(f.game.console, 12, 79);
  f.keyboard.typeLine(std::string("abc\b\bd"));
  EXPECT_EQ(readLine(f.game.console), "ad");
  EXPECT_EQ(f.row(12).substr(78), "ad");
  EXPECT_EQ(f.row(13), "");
}

// Tab and Ctrl-A stay in the returned line but each shows as one blank cell, so three cells are
// used and the cursor stands at column 4.
TEST(ReadLineTest, ControlCharactersStayInTheLineAndShowAsBlanks) {
  GameFixture f;
  f.keyboard.typeLine(std::string("\t3\x01", 3));
  EXPECT_EQ(readLine(f.game.console), "\t3\x01");
  EXPECT_EQ(f.screen.grid().rowText(1).substr(0, 4), " 3  ");
  EXPECT_EQ(f.screen.grid().column(), 4);
}

TEST(ReadLineTest, EscClearsWhatWasTypedAndIsNeverTakenAsACharacter) {
  struct Case {
    const char* keys;
    const char* line;
  } cases[] = {
      {"\x1b", ""},    // Esc then Enter: nothing typed, no $1 bet
      {"10\x1b", ""},  // all of it goes
      {"99\x1b"
       "25",
       "25"},               // typing starts afresh
      {"5\x1b\x1b\b", ""},  // nothing left to take back
  };
  for (const Case& c : cases) {
    GameFixture f;
    moveCursor(f.game.console, 5, 79);  // the echo wraps onto row 6
    f.keyboard.typeLine(c.keys);
    EXPECT_EQ(readLine(f.game.console), c.line) << c.keys;
    std::string shown = f.screen.grid().rowText(5).substr(78) + f.row(6);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, c.line) << c.keys;
    // Starting at column 79, each kept character moves the cursor one cell: "25" gives (78 + 2) %
    // 80 + 1 = 1, column 1 of row 6, and an empty line leaves it at 79.
    EXPECT_EQ(f.screen.grid().column(),
              (78 + static_cast<int>(std::string(c.line).size())) % 80 + 1)
        << c.keys;
    EXPECT_EQ(f.console.bytes, "");
  }
}

// A paste of 100 KB arrives at one instant: the keys past the limit are
// refused with one bell, not one bell each.
TEST(ReadLineTest, LongLineIsCutAtTheLimitAndFurtherTypingBeepsOnce) {
  // The first 255 nines are kept; the other 99,745 keys all arrive at one clock instant, so their
  // beeps merge into a single bell, and Enter is still read, leaving no key.
  GameFixture f;
  moveCursor(f.game.console, 15, 44);
  f.keyboard.typeLine(std::string(100000, '9'));
  std::string line = readLine(f.game.console);
  EXPECT_EQ(line, std::string(255, '9'));
  EXPECT_EQ(f.screen.beeps, 1);
  EXPECT_EQ(f.console.bytes, "");
  EXPECT_EQ(f.keyboard.keysLeft(), 0u);
}

// ---- Text rules -----------------------------------------------------------

TEST(DelayFactorTest, ReadsUpToFourCharactersAfterTheFirstSlashD) {
  // Trace: "/D1.5" reads "1.5", giving 0.015; "/D12345" reads only "1234", giving 12.34; "/D0.5"
  // gives 0.005, below 0.01, so 1.0; in "X/DX /D50" only the first "/D" counts and "X /D" has no
  // digit, so 1.0; "/D 75" skips the blank.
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
  EXPECT_FLOAT_EQ(readDelayFactor(platform::toUpperAscii("/d50")), 0.5f);
}

// "1e3" gives 1 because no exponent is read; "\t5" gives 0 because only blanks are skipped;
// "1.2.3" stops at the second point.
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

// 400 nines overflow and the whole part has a non-zero digit, giving infinity; the tiny fraction
// underflows with a whole part of "0", giving 0.
TEST(NumericValueTest, HugeAndTinyNumeralsGiveInfinityAndZero) {
  EXPECT_EQ(numericValue(std::string(400, '9')), HUGE_VAL);
  EXPECT_EQ(numericValue("-" + std::string(400, '9')), -HUGE_VAL);
  EXPECT_EQ(numericValue("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(ClockTest, SecondsSinceMidnightToTheHundredth) {
  GameFixture f;
  // 43200 × 100 + 25 hundredths is 43200.25 seconds, exactly representable in a float.
  f.clock.setTimeOfDay(43200 * 100 + 25);
  EXPECT_FLOAT_EQ(secondsSinceMidnight(f.game.console), 43200.25f);
}

}  // namespace
}  // namespace felthand
