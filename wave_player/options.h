// The run options and the command-line parser.
#ifndef WAVE_PLAYER_OPTIONS_H_
#define WAVE_PLAYER_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wave_player/messages.h"

namespace sndout {

// The file name and the command text live in buffers of 82 and 80 bytes, a
// terminating zero included.
constexpr std::size_t kFileNameLimit = 81;
constexpr std::size_t kCommandTextLimit = 79;

struct RunOptions {
  std::string fileName;  // upper case, with ".WAV" once parsing succeeded
  bool quiet = false;
  bool helpRequested = false;
  bool showDosErrors = false;
  std::uint16_t bufferSize = 16;  // in 4096-byte units
  bool timeLimitGiven = false;
  std::uint32_t timeLimitMs = 0;
  bool commandGiven = false;
  std::string commandText;  // upper case
  // The same command with its letters as typed: what runs. Linux names are
  // case-sensitive, so the upper-cased text would not find `echo` or `ls`.
  std::string commandAsTyped;
};

enum class ParseOutcome {
  kPlay,  // options complete, the banner printed unless quiet
  kEnd,   // an error was reported, or the help screen shown
};

// Reads every argument in order (also after an error), reports each bad one
// with its own error line, then shows the help screen or the banner as
// asked, and applies the ".WAV" rule to the file name.
//
// The shell has already split the command line: a stretch in double quotes
// arrives as part of one argument with its quotes removed. Any double quote
// still inside an argument (one quoted for the shell, or left open) is
// dropped, as the DOS splitter drops it, and the argument ends where the
// shell ended it.
ParseOutcome parseArguments(const std::vector<std::string>& arguments,
                            RunOptions* options, Reporter* reporter);

// Decimal number after a switch's colon: blanks and tabs skipped, an optional
// sign, digits up to the first non-digit (none gives 0), 32-bit arithmetic.
std::uint32_t readSwitchNumber(const std::string& text);

// ".WAV" replaces everything from the first "." after the last "\" (or
// "/"), or is appended when that part has no ".".
std::string withWaveExtension(const std::string& name);

// The help screen: the banner and the usage lines.
void printHelp(Reporter* reporter);

}  // namespace sndout

#endif  // WAVE_PLAYER_OPTIONS_H_
