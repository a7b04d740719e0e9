// The builder of speaking mode: it takes the services a program already
// uses and hands back the same services with speech following them, so that
// `main` wraps its platform in one step.
#ifndef PLATFORM_SPEECH_SPEAKING_SERVICES_H_
#define PLATFORM_SPEECH_SPEAKING_SERVICES_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/speech/speech.h"

namespace platform {

// The services that speech follows.
struct SpokenServices {
  ConsoleChannel& console;
  Keyboard& keyboard;
  Joystick& joystick;
  Clock& clock;
  CommandInterpreter& interpreter;
};

// Owns the sink, the feed and one decorator per service.
class SpeakingServices {
 public:
  // `reportFailure` tells the player, once, that the sink failed;
  // `reportNote`, besides the voice, of each setting the service did not
  // take.
  SpeakingServices(const SpokenServices& inner,
                   std::unique_ptr<SpeechSink> sink,
                   std::function<void(const std::string&)> reportFailure,
                   std::function<void(const std::string&)> reportNote);
  SpeakingServices(const SpeakingServices&) = delete;
  SpeakingServices& operator=(const SpeakingServices&) = delete;

  // The services to use in place of the inner ones.
  SpokenServices services();

  // Says a line (ended by CR LF) written outside the console channel, the
  // program's last words, and waits, `longestWaitMs` at most, for the voice to
  // finish it: a program that ends at once would cut it off.
  void sayAndWait(std::string_view line, int longestWaitMs);

 private:
  std::unique_ptr<SpeechSink> sink_;
  Clock& innerClock_;
  SpeechFeed feed_;
  SpeakingConsoleChannel console_;
  SpeakingKeyboard keyboard_;
  SpeakingJoystick joystick_;
  SpeakingClock clock_;
  SpeakingInterpreter interpreter_;
};

}  // namespace platform

#endif  // PLATFORM_SPEECH_SPEAKING_SERVICES_H_
