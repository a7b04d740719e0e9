/*
 * Wraps each inner service in a speaking decorator, and all the decorators share one SpeechFeed
 * that speaks through the owned sink. Because services() returns references to these members, this
 * object must outlive every use of what it hands out.
 */
#include "platform/speech/speaking_services.h"

#include <utility>

namespace platform {

// Members initialize in declaration order: sink_ before feed_, which binds to *sink_, and feed_
// before each decorator that holds it.
SpeakingServices::SpeakingServices(
    const SpokenServices& inner, std::unique_ptr<SpeechSink> sink,
    std::function<void(const std::string&)> reportFailure,
    std::function<void(const std::string&)> reportNote)
    : sink_(std::move(sink)),
      innerClock_(inner.clock),
      feed_(*sink_, std::move(reportFailure), std::move(reportNote)),
      console_(inner.console, feed_),
      keyboard_(inner.keyboard, feed_, ReviewKeys::kTaken),
      joystick_(inner.joystick, feed_),
      clock_(inner.clock, feed_),
      interpreter_(inner.interpreter, feed_) {}

SpokenServices SpeakingServices::services() {
  return {console_, keyboard_, joystick_, clock_, interpreter_};
}

void SpeakingServices::sayAndWait(std::string_view line, int longestWaitMs) {
  feed_.addConsoleBytes(line);
  // Sleeps through the inner clock rather than through clock_. Waiting is counted in requested
  // sleeps; for example, 1000 ms allows at most 20 looks, and a sink that is already idle means no
  // wait at all.
  constexpr int kLookMs = 50;
  for (int waited = 0; sink_->busy() && waited < longestWaitMs;
       waited += kLookMs) {
    innerClock_.sleepMs(kLookMs);
  }
}

}  // namespace platform
