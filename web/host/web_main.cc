// felthand in a web page: the same game on the page's services. The console
// stream is cut into utterances as speaking mode cuts it, and each one
// becomes an entry of the page's log; with the page's voice on, the same
// utterances are also spoken.
#include <memory>
#include <string>

#include "card_game/game.h"
#include "card_game/table/start_up.h"
#include "platform/speech/speaking_services.h"
#include "platform/speech/speech.h"
#include "web/host/browser_host.h"
#include "web/host/page_sinks.h"

int main() {
  web::BrowserTextScreen screen;
  web::BrowserConsoleChannel console;
  web::BrowserKeyboard keyboard;
  web::BrowserJoystick joystick;
  web::BrowserClock clock;
  web::BrowserCommandInterpreter interpreter;
  web::BrowserFileSystem files;
  web::BrowserEnvironment environment;

  web::LogSink logSink;
  platform::SpeechFeed logFeed(logSink, nullptr, nullptr);
  web::LogConsoleChannel logConsole(console, logFeed);
  // The page's log follows the stream alone: review keys are for a voice.
  platform::SpeakingKeyboard logKeyboard(keyboard, logFeed,
                                         platform::ReviewKeys::kPassedOn);
  platform::SpeakingJoystick logJoystick(joystick, logFeed);
  platform::SpeakingClock logClock(clock, logFeed);
  platform::SpeakingInterpreter logInterpreter(interpreter, logFeed);
  const platform::SpokenServices logged{logConsole, logKeyboard, logJoystick,
                                        logClock, logInterpreter};

  std::unique_ptr<platform::SpeakingServices> voice;
  if (web::pageWantsVoice()) {
    voice = std::make_unique<platform::SpeakingServices>(
        logged, std::make_unique<web::PageVoiceSink>(),
        // The page shows the failure beside the game; the log stays the
        // stream's.
        [&screen](const std::string&) { screen.beep(); },
        // The page's voice takes no settings, so it has no notes.
        nullptr);
  }
  const platform::SpokenServices used = voice ? voice->services() : logged;

  web::BrowserNotices notices;
  felthand::Platform services{screen,        used.console, used.keyboard,
                              used.joystick, used.clock,   used.interpreter,
                              files,         environment,  notices};
  felthand::Game game(services);
  try {
    felthand::runGame(game, web::pageCommandTail());
  } catch (const felthand::FatalError& e) {
    // As the terminal game reports it on its standard output: in the
    // stream, and so in the log.
    std::string report = "felthand: " + std::string(e.what()) + "\r\n";
    static_cast<void>(logConsole.write(report));
    logConsole.endUtterance();
    constexpr int kLongestGoodbyeMs = 15000;
    if (voice) voice->sayAndWait(report, kLongestGoodbyeMs);
    web::pageGameEnded(report);
    return 1;
  }
  web::pageGameEnded("");
  return 0;
}
