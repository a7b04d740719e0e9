// The wave player's texts: the numbered message table, the banner, the error
// line and the report of a driver error.
#ifndef WAVE_PLAYER_MESSAGES_H_
#define WAVE_PLAYER_MESSAGES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_channel.h"

namespace sndout {

// The numbers of the message table, as "Error SNDOUTnn" prints them.
enum class Message : int {
  kBufferTooBig = 0,
  kBufferTooSmall = 1,
  kInvalidPort = 2,
  kInvalidRate = 3,
  kInvalidTimer = 4,
  kUnknownSwitch = 5,
  kNoFileName = 6,
  kCardNotFound = 7,
  kInterruptError = 8,
  kMemoryAllocation = 9,
  kAnotherWaveProcess = 10,
  kReadError = 11,
  kWriteError = 12,
  kSeekError = 13,
  kDiskFull = 14,
  kUnrecognizedFormat = 15,
  kCannotCreate = 16,
  kCannotOpen = 17,
  kCannotClose = 18,
  kShellError = 19,
  kBadCommandLine = 20,
  kInvalidRecordingMode = 21,
  kInvalidRecordingSource = 22,
  kInvalidRecordingFrequency = 23,
  kInvalidLineVolume = 24,
  kDma8Error = 25,
  kSettingsError = 26,
  kDriverNotFound = 27,
  kDriverVersion = 28,
  kNotTonebox = 29,
  kCopyrightError = 30,
  kInvalidSampleSize = 31,
  kNullSettings = 32,
  kBaseAddressNotSet = 33,
  kIrqNotSet = 34,
  kDma8NotSet = 35,
  kDma16NotSet = 36,
  kNoDmaBuffer = 37,
  kDma16Error = 38,
  kHighDmaNotLowDma = 39,
  kInvalidCompression = 40,
  kMoxFileMissing = 41,
  kMoxDriverMissing = 42,
  kMoxNotAcquired = 43,
  kMoxDownloadFailed = 44,
  kSoundNotSet = 45,
  kCompressedFile = 46,
  kInvalidHandle = 47,
  kNoDiskBuffer = 48,
  kUnsupportedWaveData = 49,
  kUnsupportedFormatType = 50,
  kNeedNewerDriver = 51,
  kNoStereo = 52,
  kNo16Bit = 53,
  kNoMultipleSources = 54,
  kNoFmRecording = 55,
  kNoCompression = 56,
};
constexpr int kMessageCount = 57;

// The message texts, numbered 0 to 56; empty for any other number. A text
// holds at most one "%s".
std::string_view messageText(Message message);

// The text with its "%s" replaced by `argument`, byte for byte. The argument
// is never read as a format, so a "%s" or "%n" typed by the user stays text.
std::string formatMessage(std::string_view text, std::string_view argument);

// The message for a driver error code; nothing when the code has none.
std::optional<Message> messageForDriverCode(std::uint16_t code);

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
  void errorLine(Message message, std::string_view argument = {});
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
