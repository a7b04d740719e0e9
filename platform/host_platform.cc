#include "platform/host_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/host_platform_services.h"

namespace platform {

HostPlatform::HostPlatform(const HostOptions& options)
    : services_(std::make_unique<Services>()) {
  Services& s = *services_;
  host_signals::install();
  if (options.screenReaderFromEnvironment) {
    std::optional<std::string> value = s.environment.get(kScreenReaderVariable);
    s.screenReader = value.has_value() && !value->empty() && *value != "0";
  }
  bool draw = options.drawScreen && !s.screenReader;
  s.terminal = HostTerminal::open(draw);
  // A terminal that cannot be drawn on may still give keys.
  if (s.terminal == nullptr && draw) s.terminal = HostTerminal::open(false);
  HostTerminal* terminal = s.terminal.get();

  int consoleFd = 1;
  if (terminal != nullptr && terminal->drawing() && terminal->isSameDevice(1)) {
    consoleFd = -1;  // shown through the screen only
  }
  if (s.screenReader && terminal != nullptr && !terminal->isSameDevice(1)) {
    // Standard output goes elsewhere: the terminal still hears every line.
    s.mirrorFd = fcntl(terminal->fd(), F_DUPFD_CLOEXEC, 0);
  }
  s.console = std::make_unique<HostConsoleChannel>(consoleFd, s.mirrorFd);
  s.screen = std::make_unique<HostTextScreen>(terminal);
  HostTextScreen* screen = s.screen.get();
  s.keyboard = std::make_unique<HostKeyboard>(
      terminal, [screen] { screen->present(); },
      [screen] {
        screen->invalidate();
        screen->present();
      });
  HostCommandInterpreter::Handover handover;
  if (terminal != nullptr) {
    handover.release = [terminal] { terminal->releaseForChild(); };
    handover.reclaim = [terminal, screen] {
      terminal->reclaimAfterChild();
      screen->invalidate();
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
ConsoleChannel& HostPlatform::console() { return *services_->console; }
Keyboard& HostPlatform::keyboard() { return *services_->keyboard; }
// HostPlatform::joystick() is in host_platform_joystick.cc, with SDL.
Clock& HostPlatform::clock() { return services_->clock; }
CommandInterpreter& HostPlatform::interpreter() {
  return *services_->interpreter;
}
FileSystem& HostPlatform::files() { return services_->files; }
Environment& HostPlatform::environment() { return services_->environment; }
MemoryAllocator& HostPlatform::memory() { return services_->memory; }

bool HostPlatform::screenReaderMode() const { return services_->screenReader; }
bool HostPlatform::drawing() const {
  return services_->terminal != nullptr && services_->terminal->drawing();
}
bool HostPlatform::hasTerminal() const {
  return services_->terminal != nullptr;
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
