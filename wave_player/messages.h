// The wave player's texts: the numbered message table, the banner, the error
// line and the report of a driver error.
#ifndef WAVE_PLAYER_MESSAGES_H_
#define WAVE_PLAYER_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_channel.h"

namespace sndout {

constexpr int kMessageCount = 57;

// The message texts, numbered 0 to 56. A text holds at most one "%s".
std::string_view messageText(int number);

// The text with its "%s" replaced by `argument`, byte for byte. The argument
// is never read as a format, so a "%s" or "%n" typed by the user stays text.
std::string formatMessage(std::string_view text, std::string_view argument);

// The message number for a driver error code; -1 when the code has none.
int messageForDriverCode(std::uint16_t code);

// The title and the two copyright lines.
std::string_view bannerText();

// Everything the player prints goes through here, to standard output.
struct Reporter {
  explicit Reporter(platform::ConsoleChannel& channel) : out(channel) {}

  void print(std::string_view text);
  // Prints `text` unless quiet mode is on.
  void say(std::string_view text);
  void printBanner();
  // "Error SNDOUTnn: " and the message, after the banner if it has not been
  // printed yet (in quiet mode too).
  void errorLine(int number, std::string_view argument = {});
  // "Driver '<path>' cannot be used: <reason>.\n", after the banner as an
  // error line is: a driver image that was read but cannot be bound.
  void unusableDriverLine(std::string_view driverPath, std::string_view reason);
  // "Dos error code : %3d\n".
  void dosErrorLine(int code);

  platform::ConsoleChannel& out;
  bool quiet = false;
  bool bannerPrinted = false;
};

}  // namespace sndout

#endif  // WAVE_PLAYER_MESSAGES_H_
