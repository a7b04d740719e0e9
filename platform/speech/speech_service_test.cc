// The speech-dispatcher sink against a real, private speech-dispatcher whose
// voice (tools/speech-clock) takes real time and logs when each utterance
// starts and ends. Built with AddressSanitizer, so that a worker touching
// freed memory after the sink is gone fails the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech/speech.h"
#include "platform/voice_activity.h"

// A worker left behind in a hung service is never joined: its memory is
// still in use at exit, not leaked.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// speech-dispatcher of this test alone, with the clock voice, which takes
// 0.1 s plus `pace` seconds a character.
class PrivateSpeechd {
 public:
  explicit PrivateSpeechd(const char* pace = "0.03") {
    char pattern[] = "/tmp/fh-speech-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::string out = run("SPEECH_CLOCK_PACE=" + std::string(pace) + " " +
                          script() + " start " + dir_ + " clock 2>&1");
    address_ = out.substr(0, out.find('\n'));
    // The pid file may first name the process that daemonizes.
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && !ownsSocket()) {
      std::this_thread::sleep_for(20ms);
    }
    setenv("SPEECHD_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSpeechd() {
    if (pid_ > 0) kill(pid_, SIGCONT);
    run(script() + " stop " + dir_);
    // Its files go once it has ended, or they would be written again.
    auto deadline = Clock::now() + 10s;
    while (pid_ > 0 && kill(pid_, 0) == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    unsetenv("SPEECHD_ADDRESS");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  bool started() {
    return ownsSocket() && address_.rfind("unix_socket:", 0) == 0;
  }
  pid_t pid() const { return pid_; }

  // "start TEXT" and "end TEXT", in order.
  std::vector<std::string> voice() const {
    std::vector<std::string> events;
    std::ifstream log(dir_ + "/voice.log");
    std::string event, stamp, text;
    while (log >> event >> stamp && std::getline(log, text)) {
      events.push_back(event + text);  // text keeps its leading blank
    }
    return events;
  }
  // Waits until the voice has logged `count` events.
  std::vector<std::string> voiceAfter(std::size_t count) const {
    auto deadline = Clock::now() + 30s;
    while (voice().size() < count && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    return voice();
  }

 private:
  bool ownsSocket() {
    std::ifstream pidFile(dir_ + "/speechd.pid");
    pid_ = -1;
    pidFile >> pid_;
    std::ifstream cmdline("/proc/" + std::to_string(pid_) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)),
                     std::istreambuf_iterator<char>());
    return pid_ > 0 && text.find(dir_) != std::string::npos;
  }
  static std::string script() {
    return std::string(FELTHAND_SOURCE_DIR) + "/tools/private-speechd";
  }
  std::string dir_;
  std::string address_;
  pid_t pid_ = -1;
};

bool eventually(const std::function<bool()>& done) {
  auto deadline = Clock::now() + 30s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::size_t threadCount() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<std::size_t>(std::distance(std::filesystem::begin(tasks),
                                                std::filesystem::end(tasks)));
}

Utterance words(std::string text) {
  return {ConsoleChannel::Spoken::kText, std::move(text)};
}

TEST(SpeechServiceTest, UtterancesAreSpokenInOrderEachInFull) {
  PrivateSpeechd service;
  ASSERT_TRUE(service.started());
  auto sink = makeSpeechDispatcherSink("speech-test", {});
  EXPECT_EQ(sink->say(words("Jack")), 1u);
  EXPECT_EQ(sink->say(words("So 20 is what you have")), 2u);
  EXPECT_EQ(sink->say({ConsoleChannel::Spoken::kCharacter, "5"}), 3u);
  EXPECT_EQ(service.voiceAfter(6),
            (std::vector<std::string>{
                "start Jack", "end Jack", "start So 20 is what you have",
                "end So 20 is what you have", "start 5", "end 5"}));
  EXPECT_TRUE(eventually([&] { return !sink->busy(); }));
  EXPECT_EQ(sink->takeFailure(), "");
}

// The clip player learns from the record when the voice speaks: busy from
// the moment a line is handed to the sink until the voice has said the last
// one, and idle again at once after a cut of all of them.
TEST(SpeechServiceTest, TheVoiceActivityRecordFollowsTheVoice) {
  PrivateSpeechd service;
  ASSERT_TRUE(service.started());
  std::string error;
  std::shared_ptr<VoiceActivity> activity = VoiceActivity::create(&error);
  ASSERT_NE(activity, nullptr) << error;
  const auto speaks = [&] {
    return voiceSpeaks(&activity->record(), monotonicMillis());
  };
  auto sink = makeSpeechDispatcherSink("speech-test", {}, activity);
  EXPECT_FALSE(speaks());
  sink->say(words("Jack"));
  EXPECT_TRUE(speaks()) << "not busy as soon as a line is queued";
  sink->say(words("So 20 is what you have"));
  // Busy while either is still to be said, and between the two.
  while (service.voice().size() < 4) {
    ASSERT_TRUE(speaks()) << service.voice().size() << " events";
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(eventually([&] { return !speaks(); }));
  EXPECT_EQ(service.voice().back(), "end So 20 is what you have");

  sink->say(words("Dealers cards are Question and Eight"));
  sink->say(words("S = Stay  D = Double down"));
  ASSERT_EQ(service.voiceAfter(5).back(),
            "start Dealers cards are Question and Eight");
  EXPECT_TRUE(speaks());
  sink->cutThrough(4);
  EXPECT_TRUE(eventually([&] { return !speaks(); })) << "a cut left it busy";
}

TEST(SpeechServiceTest, ACutSilencesOnlyTheUtterancesUpToIt) {
  PrivateSpeechd service;
  ASSERT_TRUE(service.started());
  auto sink = makeSpeechDispatcherSink("speech-test", {});
  sink->say(words("Dealers cards are Question and Eight"));
  sink->say(words("S = Stay  D = Double down"));
  ASSERT_EQ(service.voiceAfter(1).front(),
            "start Dealers cards are Question and Eight");
  sink->cutThrough(2);
  sink->say(words(" Your 2 Cards Are Three and Five"));
  EXPECT_EQ(
      service.voiceAfter(3),
      (std::vector<std::string>{"start Dealers cards are Question and Eight",
                                "start  Your 2 Cards Are Three and Five",
                                "end  Your 2 Cards Are Three and Five"}));
}

// The feed learns which utterances were heard whole: one cut while it is
// spoken, or dropped before it began, is never reported.
TEST(SpeechServiceTest, OnlyUtterancesSpokenToTheirEndAreReported) {
  PrivateSpeechd service;
  ASSERT_TRUE(service.started());
  auto sink = makeSpeechDispatcherSink("speech-test", {});
  sink->say(words("Your 2 Cards Are Ten and Seven"));
  std::uint64_t second = sink->say(words("So 17 is what you have"));
  ASSERT_EQ(service.voiceAfter(1).front(),
            "start Your 2 Cards Are Ten and Seven");
  sink->cutThrough(second);
  std::uint64_t third = sink->say(words("H = Hit"));
  std::vector<std::uint64_t> ended;
  ASSERT_TRUE(eventually([&] {
    for (std::uint64_t n : sink->takeSpokenToEnd()) ended.push_back(n);
    return !sink->busy() && service.voice().size() >= 3;
  }));
  for (std::uint64_t n : sink->takeSpokenToEnd()) ended.push_back(n);
  EXPECT_EQ(ended, std::vector<std::uint64_t>{third});
  EXPECT_EQ(service.voice(),
            (std::vector<std::string>{"start Your 2 Cards Are Ten and Seven",
                                      "start H = Hit", "end H = Hit"}));
}

// A module or voice the service does not know is left out and noted once;
// speech goes on in the service's own.
TEST(SpeechServiceTest, SettingsTheServiceDoesNotKnowAreNoted) {
  struct Case {
    const char* module;
    const char* voice;
    const char* note;  // empty: none
  };
  const Case cases[] = {
      {"clock", "en", ""},
      {"", "", ""},
      {"nosuch", "",
       "speech-dispatcher has no output module named nosuch, "
       "its own is used"},
      {"", "nosuch",
       "speech-dispatcher has no voice named nosuch for clock, "
       "its own is used"},
      {"nosuch", "Nosuch",
       "speech-dispatcher has no output module named "
       "nosuch, its own is used; speech-dispatcher has no "
       "voice named Nosuch for clock, its own is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + "/" + c.voice);
    PrivateSpeechd service;
    ASSERT_TRUE(service.started());
    VoiceSettings settings;
    settings.outputModule = c.module;
    settings.voice = c.voice;
    auto sink = makeSpeechDispatcherSink("speech-test", settings);
    sink->say(words("hello"));
    EXPECT_EQ(service.voiceAfter(2),
              (std::vector<std::string>{"start hello", "end hello"}));
    EXPECT_EQ(sink->takeNote(), c.note);
    EXPECT_EQ(sink->takeNote(), "");
    EXPECT_EQ(sink->takeFailure(), "");
  }
}

// An utterance that outlasts the time allowed for it is given up on, and
// its end comes later: that end belongs to it alone. The next utterance is
// still waited for, one at a time, and a cut still silences it.
TEST(SpeechServiceTest, AnEndThatComesLateIsNotTakenForTheNextUtterance) {
  // "a" takes 4.1 s; the sink allows it 3.4 s.
  PrivateSpeechd service("4");
  ASSERT_TRUE(service.started());
  auto sink = makeSpeechDispatcherSink("speech-test", {});
  sink->say(words("a"));
  ASSERT_EQ(service.voiceAfter(1), (std::vector<std::string>{"start a"}));
  // Given up on while it is still being said.
  ASSERT_TRUE(eventually([&] { return !sink->busy(); }));
  ASSERT_EQ(service.voice().size(), 1u) << "the voice was not slow enough";
  ASSERT_EQ(service.voiceAfter(2).back(), "end a");
  std::uint64_t b = sink->say(words("b"));
  ASSERT_EQ(service.voiceAfter(3).back(), "start b");
  sink->cutThrough(b);
  sink->say(words("c"));
  EXPECT_EQ(service.voiceAfter(5),
            (std::vector<std::string>{"start a", "end a", "start b", "start c",
                                      "end c"}));
}

// A typed character or key is waited for as a line is, so that a cut
// silences it too.
TEST(SpeechServiceTest, ACutSilencesACharacterOrKeyBeingSaid) {
  const Utterance cases[] = {{ConsoleChannel::Spoken::kCharacter, "5"},
                             {ConsoleChannel::Spoken::kKey, "x"}};
  for (const Utterance& c : cases) {
    // Each takes 1.1 s.
    PrivateSpeechd service("1");
    ASSERT_TRUE(service.started());
    auto sink = makeSpeechDispatcherSink("speech-test", {});
    std::uint64_t first = sink->say(c);
    ASSERT_EQ(service.voiceAfter(1).back(), "start " + c.text);
    sink->cutThrough(first);
    sink->say(words("c"));
    EXPECT_EQ(service.voiceAfter(3),
              (std::vector<std::string>{"start " + c.text, "start c", "end c"}))
        << c.text;
  }
}

TEST(SpeechServiceTest, AServiceOutOfReachIsReportedOnce) {
  setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/speechd.sock", 1);
  auto sink = makeSpeechDispatcherSink("speech-test", {});
  sink->say(words("You have $ 1,000"));
  std::string failure;
  ASSERT_TRUE(eventually([&] {
    failure = sink->takeFailure();
    return !failure.empty();
  }));
  EXPECT_NE(failure.find("cannot reach speech-dispatcher"), std::string::npos)
      << failure;
  EXPECT_FALSE(sink->busy());
  sink->say(words("bet = $ 10"));
  EXPECT_EQ(sink->takeFailure(), "");
  unsetenv("SPEECHD_ADDRESS");
}

TEST(SpeechServiceTest, AServiceThatGoesAwayIsReportedOnce) {
  PrivateSpeechd service;
  ASSERT_TRUE(service.started());
  auto sink = makeSpeechDispatcherSink("speech-test", {});
  sink->say(words("one"));
  service.voiceAfter(2);
  ASSERT_TRUE(eventually([&] { return !sink->busy(); }));
  kill(service.pid(), SIGKILL);
  std::string failure;
  ASSERT_TRUE(eventually([&] {
    sink->say(words("two"));
    failure = sink->takeFailure();
    return !failure.empty();
  }));
  EXPECT_NE(failure.find("lost the connection"), std::string::npos) << failure;
  sink->say(words("three"));
  EXPECT_TRUE(eventually([&] { return !sink->busy(); }));
  EXPECT_EQ(sink->takeFailure(), "");
}

TEST(SpeechServiceTest, ASinkLeftWithAHungServiceEndsAtOnceAndSafely) {
  PrivateSpeechd service;
  ASSERT_TRUE(service.started());
  // ThreadSanitizer starts a thread of its own with the first thread there
  // is: that one comes first, so that it is counted before.
  std::thread([] {}).join();
  const std::size_t threadsBefore = threadCount();
  // The service takes the connection but answers nothing: the worker hangs
  // in its first exchange.
  kill(service.pid(), SIGSTOP);
  auto sink = makeSpeechDispatcherSink("speech-test", {});
  sink->say(words("one"));
  sink->say(words("two"));
  sink->cutThrough(1);
  auto started = Clock::now();
  sink.reset();
  auto took = Clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(kSpeechWorkerGraceMs));
  EXPECT_LT(took, std::chrono::milliseconds(kSpeechWorkerGraceMs) + 700ms);
  // The service wakes up; the worker left behind carries on with the state
  // it shares, speaks, then closes its connection and ends.
  kill(service.pid(), SIGCONT);
  EXPECT_TRUE(eventually([&] { return threadCount() == threadsBefore; }));
}

}  // namespace
}  // namespace platform
