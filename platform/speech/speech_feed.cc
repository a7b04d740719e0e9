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

void SpeechFeed::say(Utterance utterance) {
  lastSaid_ = sink_.say(std::move(utterance));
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
  std::string failure = sink_.takeFailure();
  if (!failure.empty() && reportFailure_) reportFailure_(failure);
}

void SpeechFeed::waitEnded() { lastSaidBeforeWaitEnd_ = lastSaid_; }

void SpeechFeed::keyTakenDuringWait() {
  if (lastSaid_ > 0) sink_.cutThrough(lastSaid_);
}

void SpeechFeed::keyRead() {
  if (lastSaidBeforeWaitEnd_ > 0) sink_.cutThrough(lastSaidBeforeWaitEnd_);
}

Status SpeakingConsoleChannel::write(std::string_view bytes) {
  Status s = inner_.write(bytes);
  feed_.addConsoleBytes(bytes);
  return s;
}

std::string SpeakingKeyboard::pollKey() {
  std::string key = inner_.pollKey();
  if (!key.empty()) feed_.keyRead();
  return key;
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
