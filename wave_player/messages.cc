/*
 * Turns message numbers into the player's printed lines. The texts sit in one array read by the
 * numeric value of Message, so their order is their error number; driver result codes reach them
 * through a small code-to-message table. Reporter writes everything through print, puts the banner
 * once before the first error or driver line, and lets quiet silence only say. Write failures are
 * ignored throughout.
 */
#include "wave_player/messages.h"

#include <array>
#include <cstdio>

#include "driver/driver_codes.h"

namespace sndout {
namespace {

// messageText indexes this array by a Message's value, so an entry's position gives both its text
// and the number shown after "Error SNDOUT"; a text with %s takes its argument through
// formatMessage.
constexpr std::array<std::string_view, kMessageCount> kMessages = {
    "Buffer size %s too big. Set to maximum = 32\n",
    "Buffer size too small. Valid range : 2 - 32\n",
    "Invalid port address %s. ( use 220, 240, 260 or 280 )\n",
    "Invalid sampling rate %s. ( range = 11025, 22050 or 44100 )\n",
    "Invalid timer value %s. ( range = 1 - 65535 )\n",
    "Unknown switch %s.\n",
    "No file name supplied.\n",
    "Tonebox 16 not found or I/O address incorrect.\n",
    "Error on Interrupt.\n",
    "Memory allocation error.\n",
    "Another wave process is currently on.\n",
    "Read wave file error.\n",
    "Write wave file error.\n",
    "Lseek error on wave file.\n",
    "Disk full.\n",
    "Unrecognized file format.\n",
    "File '%s' cannot be created.\n",
    "File '%s' cannot be opened or file not found.\n",
    "File '%s' cannot be closed.\n",
    "DOS shell error.\n\n",
    "Bad specification of command line. /x must follow by an '='\n"
    "               sign and 'command line' must be enclosed in \" \".\n"
    "example      : /x=\"dir c:\"\n",
    "Invalid recording mode %s. Use MONO or STEREO\n",
    "Invalid recording source %s. Use MIC, CD, LINE or FM\n",
    "Invalid recording frequency %s. Use LOW or HIGH\n",
    "Invalid Line volume %s. ( range = 0 - 15 )\n",
    "Error on 8 bit DMA channel.\n",
    "Tonebox enviroment setting error.\n",
    "Driver '%s' not found.\n",
    "Incorrect driver version.\n",
    "Not Tonebox card.\n",
    "Copyright Message error.\n",
    "Invalid sample size. Use only 8 or 16 bits.\n",
    "A null Tonebox environment pointer is given.\n",
    "Base I/O address not set or it is invalid.\n",
    "IRQ number not set or it is invalid.\n",
    "8 bit DMA channel not set or it is invalid.\n",
    "16 bit DMA channel is not set or it is invalid.\n",
    "No DMA buffer.\n",
    "Error on 16 bit DMA channel.\n",
    "High DMA channel is not equal to Low DMA channel.\n",
    "Invalid compression format %s.  Use ALAW, MULAW or OVADPCM\n",
    "Unable to locate MOX file %s.\n",
    "MOX device driver not found.\n",
    "Unable to acquire MOX.\n",
    "Unable to download MOX code.\n",
    "Sound environment not set.\n",
    "Compressed file is not supported.\n",
    "Invalid I/O handle.\n",
    "No disk buffer.\n",
    "Unsupported wave data format.\n",
    "Wave format type %s hex is not supported.\n",
    "Need OVWDSK.DRV version 3.05 or later.\n",
    "Hardware in used does not support stereo mode.\n",
    "Hardware in used does not support 16 Bit voice.\n",
    "Hardware in used does not support multiple source recording.\n",
    "Hardware in used does not support FM recording.\n",
    "Hardware in used does not support compression.\n",
};

// The message of each driver code that has one.
constexpr struct {
  // Compared with the raw 16-bit result in messageForDriverCode; the first matching row wins, and
  // a code that is not listed has no message.
  ovwdsk::DriverCode code;
  Message message;
} kDriverCodeMessages[] = {
    {ovwdsk::kOutOfMemory, Message::kMemoryAllocation},
    {ovwdsk::kOutputRunning, Message::kAnotherWaveProcess},
    {ovwdsk::kReadError, Message::kReadError},
    {ovwdsk::kWriteError, Message::kWriteError},
    {ovwdsk::kSeekError, Message::kSeekError},
    {ovwdsk::kDiskFull, Message::kDiskFull},
    {ovwdsk::kNotWaveFile, Message::kUnrecognizedFormat},
    {ovwdsk::kNoDiskBuffer, Message::kNoDiskBuffer},
    {ovwdsk::kNoAudioOutput, Message::kCardNotFound},
    {ovwdsk::kWrongDriverVersion, Message::kDriverVersion},
    {ovwdsk::kInterruptError, Message::kInterruptError},
    {ovwdsk::kNotTonebox, Message::kNotTonebox},
    {ovwdsk::kCopyrightError, Message::kCopyrightError},
    {ovwdsk::kNoDmaBuffer, Message::kNoDmaBuffer},
    {ovwdsk::kDma8Error, Message::kDma8Error},
    {ovwdsk::kDma16Error, Message::kDma16Error},
    {ovwdsk::kBadHandle, Message::kInvalidHandle},
    {ovwdsk::kUnplayableWave, Message::kUnsupportedWaveData},
};

constexpr std::string_view kBanner =
    "SNDOUT  Wave file player of the Felt-Hand project\n"
    "Copyright (C) the Felt-Hand project authors.\n"
    "Free to use, copy and change; it comes with no warranty.\n\n";

}  // namespace

std::string_view messageText(Message message) {
  const int number = static_cast<int>(message);
  // A value outside the table yields empty text, so errorLine still prints its number with nothing
  // after it.
  if (number < 0 || number >= kMessageCount) return {};
  return kMessages[static_cast<std::size_t>(number)];
}

std::string formatMessage(std::string_view text, std::string_view argument) {
  std::string result;
  // Only the first %s is replaced, and the argument is inserted as is, so a % in it is never read
  // as a format; for example, "Unknown switch %s." with "/z" gives "Unknown switch /z.".
  std::size_t at = text.find("%s");
  if (at == std::string_view::npos) return std::string(text);
  result.append(text.substr(0, at));
  result.append(argument);
  result.append(text.substr(at + 2));
  return result;
}

std::optional<Message> messageForDriverCode(std::uint16_t code) {
  for (const auto& entry : kDriverCodeMessages) {
    if (entry.code == code) return entry.message;
  }
  return std::nullopt;
}

std::string_view bannerText() { return kBanner; }

void Reporter::print(std::string_view text) {
  // Standard output that takes no more leaves nowhere to say so; the sound
  // is what the player is there for, and it plays on.
  static_cast<void>(out.write(text));
}

void Reporter::say(std::string_view text) {
  // quiet silences only this path; errors, the banner and DOS error lines print regardless.
  if (!quiet) print(text);
}

void Reporter::printBanner() {
  print(kBanner);
  // Marked after printing, so errorLine and unusableDriverLine add the banner only before their
  // first line.
  bannerPrinted = true;
}

void Reporter::errorLine(Message message, std::string_view argument) {
  if (!bannerPrinted) printBanner();
  char head[32];
  // The message number in two digits with a leading zero: the text at index 5 prints as "Error
  // SNDOUT05: Unknown switch ...".
  std::snprintf(head, sizeof head,
                "Error SNDOUT%02d: ", static_cast<int>(message));
  print(std::string(head) + formatMessage(messageText(message), argument));
}

// Driver problems with no table text get a free-form line: the reason is inserted as is and
// followed by a period.
void Reporter::unusableDriverLine(std::string_view driverPath,
                                  std::string_view reason) {
  if (!bannerPrinted) printBanner();
  // The message table has no text for this: the original crashed instead.
  print("Driver '" + std::string(driverPath) +
        "' cannot be used: " + std::string(reason) + ".\n");
}

void Reporter::dosErrorLine(int code) {
  char line[40];
  // The code is padded to three characters, so 2 prints as "Dos error code :   2"; no banner is
  // added.
  std::snprintf(line, sizeof line, "Dos error code : %3d\n", code);
  print(line);
}

}  // namespace sndout
