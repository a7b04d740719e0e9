/*
 * Implements the recording fakes: each appends events to the shared EventLog, stamped with the
 * FakeClock's virtual time, and the log's views render them as lines, commands, clip names or one
 * transcript. FakeKeyboard ends a wait at the earliest of the next scripted answer, the next timed
 * key and the timeout, moves the clock there, then lets endWait type the answer or hand its
 * buttons to FakeJoystick. FakeInterpreter records each run, gives a failing start an errno, and
 * otherwise runs the test's hooks and advances the clock by runMs. FakeFileSystem serves files
 * from its map through FakeInputFile, which reads in chunks and can fail after a set number of
 * bytes.
 */
#include "tests/fake_host.h"

#include <algorithm>
#include <cstring>

namespace fakes {

namespace {

// "deal" for "sndout /q deal.wav > nul"; empty when the line plays no clip.
std::string clipOf(const std::string& line) {
  // rfind takes the last ".wav": for "sndout /q deal.wav > nul" end is 14, the space before it is
  // at 9, so start is 10 and the clip is "deal".
  const std::size_t end = line.rfind(".wav");
  if (end == std::string::npos) return "";
  const std::size_t start = line.rfind(' ', end) + 1;  // 0 when none
  return line.substr(start, end - start);
}

}  // namespace

std::vector<std::string> EventLog::lines() const {
  std::vector<std::string> out;
  for (const Event& e : events_) {
    switch (e.kind) {
      case Event::kConsole:
        out.push_back("say: " + e.text);
        break;
      case Event::kBeep:
        out.push_back("beep");
        break;
      case Event::kCommand:
        out.push_back("run: " + e.text);
        break;
      case Event::kSleep:
        out.push_back("sleep " + e.text);
        break;
      case Event::kFileReplaced:
        out.push_back("replace: " + e.text);
        break;
      case Event::kNotice:
        out.push_back("notice: " + e.text);
        break;
    }
  }
  return out;
}

std::vector<std::string> EventLog::linesWithoutConsole() const {
  std::vector<std::string> out;
  for (const std::string& line : lines()) {
    // rfind from position 0 matches only at the start, so this keeps every line not beginning with
    // "say: ".
    if (line.rfind("say: ", 0) != 0) out.push_back(line);
  }
  return out;
}

std::vector<std::string> EventLog::commands() const {
  std::vector<std::string> out;
  for (const Event& e : events_) {
    if (e.kind == Event::kCommand) out.push_back(e.text);
  }
  return out;
}

// Built from commands(), so only logged runs count and runs naming no .wav are dropped.
std::vector<std::string> EventLog::clips() const {
  std::vector<std::string> out;
  for (const std::string& line : commands()) {
    if (std::string clip = clipOf(line); !clip.empty()) out.push_back(clip);
  }
  return out;
}

std::string EventLog::transcript() const {
  std::string out;
  for (const Event& e : events_) {
    switch (e.kind) {
      case Event::kConsole:
        out += e.text;
        break;
      case Event::kBeep:
        out += "[beep]";
        break;
      case Event::kCommand:
        if (std::string clip = clipOf(e.text); !clip.empty()) {
          out += "[clip:" + clip + "]";
        } else {
          out += "[run:" + e.text + "]";
        }
        break;
      case Event::kNotice:
        out += "[notice:" + e.text + "]";
        break;
      case Event::kSleep:
      // Sleeps and file replacements are matched but add nothing, so the switch still covers every
      // Kind.
      case Event::kFileReplaced:
        break;
    }
  }
  return out;
}

::testing::AssertionResult inOrder(const std::string& text,
                                   const std::vector<std::string>& pieces) {
  // Each search starts just past the previous match, so pieces cannot overlap: "ab" then "bc"
  // fails on "abc", since "bc" is looked for from index 2.
  std::size_t at = 0;
  for (const std::string& piece : pieces) {
    const std::size_t found = text.find(piece, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure()
             << "missing (in order) \"" << piece << "\" after\n"
             << text.substr(at);
    }
    at = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}

// ---- FakeKeyboard -----------------------------------------------------------

void FakeKeyboard::press(std::string keyText, std::uint64_t afterMs) {
  answers_.push_back({afterMs, std::move(keyText), {}});
}

void FakeKeyboard::pressButtons(std::vector<int> buttons,
                                std::uint64_t afterMs) {
  // Empty text with buttons: endWait presses the buttons and types nothing.
  answers_.push_back({afterMs, "", std::move(buttons)});
}

void FakeKeyboard::type(std::string_view text) {
  for (char c : text) press(std::string(1, c));
}

void FakeKeyboard::typeLine(std::string_view text) {
  type(text);
  press("\r");
}

void FakeKeyboard::pressAt(std::uint64_t atMs, std::string keyText) {
  // timed_ is ordered by time, so releaseDue takes keys from its front; keys given the same time
  // keep the order they were added.
  timed_.emplace(atMs, std::move(keyText));
}

void FakeKeyboard::releaseDue() {
  // Moves every timed key whose time has come into the buffer, earliest first, so keys that fell
  // due while the clock moved are seen.
  while (!timed_.empty() && timed_.begin()->first <= clock_.nowMs()) {
    buffer_.push_back(std::move(timed_.begin()->second));
    timed_.erase(timed_.begin());
  }
}

std::string FakeKeyboard::pollKey() {
  releaseDue();
  // The feeder is asked only when nothing scripted is left, so made-up keys never overtake
  // scripted ones.
  if (buffer_.empty()) return feeder && keysLeft() == 0 ? feeder() : "";
  std::string key = std::move(buffer_.front());
  buffer_.pop_front();
  return key;
}

void FakeKeyboard::waitForInput(int timeoutMs) {
  ++waits_;
  releaseDue();
  if (!buffer_.empty()) return;
  const std::uint64_t now = clock_.nowMs();
  // The largest uint64 stands for no event, so std::min passes over it.
  const std::uint64_t never = ~std::uint64_t{0};
  std::uint64_t answerAt =
      answers_.empty() ? never : now + answers_.front().afterMs;
  std::uint64_t timedAt = timed_.empty() ? never : timed_.begin()->first;
  std::uint64_t limit = timeoutMs < 0 ? never : now + timeoutMs;
  if (feeder && answerAt == never && timedAt == never) {
    // With a feeder and nothing scripted, time moves on by the timeout or kFeederWaitMs, whichever
    // is shorter; with no limit, limit - now is huge, so 50 ms pass.
    clock_.advance(std::min(limit - now, kFeederWaitMs));
    return;
  }
  std::uint64_t wake = std::min({answerAt, timedAt, limit});
  if (wake == never) throw OutOfInput();
  if (wake == limit && answerAt == never && timedAt == never &&
      !joystick_.pending() && !waitsMayRunOut) {
    throw OutOfInput();  // only time would pass, for ever
  }
  // Example: now 1000, next answer afterMs 300, timeout 55: wake is 1055, the clock moves 55 ms,
  // and endWait leaves the answer 245 ms still to go.
  clock_.advance(wake - now);
  endWait(answerAt);
}

void FakeKeyboard::waitForInputOrChange(const std::uint16_t* word,
                                        std::uint16_t seen, int timeoutMs) {
  ++waits_;
  ++watchedWaits_;
  releaseDue();
  if (!buffer_.empty()) return;
  const std::uint64_t now = clock_.nowMs();
  const std::uint64_t never = ~std::uint64_t{0};
  // An unlimited watched wait is capped at a day of virtual time, so a word that never changes
  // ends in OutOfInput instead of an endless loop.
  constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000;
  std::uint64_t answerAt =
      answers_.empty() ? never : now + answers_.front().afterMs;
  std::uint64_t timedAt = timed_.empty() ? never : timed_.begin()->first;
  std::uint64_t limit = now + (timeoutMs < 0 ? kDayMs : timeoutMs);
  std::uint64_t wake = std::min({answerAt, timedAt, limit});
  while (*word == seen && clock_.nowMs() < wake) clock_.advance(1);
  // Only an unlimited wait that used up the day with the word unchanged throws; a timed one just
  // returns.
  if (*word == seen && timeoutMs < 0 && clock_.nowMs() >= limit) {
    throw OutOfInput();  // neither a key nor the word would ever come
  }
  endWait(answerAt);
}

void FakeKeyboard::endWait(std::uint64_t answerAt) {
  const std::uint64_t at = clock_.nowMs();
  // answerAt was fixed when the wait began; the answer is taken once the clock has reached it.
  if (!answers_.empty() && at >= answerAt) {
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    if (answer.buttons.empty()) buffer_.push_back(std::move(answer.text));
    // Each button is pressed at the present time, so the next readButton sees it at once.
    for (int button : answer.buttons) joystick_.pressAt(button, at);
  } else if (!answers_.empty()) {
    // The wait ended first; the answer is still on its way.
    answers_.front().afterMs = answerAt - at;
  }
  releaseDue();
}

// ---- FakeJoystick -----------------------------------------------------------

bool FakeJoystick::readButton(int button) {
  ++readings;
  // Buttons outside 1..2 read as released, though they still count as readings.
  if (button < 1 || button > 2) return false;
  auto& presses = presses_[button];
  // upper_bound(now) is the first press still to come: any press at or before now makes the button
  // read pressed, and all of those are used up together; presses at 100 and 200 read at 150 leave
  // 200.
  auto due = presses.upper_bound(clock_.nowMs());
  bool pressed = due != presses.begin();
  presses.erase(presses.begin(), due);
  return pressed;
}

// ---- FakeConsole ------------------------------------------------------------

platform::Status FakeConsole::write(std::string_view data) {
  // A failing console records nothing and returns code 5 with the test's message.
  if (failWith) return platform::Status::error(*failWith, 5);
  bytes.append(data);
  log_.add(Event::kConsole, std::string(data), clock_.nowMs());
  return platform::Status::ok();
}

void FakeConsole::sayOnly(Spoken kind, std::string_view text) {
  const char* prefix = kind == Spoken::kText        ? "say:"
                       : kind == Spoken::kCharacter ? "char:"
                                                    : "key:";
  voice.push_back(prefix + std::string(text));
}

// ---- FakeInterpreter --------------------------------------------------------

platform::StartResult FakeInterpreter::run(
    std::string line, bool program,
    const platform::ChildNewsListener& listener) {
  // The run is recorded before the start result is chosen, so a failed start still appears in runs
  // and the log.
  runs.push_back({line, clock_.nowMs(), program});
  log_.add(Event::kCommand, line, clock_.nowMs());
  platform::StartResult r;
  r.kind = result;
  if (result != platform::StartResult::kStarted) {
    // A set hostError wins; otherwise kOutOfMemory gives 12 and any other failure 2.
    r.hostError = hostError != 0                                  ? hostError
                  : result == platform::StartResult::kOutOfMemory ? 12
                                                                  : 2;
    return r;
  }
  // Hooks run before runMs is added, so anything they log carries the command's start time unless
  // they move the clock themselves.
  if (whileRunning) whileRunning(line);
  if (listener && newsFor) {
    for (const platform::ChildNews& news : newsFor(line)) listener(news);
  }
  clock_.advance(runMs);
  return r;
}

platform::StartResult FakeInterpreter::runCommandLine(
    std::string_view line, const platform::ChildNewsListener& listener) {
  // Counted only when a listener is given; runProgram never passes one.
  if (listener) ++listenedRuns;
  return run(std::string(line), false, listener);
}

platform::StartResult FakeInterpreter::runProgram(const std::string& program) {
  return run(program, true, {});
}

// ---- FakeFileSystem ---------------------------------------------------------

namespace {

class FakeInputFile : public platform::InputFile {
 public:
  FakeInputFile(FakeFileSystem& fs, const std::string& contents,
                std::optional<std::size_t> failAfter)
      : fs_(fs), contents_(contents), failAfter_(failAfter) {}

  platform::Status read(char* buffer, std::size_t size,
                        std::size_t* count) override {
    // Tracks the largest buffer requested, whatever the read returns.
    fs_.largestRequest = std::max(fs_.largestRequest, size);
    // Once failAfter bytes have been handed out, every further read fails with code 5 and a zero
    // count.
    if (failAfter_ && offset_ >= *failAfter_) {
      *count = 0;
      return platform::Status::error("Input/output error", 5);
    }
    // A read returns at most maxChunk and what remains, stopping exactly at failAfter: with 10000
    // bytes, maxChunk 4096 and failAfter 5000, reads give 4096, 904, then the error.
    std::size_t n = std::min({size, fs_.maxChunk, contents_.size() - offset_});
    if (failAfter_) n = std::min(n, *failAfter_ - offset_);
    std::memcpy(buffer, contents_.data() + offset_, n);
    offset_ += n;
    fs_.bytesRead += n;
    *count = n;
    return platform::Status::ok();
  }

 private:
  FakeFileSystem& fs_;
  std::string contents_;
  std::optional<std::size_t> failAfter_;
  std::size_t offset_ = 0;
};

}  // namespace

platform::Status FakeFileSystem::openForReading(
    const std::string& name, std::unique_ptr<platform::InputFile>* file) {
  // failOpen is checked before existence, so a listed name fails with code 13 even when no such
  // file exists.
  if (failOpen.count(name)) {
    return platform::Status::error("Permission denied", 13);
  }
  auto it = files.find(name);
  if (it == files.end()) {
    return platform::Status::error("No such file or directory", 2);
  }
  std::optional<std::size_t> failAfter;
  // The contents and the failure threshold are taken when the file opens, so a later replaceFile
  // does not change an open file.
  if (auto f = failReadAfter.find(name); f != failReadAfter.end()) {
    failAfter = f->second;
  }
  *file = std::make_unique<FakeInputFile>(*this, it->second, failAfter);
  return platform::Status::ok();
}

platform::Status FakeFileSystem::replaceFile(const std::string& name,
                                             std::string_view contents) {
  // Logged before the failure check, so a failed replacement still shows in the log while the file
  // keeps its old contents.
  log_.add(Event::kFileReplaced, name, clock_.nowMs());
  if (failReplace.count(name)) {
    return platform::Status::error("No space left on device", 28);
  }
  files[name] = std::string(contents);
  return platform::Status::ok();
}

}  // namespace fakes
