// How a shell that the user types in is started, so that EXIT ends it.
//
// The wave player's S key tells the user to type "EXIT" to come back, as
// the DOS shell took it. A Linux shell takes only `exit`; here the shell
// learns EXIT as well, on top of the user's own start-up files.
#ifndef PLATFORM_HOST_SHELL_START_H_
#define PLATFORM_HOST_SHELL_START_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ShellStart {
 public:
  // For the shell program `shell` (a path or a name), given the ENV the
  // user has set, if any.
  ShellStart(const std::string& shell, const std::optional<std::string>& env);
  ~ShellStart();
  ShellStart(const ShellStart&) = delete;
  ShellStart& operator=(const ShellStart&) = delete;

  // The arguments after the program name.
  const std::vector<std::string>& arguments() const { return arguments_; }
  // NAME=VALUE entries to add to the shell's environment, in place of
  // those of the same names.
  const std::vector<std::string>& variables() const { return variables_; }

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> variables_;
  int startupFile_ = -1;  // the ENV file given to a POSIX sh; -1: none
};

// `text` in single quotes for sh, each quote in it closed and reopened.
std::string shellQuoted(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_HOST_SHELL_START_H_
