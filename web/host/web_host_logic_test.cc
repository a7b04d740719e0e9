/*
 * Checks the pure helpers of the web host against fixed tables. The tables cover page key numbers
 * against key texts and command lines against clips. They also compare fixedFromChars with the
 * library's own fixed-format from_chars on the same texts.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>

#include "web/host/browser_key_text.h"
#include "web/host/clip_command.h"
#include "web/host/fixed_from_chars.h"

namespace {

// Covers both ends of each range: 0 and 255 are single characters, kExtendedBase + 59 is a zero
// character and ';', and the numbers just outside, kExtendedBase and kExtendedBase + 256, give
// empty text.
TEST(BrowserKeyTextTest, NumbersBecomeTheKeyTextsTheGameReads) {
  struct Case {
    int key;
    std::string text;
  } cases[] = {
      {'h', "h"},
      {13, "\r"},
      {8, "\b"},
      {27, "\x1b"},
      {0, std::string(1, '\0')},
      {255, "\xff"},
      {web::kExtendedBase + 59, std::string("\0;", 2)},  // F1
      {web::kExtendedBase + 63, std::string("\0?", 2)},  // F5
      {web::kExtendedBase + 255, std::string("\0\xff", 2)},
      // Nothing waiting, and numbers no key has.
      {web::kNoKey, ""},
      {-2, ""},
      {web::kExtendedBase, ""},
      {web::kExtendedBase + 256, ""},
      {1 << 30, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web::keyTextForBrowserKey(c.key), c.text) << c.key;
  }
}

// The upper-case line shows both the player and the clip lowercased. The "push1.wav>nul" line
// shows tabs splitting words and the redirection cut with no space. "sndout /q > deal.wav" shows a
// clip after '>' ignored.
TEST(ClipCommandTest, TheClipOfEachPlayersCommand) {
  struct Case {
    const char* line;
    std::optional<std::string> clip;
  } cases[] = {
      {"sndout /q deal.wav > nul", "deal"},
      {"plany win3.wav > nul", "win3"},
      {"playwav -b332255 -v30 -k lose.wav > nul", "lose"},
      {"SNDOUT /Q DEAL.WAV > NUL", "deal"},
      {"  sndout\t/q  push1.wav>nul", "push1"},
      // Not one of the players, or no clip.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"format c: deal.wav", std::nullopt},
      {"sndoutx /q deal.wav > nul", std::nullopt},
      {"sndout /q > deal.wav", std::nullopt},
      {"sndout /q .wav > nul", std::nullopt},
      // Names that would reach beyond the clips' folder.
      {"sndout /q ../felthand.wav > nul", std::nullopt},
      {"sndout /q /etc/x.wav > nul", std::nullopt},
      {"sndout /q a%2f.wav > nul", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web::clipOfCommand(c.line), c.clip) << c.line;
  }
}

TEST(FixedFromCharsTest, ReadsAsTheLibrarysFixedFormat) {
  // huge is 1 followed by 400 zeros, beyond a double's range, and tiny has its 1 at the 401st
  // decimal place, below the smallest double; both take the out-of-range branch. longFraction has
  // 5000 fraction digits, past any fixed buffer.
  std::string huge = "1" + std::string(400, '0');
  std::string tiny = "0." + std::string(400, '0') + "1";
  std::string longFraction = "2." + std::string(5000, '5');
  const std::string cases[] = {
      "0",
      "7",
      "12.5",
      ".5",
      "5.",
      "-3.25",
      "007",
      "1.2.3",
      "1e5",
      "12abc",
      "",
      ".",
      "-",
      "-.",
      "+1",
      "abc",
      " 1",
      huge,
      "-" + huge,
      tiny,
      longFraction,
      "0.000",
      "340282346638528859811704183484516925440",
      "123456789012345678901234567890",
  };
  for (const std::string& text : cases) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Both values start at -42, so a case that must leave the value alone passes only if both
    // sides still hold -42.
    double expected = -42.0;
    double got = -42.0;
    std::from_chars_result want =
        std::from_chars(first, last, expected, std::chars_format::fixed);
    std::from_chars_result have = web::fixedFromChars(first, last, got);
    EXPECT_EQ(have.ec, want.ec) << text;
    EXPECT_EQ(have.ptr - first, want.ptr - first) << text;
    EXPECT_EQ(got, expected) << text;
  }
}

}  // namespace
