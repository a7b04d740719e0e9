/*
 * Three direct questions to the page: the command tail, passed as malloc'd UTF-8 and freed here,
 * the voice setting, and the end of the game with its report bytes.
 */
#include <emscripten.h>

#include <cstdlib>

#include "web/host/browser_host.h"

namespace web {
namespace {

EM_JS(char*, pageCommandTailText, (), {
  const tail = Module.host.commandTail();
  const size = lengthBytesUTF8(tail) + 1;
  const at = _malloc(size);
  if (at) stringToUTF8(tail, at, size);
  return at;
});

EM_JS(bool, pageVoiceOn, (), { return Module.host.voiceOn(); });

EM_JS(void, pageEnded, (const char* report, int size),
      { Module.host.gameEnded(HEAPU8.slice(report, report + size)); });

}  // namespace

std::string pageCommandTail() {
  char* text = pageCommandTailText();
  // A failed allocation in the page gives a null pointer, and the tail then reads as empty.
  if (text == nullptr) return "";
  std::string tail(text);
  std::free(text);
  return tail;
}

bool pageWantsVoice() { return pageVoiceOn(); }

void pageGameEnded(std::string_view report) {
  pageEnded(report.data(), static_cast<int>(report.size()));
}

}  // namespace web
