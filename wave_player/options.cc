/*
 * Turns the program's arguments into RunOptions. Each argument has its double quotes dropped and
 * is upper-cased. Those starting with "/" go to parseSwitch, and every other one replaces the file
 * name, so the last one wins. Every argument is read even after a refused switch. Only then does
 * parseArguments choose between ending, showing help, or printing the banner, and apply the ".WAV"
 * rule and the length check to the name. Switch errors are reported as they are found, before
 * quiet mode is applied.
 */
#include "wave_player/options.h"

#include "platform/ascii_case.h"

namespace sndout {
namespace {

// Every double quote is dropped wherever it stands, so a quote left open just leaves the rest of
// the argument as text.
std::string withoutQuotes(const std::string& argument) {
  std::string text;
  for (char c : argument) {
    if (c != '"') text += c;
  }
  return text;
}

// One switch; returns false when it is refused (already reported).
// `text` is the argument upper-cased, `typed` the same without quotes as
// typed.
bool parseSwitch(const std::string& text, const std::string& typed,
                 RunOptions* options, Reporter* reporter) {
  // The letter comes from the upper-cased text, so "/q" matches 'Q'. A lone "/" gives '\0', which
  // falls to the unknown-switch report.
  char letter = text.size() > 1 ? text[1] : '\0';
  // The '$', '?', 'H' and 'Q' switches look at the letter alone, so "/QUIET" counts as /Q.
  switch (letter) {
    case '$':
      options->showDosErrors = true;
      return true;
    case '?':
    case 'H':
      options->helpRequested = true;
      return true;
    case 'Q':
      options->quiet = true;
      return true;
    case 'B': {
      if (text.size() < 3 || text[2] != ':') break;
      // The cast keeps the low 16 bits: "/B:65538" gives 2, and "/B:-1" gives 0xFFFF, which is
      // refused as too big.
      auto size = static_cast<std::uint16_t>(readSwitchNumber(text.substr(3)));
      // The maximum is stored before the refusal, so of several /B switches the last one decides
      // the size even though the run ends.
      if (size > 32) {
        options->bufferSize = 32;
        reporter->errorLine(Message::kBufferTooBig, text);
        return false;
      }
      // An empty number is caught here too: "/B:" reads 0.
      if (size < 2) {
        reporter->errorLine(Message::kBufferTooSmall, text);
        return false;
      }
      options->bufferSize = size;
      return true;
    }
    case 'T': {
      if (text.size() < 3 || text[2] != ':') break;
      // Read as signed so that "-1" (0xFFFFFFFF) falls below 1; the upper bound keeps the product
      // at 279 within 32 bits, since 65535 s is 65535000 ms.
      auto seconds =
          static_cast<std::int32_t>(readSwitchNumber(text.substr(3)));
      if (seconds < 1 || seconds > 65535) {
        reporter->errorLine(Message::kInvalidTimer, text);
        return false;
      }
      options->timeLimitGiven = true;
      options->timeLimitMs = static_cast<std::uint32_t>(seconds) * 1000u;
      return true;
    }
    case 'X': {
      // For "/X" alone the command stays empty, and the check below refuses it before text[2] is
      // read.
      std::string command = text.size() > 2 ? text.substr(3) : std::string();
      // Text that does not fit the command buffer is refused rather than
      // cut, since a cut command would do something else.
      if (text.size() < 3 || text[2] != '=' ||
          command.size() > kCommandTextLimit) {
        reporter->errorLine(Message::kBadCommandLine, text);
        return false;
      }
      options->commandGiven = true;
      options->commandText = command;
      // typed differs from text only in letter case, so dropping its first three characters leaves
      // the command with the user's own letters.
      options->commandAsTyped = typed.substr(3);
      return true;
    }
    default:
      break;
  }
  // Reached by any unlisted letter, and by /B, /T or /X whose ':' or '=' is missing, such as
  // "/T5".
  reporter->errorLine(Message::kUnknownSwitch, text);
  return false;
}

}  // namespace

// Arithmetic wraps modulo 2^32, so "4294967297" gives 1; a minus sign negates in unsigned
// arithmetic, so "-1" gives 0xFFFFFFFF; a sign not directly followed by a digit gives 0.
std::uint32_t readSwitchNumber(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  std::uint32_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10u + static_cast<std::uint32_t>(text[at] - '0');
    ++at;
  }
  return negative ? 0u - value : value;
}

std::string withWaveExtension(const std::string& name) {
  // "/" separates parts on the host as "\\" does.
  std::size_t slash = name.find_last_of("\\/");
  // The search for "." starts at the last separator, so a dot in a directory is not taken:
  // "DIR.X\\DING" gives "DIR.X\\DING.WAV", while "A.B.C" gives "A.WAV".
  std::size_t from = slash == std::string::npos ? 0 : slash;
  std::size_t dot = name.find('.', from);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".WAV";
}

void printHelp(Reporter* reporter) {
  reporter->printBanner();
  static constexpr const char* kLines[] = {
      "Usage : SNDOUT filename [/B:xx] [/T:xx] [/Q] [/X=\"command line\"]\n",
      "\t/B:xx   set buffer size. Range of xx = 2 - 32",
      "\t/T:xx   set playback duration in sec. Range of xx = 1 - 65535",
      "\t/Q      set to quiet mode",
      "\t/X=\"command line\"   execute the command line directly, where",
      "\t                    command line is a set of executable statements",
  };
  // Each line gets a newline added; the first already ends in one, which leaves a blank line after
  // the usage line.
  for (const char* line : kLines) reporter->print(std::string(line) + "\n");
}

ParseOutcome parseArguments(const std::vector<std::string>& arguments,
                            RunOptions* options, Reporter* reporter) {
  bool failed = false;
  for (const std::string& argument : arguments) {
    std::string text = platform::toUpperAscii(withoutQuotes(argument));
    if (!text.empty() && text[0] == '/') {
      if (!parseSwitch(text, withoutQuotes(argument), options, reporter)) {
        failed = true;
      }
    } else {
      // An empty argument also replaces the name, so {"x", ""} ends with the no-file-name error.
      options->fileName = text;
    }
  }
  // A refused switch ends the run before help is considered, so "/Z /?" shows only the error line.
  if (failed) return ParseOutcome::kEnd;
  if (options->helpRequested) {
    printHelp(reporter);
    return ParseOutcome::kEnd;
  }
  // Quiet takes effect only from here; switch errors above were printed with the banner even under
  // /Q.
  reporter->quiet = options->quiet;
  if (!options->quiet) reporter->printBanner();
  if (options->fileName.empty()) {
    reporter->errorLine(Message::kNoFileName);
    return ParseOutcome::kEnd;
  }
  options->fileName = withWaveExtension(options->fileName);
  // A name that does not fit its buffer cannot be opened; it is refused as
  // such rather than cut to a different name.
  if (options->fileName.size() > kFileNameLimit) {
    reporter->errorLine(Message::kCannotOpen, options->fileName);
    return ParseOutcome::kEnd;
  }
  return ParseOutcome::kPlay;
}

}  // namespace sndout
