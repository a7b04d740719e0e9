/*
 * Copies the console bytes out of the module's heap and hands them to the page whole; the write
 * always reports success.
 */
#include <emscripten.h>

#include "web/host/browser_host.h"

namespace web {
namespace {

EM_JS(void, pageWriteConsole, (const char* bytes, int size),
      { Module.host.writeConsole(HEAPU8.slice(bytes, bytes + size)); });

}  // namespace

platform::Status BrowserConsoleChannel::write(std::string_view bytes) {
  pageWriteConsole(bytes.data(), static_cast<int>(bytes.size()));
  return platform::Status::ok();
}

}  // namespace web
