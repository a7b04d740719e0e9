#include "card_game/table/bet_question.h"

#include <gtest/gtest.h>

#include <string>

namespace felthand {
namespace {

TEST(ParseBetLineTest, BlanksQuotesAndCommas) {
  struct Case {
    std::string line;
    std::string text;
    bool redo;
  };
  const Case cases[] = {
      {"10", "10", false},
      {"  10%  ", "10%", false},
      {"", "", false},
      {"     ", "", false},
      {"1,000", "1,000", true},       // a second item
      {" 5 , ", "5 ,", true},         // blanks stay inside the item
      {"\"1,000\"", "1,000", false},  // quoted: the comma is part of it
      {"\" 20 \"", " 20 ", false},    // quoted blanks are kept
      {"\"20\",5", "20", true},       // an item after the quotes
      {"\"20\"x", "20", false},       // text after the quotes is dropped
      {"\"20", "20", false},          // an unclosed quote runs to the end
      {"\"", "", false},
      {"\"\"", "", false},
      {"2\"0", "2\"0", false},  // a quote inside is an ordinary mark
  };
  for (const Case& c : cases) {
    const BetLine parsed = parseBetLine(c.line);
    EXPECT_EQ(parsed.text, c.text) << '[' << c.line << ']';
    EXPECT_EQ(parsed.redo, c.redo) << '[' << c.line << ']';
  }
}

}  // namespace
}  // namespace felthand
