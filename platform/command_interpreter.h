// The command interpreter service.
#ifndef PLATFORM_COMMAND_INTERPRETER_H_
#define PLATFORM_COMMAND_INTERPRETER_H_

#include <string>
#include <string_view>

#include "platform/child_news.h"

namespace platform {

struct StartResult {
  enum Kind {
    kStarted,      // the program ran and has ended (its status is not kept)
    kOutOfMemory,  // the host had no memory to start it (ENOMEM, EAGAIN)
    kFailed,       // any other failure to start it
  };
  Kind kind = kStarted;
  int hostError = 0;  // errno of the failed start
};

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;

  // Runs one command line through the interpreter and waits for it: the
  // program named by COMSPEC when set, else /bin/sh, as `-c LINE`. A
  // redirection to the DOS null device `nul` goes to /dev/null. The folder of
  // the running program comes first on the child's PATH. The terminal is
  // handed to the child in its normal mode and taken back afterwards.
  // With a `listener`, the child gets a pipe for its news (see
  // child_news.h) and each news line it writes reaches the listener while
  // the child runs, on the calling thread; without one, no pipe.
  virtual StartResult runCommandLine(std::string_view line,
                                     const ChildNewsListener& listener) = 0;

  // Starts `program` (a path, or a name looked up on PATH) with no arguments
  // and waits for it, with the terminal handed over as above. A shell
  // started this way ends on EXIT too, as the DOS shell did.
  virtual StartResult runProgram(const std::string& program) = 0;
};

}  // namespace platform

#endif  // PLATFORM_COMMAND_INTERPRETER_H_
