#include <algorithm>

#include "platform/speech/speech.h"

namespace platform {

namespace {

// A line of blanks only (control bytes arrive here as blanks) gives the
// voice nothing to say.
bool worthSaying(const std::string& text) {
  return text.find_first_not_of(' ') != std::string::npos;
}

// The service takes UTF-8 only: a byte it could refuse is said as a blank.
char sayable(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte >= 127 ? ' ' : c;
}

}  // namespace

void SpeechFeed::say(Utterance utterance, bool review) {
  lastSaid_ = sink_.say(utterance);
  said_.push_back({lastSaid_, std::move(utterance), review, false});
  while (said_.size() > kKeptUtterances) said_.pop_front();
  // Numbers of utterances no longer kept cannot be said again.
  const std::uint64_t oldest = said_.front().number;
  cutOff_.erase(
      std::remove_if(cutOff_.begin(), cutOff_.end(),
                     [oldest](std::uint64_t n) { return n < oldest; }),
      cutOff_.end());
}

void SpeechFeed::noteSpokenToEnd() {
  for (std::uint64_t number : sink_.takeSpokenToEnd()) {
    auto it = std::lower_bound(
        said_.begin(), said_.end(), number,
        [](const Said& s, std::uint64_t n) { return s.number < n; });
    if (it != said_.end() && it->number == number) it->spokenToEnd = true;
  }
}

void SpeechFeed::cut(std::uint64_t last, bool review) {
  if (last == 0) return;
  sink_.cutThrough(last);
  if (last <= lastCut_) return;
  // The review keys say again what the game said; a review key cutting off
  // such a repeat loses nothing.
  if (!review) cutOff_.clear();
  for (const Said& s : said_) {
    if (s.number > lastCut_ && s.number <= last && !(review && s.review)) {
      cutOff_.push_back(s.number);
    }
  }
  lastCut_ = last;
}

void SpeechFeed::sayPending() {
  std::string text;
  text.swap(pending_);
  if (worthSaying(text)) say({ConsoleChannel::Spoken::kText, std::move(text)});
}

void SpeechFeed::addConsoleBytes(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n' || c == '\r') {
      // CR LF ends a line; a lone CR or LF does too.
      sayPending();
    } else {
      pending_ += sayable(c);
    }
  }
}

void SpeechFeed::endUtterance() { sayPending(); }

void SpeechFeed::sayOnly(ConsoleChannel::Spoken kind, std::string_view text) {
  sayPending();
  std::string clean(text);
  std::transform(clean.begin(), clean.end(), clean.begin(), sayable);
  // A typed blank is a character worth naming; blank words are not.
  if (kind == ConsoleChannel::Spoken::kText && !worthSaying(clean)) return;
  if (clean.empty()) return;
  say({kind, std::move(clean)});
}

void SpeechFeed::waitBegins() {
  sayPending();
  noteSpokenToEnd();
  std::string failure = sink_.takeFailure();
  if (!failure.empty() && reportFailure_) reportFailure_(failure);
  std::string note = sink_.takeNote();
  if (!note.empty()) {
    if (reportNote_) reportNote_(note);
    say({ConsoleChannel::Spoken::kText, std::move(note)});
  }
}

void SpeechFeed::waitEnded() { lastSaidBeforeWaitEnd_ = lastSaid_; }

void SpeechFeed::keyRead() { cut(lastSaidBeforeWaitEnd_, /*review=*/false); }

void SpeechFeed::sayLastAgain() {
  sayPending();
  cut(lastSaid_, /*review=*/true);
  for (auto it = said_.rbegin(); it != said_.rend(); ++it) {
    if (!it->review && it->utterance.kind == ConsoleChannel::Spoken::kText) {
      say(it->utterance, /*review=*/true);
      return;
    }
  }
}

void SpeechFeed::sayCutAgain() {
  sayPending();
  cut(lastSaid_, /*review=*/true);
  // Whether an utterance ended or was cut may be known only now.
  noteSpokenToEnd();
  std::vector<Utterance> again;
  for (std::uint64_t number : cutOff_) {
    auto it = std::lower_bound(
        said_.begin(), said_.end(), number,
        [](const Said& s, std::uint64_t n) { return s.number < n; });
    if (it != said_.end() && it->number == number && !it->spokenToEnd) {
      again.push_back(it->utterance);
    }
  }
  if (again.empty()) {
    say({ConsoleChannel::Spoken::kText, "Nothing was cut off"},
        /*review=*/true);
  }
  for (Utterance& u : again) say(std::move(u), /*review=*/true);
}

void SpeechFeed::keyTakenDuringWait() { cut(lastSaid_, /*review=*/false); }

Status SpeakingConsoleChannel::write(std::string_view bytes) {
  Status s = inner_.write(bytes);
  feed_.addConsoleBytes(bytes);
  return s;
}

std::string SpeakingKeyboard::pollKey() {
  for (;;) {
    std::string key = inner_.pollKey();
    const int scanCode = key.size() == 2 && key[0] == '\0'
                             ? static_cast<unsigned char>(key[1])
                             : 0;
    if (review_ == ReviewKeys::kTaken && scanCode == scan::kF6) {
      feed_.sayLastAgain();
    } else if (review_ == ReviewKeys::kTaken && scanCode == scan::kF7) {
      feed_.sayCutAgain();
    } else {
      if (!key.empty()) feed_.keyRead();
      return key;
    }
  }
}

void SpeakingKeyboard::waitForInput(int timeoutMs) {
  feed_.waitBegins();
  if (feed_.sinkBusy() && (timeoutMs < 0 || timeoutMs > kBusyWaitMs)) {
    timeoutMs = kBusyWaitMs;
  }
  inner_.waitForInput(timeoutMs);
  feed_.waitEnded();
}

bool SpeakingJoystick::readButton(int button) {
  bool pressed = inner_.readButton(button);
  if (pressed) feed_.keyRead();
  return pressed;
}

void SpeakingClock::sleepMs(std::uint64_t ms) {
  feed_.waitBegins();
  inner_.sleepMs(ms);
  feed_.waitEnded();
}

StartResult SpeakingInterpreter::runCommandLine(
    std::string_view line, const ChildNewsListener& listener) {
  feed_.waitBegins();
  ChildNewsListener heard;
  if (listener) {
    heard = [this, &listener](const ChildNews& news) {
      if (news.kind != ChildNews::kNoOutput) feed_.keyTakenDuringWait();
      listener(news);
    };
  }
  StartResult result = inner_.runCommandLine(line, heard);
  feed_.waitEnded();
  return result;
}

StartResult SpeakingInterpreter::runProgram(const std::string& program) {
  feed_.waitBegins();
  StartResult result = inner_.runProgram(program);
  feed_.waitEnded();
  return result;
}

}  // namespace platform
