#include "platform/host_notices.h"

#include <pthread.h>
#include <signal.h>

#include "platform/write_fully.h"

namespace platform {

void HostNotices::show(std::string_view text) {
  // A notice may come while a child holds the terminal's foreground: with
  // the terminal's TOSTOP set, writing from the background would stop this
  // program instead.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  host_.showNotice(text, NoticeLasts::kUntilKeyRead);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void HostNotices::report(std::string_view whole, std::string_view brief) {
  // Standard error on the terminal itself would land in the middle of the
  // table or of a line: there the notice alone says it.
  if (!host_.isTerminal(2)) {
    // A note: the game goes on whether it could be written or not.
    static_cast<void>(
        writeFully(2, program_ + ": " + std::string(whole) + "\n"));
  }
  show(host_.screenReaderMode() ? whole : brief);
}

}  // namespace platform
