#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(AsciiCaseTest, OnlyTheTwentySixLettersChange) {
  struct Case {
    std::string text;
    std::string upper;
    std::string lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"sndout /q", "SNDOUT /Q", "sndout /q"},
      {"AzZa", "AZZA", "azza"},
      // The neighbours of the letters: @ [ ` { stay as they are.
      {"@[`{", "@[`{", "@[`{"},
      // Bytes above 127 (Latin-1 e acute, UTF-8 A grave) are not letters.
      {"\xe9\xc3\x80", "\xe9\xc3\x80", "\xe9\xc3\x80"},
      // An extended key's scan code is folded like any other byte.
      {std::string("\0D", 2), std::string("\0D", 2), std::string("\0d", 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUpperAscii(c.text), c.upper) << c.text;
    EXPECT_EQ(toLowerAscii(c.text), c.lower) << c.text;
    EXPECT_TRUE(equalIgnoringAsciiCase(c.upper, c.lower)) << c.text;
  }
  EXPECT_FALSE(equalIgnoringAsciiCase("NUL", "NU"));
  EXPECT_FALSE(equalIgnoringAsciiCase("[", "{"));
  EXPECT_FALSE(equalIgnoringAsciiCase("\xe9", "\xc9"));
}

}  // namespace
}  // namespace platform
