// Test-only program for the pseudo-terminal test: writes a spoken line, a
// screen-only line and another spoken line through the host services, then
// reports every key it reads to a result file until it reads "q".
//
//   host_demo RESULT_FILE [--no-draw | --joystick | --silent-children]
//
// Keys with a task: "b" rings the bell, "c" runs `stty -a` as a child that
// also writes on the terminal, "w" one that writes nothing there, "s" one
// that sleeps for half a minute. With --silent-children keys typed while a
// child runs are not echoed, as in the game. With --joystick the demo
// also reads the two buttons as the game's prompts do, waiting for keys no
// longer than the joystick's polling interval.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host_platform.h"

namespace {

void appendLine(const char* path, const std::string& line) {
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

std::string hex(const std::string& key) {
  std::string out;
  char part[8];
  for (unsigned char c : key) {
    std::snprintf(part, sizeof part, out.empty() ? "%02x" : " %02x", c);
    out += part;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* result = argv[1];
  platform::HostOptions options;
  std::string mode = argc > 2 ? argv[2] : "";
  options.drawScreen = mode != "--no-draw";
  options.childKeysEchoed = mode != "--silent-children";
  bool joystick = mode == "--joystick";
  platform::HostPlatform host(options);
  platform::ScreenGrid& grid = host.screen().grid();

  grid.moveCursor(3, 3);
  grid.write("Spoken line\r\n");
  if (!host.console().write("Spoken line\r\n").isOk()) return 1;
  grid.moveCursor(5, 3);
  grid.write("Screen only line");
  host.screen().present();
  // A spoken line after the screen is drawn, as the game writes most.
  grid.moveCursor(9, 3);
  grid.write("Second spoken\r\n");
  if (!host.console().write("Second spoken\r\n").isOk()) return 1;
  host.screen().present();
  appendLine(result, "pid " + std::to_string(getpid()));

  for (;;) {
    std::string key = host.keyboard().pollKey();
    if (key.empty() && joystick) {
      if (host.joystick().readButton(1)) key = "button 1";
      if (host.joystick().readButton(2)) key = "button 2";
    }
    if (key.empty()) {
      host.keyboard().waitForInput(joystick ? host.joystick().pollIntervalMs()
                                            : -1);
      continue;
    }
    appendLine(result, "key " + hex(key));
    grid.moveCursor(7, 3);
    grid.write("Key " + hex(key) + "   ");
    host.screen().present();
    if (key == "q") break;
    // A child program: its terminal modes, or one that outlives a signal.
    if (key == "c") {
      host.interpreter().runCommandLine(
          "stty -a > " + std::string(result) +
              ".child; echo CHILD-WROTE-THIS > /dev/tty",
          {});
      appendLine(result, "child done");
    }
    if (key == "w") {
      host.interpreter().runCommandLine(
          "stty -a > " + std::string(result) + ".child", {});
      appendLine(result, "child done");
    }
    if (key == "b") host.screen().beep();
    if (key == "s") {
      host.interpreter().runCommandLine(
          "echo $$ > " + std::string(result) + ".sleeper; exec sleep 30", {});
    }
  }
  return 0;
}
