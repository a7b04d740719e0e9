// Where the page's utterances go: the log that screen readers announce, and
// the page's own voice.
#ifndef WEB_HOST_PAGE_SINKS_H_
#define WEB_HOST_PAGE_SINKS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_channel.h"
#include "platform/speech/speech.h"

namespace web {

// Each utterance becomes one entry of the page's log. The log keeps the
// whole session for reading back, so a key cuts nothing from it.
class LogSink : public platform::SpeechSink {
 public:
  std::uint64_t say(platform::Utterance utterance) override;
  void cutThrough(std::uint64_t) override {}
  bool busy() override { return false; }
  std::string takeFailure() override { return ""; }
  // Read back from the log, every entry is heard whole.
  std::vector<std::uint64_t> takeSpokenToEnd() override;

 private:
  std::uint64_t said_ = 0;
  std::uint64_t reportedEnded_ = 0;
};

// The console stream cut into utterances for the log. Unlike a voice, the
// log hears nothing but the stream: what a voice says in place of a
// keyboard echo never reaches it.
class LogConsoleChannel : public platform::ConsoleChannel {
 public:
  LogConsoleChannel(platform::ConsoleChannel& inner, platform::SpeechFeed& feed)
      : inner_(inner), feed_(feed) {}
  platform::Status write(std::string_view bytes) override;
  void endUtterance() override { feed_.endUtterance(); }

 private:
  platform::ConsoleChannel& inner_;
  platform::SpeechFeed& feed_;
};

// The Web Speech API, through the page's voice queue.
class PageVoiceSink : public platform::SpeechSink {
 public:
  std::uint64_t say(platform::Utterance utterance) override;
  void cutThrough(std::uint64_t last) override;
  bool busy() override;
  std::string takeFailure() override;
  // The page's voice reports no ends: each utterance counts as unheard, so
  // a review says again all that a key cut through.
  std::vector<std::uint64_t> takeSpokenToEnd() override { return {}; }
};

}  // namespace web

#endif  // WEB_HOST_PAGE_SINKS_H_
