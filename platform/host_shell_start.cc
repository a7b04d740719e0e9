#include "platform/host_shell_start.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string_view>

#include "platform/host_console_channel.h"

namespace platform {
namespace {

// The body of EXIT: what `exit` does, arguments and all.
constexpr char kExitBody[] = "() { exit \"$@\"; }";

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shells that read the file ENV names when interactive and have no default
// of their own for it (bash run as sh does so too).
bool readsEnv(const std::string& name) {
  return name == "sh" || name == "dash" || name == "ash" || name == "posh";
}

bool isBash(const std::string& name) { return name == "bash"; }

// The start-up file a POSIX sh reads through ENV: it defines EXIT, puts the
// user's ENV back and reads the file that names, as the shell would have.
std::string shellStartupText(const std::optional<std::string>& env) {
  std::string text = std::string("EXIT") + kExitBody + "\n";
  if (!env.has_value()) return text + "unset ENV\n";
  // The shell expands ENV before reading the file it names; so do we.
  return text + "ENV=" + shellQuoted(*env) +
         "\n"
         "export ENV\n"
         "eval \"sndout_env=\\\"$ENV\\\"\"\n"
         "[ -n \"$sndout_env\" ] && [ -r \"$sndout_env\" ] && . "
         "\"$sndout_env\"\n"
         "unset sndout_env\n";
}

}  // namespace

ShellStart::ShellStart(const std::string& shell,
                       const std::optional<std::string>& env) {
  // bash takes functions from the environment, whatever files it reads: its
  // own start-up (~/.bashrc) is left as it is.
  variables_.push_back(std::string("BASH_FUNC_EXIT%%=") + kExitBody);
  std::string name = baseName(shell);
  // Under the game the player's output goes to /dev/null, its errors too,
  // and a shell that sees no terminal there would neither prompt nor read
  // its start-up files: it is told that a user types to it.
  if (readsEnv(name) || isBash(name)) arguments_.push_back("-i");
  if (!readsEnv(name)) return;
  // A file in memory, passed as an open descriptor, that no crash can leave
  // behind. It is closed here once the shell has been started; the shell
  // keeps its own copy of the descriptor.
  startupFile_ = memfd_create("sndout-shell-start", 0);
  if (startupFile_ < 0) return;
  if (!writeFully(startupFile_, shellStartupText(env)).isOk()) {
    close(startupFile_);
    startupFile_ = -1;
    return;
  }
  variables_.push_back("ENV=/dev/fd/" + std::to_string(startupFile_));
}

ShellStart::~ShellStart() {
  if (startupFile_ >= 0) close(startupFile_);
}

std::string shellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace platform
