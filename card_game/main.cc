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
#include "platform/host_platform.h"
#include "platform/speech/speech.h"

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
  std::string line = "felthand: " + what + "\r\n";
  platform::writeFully(1, line);
  if (!sameFile(1, 2)) platform::writeFully(2, "felthand: " + what + "\n");
  if (!cause.empty()) platform::writeFully(2, "felthand: " + cause + "\n");
}

// In speaking mode the voice says the report too, and the program waits for
// it (a while at most) rather than ending in the middle of it.
void sayError(const std::string& what, platform::SpeechFeed& feed,
              platform::SpeechSink& sink, platform::Clock& clock) {
  feed.addConsoleBytes("felthand: " + what + "\r\n");
  constexpr int kLongestWaitMs = 15000;
  constexpr int kLookMs = 50;
  for (int waited = 0; sink.busy() && waited < kLongestWaitMs;
       waited += kLookMs) {
    clock.sleepMs(kLookMs);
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
    platform::writeFully(2, std::string("felthand: ") + name + "=" + text +
                                " is not a whole number from -100 to 100;"
                                " the service's own setting is used\n");
    return std::nullopt;
  }
  return value;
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
  platform::HostOptions options;
  options.discardCommandErrors = true;
  options.childKeysEchoed = false;
  platform::HostPlatform host(options);
  if (!host.hasTerminal()) {
    // Every question waits for a key: without a terminal it would wait for
    // ever.
    reportError("there is no terminal to read keys from");
    return 1;
  }

  platform::ConsoleChannel* console = &host.console();
  platform::Keyboard* keyboard = &host.keyboard();
  platform::Clock* clock = &host.clock();
  platform::CommandInterpreter* interpreter = &host.interpreter();

  std::unique_ptr<platform::SpeechSink> speech;
  std::unique_ptr<platform::SpeechFeed> feed;
  std::unique_ptr<platform::SpeakingConsoleChannel> speakingConsole;
  std::unique_ptr<platform::SpeakingKeyboard> speakingKeyboard;
  std::unique_ptr<platform::SpeakingJoystick> speakingJoystick;
  std::unique_ptr<platform::SpeakingClock> speakingClock;
  std::unique_ptr<platform::SpeakingInterpreter> speakingInterpreter;
  platform::Joystick* joystick = &host.joystick();
  if (flagSet("FELTHAND_SPEECH")) {
    speech = platform::makeSpeechDispatcherSink("felthand",
                                                voiceSettingsFromEnvironment());
    // Not on standard output, which stays the exact console stream; the
    // bell tells a player who hears nothing that something is amiss.
    feed = std::make_unique<platform::SpeechFeed>(
        *speech, [&host](const std::string& failure) {
          platform::writeFully(
              2, "felthand: " + failure + "; playing on without speech\n");
          host.screen().beep();
        });
    speakingConsole =
        std::make_unique<platform::SpeakingConsoleChannel>(*console, *feed);
    speakingKeyboard =
        std::make_unique<platform::SpeakingKeyboard>(*keyboard, *feed);
    speakingJoystick =
        std::make_unique<platform::SpeakingJoystick>(*joystick, *feed);
    speakingClock = std::make_unique<platform::SpeakingClock>(*clock, *feed);
    speakingInterpreter =
        std::make_unique<platform::SpeakingInterpreter>(*interpreter, *feed);
    console = speakingConsole.get();
    keyboard = speakingKeyboard.get();
    joystick = speakingJoystick.get();
    clock = speakingClock.get();
    interpreter = speakingInterpreter.get();
  }

  felthand::Platform services{
      host.screen(), *console,     *keyboard,    *joystick,
      *clock,        *interpreter, host.files(), host.environment()};
  felthand::Game game(services);
  try {
    felthand::runGame(game, commandTail(argc, argv));
  } catch (const felthand::FatalError& e) {
    host.restoreTerminal();
    reportError(e.what(), e.cause());
    if (feed) sayError(e.what(), *feed, *speech, host.clock());
    return 1;
  }
  host.restoreTerminal();
  return 0;
}
