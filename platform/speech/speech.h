// Speaking mode of the console channel: the console stream also goes to a
// speech service, spoken at each line end and whenever the program stops to
// wait (for a key, a typed line, a pause or a clip), and cut off by a key
// press, as players expect from their screen readers.
#ifndef PLATFORM_SPEECH_SPEECH_H_
#define PLATFORM_SPEECH_SPEECH_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/keyboard.h"

namespace platform {

// Where utterances go. Both calls must return at once: a slow or missing
// speech service never holds up the program.
class SpeechSink {
 public:
  virtual ~SpeechSink() = default;
  // Queues one utterance after those already queued.
  virtual void say(std::string text) = 0;
  // Silences what is being spoken and drops what is queued.
  virtual void cancel() = 0;
};

// Cuts the console byte stream into utterances.
class SpeechFeed {
 public:
  explicit SpeechFeed(SpeechSink& sink) : sink_(sink) {}

  // Takes console bytes; every completed line is said.
  void addConsoleBytes(std::string_view bytes);
  // Says what is pending of an unfinished line (the program is about to
  // wait, so a prompt without a line end is heard at once).
  void flush();
  // A key was pressed: cut off the speech.
  void interrupt();

 private:
  void sayPending();

  SpeechSink& sink_;
  std::string pending_;
};

// Decorators that feed the speech from the services the program already
// uses: console writes are spoken, waits flush, key presses interrupt.
class SpeakingConsoleChannel : public ConsoleChannel {
 public:
  SpeakingConsoleChannel(ConsoleChannel& inner, SpeechFeed& feed)
      : inner_(inner), feed_(feed) {}
  Status write(std::string_view bytes) override;

 private:
  ConsoleChannel& inner_;
  SpeechFeed& feed_;
};

class SpeakingKeyboard : public Keyboard {
 public:
  SpeakingKeyboard(Keyboard& inner, SpeechFeed& feed)
      : inner_(inner), feed_(feed) {}
  std::string pollKey() override;
  void waitForInput(int timeoutMs) override;

 private:
  Keyboard& inner_;
  SpeechFeed& feed_;
};

class SpeakingClock : public Clock {
 public:
  SpeakingClock(Clock& inner, SpeechFeed& feed) : inner_(inner), feed_(feed) {}
  std::int32_t hundredthsSinceMidnight() override {
    return inner_.hundredthsSinceMidnight();
  }
  std::uint64_t monotonicMs() override { return inner_.monotonicMs(); }
  void sleepMs(std::uint64_t ms) override;

 private:
  Clock& inner_;
  SpeechFeed& feed_;
};

class SpeakingInterpreter : public CommandInterpreter {
 public:
  SpeakingInterpreter(CommandInterpreter& inner, SpeechFeed& feed)
      : inner_(inner), feed_(feed) {}
  StartResult runCommandLine(std::string_view line) override;
  StartResult runProgram(const std::string& program) override;

 private:
  CommandInterpreter& inner_;
  SpeechFeed& feed_;
};

// The speech service of the desktop, speech-dispatcher, reached through
// libspeechd from a worker thread. When it cannot be reached, or stops
// answering, utterances are dropped and the program plays on in silence.
std::unique_ptr<SpeechSink> makeSpeechDispatcherSink(
    const std::string& clientName);

}  // namespace platform

#endif  // PLATFORM_SPEECH_SPEECH_H_
