#include "platform/host_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/host_clock.h"
#include "platform/host_command_interpreter.h"
#include "platform/host_console_channel.h"
#include "platform/host_environment.h"
#include "platform/host_file_system.h"
#include "platform/host_joystick.h"
#include "platform/host_keyboard.h"
#include "platform/host_memory.h"
#include "platform/host_terminal.h"
#include "platform/host_text_screen.h"

namespace platform {

struct HostPlatform::Services {
  HostEnvironment environment;
  HostClock clock;
  HostFileSystem files;
  HostMemoryAllocator memory;
  bool screenReader = false;
  int mirrorFd = -1;
  std::unique_ptr<HostTerminal> terminal;
  std::unique_ptr<HostTextScreen> screen;
  std::unique_ptr<HostConsoleChannel> console;
  std::unique_ptr<HostKeyboard> keyboard;
  std::unique_ptr<HostJoystick> joystick;
  std::unique_ptr<HostCommandInterpreter> interpreter;

  ~Services() {
    interpreter.reset();
    joystick.reset();
    keyboard.reset();
    screen.reset();
    terminal.reset();
    if (mirrorFd >= 0) ::close(mirrorFd);
  }
};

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
  s.joystick = std::make_unique<HostJoystick>(s.clock);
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
Joystick& HostPlatform::joystick() { return *services_->joystick; }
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
