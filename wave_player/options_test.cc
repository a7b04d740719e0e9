/*
 * Runs the argument parser against a fake console and checks the outcome, the bytes printed and
 * the options kept. The cases cover whole command lines, switch values, buffer clamping, length
 * limits, number reading and the ".WAV" rule. parse builds a fresh Reporter for each call, so
 * every case starts with quiet off and no banner printed; kBanner and help() give the expected
 * output.
 */
#include "wave_player/options.h"

#include <gtest/gtest.h>

#include "platform/ascii_case.h"
#include "tests/fake_host.h"

namespace sndout {
namespace {

struct Parsed {
  ParseOutcome outcome;
  RunOptions options;
  std::string output;
};

// Each call has its own log, clock and console, so neither output nor the banner state carries
// over between cases.
Parsed parse(std::vector<std::string> arguments) {
  fakes::EventLog log;
  fakes::FakeClock clock{log};
  fakes::FakeConsole out{log, clock};
  Reporter reporter(out);
  Parsed p;
  p.outcome = parseArguments(arguments, &p.options, &reporter);
  p.output = out.bytes;
  return p;
}

const std::string kBanner(bannerText());

// The usage line ends in two newlines: its own, and the one printHelp adds to every line.
std::string help() {
  return kBanner +
         "Usage : SNDOUT filename [/B:xx] [/T:xx] [/Q] [/X=\"command "
         "line\"]\n\n"
         "\t/B:xx   set buffer size. Range of xx = 2 - 32\n"
         "\t/T:xx   set playback duration in sec. Range of xx = 1 - 65535\n"
         "\t/Q      set to quiet mode\n"
         "\t/X=\"command line\"   execute the command line directly, where\n"
         "\t                    command line is a set of executable "
         "statements\n";
}

// Command lines a user types, and what the player prints and keeps.
TEST(ParseArguments, CommandLines) {
  // The fileName column is the name as left by the parser: a failed parse returns before the
  // ".WAV" rule, so it stays "X". "/b:-1" is cut to 0xFFFF and reported as too big, "/B:" reads 0
  // and is too small, and "/B" without a colon is unknown.
  struct Case {
    std::vector<std::string> arguments;
    ParseOutcome outcome;
    std::string output;
    std::string fileName;
  } cases[] = {
      {{"/q", "ding.wav"}, ParseOutcome::kPlay, "", "DING.WAV"},
      {{"song.voc"}, ParseOutcome::kPlay, kBanner, "SONG.WAV"},
      {{"a.b.c"}, ParseOutcome::kPlay, kBanner, "A.WAV"},
      {{"..\\clips\\ding"},
       ParseOutcome::kPlay,
       kBanner,
       "..\\CLIPS\\DING.WAV"},
      {{"..\\clips.d\\ding"},
       ParseOutcome::kPlay,
       kBanner,
       "..\\CLIPS.D\\DING.WAV"},
      {{"a", "b"}, ParseOutcome::kPlay, kBanner, "B.WAV"},
      {{"/B:40", "x"},
       ParseOutcome::kEnd,
       kBanner +
           "Error SNDOUT00: Buffer size /B:40 too big. Set to maximum = 32\n",
       "X"},
      {{"/b:-1", "x"},
       ParseOutcome::kEnd,
       kBanner +
           "Error SNDOUT00: Buffer size /B:-1 too big. Set to maximum = 32\n",
       "X"},
      {{"/B:1", "x"},
       ParseOutcome::kEnd,
       kBanner +
           "Error SNDOUT01: Buffer size too small. Valid range : 2 - 32\n",
       "X"},
      {{"/B:", "x"},
       ParseOutcome::kEnd,
       kBanner +
           "Error SNDOUT01: Buffer size too small. Valid range : 2 - 32\n",
       "X"},
      {{"/B", "x"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT05: Unknown switch /B.\n",
       "X"},
      {{"/Z", "/K", "x"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT05: Unknown switch /Z.\n"
                 "Error SNDOUT05: Unknown switch /K.\n",
       "X"},
      {{"/"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT05: Unknown switch /.\n",
       ""},
      {{"/T:0", "x"},
       ParseOutcome::kEnd,
       kBanner +
           "Error SNDOUT04: Invalid timer value /T:0. ( range = 1 - 65535 )\n",
       "X"},
      {{"/T:65536", "x"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT04: Invalid timer value /T:65536. ( range = 1 - "
                 "65535 )\n",
       "X"},
      {{"/T5", "x"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT05: Unknown switch /T5.\n",
       "X"},
      {{"/?", "x"}, ParseOutcome::kEnd, help(), "X"},
      {{"/q", "/h", "x"}, ParseOutcome::kEnd, help(), "X"},
      {{"/Z", "/?"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT05: Unknown switch /Z.\n",
       ""},
      {{"/q"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT06: No file name supplied.\n",
       ""},
      {{"x", ""},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT06: No file name supplied.\n",
       ""},
      {{"/x"},
       ParseOutcome::kEnd,
       kBanner + "Error SNDOUT20: " +
           std::string(messageText(Message::kBadCommandLine)),
       ""},
      {{"/QUIET", "%s%n"}, ParseOutcome::kPlay, "", "%S%N.WAV"},
      {{"/q", "caf\xc3\xa9"}, ParseOutcome::kPlay, "", "CAF\xc3\xa9.WAV"},
  };
  // The arguments are joined in brackets so that a failure shows where each one begins, empty ones
  // included.
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.arguments) line += "[" + a + "]";
    Parsed p = parse(c.arguments);
    EXPECT_EQ(p.outcome, c.outcome) << line;
    EXPECT_EQ(p.output, c.output) << line;
    EXPECT_EQ(p.options.fileName, c.fileName) << line;
  }
}

// The parser drops the quotes itself here; commandText is upper case, while commandAsTyped keeps
// the user's letters for running.
TEST(ParseArguments, CommandRunsWithTheLettersAsTyped) {
  Parsed p = parse({"/x=\"echo Hi there\"", "x"});
  ASSERT_EQ(p.outcome, ParseOutcome::kPlay) << p.output;
  EXPECT_EQ(p.options.commandText, "ECHO HI THERE");
  EXPECT_EQ(p.options.commandAsTyped, "echo Hi there");
}

// Every case must parse; commandAsTyped is checked by upper-casing it back to commandText, since
// only the letter case may differ.
TEST(ParseArguments, SwitchValues) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint16_t bufferSize;
    bool timeLimitGiven;
    std::uint32_t timeLimitMs;
    bool commandGiven;
    std::string commandText;
    std::string fileName;
  } cases[] = {
      {{"x"}, 16, false, 0, false, "", "X.WAV"},
      {{"/B:2", "x"}, 2, false, 0, false, "", "X.WAV"},
      {{"/b: \t+32", "x"}, 32, false, 0, false, "", "X.WAV"},
      // Only the low 16 bits of the number count.
      {{"/B:65538", "x"}, 2, false, 0, false, "", "X.WAV"},
      {{"/B:12abc", "x"}, 12, false, 0, false, "", "X.WAV"},
      {{"/T:1", "x"}, 16, true, 1000, false, "", "X.WAV"},
      {{"/t:65535", "x"}, 16, true, 65535000, false, "", "X.WAV"},
      // /X="dir c:" as the shell hands it over, quotes already removed.
      {{"/x=dir c:", "x"}, 16, false, 0, true, "DIR C:", "X.WAV"},
      // The same with the quotes kept, as when quoted for the shell.
      {{"/x=\"dir c:\"", "x"}, 16, false, 0, true, "DIR C:", "X.WAV"},
      // A quote left open runs to the end of the argument.
      {{"/x=\"dir c:", "x"}, 16, false, 0, true, "DIR C:", "X.WAV"},
      {{"/x=echo", "hi"}, 16, false, 0, true, "ECHO", "HI.WAV"},
      {{"/x=", "x"}, 16, false, 0, true, "", "X.WAV"},
      {{"/x=a", "/x=b", "x"}, 16, false, 0, true, "B", "X.WAV"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.arguments) line += "[" + a + "]";
    Parsed p = parse(c.arguments);
    ASSERT_EQ(p.outcome, ParseOutcome::kPlay) << line << p.output;
    EXPECT_EQ(p.options.bufferSize, c.bufferSize) << line;
    EXPECT_EQ(p.options.timeLimitGiven, c.timeLimitGiven) << line;
    EXPECT_EQ(p.options.timeLimitMs, c.timeLimitMs) << line;
    EXPECT_EQ(p.options.commandGiven, c.commandGiven) << line;
    EXPECT_EQ(p.options.commandText, c.commandText) << line;
    EXPECT_EQ(platform::toUpperAscii(p.options.commandAsTyped), c.commandText)
        << line;
    EXPECT_EQ(p.options.fileName, c.fileName) << line;
  }
}

// A too-big /B still stores 32, so whichever /B comes last decides the size, although the run ends
// either way.
TEST(ParseArguments, OversizeBufferIsClampedEvenThoughParsingFails) {
  Parsed p = parse({"/B:99", "/B:8", "x"});
  EXPECT_EQ(p.outcome, ParseOutcome::kEnd);
  EXPECT_EQ(p.options.bufferSize, 8);
  p = parse({"/B:8", "/B:99", "x"});
  EXPECT_EQ(p.options.bufferSize, 32);
}

TEST(ParseArguments, TextTooLongForItsBufferIsRefusedWhole) {
  // 76 characters plus ".WAV" makes 80, within kFileNameLimit of 81.
  std::string name80(76, 'n');  // with ".WAV": 80 bytes, fits
  Parsed fits = parse({"/q", name80});
  EXPECT_EQ(fits.outcome, ParseOutcome::kPlay);
  EXPECT_EQ(fits.options.fileName.size(), 80u);

  std::string name78(78, 'n');  // with ".WAV": 82 bytes, one too many
  Parsed tooLong = parse({"/q", name78});
  EXPECT_EQ(tooLong.outcome, ParseOutcome::kEnd);
  EXPECT_EQ(tooLong.output, kBanner + "Error SNDOUT17: File '" +
                                std::string(78, 'N') +
                                ".WAV' cannot be opened or file not found.\n");

  // 79 characters is kCommandTextLimit exactly and is kept; 80 is refused whole, and commandGiven
  // stays false.
  std::string command79 = "/X=" + std::string(79, 'c');
  Parsed commandFits = parse({"/q", command79, "x"});
  EXPECT_EQ(commandFits.outcome, ParseOutcome::kPlay);
  EXPECT_EQ(commandFits.options.commandText, std::string(79, 'C'));

  std::string command80 = "/X=" + std::string(80, 'c');
  Parsed commandTooLong = parse({"/q", command80, "x"});
  EXPECT_EQ(commandTooLong.outcome, ParseOutcome::kEnd);
  EXPECT_EQ(commandTooLong.output,
            kBanner + "Error SNDOUT20: " +
                std::string(messageText(Message::kBadCommandLine)));
  EXPECT_FALSE(commandTooLong.options.commandGiven);
}

// "4294967297" is 2^32 + 1 and wraps to 1; "- 5" has a blank after its sign and reads 0; "12 3"
// stops at the blank.
TEST(ReadSwitchNumber, ReadsLikeTheOldRuntime) {
  struct Case {
    const char* text;
    std::uint32_t value;
  } cases[] = {
      {"", 0},           {"abc", 0},          {"  \t7", 7},
      {"+12", 12},       {"-1", 0xFFFFFFFFu}, {"12 3", 12},
      {"4294967297", 1}, {"0065", 65},        {"- 5", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readSwitchNumber(c.text), c.value) << c.text;
}

TEST(WithWaveExtension, ReplacesOrAppends) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"DING", "DING.WAV"},
      {"DING.WAV", "DING.WAV"},
      {"SONG.VOC", "SONG.WAV"},
      {"A.B.C", "A.WAV"},
      {"..\\CLIPS\\DING", "..\\CLIPS\\DING.WAV"},
      {"DIR.X\\DING", "DIR.X\\DING.WAV"},
      {"DING.", "DING.WAV"},
      {"../CLIPS/DING", "../CLIPS/DING.WAV"},
      {"..\\", "..\\.WAV"},
  };
  // "DING." loses its empty extension; "..\\" has no dot after its last separator, so ".WAV" is
  // appended right after it.
  for (const Case& c : cases) EXPECT_EQ(withWaveExtension(c.name), c.expected);
}

}  // namespace
}  // namespace sndout
