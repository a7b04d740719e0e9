#include "platform/host_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/curses_calls.h"
#include "platform/host_platform_services.h"
#include "platform/host_signals.h"

namespace platform {

HostPlatform::HostPlatform(const HostOptions& options)
    : services_(std::make_unique<Services>()) {
  Services& s = *services_;
  if (options.keysSetUpAtFirstUse) {
    // The terminal's set-up takes the signals when there is first something
    // to put back, and a child's start starts their thread: a clip played
    // without a child starts none.
    host_signals::ignoreBrokenPipe();
  } else {
    host_signals::install();
  }
  if (options.screenReaderFromEnvironment) {
    std::optional<std::string> value = s.environment.get(kScreenReaderVariable);
    s.screenReader = value.has_value() && !value->empty() && *value != "0";
  }
  bool draw = options.drawScreen && !s.screenReader;
  s.terminal = HostTerminal::open(draw, options.keysSetUpAtFirstUse);
  if (s.terminal == nullptr && draw) {
    // A terminal that cannot be drawn on may still give keys, and then
    // hears the lines as a screen reader would.
    s.terminal = HostTerminal::open(false);
    s.screenReader = s.terminal != nullptr;
  }
  HostTerminal* terminal = s.terminal.get();

  int consoleFd = 1;
  if (terminal != nullptr && terminal->drawing() && terminal->isSameDevice(1)) {
    consoleFd = -1;  // shown through the screen only
  }
  s.console = std::make_unique<HostConsoleChannel>(consoleFd);
  s.screen = std::make_unique<HostTextScreen>(terminal);
  if (s.screenReader && terminal != nullptr) {
    // Standard output elsewhere keeps the exact stream; the terminal gets
    // lines either way.
    s.mirrorFd = fcntl(terminal->fd(), F_DUPFD_CLOEXEC, 0);
    s.readerConsole = std::make_unique<ScreenReaderConsoleChannel>(
        terminal->isSameDevice(1) ? -1 : 1, s.mirrorFd, s.screen->grid(),
        options.readerPace);
  }
  HostTextScreen* screen = s.screen.get();
  s.keyboard = std::make_unique<HostKeyboard>(
      terminal, [screen] { screen->present(); },
      [screen] {
        screen->invalidate();
        screen->present();
      },
      [screen] { screen->keyRead(); });
  HostCommandInterpreter::Handover handover;
  if (terminal != nullptr) {
    bool echo = options.childKeysEchoed;
    handover.release = [terminal, echo] {
      return terminal->releaseForChild(echo);
    };
    handover.reclaim = [terminal, screen] {
      if (terminal->reclaimAfterChild()) screen->invalidate();
      screen->present();
    };
  }
  s.interpreter = std::make_unique<HostCommandInterpreter>(
      s.environment, std::move(handover), executableFolder());
  s.interpreter->setDiscardCommandErrors(options.discardCommandErrors);
  s.interpreter->setFallBackToSystemShell(options.comspecFallsBackToShell);
}

HostPlatform::~HostPlatform() { restoreTerminal(); }

TextScreen& HostPlatform::screen() { return *services_->screen; }
ConsoleChannel& HostPlatform::console() {
  if (services_->readerConsole != nullptr) return *services_->readerConsole;
  return *services_->console;
}
Keyboard& HostPlatform::keyboard() { return *services_->keyboard; }
// HostPlatform::joystick() is in host_platform_joystick.cc, with SDL.
Clock& HostPlatform::clock() { return services_->clock; }
CommandInterpreter& HostPlatform::interpreter() {
  return *services_->interpreter;
}
FileSystem& HostPlatform::files() { return services_->files; }
Environment& HostPlatform::environment() { return services_->environment; }

bool HostPlatform::screenReaderMode() const { return services_->screenReader; }
bool HostPlatform::drawing() const {
  return services_->terminal != nullptr && services_->terminal->drawing();
}
bool HostPlatform::hasTerminal() const {
  return services_->terminal != nullptr;
}

bool HostPlatform::isTerminal(int fd) const {
  return services_->terminal != nullptr &&
         services_->terminal->isSameDevice(fd);
}

void HostPlatform::showNotice(std::string_view text, NoticeLasts lasts) {
  Services& s = *services_;
  if (s.readerConsole != nullptr) {
    s.readerConsole->showNotice(text);
  } else {
    s.screen->showNotice(text, lasts);
  }
}

bool HostPlatform::tableCut(int* rows, int* columns) const {
  if (!drawing()) return false;
  const CursesCalls& k = services_->terminal->curses();
  *rows = *k.screenLines;
  *columns = *k.screenColumns;
  return *rows < ScreenGrid::kRows || *columns < ScreenGrid::kColumns;
}

void HostPlatform::restoreTerminal() {
  Services& s = *services_;
  if (s.terminal == nullptr) return;
  bool wasDrawing = s.terminal->drawing();
  s.terminal->restore();
  // The screen is gone: console lines that were shown only through it now
  // go to standard output.
  if (wasDrawing) s.console->setTargets(1, -1);
}

}  // namespace platform
