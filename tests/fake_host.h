// Fakes of the host services, for the tests of both programs. Each fake
// records what the program did into one shared EventLog, so a test can check
// the order of console bytes, beeps, commands and pauses; time is a virtual
// clock in milliseconds. Keys and joystick presses are scripted (answering a
// wait, or at a fixed time), or made up by a feeder.
#ifndef TESTS_FAKE_HOST_H_
#define TESTS_FAKE_HOST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/file_system.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/notices.h"
#include "platform/text_screen.h"
#include "tests/fake_environment.h"

namespace fakes {

// One thing the game did, at a virtual time.
struct Event {
  enum Kind { kConsole, kBeep, kCommand, kSleep, kFileReplaced, kNotice };
  Kind kind;
  // Console bytes, command line, sleep length, file name, notice ("report:"
  // before one that goes to standard error too).
  std::string text;
  std::uint64_t atMs;
};

class EventLog {
 public:
  void add(Event::Kind kind, std::string text, std::uint64_t atMs) {
    events_.push_back({kind, std::move(text), atMs});
  }
  const std::vector<Event>& events() const { return events_; }
  // Each event as one readable line: "say: text\r\n", "beep", "run: line",
  // "sleep 2000", "replace: name", "notice: text". Adjacent console writes stay
  // separate.
  std::vector<std::string> lines() const;
  // lines() without the console events.
  std::vector<std::string> linesWithoutConsole() const;
  // Every command line run, in order.
  std::vector<std::string> commands() const;
  // The clips played, in order: "deal" for "sndout /q deal.wav > nul".
  std::vector<std::string> clips() const;
  // What a listener heard, in one text: console bytes as written, each clip
  // as "[clip:deal]", each beep as "[beep]", any other command as
  // "[run:line]", each notice as "[notice:text]". Pauses and file writes
  // leave no mark.
  std::string transcript() const;
  void clear() { events_.clear(); }

 private:
  std::vector<Event> events_;
};

// Passes when each piece appears in `text` after the one before it.
::testing::AssertionResult inOrder(const std::string& text,
                                   const std::vector<std::string>& pieces);

class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(EventLog& log, std::uint64_t startMs = 0)
      : log_(log), nowMs_(startMs) {}
  std::int32_t hundredthsSinceMidnight() override {
    return static_cast<std::int32_t>((startHundredths_ + nowMs_ / 10) %
                                     8640000);
  }
  // From read number `unavailableFromRead` on (1 is the first), the reading
  // is 2^32 - 1 ms past the start: no time to be had.
  std::uint64_t monotonicMs() override {
    ++reads;
    if (unavailableFromRead != 0 && reads >= unavailableFromRead) {
      return startMs_ + 0xFFFFFFFFull;
    }
    return nowMs_;
  }
  void sleepMs(std::uint64_t ms) override {
    log_.add(Event::kSleep, std::to_string(ms), nowMs_);
    advance(ms);
  }

  std::uint64_t nowMs() const { return nowMs_; }
  void advance(std::uint64_t ms) {
    nowMs_ += ms;
    if (onAdvance) onAdvance();
  }
  void setTimeOfDay(std::int32_t hundredths) { startHundredths_ = hundredths; }

  // Runs whenever virtual time moves on (something that plays on it).
  std::function<void()> onAdvance;
  int reads = 0;
  int unavailableFromRead = 0;

 private:
  EventLog& log_;
  std::uint64_t nowMs_;
  const std::uint64_t startMs_ = nowMs_;
  std::int64_t startHundredths_ = 12 * 3600 * 100;  // noon
};

// Thrown when the game waits without limit and nothing more is scripted, so
// that a test ends instead of hanging.
struct OutOfInput : std::runtime_error {
  OutOfInput() : std::runtime_error("the game waits for input; none is left") {}
};

class FakeJoystick : public platform::Joystick {
 public:
  explicit FakeJoystick(FakeClock& clock) : clock_(clock) {}
  // Button 1 or 2 is pressed at a fixed virtual time, whatever the game is
  // doing. (Presses that answer a wait go through FakeKeyboard.)
  void pressAt(int button, std::uint64_t atMs) {
    presses_[button].insert(atMs);
  }
  bool pending() const { return !presses_[1].empty() || !presses_[2].empty(); }
  bool readButton(int button) override;
  int pollIntervalMs() override { return pollInterval; }

  int pollInterval = 55;
  int readings = 0;

 private:
  FakeClock& clock_;
  std::multiset<std::uint64_t> presses_[3];
};

// The player's hands: keys, and the joystick presses that answer a wait in
// turn with them. A wait that nothing scripted can end throws OutOfInput,
// unless a joystick press at a fixed time is still to come.
class FakeKeyboard : public platform::Keyboard {
 public:
  FakeKeyboard(FakeClock& clock, FakeJoystick& joystick)
      : clock_(clock), joystick_(joystick) {}

  // The key is typed once the game waits for input (a player answering a
  // prompt), `afterMs` after the wait began.
  void press(std::string keyText, std::uint64_t afterMs = 0);
  // The joystick buttons (1, 2 or both) are pressed once the game waits, in
  // turn with the keys given to press().
  void pressButtons(std::vector<int> buttons, std::uint64_t afterMs = 0);
  // Each character of `text` as one press().
  void type(std::string_view text);
  // type(), then Enter.
  void typeLine(std::string_view text);
  // The key is typed at a fixed virtual time, whatever the game is doing.
  void pressAt(std::uint64_t atMs, std::string keyText);
  // An extended key: a zero character and the scan code.
  static std::string extended(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
  }

  // Lets a limited wait with nothing scripted just run out, for a program
  // that time ends rather than the player (the wave player's output, which
  // ends with the sound). Otherwise such a wait ends the test.
  bool waitsMayRunOut = false;

  // Makes up keys once everything scripted is used up (a random player):
  // asked at every poll, it returns a key text or "" for none. While it is
  // set, a wait never ends the test; it lasts kFeederWaitMs at the most.
  std::function<std::string()> feeder;
  static constexpr std::uint64_t kFeederWaitMs = 50;

  std::string pollKey() override;
  void waitForInput(int timeoutMs) override;
  // Watches the word as the host does when its writer announces each change:
  // virtual time moves on a millisecond at a time (whatever plays on the
  // clock looks at it each time) until the word changes, a key is due or the
  // time is up.
  void waitForInputOrChange(const std::uint16_t* word, std::uint16_t seen,
                            int timeoutMs) override;

  std::size_t keysLeft() const {
    return answers_.size() + timed_.size() + buffer_.size();
  }
  int waits() const { return waits_; }
  int watchedWaits() const { return watchedWaits_; }

 private:
  struct Answer {
    std::uint64_t afterMs;  // after the wait began
    std::string text;
    std::vector<int> buttons;  // pressed instead of a key when not empty
  };
  void releaseDue();
  // The wait ended at the clock's present time: an answer due by then is
  // typed (or its buttons pressed), one still on its way waits on.
  void endWait(std::uint64_t answerAt);

  FakeClock& clock_;
  FakeJoystick& joystick_;
  std::deque<Answer> answers_;                       // typed when waited for
  std::multimap<std::uint64_t, std::string> timed_;  // typed at a fixed time
  std::deque<std::string> buffer_;
  int waits_ = 0;
  int watchedWaits_ = 0;
};

class FakeScreen : public platform::TextScreen {
 public:
  FakeScreen(EventLog& log, FakeClock& clock) : log_(log), clock_(clock) {}
  platform::ScreenGrid& grid() override { return grid_; }
  void present() override { ++presents; }
  void beep() override {
    ++beeps;
    log_.add(Event::kBeep, "", clock_.nowMs());
  }

  int beeps = 0;
  int presents = 0;

 private:
  EventLog& log_;
  FakeClock& clock_;
  platform::ScreenGrid grid_;
};

class FakeConsole : public platform::ConsoleChannel {
 public:
  FakeConsole(EventLog& log, FakeClock& clock) : log_(log), clock_(clock) {}
  platform::Status write(std::string_view bytes) override;
  void endUtterance() override { voice.push_back("|"); }
  void sayOnly(Spoken kind, std::string_view text) override;
  void showTypedAnswer(std::string_view answer) override {
    typedAnswers.emplace_back(answer);
  }

  std::string bytes;  // everything written, in order
  // What a voice following the stream was told besides the bytes: "|" for
  // the end of an utterance, "say:TEXT", "char:C" and "key:NAME".
  std::vector<std::string> voice;
  // The typed answer as it stood after each key that changed it.
  std::vector<std::string> typedAnswers;
  // Once set, every write fails with this message (nothing is recorded).
  std::optional<std::string> failWith;

 private:
  EventLog& log_;
  FakeClock& clock_;
};

class FakeInterpreter : public platform::CommandInterpreter {
 public:
  FakeInterpreter(EventLog& log, FakeClock& clock) : log_(log), clock_(clock) {}
  platform::StartResult runCommandLine(
      std::string_view line,
      const platform::ChildNewsListener& listener) override;
  platform::StartResult runProgram(const std::string& program) override;

  struct Run {
    std::string line;  // the command line, or the program
    std::uint64_t atMs;
    bool program;  // started by runProgram
  };
  std::vector<Run> runs;
  // How every start ends; kStarted unless a test says otherwise.
  platform::StartResult::Kind result = platform::StartResult::kStarted;
  // The errno of a start that fails; 0: ENOMEM or ENOENT, as the kind says.
  int hostError = 0;
  // How long each command takes on the virtual clock.
  std::uint64_t runMs = 0;
  // Runs inside each command (a player pressing keys while a clip plays).
  std::function<void(std::string_view line)> whileRunning;
  // The news each command line gives its listener while it runs (after
  // whileRunning), when it was given one.
  std::function<std::vector<platform::ChildNews>(std::string_view line)>
      newsFor;
  // Command lines run with a listener.
  int listenedRuns = 0;

 private:
  platform::StartResult run(std::string line, bool program,
                            const platform::ChildNewsListener& listener);
  EventLog& log_;
  FakeClock& clock_;
};

class FakeNotices : public platform::Notices {
 public:
  FakeNotices(EventLog& log, FakeClock& clock) : log_(log), clock_(clock) {}
  void show(std::string_view text) override {
    log_.add(Event::kNotice, std::string(text), clock_.nowMs());
  }
  // "report:WHOLE|BRIEF".
  void report(std::string_view whole, std::string_view brief) override {
    log_.add(Event::kNotice,
             "report:" + std::string(whole) + "|" + std::string(brief),
             clock_.nowMs());
  }

 private:
  EventLog& log_;
  FakeClock& clock_;
};

class FakeFileSystem : public platform::FileSystem {
 public:
  explicit FakeFileSystem(EventLog& log, FakeClock& clock)
      : log_(log), clock_(clock) {}
  platform::Status openForReading(
      const std::string& name,
      std::unique_ptr<platform::InputFile>* file) override;
  platform::Status replaceFile(const std::string& name,
                               std::string_view contents) override;

  std::map<std::string, std::string> files;
  std::set<std::string> failOpen;     // opening these fails
  std::set<std::string> failReplace;  // replacing these fails ("Disk full")
  // Reading these fails once this many bytes have been read.
  std::map<std::string, std::size_t> failReadAfter;
  // A read hands back at most this many bytes, to exercise chunking.
  std::size_t maxChunk = 4096;
  // Bytes handed out by all reads so far.
  std::size_t bytesRead = 0;
  std::size_t largestRequest = 0;

 private:
  EventLog& log_;
  FakeClock& clock_;
};

}  // namespace fakes

#endif  // TESTS_FAKE_HOST_H_
