/*
 * Tests for showInstructions: how the file's lines reach the console channel and the screen, line
 * ends at any read size, long lines, control bytes, reading again on any key but "n", the
 * missing-file message with its repeat keys, and a check of the shipped felthand.txt. Fixture
 * fakes hold files in memory, can cap read sizes or fail an open or a read, and queue key presses.
 * They throw OutOfInput when the keys run out, which lets a test stop at the question and inspect
 * the screen.
 */
#include "card_game/sound/instructions_viewer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "card_game/testing/game_fixture.h"

namespace felthand {
namespace {

using fakes::FakeKeyboard;
using fixtures::GameFixture;

// The question is written without a line end, so the console bytes end with it exactly.
constexpr char kAgain[] =
    " Would you like to read the instructions again ( Y or N )";

// Each message line is spoken with a line end, which reaches the console as CR LF.
std::string missingMessage() {
  return std::string(
             " The instruction file felthand.txt can not be found\r\n"
             " please unzip the dosfh2.zip file again and re-run this game\r\n"
             " or contact Quenwick at the e-mail address\r\n"
             " ") +
         FELTHAND_CONTACT_EMAIL + "\r\n or by phone at " +
         FELTHAND_CONTACT_PHONE + "\r\n \r\n Press any key to continue\r\n";
}

TEST(InstructionsViewerTest, LinesRiseFromTheBottomThenTheQuestion) {
  GameFixture f;
  f.files.files[kInstructionsFile] = "one\r\ntwo\r\nthree\r\n";
  // An upper-case N also closes the viewer: the key text arrives lower-cased, as the returned "n"
  // shows.
  f.keyboard.press("N");
  KeyPress key = showInstructions(f.game);
  EXPECT_EQ(key.text, "n");
  EXPECT_EQ(f.console.bytes, std::string("one\r\ntwo\r\nthree\r\n") + kAgain);
  // Seen just before the screen is cleared on leaving:
  GameFixture g;
  // No key is queued, so waiting at the question throws OutOfInput before the closing clear, and
  // the rows can still be read.
  g.files.files[kInstructionsFile] = "one\r\ntwo\r\nthree";
  EXPECT_THROW(showInstructions(g.game), fakes::OutOfInput);
  EXPECT_EQ(g.row(22), "one");
  EXPECT_EQ(g.row(23), "two");
  EXPECT_EQ(g.row(24), "three");
  EXPECT_EQ(g.row(25), kAgain);
}

// Every case runs with reads of 1, 2 and 4096 bytes, so a CR LF split across two reads still
// counts as one line end. "a\n\rb" gives two line ends because LF then CR is not a pair. The bytes
// 0x1b and 0x07 each become a blank, while the tab and 0xe9 pass unchanged.
TEST(InstructionsViewerTest, EveryLineEndEndsALine) {
  struct Case {
    std::string contents;
    std::string spoken;
  } cases[] = {
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
      {"\r\n", "\r\n"},
      {"a\n\rb", "a\r\n\r\nb\r\n"},
      {std::string("a\x1b[2Jb\x07\tc\xe9\r\n"), "a [2Jb \tc\xe9\r\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      GameFixture f;
      f.files.maxChunk = chunk;
      f.files.files[kInstructionsFile] = c.contents;
      f.keyboard.press("n");
      showInstructions(f.game);
      EXPECT_EQ(f.console.bytes, c.spoken + kAgain) << c.contents << chunk;
    }
  }
}

TEST(InstructionsViewerTest, LongLinesAreSpokenWholeAndWrapOnTheScreen) {
  GameFixture f;
  std::string wide(100, 'w');
  std::string huge(1 << 20, 'h');
  f.files.files[kInstructionsFile] = wide + "\r\n" + huge + "\r\nend";
  // The megabyte line reaches the console whole, although the viewer never holds more than 64 KiB
  // of it and never asks for more than 4096 bytes per read.
  EXPECT_THROW(showInstructions(f.game), fakes::OutOfInput);
  EXPECT_EQ(f.console.bytes, wide + "\r\n" + huge + "\r\nend\r\n" + kAgain);
  EXPECT_LE(f.files.largestRequest, 4096u);
  EXPECT_EQ(f.row(24), "end");
  // 1 MB is 13107 rows of 80 and 16 over.
  EXPECT_EQ(f.row(22), std::string(80, 'h'));
  EXPECT_EQ(f.row(23), std::string(16, 'h'));
}

// With 7-byte reads the 100-character line spans many reads, yet the log shows it spoken in one
// write.
TEST(InstructionsViewerTest, EachLineIsOneWriteWhateverTheReadSize) {
  GameFixture f;
  f.files.maxChunk = 7;
  std::string wide(100, 'w');
  f.files.files[kInstructionsFile] = "short\r\n" + wide + "\r\n";
  f.keyboard.press("n");
  showInstructions(f.game);
  EXPECT_THAT(f.log.lines(),
              ::testing::ElementsAre("say: short\r\n", "say: " + wide + "\r\n",
                                     std::string("say: ") + kAgain));
}

TEST(InstructionsViewerTest, AnyKeyButNReadsTheFileAgain) {
  GameFixture f;
  f.files.files[kInstructionsFile] = "rules\r\n";
  // A blank, "y" and an extended key each start a new reading; only "n" ends the viewer, after
  // four passes.
  for (const std::string& k : {std::string(" "), std::string("y"),
                               FakeKeyboard::extended(59), std::string("n")}) {
    f.keyboard.press(k);
  }
  showInstructions(f.game);
  std::string pass = std::string("rules\r\n") + kAgain;
  EXPECT_EQ(f.console.bytes, pass + pass + pass + pass);
  // Row 24 is empty because the screen is cleared when "n" is pressed.
  EXPECT_EQ(f.row(24), "");  // cleared on leaving
}

TEST(InstructionsViewerTest, LongFileIsSpokenInFull) {
  GameFixture f;
  std::string contents, spoken;
  for (int i = 1; i <= 30; ++i) {
    contents += "line " + std::to_string(i) + "\r\n";
  }
  f.files.files[kInstructionsFile] = contents;
  EXPECT_THROW(showInstructions(f.game), fakes::OutOfInput);
  EXPECT_EQ(f.console.bytes, contents + kAgain);
  EXPECT_EQ(f.row(1), "line 7");
  EXPECT_EQ(f.row(24), "line 30");
}

// Four failures give the same message: no file, an empty file, a failed open, and a read that
// fails at once. The two repeat keys bring the message back, and the blank closes it and is
// returned.
TEST(InstructionsViewerTest, MissingEmptyOrUnreadableFileGivesTheMessage) {
  enum Kind { kMissing, kEmpty, kCannotOpen, kCannotRead };
  for (Kind kind : {kMissing, kEmpty, kCannotOpen, kCannotRead}) {
    GameFixture f;
    if (kind != kMissing) f.files.files[kInstructionsFile] = "";
    if (kind == kCannotOpen) f.files.failOpen.insert(kInstructionsFile);
    if (kind == kCannotRead) {
      f.files.files[kInstructionsFile] = "rules\r\n";
      f.files.failReadAfter[kInstructionsFile] = 0;
    }
    f.keyboard.press(FakeKeyboard::extended(61));  // F3: message again
    f.keyboard.press("<");                         // code 60: again
    f.keyboard.press(" ");
    KeyPress key = showInstructions(f.game);
    EXPECT_EQ(key.text, " ") << kind;
    std::string message = missingMessage();
    EXPECT_EQ(f.console.bytes, message + message + message) << kind;
  }
}

// The seven message lines are written from row 25 and scroll up, so they end on rows 18 to 24 with
// the cursor on row 25.
TEST(InstructionsViewerTest, MessageEndsOnRows18To24) {
  GameFixture f;
  EXPECT_THROW(showInstructions(f.game), fakes::OutOfInput);
  EXPECT_EQ(f.row(18), " The instruction file felthand.txt can not be found");
  EXPECT_EQ(f.row(24), " Press any key to continue");
  EXPECT_EQ(f.screen.grid().row(), 25);
}

// The first 7-byte read yields "first\r\n", which is spoken before the next read fails. The
// message then follows the spoken line, and the "n" that closes it is returned.
TEST(InstructionsViewerTest, FailedReadPartWayGivesTheMessageAfterTheLines) {
  GameFixture f;
  f.files.files[kInstructionsFile] = "first\r\nsecond\r\n";
  f.files.maxChunk = 7;
  f.files.failReadAfter[kInstructionsFile] = 7;
  f.keyboard.press("n");
  EXPECT_EQ(showInstructions(f.game).text, "n");
  EXPECT_EQ(f.console.bytes, "first\r\n" + missingMessage());
}

}  // namespace
}  // namespace felthand

namespace felthand {
namespace {

// The shipped instructions: CR LF line ends, short printable lines, and the
// viewer speaks every one of them.
TEST(ShippedInstructionsTest, ShortPrintableLinesWithCrLf) {
  // The shipped file must end in CR LF. Every line holds at most 79 printable ASCII characters,
  // the listed words must appear, and there must be more than 24 lines, so the text scrolls past
  // one screen.
  std::ifstream in(std::string(FELTHAND_DATA_DIR) + "/felthand.txt",
                   std::ios::binary);
  ASSERT_TRUE(in) << "data/felthand.txt";
  std::string contents((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
  ASSERT_GE(contents.size(), 2u);
  ASSERT_EQ(contents.substr(contents.size() - 2), "\r\n");
  std::size_t start = 0, lines = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = contents.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) {
      EXPECT_TRUE(c >= 32 && c < 127) << "in: " << line;
    }
    ++lines;
    start = end + 2;
  }
  for (const char* word : {"soft 17", "3 to 2", "10 or 11", "one dollar", "%",
                           "Esc", "F5", "/D", "NOKNUCKLES", "/NOQUIP",
                           "/NOCASH", "NOSLIDE", "felthand.cfg", "Button 2"}) {
    EXPECT_NE(contents.find(word), std::string::npos) << word;
  }

  fixtures::GameFixture f;
  f.files.files[kInstructionsFile] = contents;
  f.keyboard.press("n");
  showInstructions(f.game);
  // The viewer must echo the shipped file byte for byte, because its CR LF ends match what
  // writeSpoken adds.
  EXPECT_EQ(
      f.console.bytes,
      contents + " Would you like to read the instructions again ( Y or N )");
  EXPECT_GT(lines, 24u);
}

}  // namespace
}  // namespace felthand
