#include "platform/speech/speech.h"

namespace platform {

namespace {

// A line of blanks only (control bytes arrive here as blanks) gives the
// voice nothing to say.
bool worthSaying(const std::string& text) {
  for (char c : text) {
    if (c != ' ') return true;
  }
  return false;
}

}  // namespace

void SpeechFeed::sayPending() {
  std::string text;
  text.swap(pending_);
  if (worthSaying(text)) sink_.say(std::move(text));
}

void SpeechFeed::addConsoleBytes(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r') {
      // CR LF ends a line; a lone CR or LF does too.
      sayPending();
    } else if (byte < 32 || byte == 127) {
      pending_ += ' ';
    } else {
      pending_ += c;
    }
  }
}

void SpeechFeed::flush() { sayPending(); }

void SpeechFeed::interrupt() {
  // Only what was already handed over is cut off: text still pending was
  // written after the key was typed (the key is read late, at the next
  // wait) and has not been heard yet.
  sink_.cancel();
}

Status SpeakingConsoleChannel::write(std::string_view bytes) {
  Status s = inner_.write(bytes);
  feed_.addConsoleBytes(bytes);
  return s;
}

std::string SpeakingKeyboard::pollKey() {
  std::string key = inner_.pollKey();
  if (!key.empty()) feed_.interrupt();
  return key;
}

void SpeakingKeyboard::waitForInput(int timeoutMs) {
  feed_.flush();
  inner_.waitForInput(timeoutMs);
}

void SpeakingClock::sleepMs(std::uint64_t ms) {
  feed_.flush();
  inner_.sleepMs(ms);
}

StartResult SpeakingInterpreter::runCommandLine(std::string_view line) {
  feed_.flush();
  return inner_.runCommandLine(line);
}

StartResult SpeakingInterpreter::runProgram(const std::string& program) {
  feed_.flush();
  return inner_.runProgram(program);
}

}  // namespace platform
