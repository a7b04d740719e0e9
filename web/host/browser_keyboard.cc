#include <emscripten.h>

#include "web/host/browser_host.h"
#include "web/host/browser_key_text.h"

namespace web {
namespace {

EM_JS(int, pagePollKey, (), { return Module.host.pollKey(); });

// Resolves at the next key or button press, or after `timeoutMs` (never,
// when negative); the page runs freely meanwhile.
EM_ASYNC_JS(void, pageWaitForInput, (int timeoutMs),
            { await Module.host.waitForInput(timeoutMs); });

EM_JS(bool, pageReadButton, (int button),
      { return Module.host.readButton(button); });

}  // namespace

std::string BrowserKeyboard::pollKey() {
  return keyTextForBrowserKey(pagePollKey());
}

void BrowserKeyboard::waitForInput(int timeoutMs) {
  pageWaitForInput(timeoutMs);
}

bool BrowserJoystick::readButton(int button) { return pageReadButton(button); }

}  // namespace web
