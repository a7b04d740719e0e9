/*
 * Checks ScreenReaderLines against tables of game writes, each paired with the exact terminal
 * bytes expected. Every case builds a fresh object at the case's width, feeds its pieces in order
 * and compares the concatenated output, so no state carries from one case to the next. The
 * parameterized suite drives format alone. The repeat, typed-answer and notice tests loop over
 * their own tables and route each piece by its row: a negative row goes to typedAnswer, row 0 to
 * notice, and any other row to format.
 */
#include "platform/screen_reader_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// One write of the game, with the screen place where the cursor stands before the text; outside
// format, a negative row marks a typed answer and row 0 marks a notice.
struct Piece {
  const char* text;
  int row;
  int column;
};

// One table row: a name for failure messages, the width given to the constructor, the pieces in
// order, and all the bytes they should produce together.
struct LinesCase {
  const char* name;
  int width;
  std::vector<Piece> pieces;
  std::string expected;
};

// gtest prints a parameter through this, so a failure shows the case's name rather than the raw
// contents of the struct.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class ScreenReaderLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ScreenReaderLinesTest, FormatsTheStreamAsLines) {
  const LinesCase& c = GetParam();
  ScreenReaderLines lines(c.width);
  std::string out;
  for (const Piece& p : c.pieces) out += lines.format(p.text, p.row, p.column);
  EXPECT_EQ(out, c.expected);
}

// Worked example, BreakFallsBetweenTwoWrites: "Dealer has " at column 3 leaves the cursor at
// 3+11=14. "Queen" at 15,14 therefore continues the same line. But 10 characters, plus the held
// blank, plus 5 exceed width 12, so the line breaks there and the held blank is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenReaderLinesTest,
    testing::Values(
        LinesCase{"PromptsOnTwoRowsAreTwoLines",
                  80,
                  {{"S = Stay  D = Double down", 20, 11}, {"H = Hit", 22, 11}},
                  "S = Stay  D = Double down\r\nH = Hit"},
        LinesCase{"TextAfterALineEndOnTheNextRowStaysOneLineEach",
                  80,
                  {{"Your 2 cards are\r\n", 7, 3}, {"So 20", 8, 3}},
                  "Your 2 cards are\r\nSo 20"},
        LinesCase{"AmountContinuingTheSameRowJoinsIt",
                  80,
                  {{"You have $ ", 3, 3}, {" 100 ", 3, 14}},
                  "You have $  100"},
        LinesCase{"BankrollLine",
                  80,
                  {{"O K let's play\r\n", 3, 3},
                   {"You have $ ", 3, 3},
                   {"100\r\n", 3, 14},
                   {"How much is your bet ", 5, 3}},
                  "O K let's play\r\nYou have $ 100\r\nHow much is your bet"},
        LinesCase{"WritingBackOnTheSameRowStartsALine",
                  80,
                  {{"How much is your bet ", 5, 3}, {"bet = $ ", 5, 3}},
                  "How much is your bet\r\nbet = $"},
        LinesCase{"HeldBlanksAreDroppedAtALineEnd",
                  80,
                  {{"Bet ", 5, 3}, {"x", 9, 1}},
                  "Bet\r\nx"},
        LinesCase{"LongLineBreaksAtABlankNeverInAWord",
                  20,
                  {{" Please enter the number of decks", 12, 1}},
                  " Please enter the\r\nnumber of decks"},
        LinesCase{"BreakFallsBetweenTwoWrites",
                  12,
                  {{"Dealer has ", 15, 3}, {"Queen", 15, 14}},
                  "Dealer has\r\nQueen"},
        LinesCase{"WordLongerThanALineIsCut",
                  10,
                  {{"abcdefghijklmn op", 1, 1}},
                  "abcdefghij\r\nklmn op"},
        LinesCase{"ControlBytesAreNotPassedOn",
                  80,
                  {{"a\x1b[2Jb\a\r\n", 1, 1}},
                  "a[2Jb\r\n"}),
    [](const testing::TestParamInfo<LinesCase>& param) {
      // The case name becomes the test's name suffix, so names must stay unique and contain only
      // letters, digits or underscores.
      return std::string(param.param.name);
    });

// A repeat key writes its lines again at the places they had: the terminal
// gets them again, unchanged text or not, so that every screen reader reads
// them again.
TEST(ScreenReaderRepeatTest, ALineWrittenAgainAtItsPlaceIsWrittenAgain) {
  // Nothing is suppressed as a duplicate: in the last case, each "\r\n" at 20,2 ends the line
  // before it and then adds one empty line, giving three CR LF in all after "H = Hit".
  const LinesCase cases[] = {
      {"ALineWithItsLineEnd",
       80,
       {{" Your 2 Cards Are Three and Five", 17, 2},
        {"So 8 is what you have\r\n", 18, 2},
        {" Your 2 Cards Are Three and Five", 17, 2},
        {"So 8 is what you have\r\n", 18, 2}},
       " Your 2 Cards Are Three and Five\r\nSo 8 is what you have\r\n"
       " Your 2 Cards Are Three and Five\r\nSo 8 is what you have\r\n"},
      {"APromptWithoutLineEnd",
       80,
       {{"S = Stay  D = Double down", 20, 11},
        {"H = Hit", 22, 11},
        {"S = Stay  D = Double down", 20, 11},
        {"H = Hit", 22, 11}},
       "S = Stay  D = Double down\r\nH = Hit\r\nS = Stay  D = Double down\r\n"
       "H = Hit"},
      {"AnEmptyOutcomeIsAnEmptyLineEachTime",
       80,
       {{"H = Hit", 22, 11}, {"\r\n", 20, 2}, {"\r\n", 20, 2}},
       "H = Hit\r\n\r\n\r\n"},
  };
  // A plain loop rather than a parameterized suite; streaming the name into the expectation labels
  // which case failed.
  for (const LinesCase& c : cases) {
    ScreenReaderLines lines(c.width);
    std::string out;
    for (const Piece& p : c.pieces)
      out += lines.format(p.text, p.row, p.column);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// The answer being typed, as the game hands it over after each key (a
// piece at row -1), between the game's lines (rows from 1) and notices
// (row 0).
TEST(ScreenReaderTypedAnswerTest, IsShownAndErasedOnTheTerminalLine) {
  // First case traced: the answer "1" opens with one blank after ")". "12" appends "2". Going back
  // to "1" and then "" erases one character each with "\b \b". "3" types a 3. The game's row-14
  // text then starts a new line. In the third case, the question's held trailing blank serves as
  // the blank apart, so only one blank precedes the 7.
  const LinesCase cases[] = {
      {"AfterTheQuestionOneBlankApartThenANewLine",
       80,
       {{" Please enter the number of decks (1-6)", 12, 1},
        {"1", -1, 0},
        {"12", -1, 0},
        {"1", -1, 0},
        {"", -1, 0},
        {"3", -1, 0},
        {" There is a one dollar bet minimum\r\n", 14, 2}},
       " Please enter the number of decks (1-6) 1"
       "2\b \b\b \b"
       "3\r\n"
       " There is a one dollar bet minimum\r\n"},
      {"AfterALineEndAtTheLinesStart",
       80,
       {{" How much money do you want to start with\r\n", 15, 2},
        {"5", -1, 0},
        {"50", -1, 0},
        {"please wait", 16, 2}},
       " How much money do you want to start with\r\n5"
       "0\r\nplease wait"},
      {"TheQuestionsHeldBlankIsTheOneApart",
       80,
       {{"How much is your bet ", 5, 3}, {"7", -1, 0}, {"bet = $ ", 5, 3}},
       "How much is your bet 7\r\nbet = $"},
      {"AnAnswerThatReachesTheWidthGoesOnOnANewLine",
       12,
       {{"Bet", 5, 3},
        {"12345678", -1, 0},
        {"123456789", -1, 0},
        {"12345678", -1, 0},
        {"1234567", -1, 0}},
       "Bet 12345678"
       "\r\n9"
       "\b \b"
       // Backspace cannot reach the line above: shown anew, here on the
       // line the 9 left empty.
       "1234567"},
      {"ANoticeInBetweenShowsTheAnswerAnew",
       80,
       {{"How much is your bet ", 5, 3},
        {"1", -1, 0},
        {"felthand: a note", 0, 0},
        {"10", -1, 0},
        {"bet = $ ", 5, 3}},
       "How much is your bet 1\r\nfelthand: a note\r\n10\r\nbet = $"},
      {"ControlCharactersShowAsBlanks",
       80,
       {{"Bet", 5, 3}, {"\t3\x1b", -1, 0}},
       "Bet  3 "},
  };
  for (const LinesCase& c : cases) {
    ScreenReaderLines lines(c.width);
    std::string out;
    for (const Piece& p : c.pieces) {
      // The order of the checks matters: a negative row must be taken as an answer before the
      // row-0 test can claim it.
      out += p.row < 0    ? lines.typedAnswer(p.text)
             : p.row == 0 ? lines.notice(p.text)
                          : lines.format(p.text, p.row, p.column);
    }
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// A notice of the host's own is a line apart from the game's lines; a line
// of the game's it cuts is shown again after it, and the game's next text
// completes it there. (A piece at row 0 is the notice.)
TEST(ScreenReaderNoticeTest, IsALineOfItsOwnBetweenTheGamesLines) {
  // InsideALineItsBlanksIncluded traced: the notice ends "You now have $" and drops its held
  // blank. It then shows the line again, and "105" at column 16 continues it (1+15=16), which
  // brings the blank back. In OnlyTheCurrentLineOfAWrappedOne, only "three four" is shown again,
  // and " five" would make 15 columns, more than 12, so it breaks.
  const LinesCase cases[] = {
      {"AfterAPromptWithoutLineEnd",
       80,
       {{" Would you like ( Y or N )", 5, 14},
        {"felthand: cannot reach the service", 0, 0},
        {"n", 5, 40}},
       " Would you like ( Y or N )\r\nfelthand: cannot reach the service\r\n"
       " Would you like ( Y or N )n"},
      // A clip between a line's label and its amount: the amount is read
      // with its label, not after the notice on its own.
      {"InsideALineItsBlanksIncluded",
       80,
       {{"You now have $ ", 20, 1},
        {"The sound took the key ?.", 0, 0},
        {"105\r\n", 20, 16}},
       "You now have $\r\nThe sound took the key ?.\r\n"
       "You now have $ 105\r\n"},
      {"OnlyTheCurrentLineOfAWrappedOne",
       12,
       {{"one two three four", 3, 1}, {"report", 0, 0}, {" five", 3, 19}},
       "one two\r\nthree four\r\nreport\r\nthree four\r\nfive"},
      {"TwoNoticesShowTheLineAfterEach",
       80,
       {{"bet = $", 4, 1}, {"one", 0, 0}, {"two", 0, 0}, {" 5\r\n", 4, 8}},
       "bet = $\r\none\r\nbet = $\r\ntwo\r\nbet = $ 5\r\n"},
      {"AfterALineEndNoEmptyLine",
       80,
       {{"Felt - Hand\r\n", 1, 33}, {"report", 0, 0}, {"next", 3, 1}},
       "Felt - Hand\r\nreport\r\nnext"},
      {"TheGamesIndentIsKept",
       80,
       {{"line\r\n ", 1, 1}, {"report", 0, 0}, {"Please", 2, 2}},
       "line\r\nreport\r\n Please"},
      {"LongNoticeBreaksAtABlank",
       12,
       {{"report that is long", 0, 0}},
       "report that\r\nis long\r\n"},
      {"ControlBytesAreNotPassedOn", 80, {{"a\x1b[2Jb\a", 0, 0}}, "a[2Jb\r\n"},
  };
  // Only notices and game writes are mixed here; no typed answer is involved.
  for (const LinesCase& c : cases) {
    ScreenReaderLines lines(c.width);
    std::string out;
    for (const Piece& p : c.pieces) {
      out += p.row == 0 ? lines.notice(p.text)
                        : lines.format(p.text, p.row, p.column);
    }
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace platform
