// felthand: blackjack played by ear.
//
// Standard output carries every spoken line (what speech software reads);
// the 80x25 table is drawn on the controlling terminal. Environment:
//   FELTHAND_SCREEN_READER=1  nothing is drawn; the terminal gets the spoken
//                             stream as plain lines, for a terminal screen
//                             reader
//   FELTHAND_SPEECH=1         the spoken stream is also voiced through
//                             speech-dispatcher; FELTHAND_SPEECH_RATE,
//                             _PITCH, _VOLUME (-100 to 100), _LANGUAGE,
//                             _VOICE and _MODULE set its voice
//   FELTHAND_EFFECTS_VOLUME   the clips' volume, 0 to 100 (default
//                             kDefaultEffectsVolume), passed on to sndout
//   FELTHAND_READER_PACE      a screen reader's characters a second: the
//                             clips sound under its lines as under the voice
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "card_game/console/console.h"
#include "card_game/game.h"
#include "card_game/table/start_up.h"
#include "platform/host_console_channel.h"
#include "platform/host_notices.h"
#include "platform/host_platform.h"
#include "platform/speech/speaking_services.h"
#include "platform/speech/speech.h"
#include "platform/standard_descriptors.h"
#include "platform/voice_activity.h"

namespace {

bool flagSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// The text after the program name, as the command tail of the old system:
// the arguments joined by blanks.
std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

bool sameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The error report: spoken on standard output so the player hears why the
// game ended, and on standard error unless that is the same file. The cause
// goes to standard error only: the console stream stays the error's name.
void reportError(const std::string& what, const std::string& cause = "") {
  // This is the last word: a stream that refuses it leaves no other place
  // to say so, and the other stream is still tried.
  std::string line = "felthand: " + what + "\r\n";
  static_cast<void>(platform::writeFully(1, line));
  if (!sameFile(1, 2)) {
    static_cast<void>(platform::writeFully(2, "felthand: " + what + "\n"));
  }
  if (!cause.empty()) {
    static_cast<void>(platform::writeFully(2, "felthand: " + cause + "\n"));
  }
}

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A voice setting from -100 to 100. A value the service would refuse is
// left out, and the player is told why on standard error.
std::optional<int> voiceLevel(const char* name) {
  std::string text = environmentText(name);
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() ||
      value < -100 || value > 100) {
    // A note only: the game plays on with the service's setting either way.
    static_cast<void>(
        platform::writeFully(2, std::string("felthand: ") + name + "=" + text +
                                    " is not a whole number from -100 to 100;"
                                    " the service's own setting is used\n"));
    return std::nullopt;
  }
  return value;
}

// A whole number from 0 to `highest` in the variable `name`; nothing when it
// is unset, empty or not such a number (the player is then told on
// standard error what is used instead).
std::optional<int> wholeNumber(const char* name, int highest,
                               const char* instead) {
  std::string text = environmentText(name);
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > highest) {
    static_cast<void>(platform::writeFully(
        2, std::string("felthand: ") + name + "=" + text +
               " is not a whole number from 0 to " + std::to_string(highest) +
               "; " + instead + "\n"));
    return std::nullopt;
  }
  return value;
}

// The clips' loudness on a mixer's cubic scale: at this volume the loudest
// part of the loudest clip is no louder than speech-dispatcher's voice at
// its own default volume.
constexpr int kDefaultEffectsVolume = 48;

// Hands the effects volume on to the clip player: the player's own, or the
// default in place of none or of one that is no volume.
void passEffectsVolume() {
  const std::optional<int> volume = wholeNumber(
      "FELTHAND_EFFECTS_VOLUME", 100, "the clips play at the default volume");
  setenv("FELTHAND_EFFECTS_VOLUME",
         std::to_string(volume.value_or(kDefaultEffectsVolume)).c_str(), 1);
}

// The record in which the clip player learns when the voice speaks, named
// to it in the environment. Null when the host has none to give; the clips
// then sound at their volume throughout.
std::shared_ptr<platform::VoiceActivity> shareVoiceActivity() {
  std::string error;
  std::shared_ptr<platform::VoiceActivity> activity =
      platform::VoiceActivity::create(&error);
  if (!activity) {
    static_cast<void>(platform::writeFully(
        2,
        "felthand: " + error + "; the clips are not lowered under speech\n"));
    return nullptr;
  }
  setenv(platform::kVoiceActivityVariable,
         std::to_string(activity->descriptor()).c_str(), 1);
  return activity;
}

platform::VoiceSettings voiceSettingsFromEnvironment() {
  platform::VoiceSettings settings;
  settings.rate = voiceLevel("FELTHAND_SPEECH_RATE");
  settings.pitch = voiceLevel("FELTHAND_SPEECH_PITCH");
  settings.volume = voiceLevel("FELTHAND_SPEECH_VOLUME");
  settings.language = environmentText("FELTHAND_SPEECH_LANGUAGE");
  settings.voice = environmentText("FELTHAND_SPEECH_VOICE");
  settings.outputModule = environmentText("FELTHAND_SPEECH_MODULE");
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  // Started with one of them closed, the program's first open() (the
  // terminal) would take its number, and each child would get that file as
  // its standard stream. Should even /dev/null fail to open, there is no
  // stream left to say so on: the program goes on as it was started.
  static_cast<void>(platform::openStandardDescriptors());
  passEffectsVolume();
  // Kept by the speech sink's worker too, which may outlive main.
  std::shared_ptr<platform::VoiceActivity> voiceActivity;
  const std::optional<int> readerPace =
      wholeNumber("FELTHAND_READER_PACE", 1000,
                  "the clips are not lowered under the reader");
  if (flagSet("FELTHAND_SPEECH") || (readerPace && *readerPace > 0)) {
    voiceActivity = shareVoiceActivity();
  }
  // A record named by whoever started the game is not the game's voice.
  if (!voiceActivity) unsetenv(platform::kVoiceActivityVariable);
  platform::HostOptions options;
  options.discardCommandErrors = true;
  options.childKeysEchoed = false;
  if (readerPace && *readerPace > 0) {
    options.readerPace = {voiceActivity, *readerPace};
  }
  platform::HostPlatform host(options);
  if (!host.hasTerminal()) {
    // Every question waits for a key: without a terminal it would wait for
    // ever.
    reportError("there is no terminal to read keys from");
    return 1;
  }

  int rows = 0;
  int columns = 0;
  if (host.tableCut(&rows, &columns)) {
    // Said before the first question, where a screen reader reads it, and
    // kept until the player's first key.
    const std::string warning =
        "felthand: this window has " + std::to_string(columns) +
        " columns and " + std::to_string(rows) +
        " rows; the table needs 80 by 25 and is cut. Make the window larger, "
        "or start the game with FELTHAND_SCREEN_READER=1";
    if (!host.isTerminal(2)) {
      static_cast<void>(platform::writeFully(2, warning + "\n"));
    }
    host.showNotice(warning, platform::NoticeLasts::kUntilKeyRead);
  }

  const platform::SpokenServices hostServices{host.console(), host.keyboard(),
                                              host.joystick(), host.clock(),
                                              host.interpreter()};
  std::unique_ptr<platform::SpeakingServices> speaking;
  if (flagSet("FELTHAND_SPEECH")) {
    speaking = std::make_unique<platform::SpeakingServices>(
        hostServices,
        platform::makeSpeechDispatcherSink(
            "felthand", voiceSettingsFromEnvironment(), voiceActivity),
        // Not on standard output, which stays the exact console stream; the
        // bell tells a player who hears nothing that something is amiss.
        [&host](const std::string& failure) {
          const std::string ending = "; playing on without speech";
          // Standard error on the terminal itself would land in the middle
          // of the table or of a line: the terminal gets the report as a
          // line of its own instead, and only its first clause (the
          // service's own explanation after the colon runs to many lines);
          // the whole of it goes to standard error elsewhere.
          if (!host.isTerminal(2)) {
            static_cast<void>(platform::writeFully(
                2, "felthand: " + failure + ending + "\n"));
          }
          host.showNotice("felthand: " + failure.substr(0, failure.find(": ")) +
                          ending);
          // The bell still tells the player when both are lost.
          host.screen().beep();
        },
        // A setting the service does not know: a note, said by the voice
        // as well, and speech goes on. On the terminal it is a line of its
        // own, as the failure's report is.
        [&host](const std::string& note) {
          if (host.isTerminal(2)) {
            host.showNotice("felthand: " + note);
          } else {
            static_cast<void>(
                platform::writeFully(2, "felthand: " + note + "\n"));
          }
        });
  }
  const platform::SpokenServices used =
      speaking ? speaking->services() : hostServices;

  platform::HostNotices notices(host, "felthand");
  felthand::Platform services{
      host.screen(), used.console,       used.keyboard,
      used.joystick, used.clock,         used.interpreter,
      host.files(),  host.environment(), notices};
  felthand::Game game(services);
  try {
    felthand::runGame(game, commandTail(argc, argv));
  } catch (const felthand::FatalError& e) {
    host.restoreTerminal();
    reportError(e.what(), e.cause());
    // In speaking mode the voice says the report too, and the program waits
    // for it (a while at most) rather than ending in the middle of it.
    constexpr int kLongestGoodbyeMs = 15000;
    if (speaking) {
      speaking->sayAndWait("felthand: " + std::string(e.what()) + "\r\n",
                           kLongestGoodbyeMs);
    }
    return 1;
  }
  host.restoreTerminal();
  return 0;
}
