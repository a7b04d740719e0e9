#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/speech/speaking_services.h"
#include "platform/speech/speech.h"

namespace platform {
namespace {

using Spoken = ConsoleChannel::Spoken;

// Records what the voice was handed: "say:TEXT", "char:C", "key:NAME" and
// "cut:N" (cut through utterance N).
class RecordingSink : public SpeechSink {
 public:
  std::uint64_t say(Utterance u) override {
    const char* kind = u.kind == Spoken::kText        ? "say:"
                       : u.kind == Spoken::kCharacter ? "char:"
                                                      : "key:";
    log.push_back(kind + u.text);
    return ++said;
  }
  void cutThrough(std::uint64_t last) override {
    log.push_back("cut:" + std::to_string(last));
  }
  bool busy() override { return isBusy; }
  std::string takeFailure() override {
    std::string f;
    f.swap(failure);
    return f;
  }
  std::vector<std::string> log;
  std::uint64_t said = 0;
  bool isBusy = false;
  std::string failure;
};

// One step of what the game does, as the feed sees it.
struct Step {
  enum Op { kWrite, kMove, kWait, kKey, kChar, kKeyName, kWords } op;
  std::string text;
};

void run(SpeechFeed& feed, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.op) {
      case Step::kWrite:
        feed.addConsoleBytes(s.text);
        break;
      case Step::kMove:
        feed.endUtterance();
        break;
      case Step::kWait:
        feed.waitBegins();
        feed.waitEnded();
        break;
      case Step::kKey:
        feed.keyRead();
        break;
      case Step::kChar:
        feed.sayOnly(Spoken::kCharacter, s.text);
        break;
      case Step::kKeyName:
        feed.sayOnly(Spoken::kKey, s.text);
        break;
      case Step::kWords:
        feed.sayOnly(Spoken::kText, s.text);
        break;
    }
  }
}

struct FeedCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> expected;
};

TEST(SpeechFeedTest, CutsTheStreamIntoUtterancesAndKeysCutOnlyOlderOnes) {
  using S = Step;
  const FeedCase cases[] = {
      {"a line end says the line",
       {{S::kWrite, "So 17 is what you have\r\n"}},
       {"say:So 17 is what you have"}},
      {"a line written in pieces is one utterance",
       {{S::kWrite, "Dealers cards are Question and "},
        {S::kWrite, "Ten"},
        {S::kWrite, "\r\n"}},
       {"say:Dealers cards are Question and Ten"}},
      {"a move to another place ends the utterance, so words never run "
       "together",
       {{S::kWrite, "Jack"},
        {S::kMove, ""},
        {S::kWrite, "So 20 is what you have\r\n"}},
       {"say:Jack", "say:So 20 is what you have"}},
      {"a prompt without a line end is said when the wait begins",
       {{S::kWrite, " Would you like to read the instructions ( Y or N )"},
        {S::kWait, ""}},
       {"say: Would you like to read the instructions ( Y or N )"}},
      {"unfinished text is not said before a wait or a move",
       {{S::kWrite, "You have $ "}},
       {}},
      {"blank lines, bare line ends and moves over nothing say nothing",
       {{S::kWrite, "   \r\n"},
        {S::kWrite, "\r\n"},
        {S::kMove, ""},
        {S::kWait, ""}},
       {}},
      {"control bytes and bytes past ASCII become blanks",
       {{S::kWrite, std::string("a\x01"
                                "b\xe9"
                                "c\r\n")}},
       {"say:a b c"}},
      {"a key read after a wait cuts all that was said before it",
       {{S::kWrite, "H = Hit"}, {S::kWait, ""}, {S::kKey, ""}},
       {"say:H = Hit", "cut:1"}},
      {"a key typed during a pause spares the lines written after the pause",
       {{S::kWrite, " Dealer Busted\r\n"},
        {S::kWait, ""},
        {S::kWrite, "You now have $ 110\r\n"},
        {S::kKey, ""}},
       {"say: Dealer Busted", "say:You now have $ 110", "cut:1"}},
      {"a key read before any wait cuts nothing",
       {{S::kWrite, "Felt - Hand\r\n"}, {S::kKey, ""}},
       {"say:Felt - Hand"}},
      {"the line a key brings is not cut by the next discarded key",
       {{S::kWrite, "S = Stay  D = Double down"},
        {S::kWait, ""},
        {S::kKey, ""},
        {S::kWrite, " Your 2 Cards Are Jack Ten\r\n"},
        {S::kKey, ""}},
       {"say:S = Stay  D = Double down", "cut:1",
        "say: Your 2 Cards Are Jack Ten", "cut:1"}},
      {"typed characters and Backspace are said after the pending prompt",
       {{S::kWrite, "How much is your bet "},
        {S::kChar, "1"},
        {S::kChar, " "},
        {S::kKeyName, "backspace"}},
       {"say:How much is your bet ", "char:1", "char: ", "key:backspace"}},
      {"voice-only words of blanks say nothing",
       {{S::kWords, "  "}, {S::kWords, "Redo from start"}},
       {"say:Redo from start"}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    SpeechFeed feed(sink, nullptr);
    run(feed, c.steps);
    EXPECT_EQ(sink.log, c.expected) << c.name;
  }
}

class NullChannel : public ConsoleChannel {
 public:
  Status write(std::string_view bytes) override {
    written += bytes;
    return Status::ok();
  }
  std::string written;
};

class ScriptedKeyboard : public Keyboard {
 public:
  std::string pollKey() override {
    if (keys.empty()) return "";
    std::string k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  void waitForInput(int timeoutMs) override { timeouts.push_back(timeoutMs); }
  std::vector<std::string> keys;
  std::vector<int> timeouts;
};

class CountingClock : public Clock {
 public:
  std::int32_t hundredthsSinceMidnight() override { return 0; }
  std::uint64_t monotonicMs() override { return slept; }
  void sleepMs(std::uint64_t ms) override { slept += ms; }
  std::uint64_t slept = 0;
};

class OneButton : public Joystick {
 public:
  bool readButton(int) override {
    bool was = pressed;
    pressed = false;
    return was;
  }
  int pollIntervalMs() override { return 55; }
  bool pressed = false;
};

class NoInterpreter : public CommandInterpreter {
 public:
  StartResult runCommandLine(std::string_view line,
                             const ChildNewsListener& listener) override {
    lines.emplace_back(line);
    if (listener) {
      for (const ChildNews& n : news) listener(n);
    }
    return {};
  }
  StartResult runProgram(const std::string&) override { return {}; }
  std::vector<std::string> lines;
  std::vector<ChildNews> news;  // given to each listener
};

// The services wrapped as main wraps them: a pause, a clip, a key, a button.
struct Wired {
  NullChannel stream;
  ScriptedKeyboard keys;
  CountingClock time;
  OneButton stick;
  NoInterpreter shell;
  std::vector<std::string> reports;
  RecordingSink* recording = new RecordingSink;
  SpeakingServices speaking{
      {stream, keys, stick, time, shell},
      std::unique_ptr<SpeechSink>(recording),
      [this](const std::string& f) { reports.push_back(f); }};
  RecordingSink& sink = *recording;
  SpokenServices wrapped = speaking.services();
  ConsoleChannel& channel = wrapped.console;
  Keyboard& keyboard = wrapped.keyboard;
  Joystick& joystick = wrapped.joystick;
  Clock& clock = wrapped.clock;
  CommandInterpreter& interpreter = wrapped.interpreter;
};

TEST(SpeakingServicesTest, APauseMarksWhenKeysMayHaveBeenTyped) {
  Wired w;
  ASSERT_TRUE(w.channel.write(" Dealer Busted\r\n").isOk());
  w.clock.sleepMs(1500);
  ASSERT_TRUE(w.channel.write("You now have $ 110\r\n").isOk());
  w.keys.keys = {"x"};
  EXPECT_EQ(w.keyboard.pollKey(), "x");
  EXPECT_EQ(w.stream.written, " Dealer Busted\r\nYou now have $ 110\r\n");
  EXPECT_EQ(w.time.slept, 1500u);
  EXPECT_EQ(w.sink.log,
            (std::vector<std::string>{"say: Dealer Busted",
                                      "say:You now have $ 110", "cut:1"}));
}

TEST(SpeakingServicesTest, AClipIsAWaitLikeAPause) {
  Wired w;
  ASSERT_TRUE(w.channel.write("Bet = $ 20").isOk());
  w.interpreter.runCommandLine("sndout /q deal.wav > nul", {});
  ASSERT_TRUE(
      w.channel.write("\r\nYour 3 Cards Are Five and Six and Ten\r\n").isOk());
  w.keys.keys = {"x"};
  EXPECT_EQ(w.keyboard.pollKey(), "x");
  EXPECT_EQ(w.shell.lines,
            std::vector<std::string>{"sndout /q deal.wav > nul"});
  EXPECT_EQ(w.sink.log,
            (std::vector<std::string>{
                "say:Bet = $ 20", "say:Your 3 Cards Are Five and Six and Ten",
                "cut:1"}));
}

TEST(SpeakingServicesTest, NewsOfAKeyTheClipTookCutsLikeAKey) {
  const struct {
    const char* name;
    std::vector<ChildNews> news;
    std::vector<std::string> log;
  } cases[] = {
      // The notice the listener has said is cut by the key after it.
      {"pause, then the key that goes on",
       {{ChildNews::kPaused, ""}, {ChildNews::kResumed, ""}},
       {"say:Bet = $ 20", "cut:1", "say:heard paused", "cut:2",
        "say:heard resumed"}},
      {"a key that did nothing",
       {{ChildNews::kKeyIgnored, "5"}},
       {"say:Bet = $ 20", "cut:1", "say:heard key-ignored"}},
      // No key made it: nothing is cut.
      {"no sound output",
       {{ChildNews::kNoOutput, "why"}},
       {"say:Bet = $ 20", "say:heard no-output"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Wired w;
    w.shell.news = c.news;
    ASSERT_TRUE(w.channel.write("Bet = $ 20").isOk());
    int heard = 0;
    w.interpreter.runCommandLine(
        "sndout /q shuffle.wav > nul", [&](const ChildNews& news) {
          ++heard;
          std::string line = newsLine(news);
          w.channel.sayOnly(
              Spoken::kText,
              "heard " + line.substr(0, line.find_first_of(" \n")));
        });
    EXPECT_EQ(heard, static_cast<int>(c.news.size()));
    EXPECT_EQ(w.sink.log, c.log);
  }
}

TEST(SpeakingServicesTest, AClipWithoutAListenerHasNoNews) {
  Wired w;
  w.shell.news = {{ChildNews::kPaused, ""}};
  ASSERT_TRUE(w.channel.write("Bet = $ 20").isOk());
  w.interpreter.runCommandLine("sndout /q deal.wav > nul", {});
  EXPECT_EQ(w.sink.log, std::vector<std::string>{"say:Bet = $ 20"});
}

TEST(SpeakingServicesTest, AButtonCutsLikeAKey) {
  Wired w;
  ASSERT_TRUE(
      w.channel.write("Press Space Bar to continue or E to Exit").isOk());
  w.keyboard.waitForInput(w.joystick.pollIntervalMs());
  EXPECT_FALSE(w.joystick.readButton(1));
  w.stick.pressed = true;
  EXPECT_TRUE(w.joystick.readButton(1));
  EXPECT_EQ(w.sink.log,
            (std::vector<std::string>{
                "say:Press Space Bar to continue or E to Exit", "cut:1"}));
}

TEST(SpeakingServicesTest, WaitsAreShortWhileTheSinkMayHaveNewsOnly) {
  struct Case {
    bool busy;
    int asked;
    int expected;
  };
  const Case cases[] = {
      {false, -1, -1},
      {false, 55, 55},
      {true, -1, SpeakingKeyboard::kBusyWaitMs},
      {true, 1000, SpeakingKeyboard::kBusyWaitMs},
      {true, 55, 55},
  };
  for (const Case& c : cases) {
    Wired w;
    w.sink.isBusy = c.busy;
    w.keyboard.waitForInput(c.asked);
    EXPECT_EQ(w.keys.timeouts, std::vector<int>{c.expected})
        << "busy " << c.busy << ", asked " << c.asked;
  }
}

TEST(SpeakingServicesTest, AFailureIsReportedOnceAtAWait) {
  Wired w;
  w.sink.failure = "cannot reach speech-dispatcher";
  w.keyboard.waitForInput(-1);
  w.clock.sleepMs(10);
  w.keyboard.waitForInput(-1);
  EXPECT_EQ(w.reports,
            std::vector<std::string>{"cannot reach speech-dispatcher"});
}

}  // namespace
}  // namespace platform
