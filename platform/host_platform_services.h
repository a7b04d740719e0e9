// The services a HostPlatform owns; for host_platform*.cc only.
#ifndef PLATFORM_HOST_PLATFORM_SERVICES_H_
#define PLATFORM_HOST_PLATFORM_SERVICES_H_

#include <unistd.h>

#include <memory>

#include "platform/host_clock.h"
#include "platform/host_command_interpreter.h"
#include "platform/host_console_channel.h"
#include "platform/host_environment.h"
#include "platform/host_file_system.h"
#include "platform/host_keyboard.h"
#include "platform/host_platform.h"
#include "platform/host_terminal.h"
#include "platform/host_text_screen.h"
#include "platform/screen_reader_console_channel.h"

namespace platform {

struct HostPlatform::Services {
  HostEnvironment environment;
  HostClock clock;
  HostFileSystem files;
  bool screenReader = false;
  int mirrorFd = -1;
  std::unique_ptr<HostTerminal> terminal;
  std::unique_ptr<HostTextScreen> screen;
  std::unique_ptr<HostConsoleChannel> console;
  // In place of `console` in screen-reader mode.
  std::unique_ptr<ScreenReaderConsoleChannel> readerConsole;
  std::unique_ptr<HostKeyboard> keyboard;
  // Made at the first joystick() call, in the library that links SDL; a
  // program that never asks for it (the wave player) does not load SDL.
  std::unique_ptr<Joystick> joystick;
  std::unique_ptr<HostCommandInterpreter> interpreter;

  ~Services() {
    interpreter.reset();
    joystick.reset();
    keyboard.reset();
    screen.reset();
    readerConsole.reset();
    terminal.reset();
    if (mirrorFd >= 0) ::close(mirrorFd);
  }
};

}  // namespace platform

#endif  // PLATFORM_HOST_PLATFORM_SERVICES_H_
