/*
 * Each notice becomes one entry of the page's log, its bytes copied out of the heap.
 */
#include <emscripten.h>

#include "web/host/browser_host.h"

namespace web {
namespace {

EM_JS(void, pageNotice, (const char* text, int size),
      { Module.host.logEntry(HEAPU8.slice(text, text + size)); });

}  // namespace

void BrowserNotices::show(std::string_view text) {
  pageNotice(text.data(), static_cast<int>(text.size()));
}

}  // namespace web
