#include "platform/screen_reader_console_channel.h"

#include <sys/ioctl.h>

#include "platform/host_console_channel.h"

namespace platform {

namespace {

// Asked at every write, so that a resized window breaks lines anew.
void fitToWindow(int fd, ScreenReaderLines& lines) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    lines.setWidth(size.ws_col);
  }
}

}  // namespace

int64_t readingMillis(std::string_view bytes, int charactersPerSecond) {
  if (charactersPerSecond <= 0) return 0;
  int64_t characters = 0;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) ++characters;
  }
  return characters * 1000 / charactersPerSecond;
}

void ScreenReaderConsoleChannel::showNotice(std::string_view text) {
  if (terminalFd_ < 0) return;
  fitToWindow(terminalFd_, lines_);
  // A notice that cannot be shown has nowhere else to go.
  static_cast<void>(writeFully(terminalFd_, lines_.notice(text)));
}

void ScreenReaderConsoleChannel::showTypedAnswer(std::string_view answer) {
  if (terminalFd_ < 0) return;
  fitToWindow(terminalFd_, lines_);
  // An echo that cannot be shown is no reason to stop the game: the
  // stream's own next write reports a terminal that is gone.
  static_cast<void>(writeFully(terminalFd_, lines_.typedAnswer(answer)));
}

Status ScreenReaderConsoleChannel::write(std::string_view bytes) {
  if (pace_.activity) {
    const int64_t millis = readingMillis(bytes, pace_.charactersPerSecond);
    if (millis > 0) pace_.activity->extendBusy(monotonicMillis(), millis);
  }
  Status result;
  if (exactFd_ >= 0) result = writeFully(exactFd_, bytes);
  if (terminalFd_ < 0) return result;
  fitToWindow(terminalFd_, lines_);
  Status shown = writeFully(terminalFd_,
                            lines_.format(bytes, grid_.row(), grid_.column()));
  if (result.isOk()) result = shown;
  return result;
}

}  // namespace platform
