#include "platform/host_notices.h"

#include "platform/write_fully.h"

namespace platform {

void HostNotices::show(std::string_view text) {
  host_.showNotice(text, NoticeLasts::kUntilKeyRead);
}

void HostNotices::report(std::string_view text) {
  // Standard error on the terminal itself would land in the middle of the
  // table or of a line: there the notice alone says it.
  if (!host_.isTerminal(2)) {
    // A note: the game goes on whether it could be written or not.
    static_cast<void>(
        writeFully(2, program_ + ": " + std::string(text) + "\n"));
  }
  show(text);
}

}  // namespace platform
