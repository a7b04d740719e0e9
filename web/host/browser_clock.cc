/*
 * Passes the three clock readings to the page's host object: the time of day in hundredths, a
 * monotonic count of milliseconds, and a sleep that the program waits on while the browser runs.
 */
#include <emscripten.h>

#include "web/host/browser_host.h"

namespace web {
namespace {

EM_JS(int, pageHundredthsSinceMidnight, (),
      { return Module.host.hundredthsSinceMidnight(); });

EM_JS(double, pageMonotonicMs, (), { return Module.host.monotonicMs(); });

EM_ASYNC_JS(void, pageSleep, (double ms), { await Module.host.sleep(ms); });

}  // namespace

std::int32_t BrowserClock::hundredthsSinceMidnight() {
  return pageHundredthsSinceMidnight();
}

std::uint64_t BrowserClock::monotonicMs() {
  double ms = pageMonotonicMs();
  // A negative or NaN reading becomes 0, and a fraction is cut off, so 1234.9 gives 1234.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void BrowserClock::sleepMs(std::uint64_t ms) {
  pageSleep(static_cast<double>(ms));
}

}  // namespace web
