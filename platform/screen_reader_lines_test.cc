#include "platform/screen_reader_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct Piece {
  const char* text;
  int row;
  int column;
};

struct LinesCase {
  const char* name;
  int width;
  std::vector<Piece> pieces;
  std::string expected;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class ScreenReaderLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ScreenReaderLinesTest, FormatsTheStreamAsLines) {
  const LinesCase& c = GetParam();
  ScreenReaderLines lines(c.width);
  std::string out;
  for (const Piece& p : c.pieces) out += lines.format(p.text, p.row, p.column);
  EXPECT_EQ(out, c.expected);
}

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
      return std::string(param.param.name);
    });

// A notice of the host's own is a line apart from the game's lines, and the
// game's next text goes on as it would have without it. (A piece at row 0
// is the notice.)
TEST(ScreenReaderNoticeTest, IsALineOfItsOwnBetweenTheGamesLines) {
  const LinesCase cases[] = {
      {"AfterAPromptWithoutLineEnd",
       80,
       {{" Would you like ( Y or N )", 5, 14},
        {"felthand: cannot reach the service", 0, 0},
        {"n", 5, 40}},
       " Would you like ( Y or N )\r\nfelthand: cannot reach the service\r\n"
       "n"},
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
