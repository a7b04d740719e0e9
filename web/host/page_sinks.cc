/*
 * Sends utterances to the page in two ways. LogSink writes each utterance to the log, numbers it
 * itself and reports every number as heard in full. LogConsoleChannel passes the stream to the
 * inner channel and then to the feed that cuts it into utterances. PageVoiceSink hands each
 * utterance to the page's voice queue, which gives back its number.
 */
#include "web/host/page_sinks.h"

#include <emscripten.h>

#include <cstdlib>

namespace web {
namespace {

EM_JS(void, pageLogEntry, (const char* text, int size),
      { Module.host.logEntry(HEAPU8.slice(text, text + size)); });

EM_JS(double, pageSpeak, (int kind, const char* text, int size),
      { return Module.host.voice.say(kind, HEAPU8.slice(text, text + size)); });

EM_JS(void, pageCutSpeech, (double last),
      { Module.host.voice.cutThrough(last); });

EM_JS(bool, pageSpeechBusy, (), { return Module.host.voice.busy(); });

EM_JS(char*, pageSpeechFailure, (), {
  const failure = Module.host.voice.takeFailure();
  if (!failure) return 0;
  const size = lengthBytesUTF8(failure) + 1;
  const at = _malloc(size);
  if (at) stringToUTF8(failure, at, size);
  return at;
});

}  // namespace

std::uint64_t LogSink::say(platform::Utterance utterance) {
  pageLogEntry(utterance.text.data(), static_cast<int>(utterance.text.size()));
  // Numbers start at 1 and rise by one for each utterance.
  return ++said_;
}

std::vector<std::uint64_t> LogSink::takeSpokenToEnd() {
  std::vector<std::uint64_t> numbers;
  while (reportedEnded_ < said_) numbers.push_back(++reportedEnded_);
  return numbers;
}

platform::Status LogConsoleChannel::write(std::string_view bytes) {
  // The status returned is the inner channel's; the feed gets the bytes even when that write
  // failed.
  platform::Status s = inner_.write(bytes);
  feed_.addConsoleBytes(bytes);
  return s;
}

std::uint64_t PageVoiceSink::say(platform::Utterance utterance) {
  // The page's number arrives as a double and is cast back to an integer.
  return static_cast<std::uint64_t>(
      pageSpeak(static_cast<int>(utterance.kind), utterance.text.data(),
                static_cast<int>(utterance.text.size())));
}

void PageVoiceSink::cutThrough(std::uint64_t last) {
  pageCutSpeech(static_cast<double>(last));
}

bool PageVoiceSink::busy() { return pageSpeechBusy(); }

std::string PageVoiceSink::takeFailure() {
  char* text = pageSpeechFailure();
  if (text == nullptr) return "";
  std::string failure(text);
  std::free(text);
  return failure;
}

}  // namespace web
