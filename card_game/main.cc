// felthand: blackjack played by ear.
//
// Standard output carries every spoken line (what speech software reads);
// the 80x25 table is drawn on the controlling terminal. Environment:
//   FELTHAND_SCREEN_READER=1  nothing is drawn; the terminal gets the spoken
//                             stream as plain lines, for a terminal screen
//                             reader
//   FELTHAND_SPEECH=1         the spoken stream is also voiced through
//                             speech-dispatcher
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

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
  std::unique_ptr<platform::SpeakingClock> speakingClock;
  std::unique_ptr<platform::SpeakingInterpreter> speakingInterpreter;
  if (flagSet("FELTHAND_SPEECH")) {
    speech = platform::makeSpeechDispatcherSink("felthand");
    feed = std::make_unique<platform::SpeechFeed>(*speech);
    speakingConsole =
        std::make_unique<platform::SpeakingConsoleChannel>(*console, *feed);
    speakingKeyboard =
        std::make_unique<platform::SpeakingKeyboard>(*keyboard, *feed);
    speakingClock = std::make_unique<platform::SpeakingClock>(*clock, *feed);
    speakingInterpreter =
        std::make_unique<platform::SpeakingInterpreter>(*interpreter, *feed);
    console = speakingConsole.get();
    keyboard = speakingKeyboard.get();
    clock = speakingClock.get();
    interpreter = speakingInterpreter.get();
  }

  felthand::Platform services{
      host.screen(), *console,     *keyboard,    host.joystick(),
      *clock,        *interpreter, host.files(), host.environment()};
  felthand::Game game(services);
  try {
    felthand::runGame(game, commandTail(argc, argv));
  } catch (const felthand::FatalError& e) {
    host.restoreTerminal();
    reportError(e.what(), e.cause());
    return 1;
  }
  host.restoreTerminal();
  return 0;
}
