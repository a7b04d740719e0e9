/*
 * Checks the message table, the plain-text substitution of a message argument, the mapping of
 * driver error codes to message numbers, and the Reporter's rule that the banner comes before the
 * first error line. The helpers turn printed numbers back into Message values, so the tables read
 * as the program prints them. The Reporter test writes to a fake console that collects every byte.
 */
#include "wave_player/messages.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/fake_host.h"

namespace sndout {
namespace {

// The tables below name messages by the number "Error SNDOUTnn" prints.
Message numbered(int number) { return static_cast<Message>(number); }

// The number of the message for a driver code; -1 for none.
int numberForDriverCode(std::uint16_t code) {
  // A driver code without a message comes back as -1, which no message number can be, so the
  // expected tables can hold both cases in one int column.
  const std::optional<Message> message = messageForDriverCode(code);
  return message ? static_cast<int>(*message) : -1;
}

TEST(MessageTable, HoldsFiftySevenTextsEachWithAtMostOneArgument) {
  for (int n = 0; n < kMessageCount; ++n) {
    std::string_view text = messageText(numbered(n));
    ASSERT_FALSE(text.empty()) << n;
    // A '%' may stand only as the start of the text's single "%s": the first one must be followed
    // by 's', and no second '%' may follow it.
    std::size_t first = text.find('%');
    if (first != std::string_view::npos) {
      EXPECT_EQ(text.substr(first, 2), "%s") << n;
      EXPECT_EQ(text.find('%', first + 1), std::string_view::npos) << n;
    }
    // Each text carries its own closing newline; the Reporter test below shows that error lines
    // add none after the text.
    EXPECT_EQ(text.back(), '\n') << n;
  }
  // Numbers just outside 0 to 56, on either side, give empty text rather than some other message.
  EXPECT_TRUE(messageText(numbered(57)).empty());
  EXPECT_TRUE(messageText(numbered(-1)).empty());
}

TEST(MessageTable, TextsStandAsWritten) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {
      {0, "Buffer size %s too big. Set to maximum = 32\n"},
      {19, "DOS shell error.\n\n"},
      {20,
       "Bad specification of command line. /x must follow by an '='\n"
       "               sign and 'command line' must be enclosed in \" \".\n"
       "example      : /x=\"dir c:\"\n"},
      {26, "Tonebox enviroment setting error.\n"},
      {40, "Invalid compression format %s.  Use ALAW, MULAW or OVADPCM\n"},
      {51, "Need OVWDSK.DRV version 3.05 or later.\n"},
      {56, "Hardware in used does not support compression.\n"},
  };
  // Texts are compared byte for byte, including the blank line after message 19 and the indented
  // continuation lines of message 20.
  for (const Case& c : cases)
    EXPECT_EQ(messageText(numbered(c.number)), c.text) << c.number;
}

TEST(FormatMessage, SubstitutesTheArgumentAsPlainText) {
  struct Case {
    const char* text;
    const char* argument;
    const char* expected;
  } cases[] = {
      {"Unknown switch %s.\n", "/Z", "Unknown switch /Z.\n"},
      {"Unknown switch %s.\n", "/%S%N%D", "Unknown switch /%S%N%D.\n"},
      {"File '%s' cannot be closed.\n", "%s%s%n",
       "File '%s%s%n' cannot be closed.\n"},
      {"No file name supplied.\n", "IGNORED", "No file name supplied.\n"},
      {"Unknown switch %s.\n", "", "Unknown switch .\n"},
  };
  // The second and third cases pass format directives as the argument, and they must come back
  // unchanged; a text without "%s" drops its argument, and an empty argument leaves nothing in its
  // place.
  for (const Case& c : cases) {
    EXPECT_EQ(formatMessage(c.text, c.argument), c.expected) << c.argument;
  }
}

TEST(DriverCodes, MapToTheirMessages) {
  // Indexed by driver code 0 to 21. Codes 0, 9, 20 and 21 have no message; for example, code 8
  // gives 48 (kNoDiskBuffer) and code 10 gives 7 (kCardNotFound).
  const int expected[] = {-1, 9, 10, 11, 12, 13, 14, 15, 48, -1, 7,
                          28, 8, 29, 30, 37, 25, 38, 47, 49, -1, -1};
  for (int code = 0; code < 22; ++code) {
    EXPECT_EQ(numberForDriverCode(static_cast<std::uint16_t>(code)),
              expected[code])
        << code;
  }
  EXPECT_EQ(numberForDriverCode(0xFFFF), -1);
}

TEST(Reporter, BannerPrecedesOnlyTheFirstErrorLineInQuietModeToo) {
  fakes::EventLog log;
  fakes::FakeClock clock{log};
  fakes::FakeConsole out{log, clock};
  Reporter reporter(out);
  // Quiet is on before anything is printed, yet the first errorLine still prints the banner, and
  // the second does not repeat it; say prints nothing in quiet mode.
  reporter.quiet = true;
  reporter.errorLine(Message::kUnknownSwitch, "/Z");
  reporter.errorLine(Message::kNoFileName);
  reporter.say("Wave Output ended\n");
  reporter.dosErrorLine(5);
  // The three-wide field pads 5 to "  5", while 1234 runs to four digits unclipped.
  reporter.dosErrorLine(1234);
  EXPECT_EQ(out.bytes, std::string(bannerText()) +
                           "Error SNDOUT05: Unknown switch /Z.\n"
                           "Error SNDOUT06: No file name supplied.\n"
                           "Dos error code :   5\n"
                           "Dos error code : 1234\n");
}

}  // namespace
}  // namespace sndout
