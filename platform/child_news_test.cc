/*
 * Checks that news of each kind comes back unchanged from its line, that lines stay single and
 * within kLongestNewsLine, that malformed lines give no news, and that keyName names plain
 * characters, control keys and zero-prefixed scan codes.
 */
#include "platform/child_news.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ChildNewsTest, EveryKindGoesThroughItsLineAndBack) {
  const ChildNews cases[] = {
      {ChildNews::kPaused, ""},
      {ChildNews::kResumed, ""},
      {ChildNews::kShellOpened, ""},
      {ChildNews::kShellClosed, ""},
      {ChildNews::kKeyIgnored, "Page Up"},
      {ChildNews::kStopped, ""},
      {ChildNews::kNoOutput, "Error SNDOUT07: no device (host error 19)"},
  };
  for (const ChildNews& news : cases) {
    std::string line = newsLine(news);
    ASSERT_EQ(line.back(), '\n') << line;
    // The only line end is the last byte.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    std::optional<ChildNews> back =
        parseNewsLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back.has_value()) << line;
    EXPECT_EQ(*back, news) << line;
  }
}

TEST(ChildNewsTest, LinesStayOneShortLine) {
  ChildNews broken{ChildNews::kNoOutput, "two\nlines\rand\ta tab"};
  // CR, LF and tab each become one blank in place.
  EXPECT_EQ(newsLine(broken), "no-output two lines and a tab\n");
  ChildNews longOne{ChildNews::kNoOutput, std::string(500, 'x')};
  std::string line = newsLine(longOne);
  // The 500-byte detail is cut so that the whole line, "no-output " and "\n" included, is exactly
  // kLongestNewsLine bytes.
  EXPECT_EQ(line.size(), kLongestNewsLine);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.substr(0, 10), "no-output ");
}

TEST(ChildNewsTest, UnknownLinesCarryNoNews) {
  for (std::string_view line :
       {"", "pause", "Paused", "paused-ish x", " paused"}) {
    // A shorter word, another case, a longer word or a leading blank each give no news.
    EXPECT_FALSE(parseNewsLine(line).has_value()) << line;
  }
}

TEST(ChildNewsTest, KeysByTheNamesPlayersKnow) {
  const struct {
    std::string text;
    std::string name;
  } cases[] = {
      {"5", "5"},
      {"h", "h"},
      {"%", "%"},
      {"\r", "Enter"},
      {"\b", "Backspace"},
      {"\t", "Tab"},
      {"\x1b", "Escape"},
      {" ", "Space"},
      {"\x03", "Control C"},
      {std::string("\0;", 2), "F1"},
      {std::string("\0D", 2), "F10"},
      {std::string("\0\x85", 2), "F11"},
      {std::string("\0K", 2), "Left"},
      {std::string("\0I", 2), "Page Up"},
      {std::string("\0\x10", 2), "key code 16"},
      {std::string("\0", 1), "an unknown key"},
      {"\xe9", "key code 233"},
  };
  for (const auto& c : cases) EXPECT_EQ(keyName(c.text), c.name) << c.name;
}

}  // namespace
}  // namespace platform
