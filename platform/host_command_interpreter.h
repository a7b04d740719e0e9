// Running commands and programs as child processes.
#ifndef PLATFORM_HOST_COMMAND_INTERPRETER_H_
#define PLATFORM_HOST_COMMAND_INTERPRETER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"
#include "platform/environment.h"

namespace platform {

class HostCommandInterpreter : public CommandInterpreter {
 public:
  // What to do with the terminal around a child: `release` hands it over in
  // its normal mode and returns the terminal whose foreground the child's
  // process group takes (-1: none), `reclaim` takes it back and has the
  // screen redrawn where the child may have drawn on it.
  struct Handover {
    std::function<int()> release;
    std::function<void()> reclaim;
  };

  // `programFolder` goes first on the child's PATH (normally the folder of
  // the running executable; empty: PATH is only cleaned).
  HostCommandInterpreter(Environment& environment, Handover handover,
                         std::string programFolder);

  // Every child runs in a process group of its own, which takes the
  // terminal's foreground while it runs (so it reads keys, and Ctrl-C is
  // its alone); a signal that ends this program ends the whole group.

  // COMSPEC (else /bin/sh) run as `-c LINE`, with `nul` redirections sent
  // to /dev/null; waits for it; its exit status is not kept. A line that
  // holds a NUL or any other control character but Tab cannot reach the
  // shell as it is: it is refused (kFailed, EINVAL) and nothing runs.
  // The news pipe's write end reaches the child under its own number,
  // named in kChildNewsVariable; every other descriptor of this program
  // stays close-on-exec, and this program's copy is closed once the child
  // has started. The child's end is waited for as before (a stop is still
  // handled as below); news still in the pipe when it ends is delivered.
  StartResult runCommandLine(std::string_view line,
                             const ChildNewsListener& listener) override;
  // The program with no arguments, looked up on PATH when it has no slash.
  // A shell learns EXIT besides `exit` (see host_shell_start.h).
  StartResult runProgram(const std::string& program) override;

  // With `discard` on, the standard error of command lines goes to
  // /dev/null too, so a missing player's complaint never reaches the screen.
  void setDiscardCommandErrors(bool discard) {
    discardCommandErrors_ = discard;
  }

  // With `fallBack` on, a COMSPEC that cannot be found or may not be run
  // gives way to /bin/sh for command lines.
  void setFallBackToSystemShell(bool fallBack) {
    fallBackToSystemShell_ = fallBack;
  }

 private:
  StartResult run(const std::string& program,
                  const std::vector<std::string>& arguments, bool discardErrors,
                  const std::vector<std::string>& extraVariables,
                  const ChildNewsListener& listener);

  Environment& environment_;
  Handover handover_;
  std::string programFolder_;
  bool discardCommandErrors_ = false;
  bool fallBackToSystemShell_ = false;
};

// The command line with every redirection to the DOS null device ("> nul",
// ">>NUL", "2>nul", "< nul"; "nul" in any case, as a whole word) turned into
// one to /dev/null. Everything else is left as it is.
std::string rewriteNullDevice(std::string_view line);

// The child's PATH: `programFolder` first, then the inherited entries
// without those that mean the current directory (empty entries and ".").
// With no inherited PATH the usual system folders follow.
std::string childPath(const std::string& programFolder,
                      const std::optional<std::string>& inherited);

// The folder holding the running executable, or "" when it cannot be found.
std::string executableFolder();

}  // namespace platform

#endif  // PLATFORM_HOST_COMMAND_INTERPRETER_H_
