// Speaking mode of the console channel: the console stream also goes to a
// speech service. An utterance ends at each line end, wherever the game
// moves on to another place on the screen, and whenever the program stops to
// wait (for a key, a typed line, a pause or a clip). Utterances are spoken
// in order, each in full, unless a key or button cuts them: a key cuts only
// what was handed to the voice before the key could have been typed.
#ifndef PLATFORM_SPEECH_SPEECH_H_
#define PLATFORM_SPEECH_SPEECH_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"

namespace platform {

class VoiceActivity;

struct Utterance {
  ConsoleChannel::Spoken kind = ConsoleChannel::Spoken::kText;
  std::string text;
};

// Where utterances go. Every call returns at once: a slow or missing speech
// service never holds up the program.
class SpeechSink {
 public:
  virtual ~SpeechSink() = default;
  // Queues one utterance after those already handed over and returns its
  // number: 1 for the first, then one more each time.
  virtual std::uint64_t say(Utterance utterance) = 0;
  // Silences and drops the utterances numbered up to `last` that are still
  // queued or being spoken; later ones are spoken as if nothing happened.
  virtual void cutThrough(std::uint64_t last) = 0;
  // Whether the sink may still have news: it is still reaching the service,
  // or utterances are still to be spoken.
  virtual bool busy() = 0;
  // A failure to tell the player about, once (empty when there is none):
  // the service could not be reached, or the connection to it was lost.
  virtual std::string takeFailure() = 0;
  // A setting the service did not take, to tell the player about once
  // (empty when there is none): speech goes on in the service's own
  // setting. A sink that takes no settings has none.
  virtual std::string takeNote() { return ""; }
  // The numbers of the utterances spoken to their end since the last call,
  // in order. One cut, dropped, or given up on is never among them. The
  // sink keeps at most kLongestEndNews of them between calls, the latest.
  virtual std::vector<std::uint64_t> takeSpokenToEnd() = 0;
  static constexpr std::size_t kLongestEndNews = 512;
};

// Turns what the game writes and waits for into utterances and cuts.
class SpeechFeed {
 public:
  // `reportFailure` tells the player about a failure of the sink, and
  // `reportNote` about a setting the service did not take (the voice says
  // the note too); both are called on the program's own thread, at a wait,
  // and either may be empty.
  SpeechFeed(SpeechSink& sink,
             std::function<void(const std::string&)> reportFailure,
             std::function<void(const std::string&)> reportNote)
      : sink_(sink),
        reportFailure_(std::move(reportFailure)),
        reportNote_(std::move(reportNote)) {}

  // Console bytes; every completed line is said.
  void addConsoleBytes(std::string_view bytes);
  // The game moved on to another place: what is pending is said on its own.
  void endUtterance();
  // Said after what is pending, never written anywhere.
  void sayOnly(ConsoleChannel::Spoken kind, std::string_view text);
  // The program is about to wait: what is pending of an unfinished line (a
  // prompt) is said at once, then a note of the sink, if any.
  void waitBegins();
  // A wait is over. A key typed during it, or before it, is older than
  // anything the program says from now on.
  void waitEnded();
  // A key or button was read: cuts what was said before the key could have
  // been typed, that is before the end of the latest wait. What it cuts off
  // is kept for sayCutAgain.
  void keyRead();
  // The review keys. Each cuts all that is being said or waits its turn
  // (kept for sayCutAgain as well), then says, after that:
  // the last line the game said (words, not a typed character's echo);
  void sayLastAgain();
  // in order, what the last key the game took cut off before it was spoken
  // to its end, with what review keys have cut off since; "Nothing was cut
  // off" when there is none.
  void sayCutAgain();
  // A key typed during the wait went to the program waited for (news of
  // it came): it cuts everything said so far, which the key is newer than.
  void keyTakenDuringWait();
  // Whether a waiting program should look back soon for news of the sink.
  bool sinkBusy() { return sink_.busy(); }

 private:
  // An utterance handed to the sink, as long as it may be asked for again.
  struct Said {
    std::uint64_t number;
    Utterance utterance;
    bool review;  // said by a review key, not by the game
    bool spokenToEnd;
  };

  void sayPending();
  void say(Utterance utterance, bool review = false);
  void noteSpokenToEnd();
  // Cuts through utterance `last`; `review`: for a review key, whose cut
  // adds to what was cut off rather than replacing it.
  void cut(std::uint64_t last, bool review);

  // The most utterances kept for the review keys, the latest.
  static constexpr std::size_t kKeptUtterances = 256;

  SpeechSink& sink_;
  std::function<void(const std::string&)> reportFailure_;
  std::function<void(const std::string&)> reportNote_;
  std::string pending_;
  std::uint64_t lastSaid_ = 0;
  std::uint64_t lastSaidBeforeWaitEnd_ = 0;
  std::uint64_t lastCut_ = 0;          // the highest number a cut has reached
  std::deque<Said> said_;              // in order of their numbers
  std::vector<std::uint64_t> cutOff_;  // numbers, in order
};

// Decorators that feed the speech from the services the program already
// uses: console writes are spoken, waits say what is pending and mark the
// moment keys may have been typed, key presses and buttons cut.
class SpeakingConsoleChannel : public ConsoleChannel {
 public:
  SpeakingConsoleChannel(ConsoleChannel& inner, SpeechFeed& feed)
      : inner_(inner), feed_(feed) {}
  Status write(std::string_view bytes) override;
  void endUtterance() override { feed_.endUtterance(); }
  void sayOnly(Spoken kind, std::string_view text) override {
    feed_.sayOnly(kind, text);
  }
  void showTypedAnswer(std::string_view answer) override {
    inner_.showTypedAnswer(answer);
  }

 private:
  ConsoleChannel& inner_;
  SpeechFeed& feed_;
};

// The review keys of a voice: F6 says the last line again, F7 says again
// what the last key cut off. The game's questions have no use for either,
// and a typed answer takes no extended key.
enum class ReviewKeys {
  kPassedOn,  // keys reach the program as they come
  kTaken,     // the review keys are taken here, for the voice, and never
              // passed on
};

class SpeakingKeyboard : public Keyboard {
 public:
  SpeakingKeyboard(Keyboard& inner, SpeechFeed& feed, ReviewKeys review)
      : inner_(inner), feed_(feed), review_(review) {}
  std::string pollKey() override;
  // While the sink is busy the wait is kept short, so that a failure found
  // meanwhile is reported without waiting for the player's next key.
  void waitForInput(int timeoutMs) override;

  static constexpr int kBusyWaitMs = 100;

 private:
  Keyboard& inner_;
  SpeechFeed& feed_;
  ReviewKeys review_;
};

class SpeakingJoystick : public Joystick {
 public:
  SpeakingJoystick(Joystick& inner, SpeechFeed& feed)
      : inner_(inner), feed_(feed) {}
  bool readButton(int button) override;
  int pollIntervalMs() override { return inner_.pollIntervalMs(); }

 private:
  Joystick& inner_;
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
  // News of a key that went to the child cuts the voice, as a key read by
  // this program would, before the listener hears of it.
  StartResult runCommandLine(std::string_view line,
                             const ChildNewsListener& listener) override;
  StartResult runProgram(const std::string& program) override;

 private:
  CommandInterpreter& inner_;
  SpeechFeed& feed_;
};

// How the voice should sound; what is not given is left to the service's
// own settings. Rate, pitch and volume run from -100 to 100.
struct VoiceSettings {
  std::optional<int> rate;
  std::optional<int> pitch;
  std::optional<int> volume;
  std::string language;      // "en", "de", ...
  std::string voice;         // a voice of the output module, as spd-say -L
  std::string outputModule;  // "espeak-ng", ...
};

// The speech service of the desktop, speech-dispatcher, reached through
// libspeechd from a worker thread at the "message" priority, which queues
// rather than replaces. The address is speech-dispatcher's own choice
// (SPEECHD_ADDRESS, else its default socket, starting it if need be).
// While utterances are queued or spoken, `activity` (when not null) is
// marked busy, and idle again once none is left (a cut included).
std::unique_ptr<SpeechSink> makeSpeechDispatcherSink(
    const std::string& clientName, const VoiceSettings& settings,
    std::shared_ptr<VoiceActivity> activity = nullptr);

// The worker of such a sink is given this long to finish when the sink is
// destroyed; a worker held up by a hung service is left behind.
constexpr int kSpeechWorkerGraceMs = 300;

}  // namespace platform

#endif  // PLATFORM_SPEECH_SPEECH_H_
