#include "platform/screen_reader_console_channel.h"

#include <sys/ioctl.h>

#include "platform/host_console_channel.h"

namespace platform {

Status ScreenReaderConsoleChannel::write(std::string_view bytes) {
  Status result;
  if (exactFd_ >= 0) result = writeFully(exactFd_, bytes);
  if (terminalFd_ < 0) return result;
  // Asked at every write, so that a resized window breaks lines anew.
  winsize size{};
  if (ioctl(terminalFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    lines_.setWidth(size.ws_col);
  }
  Status shown = writeFully(terminalFd_,
                            lines_.format(bytes, grid_.row(), grid_.column()));
  if (result.isOk()) result = shown;
  return result;
}

}  // namespace platform
