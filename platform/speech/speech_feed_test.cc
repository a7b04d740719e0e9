/*
 * Tests the speech feed in two ways: by running scripted steps straight through a SpeechFeed, and
 * by wrapping fake console, keyboard, clock, joystick and interpreter services with
 * SpeakingServices. In both, a RecordingSink stands in for the voice and logs each utterance it is
 * handed and each cut it is asked for. Each check compares that log with the expected entries in
 * order. Utterance numbers come from the sink's own counter and start at 1, and every test builds
 * a fresh sink. So a "cut:N" entry names the Nth utterance handed over in that case, counting
 * repeats.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/speech/speaking_services.h"
#include "platform/speech/speech.h"

namespace platform {
namespace {

using Spoken = ConsoleChannel::Spoken;

// Records what the voice was handed: "say:TEXT", "char:C", "key:NAME" and
// "cut:N" (cut through utterance N). The utterances named in `ended` are
// reported spoken to their end.
class RecordingSink : public SpeechSink {
 public:
  std::uint64_t say(Utterance u) override {
    const char* kind = u.kind == Spoken::kText        ? "say:"
                       : u.kind == Spoken::kCharacter ? "char:"
                                                      : "key:";
    log.push_back(kind + u.text);
    // Pre-increment makes the first number 1. The feed's cut ignores a last of 0, so 0 can only
    // mean that nothing has been said yet.
    return ++said;
  }
  // Logged on every call, even when the feed finds nothing new to cut. This is why expected logs
  // can show the same "cut:4" twice in a row.
  void cutThrough(std::uint64_t last) override {
    log.push_back("cut:" + std::to_string(last));
  }
  bool busy() override { return isBusy; }
  // Swapping with an empty string drains the failure, so a second wait finds nothing more to
  // report.
  std::string takeFailure() override {
    std::string f;
    f.swap(failure);
    return f;
  }
  std::string takeNote() override {
    std::string n;
    n.swap(note);
    return n;
  }
  // Drained the same way. The feed marks these numbers only when it asks, which happens in
  // waitBegins and sayCutAgain, so a kEnded step counts only from the next such call.
  std::vector<std::uint64_t> takeSpokenToEnd() override {
    std::vector<std::uint64_t> numbers;
    numbers.swap(ended);
    return numbers;
  }
  std::vector<std::string> log;
  std::vector<std::uint64_t> ended;
  std::uint64_t said = 0;
  bool isBusy = false;
  std::string failure;
  std::string note;
};

// One step of what the game does, as the feed sees it. kEnded reports the
// utterance numbered by `text` spoken to its end; kLast and kCut are the
// review keys.
struct Step {
  // kMove is endUtterance. kWait runs waitBegins and waitEnded back to back, with no time for
  // speech between them.
  enum Op {
    kWrite,
    kMove,
    kWait,
    kKey,
    kChar,
    kKeyName,
    kWords,
    kEnded,
    kLast,
    kCut
  } op;
  std::string text;
};

// Maps each step to exactly one feed call, except kEnded, which only queues a number in the sink
// for the feed to collect later.
void run(SpeechFeed& feed, RecordingSink& sink,
         const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.op) {
      case Step::kEnded:
        sink.ended.push_back(std::stoull(s.text));
        break;
      case Step::kLast:
        feed.sayLastAgain();
        break;
      case Step::kCut:
        feed.sayCutAgain();
        break;
      case Step::kWrite:
        feed.addConsoleBytes(s.text);
        break;
      case Step::kMove:
        feed.endUtterance();
        break;
      // waitBegins says any pending text, and waitEnded then records the last utterance number as
      // the bound the next key read cuts through.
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
  // In "the line a key brings" case, the second key cuts through 1 again, because no wait has
  // moved the bound. The line said in between stays uncut.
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
    // Null report callbacks: the feed checks them before calling, and these steps never produce a
    // note or failure anyway.
    SpeechFeed feed(sink, nullptr, nullptr);
    run(feed, sink, c.steps);
    EXPECT_EQ(sink.log, c.expected) << c.name;
  }
}

// The review keys cut what is being said, then say again what the player
// missed. The numbers in "cut:N" count every utterance handed over,
// repeats included.
TEST(SpeechFeedTest, ReviewKeysSayAgainWhatWasMissed) {
  using S = Step;
  // The deal's lines and the prompt, the first of them heard in full.
  const std::vector<Step> round = {
      {S::kWrite, "Your 2 Cards Are Ten and Seven"},
      {S::kMove, ""},
      {S::kWrite, "So 17 is what you have\r\n"},
      {S::kWrite, "S = Stay  D = Double down"},
      {S::kMove, ""},
      {S::kWrite, "H = Hit"},
      {S::kWait, ""},
      {S::kEnded, "1"}};
  // Appends a case's own steps to the shared round, which says utterances 1 to 4.
  auto with = [&round](std::vector<Step> more) {
    std::vector<Step> steps = round;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  const std::vector<std::string> said = {
      "say:Your 2 Cards Are Ten and Seven", "say:So 17 is what you have",
      "say:S = Stay  D = Double down", "say:H = Hit"};
  // Prefixes the round's four "say:" entries, so each case lists only what follows them.
  auto then = [&said](std::vector<std::string> more) {
    std::vector<std::string> log = said;
    log.insert(log.end(), more.begin(), more.end());
    return log;
  };
  // In the round, kEnded "1" comes after the wait has already drained the sink, so utterance 1
  // counts as heard in full only at the next wait or review key. In the second case that is the
  // second wait: the key cuts 1 to 4, utterance 5 follows, and F7 says again only 2, 3 and 4.
  const FeedCase cases[] = {
      {"the last line again, after cutting what is being said",
       with({{S::kLast, ""}}), then({"cut:4", "say:H = Hit"})},
      {"a key cut three lines: all three again, in order; the one heard in "
       "full is not",
       with({{S::kKey, ""},
             {S::kWrite, " Your 3 Cards Are Ten and Seven and Two\r\n"},
             {S::kWait, ""},
             {S::kEnded, "5"},
             {S::kCut, ""}}),
       then({"cut:4", "say: Your 3 Cards Are Ten and Seven and Two", "cut:5",
             "say:So 17 is what you have", "say:S = Stay  D = Double down",
             "say:H = Hit"})},
      {"an utterance whose end comes late is not said again",
       with({{S::kKey, ""}, {S::kEnded, "2"}, {S::kCut, ""}}),
       then(
           {"cut:4", "cut:4", "say:S = Stay  D = Double down", "say:H = Hit"})},
      {"the line a review key cuts is kept after what the last key cut",
       with({{S::kKey, ""},
             {S::kWrite, " Your 3 Cards Are Ten and Seven and Two\r\n"},
             {S::kCut, ""}}),
       then({"cut:4", "say: Your 3 Cards Are Ten and Seven and Two", "cut:5",
             "say:So 17 is what you have", "say:S = Stay  D = Double down",
             "say:H = Hit", "say: Your 3 Cards Are Ten and Seven and Two"})},
      {"a review key cutting its own repeats loses nothing: the same again",
       with({{S::kKey, ""}, {S::kCut, ""}, {S::kEnded, "5"}, {S::kCut, ""}}),
       then({"cut:4", "cut:4", "say:So 17 is what you have",
             "say:S = Stay  D = Double down", "say:H = Hit", "cut:7",
             "say:So 17 is what you have", "say:S = Stay  D = Double down",
             "say:H = Hit"})},
      {"repeats a key cuts are said again",
       with({{S::kKey, ""},
             {S::kCut, ""},
             {S::kEnded, "5"},
             {S::kWait, ""},
             {S::kKey, ""},
             {S::kCut, ""}}),
       then({"cut:4", "cut:4", "say:So 17 is what you have",
             "say:S = Stay  D = Double down", "say:H = Hit", "cut:7", "cut:7",
             "say:S = Stay  D = Double down", "say:H = Hit"})},
      {"a key after everything was heard cut nothing, and that is said",
       with({{S::kEnded, "2"},
             {S::kEnded, "3"},
             {S::kEnded, "4"},
             {S::kKey, ""},
             {S::kCut, ""}}),
       then({"cut:4", "cut:4", "say:Nothing was cut off"})},
      {"the last line is words, never a typed character's echo",
       {{S::kWrite, "How much is your bet "},
        {S::kWait, ""},
        {S::kChar, "5"},
        {S::kLast, ""}},
       {"say:How much is your bet ", "char:5", "cut:2",
        "say:How much is your bet "}},
      {"a discarded key that cuts nothing new keeps what was cut",
       with({{S::kKey, ""}, {S::kKey, ""}, {S::kCut, ""}}),
       then({"cut:4", "cut:4", "cut:4", "say:So 17 is what you have",
             "say:S = Stay  D = Double down", "say:H = Hit"})},
      {"before anything is said the review keys say only that nothing was "
       "cut",
       {{S::kLast, ""}, {S::kCut, ""}},
       {"say:Nothing was cut off"}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    SpeechFeed feed(sink, nullptr, nullptr);
    run(feed, sink, c.steps);
    EXPECT_EQ(sink.log, c.expected) << c.name;
  }
}

// Only as many utterances are kept as the review needs: a key that cut a
// great many says again the latest ones kept.
TEST(SpeechFeedTest, ReviewKeepsALimitedNumberOfUtterances) {
  RecordingSink sink;
  SpeechFeed feed(sink, nullptr, nullptr);
  // Far more lines than the feed keeps, so the key's cut covers numbers that have already been
  // dropped from the kept list.
  constexpr int kLines = 1000;
  for (int i = 1; i <= kLines; ++i) {
    feed.addConsoleBytes("line " + std::to_string(i) + "\r\n");
  }
  feed.waitBegins();
  feed.waitEnded();
  feed.keyRead();
  // Clearing the log leaves only what sayCutAgain hands over: one cut entry, then the repeats.
  sink.log.clear();
  feed.sayCutAgain();
  // Together these bounds hold for any kept count from 2 through 998.
  ASSERT_GT(sink.log.size(), 2u);
  EXPECT_LT(sink.log.size(), static_cast<std::size_t>(kLines));
  EXPECT_EQ(sink.log.back(), "say:line 1000");
  // After the cut, in order, with no gap.
  EXPECT_EQ(sink.log.front(), "cut:1000");
  for (std::size_t i = 1; i < sink.log.size(); ++i) {
    EXPECT_EQ(sink.log[i],
              "say:line " + std::to_string(kLines - sink.log.size() + i + 1));
  }
}

class NullChannel : public ConsoleChannel {
 public:
  // Keeps every byte written, so tests can check that the voice does not change what reaches the
  // screen.
  Status write(std::string_view bytes) override {
    written += bytes;
    return Status::ok();
  }
  std::string written;
};

class ScriptedKeyboard : public Keyboard {
 public:
  // Hands out scripted keys in order, then returns "" once they run out, which stands for no key.
  std::string pollKey() override {
    if (keys.empty()) return "";
    std::string k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  // Records the timeout it was given instead of waiting.
  void waitForInput(int timeoutMs) override { timeouts.push_back(timeoutMs); }
  std::vector<std::string> keys;
  std::vector<int> timeouts;
};

class CountingClock : public Clock {
 public:
  std::int32_t hundredthsSinceMidnight() override { return 0; }
  // Time moves only through sleeps, so elapsed time equals the total slept.
  std::uint64_t monotonicMs() override { return slept; }
  void sleepMs(std::uint64_t ms) override { slept += ms; }
  std::uint64_t slept = 0;
};

class OneButton : public Joystick {
 public:
  // Reports a press once and then clears it, whatever the button number.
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
    // Every run hands the same news list to the listener, and an empty listener gets none of it.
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
  std::vector<std::string> notes;
  // The raw pointer is handed to a unique_ptr inside speaking, which owns the sink from then on.
  // Members are built in declaration order, so recording exists before speaking, and sink and
  // wrapped are set only after it.
  RecordingSink* recording = new RecordingSink;
  SpeakingServices speaking{
      {stream, keys, stick, time, shell},
      std::unique_ptr<SpeechSink>(recording),
      [this](const std::string& f) { reports.push_back(f); },
      [this](const std::string& n) { notes.push_back(n); }};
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
  // The sleep is a wait: waitEnded records utterance 1, so the later key cuts only through 1 and
  // spares the line written after it.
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
  // The clip's waitBegins says the unfinished "Bet = $ 20" as utterance 1. The "\r\n" that follows
  // then finds nothing pending and says nothing.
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
    // The wrapping listener cuts through the latest utterance before passing on any news except
    // kNoOutput. With pause then resume, the first cut takes the bet line, and the second takes
    // the "heard paused" notice said in between.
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
  // With no listener, the wrapper passes an empty one on, so the fake delivers no news and nothing
  // is cut.
  w.interpreter.runCommandLine("sndout /q deal.wav > nul", {});
  EXPECT_EQ(w.sink.log, std::vector<std::string>{"say:Bet = $ 20"});
}

TEST(SpeakingServicesTest, AButtonCutsLikeAKey) {
  Wired w;
  ASSERT_TRUE(
      w.channel.write("Press Space Bar to continue or E to Exit").isOk());
  // The wait says the prompt as utterance 1. Only the read that reports a press cuts it; the first
  // read finds no press and cuts nothing.
  w.keyboard.waitForInput(w.joystick.pollIntervalMs());
  EXPECT_FALSE(w.joystick.readButton(1));
  w.stick.pressed = true;
  EXPECT_TRUE(w.joystick.readButton(1));
  EXPECT_EQ(w.sink.log,
            (std::vector<std::string>{
                "say:Press Space Bar to continue or E to Exit", "cut:1"}));
}

TEST(SpeakingServicesTest, TheReviewKeysAreTakenForTheVoiceOnly) {
  const std::string f6("\0@", 2);
  const std::string f7("\0A", 2);
  Wired w;
  ASSERT_TRUE(w.channel.write("So 17 is what you have\r\n").isOk());
  ASSERT_TRUE(w.channel.write("H = Hit").isOk());
  // Each review key is a zero byte followed by the scan code the keyboard compares against. F6
  // cuts through 2 and says "H = Hit" again as 3. F7 cuts through 3, skips 3 because it is a
  // review repeat, and says 1 and 2 again as 4 and 5. Then "h" cuts through the wait bound 2 once
  // more.
  w.keys.keys = {f6, f7, "h"};
  w.keyboard.waitForInput(-1);
  // Both review keys are answered within the one poll that brings "h".
  EXPECT_EQ(w.keyboard.pollKey(), "h");
  // An empty poll returns at once and calls keyRead no more.
  EXPECT_EQ(w.keyboard.pollKey(), "");
  EXPECT_EQ(w.stream.written, "So 17 is what you have\r\nH = Hit");
  EXPECT_EQ(
      w.sink.log,
      (std::vector<std::string>{
          "say:So 17 is what you have", "say:H = Hit", "cut:2", "say:H = Hit",
          "cut:3", "say:So 17 is what you have", "say:H = Hit", "cut:2"}));

  // A keyboard that passes them on leaves them to the program.
  RecordingSink sink;
  SpeechFeed feed(sink, nullptr, nullptr);
  ScriptedKeyboard keys;
  keys.keys = {f6, f7};
  // With kPassedOn, both keys come back to the caller. Their key reads cut through a bound that no
  // wait has set, which cut ignores, so nothing is logged.
  SpeakingKeyboard passing(keys, feed, ReviewKeys::kPassedOn);
  EXPECT_EQ(passing.pollKey(), f6);
  EXPECT_EQ(passing.pollKey(), f7);
  EXPECT_TRUE(sink.log.empty());
}

TEST(SpeakingServicesTest, WaitsAreShortWhileTheSinkMayHaveNewsOnly) {
  struct Case {
    bool busy;
    int asked;
    int expected;
  };
  // A busy sink lowers a negative or larger timeout to kBusyWaitMs. These cases pass only if that
  // constant lies between 55 and 1000.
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

TEST(SpeakingServicesTest, ANoteIsReportedAndSaidOnceAtAWait) {
  Wired w;
  w.sink.note = "speech-dispatcher has no voice named x";
  ASSERT_TRUE(w.channel.write("Felt - Hand\r\n").isOk());
  // The sleep's wait takes the note, reports it and says it as utterance 2. The keyboard's wait
  // that follows finds the note already drained.
  w.clock.sleepMs(10);
  w.keyboard.waitForInput(-1);
  EXPECT_EQ(w.notes,
            std::vector<std::string>{"speech-dispatcher has no voice named x"});
  EXPECT_EQ(w.reports, std::vector<std::string>{});
  EXPECT_EQ(w.sink.log, (std::vector<std::string>{
                            "say:Felt - Hand",
                            "say:speech-dispatcher has no voice named x"}));
  EXPECT_EQ(w.stream.written, "Felt - Hand\r\n");
}

TEST(SpeakingServicesTest, AFailureIsReportedOnceAtAWait) {
  Wired w;
  w.sink.failure = "cannot reach speech-dispatcher";
  // The first wait drains the failure, so the sleep and the second wait report nothing more. A
  // failure is only reported, never said.
  w.keyboard.waitForInput(-1);
  w.clock.sleepMs(10);
  w.keyboard.waitForInput(-1);
  EXPECT_EQ(w.reports,
            std::vector<std::string>{"cannot reach speech-dispatcher"});
}

}  // namespace
}  // namespace platform
