// Builds and owns the host services a program needs.
//
// The game:
//   platform::HostPlatform host(platform::HostOptions{});
//   felthand::Platform services{host.screen(),      host.console(),
//                               host.keyboard(),    host.joystick(),
//                               host.clock(),       host.interpreter(),
//                               host.files(),       host.environment(),
//                               notices};  // a HostNotices on `host`
//   try { ... play ... } catch (const felthand::FatalError& e) {
//     host.restoreTerminal();   // the screen goes; the console now writes
//     host.console().write(...) // to standard output, so the report shows
//   }
//
// The wave player draws nothing and reads keys from the terminal:
//   platform::HostOptions options;
//   options.drawScreen = false;
//   options.screenReaderFromEnvironment = false;
//   platform::HostPlatform host(options);
//
// The terminal is put back by the destructor, at exit() and on SIGTERM,
// SIGHUP, SIGINT, SIGQUIT and SIGABRT.
#ifndef PLATFORM_HOST_PLATFORM_H_
#define PLATFORM_HOST_PLATFORM_H_

#include <memory>
#include <string_view>

#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/host_text_screen.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "platform/screen_reader_console_channel.h"
#include "platform/text_screen.h"

namespace platform {

// Set to 1 (any value but empty or "0") for screen-reader mode: nothing is
// drawn and the terminal receives the console channel stream as plain
// lines. A terminal that cannot place its cursor gets the same.
inline constexpr char kScreenReaderVariable[] = "FELTHAND_SCREEN_READER";

struct HostOptions {
  // Draw the 80x25 screen on the controlling terminal.
  bool drawScreen = true;
  // Let kScreenReaderVariable turn the drawing off.
  bool screenReaderFromEnvironment = true;
  // Send the standard error of command lines to /dev/null (the game's
  // clips: a player that is missing or complains stays off the screen).
  bool discardCommandErrors = false;
  // Run command lines through /bin/sh when COMSPEC names a program that
  // cannot be found or run (the wave player's /X).
  bool comspecFallsBackToShell = false;
  // Let the line discipline echo keys typed while a child runs. The game
  // turns it off: its clips draw nothing, and an echo would write over the
  // table or into the lines a screen reader follows.
  bool childKeysEchoed = true;
  // Without a drawn screen, set the terminal up for keys when they are first
  // asked for instead of at the start (the wave player: its sound starts
  // sooner; keys typed meanwhile wait in the terminal). The ending signals
  // are taken from then on too, and their thread starts with the first
  // child: until then they end the program as they would any other.
  bool keysSetUpAtFirstUse = false;
  // In screen-reader mode, the reader's pace and the record it marks.
  ReaderPace readerPace;
};

class HostPlatform {
 public:
  explicit HostPlatform(const HostOptions& options);
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  TextScreen& screen();
  ConsoleChannel& console();
  Keyboard& keyboard();
  // Made at the first call. Defined in the platform_host library, which
  // links SDL; programs that link only platform_host_base must not call it.
  Joystick& joystick();
  Clock& clock();
  CommandInterpreter& interpreter();
  FileSystem& files();
  Environment& environment();

  // Whether the terminal gets plain lines (screen-reader mode, asked for or
  // because the terminal cannot place its cursor).
  bool screenReaderMode() const;
  // Whether the screen is being drawn on a terminal.
  bool drawing() const;
  // Whether keys can be read (there is a controlling terminal).
  bool hasTerminal() const;
  // Whether `fd` writes to the controlling terminal.
  bool isTerminal(int fd) const;

  // Shows a line of the host's own (a report, never part of the console
  // stream) on the terminal where it does not break into the game's text:
  // in screen-reader mode a line of its own between the game's lines; drawn,
  // on the bottom rows for as long as `lasts` says. Standard output never
  // gets it.
  void showNotice(std::string_view text,
                  NoticeLasts lasts = NoticeLasts::kUntilTableChanges);

  // Whether the drawn 80x25 table is cut by a smaller terminal, whose size
  // is then in `rows` and `columns`.
  bool tableCut(int* rows, int* columns) const;

  // Puts the terminal back as it was found (also done on destruction, at
  // exit and on SIGTERM, SIGHUP, SIGINT, SIGQUIT). Afterwards nothing is
  // drawn, no keys are read, and the console channel still writes to
  // standard output.
  void restoreTerminal();

 private:
  struct Services;
  std::unique_ptr<Services> services_;
};

}  // namespace platform

#endif  // PLATFORM_HOST_PLATFORM_H_
