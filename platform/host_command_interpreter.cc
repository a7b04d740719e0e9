#include "platform/host_command_interpreter.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <initializer_list>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/host_shell_start.h"
#include "platform/host_signals.h"

extern char** environ;

namespace platform {
namespace {

bool endsWord(std::string_view line, std::size_t at) {
  if (at >= line.size()) return true;
  switch (line[at]) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case ';':
    case '|':
    case '&':
    case '<':
    case '>':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

// Sets the terminal's foreground process group. From the background that
// raises SIGTTOU unless it is held back.
void setForeground(int terminal, pid_t group) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(terminal, group);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Waits until `pid` has ended. Ctrl-Z stops only the child's group, which
// holds the terminal: this program then stops too, so that the shell gets
// its terminal back, and when continued hands the terminal to the child
// again (`rehand` puts back the child's modes) and continues it. A child
// stopped any other way is continued at once.
void waitForChild(pid_t pid, int terminal, const std::function<int()>& rehand) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WUNTRACED);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!WIFSTOPPED(status)) return;
    if (terminal >= 0 && WSTOPSIG(status) == SIGTSTP) {
      setForeground(terminal, getpgrp());
      static_cast<void>(raise(SIGTSTP));
      if (rehand) rehand();
      setForeground(terminal, pid);
    }
    kill(-pid, SIGCONT);
  }
}

bool runsUnchanged(std::string_view line) {
  // The line reaches the shell as a C string, which a NUL would cut short,
  // and as one line, which a line end would split.
  for (char c : line) {
    auto code = static_cast<unsigned char>(c);
    if ((code < 0x20 && c != '\t') || code == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string rewriteNullDevice(std::string_view line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    out += c;
    ++i;
    if (c != '>' && c != '<') continue;
    if (c == '>' && i < line.size() && line[i] == '>') out += line[i++];
    std::size_t j = i;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    if (j + 3 <= line.size() && lowerAscii(line[j]) == 'n' &&
        lowerAscii(line[j + 1]) == 'u' && lowerAscii(line[j + 2]) == 'l' &&
        endsWord(line, j + 3)) {
      out.append(line.substr(i, j - i));
      out += "/dev/null";
      i = j + 3;
    }
  }
  return out;
}

std::string childPath(const std::string& programFolder,
                      const std::optional<std::string>& inherited) {
  std::string rest =
      inherited.has_value() ? *inherited : "/usr/local/bin:/usr/bin:/bin";
  std::string path = programFolder;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string entry = rest.substr(start, end - start);
    if (!entry.empty() && entry != ".") {
      if (!path.empty()) path += ':';
      path += entry;
    }
    start = end + 1;
  }
  return path;
}

std::string executableFolder() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string exe(buffer, static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

HostCommandInterpreter::HostCommandInterpreter(Environment& environment,
                                               Handover handover,
                                               std::string programFolder)
    : environment_(environment),
      handover_(std::move(handover)),
      programFolder_(std::move(programFolder)) {}

StartResult HostCommandInterpreter::runCommandLine(std::string_view line) {
  if (!runsUnchanged(line)) {
    StartResult refused;
    refused.kind = StartResult::kFailed;
    refused.hostError = EINVAL;
    return refused;
  }
  std::optional<std::string> comspec = environment_.get("COMSPEC");
  std::string shell =
      comspec.has_value() && !comspec->empty() ? *comspec : "/bin/sh";
  std::string command = rewriteNullDevice(line);
  StartResult result =
      run(shell, {shell, "-c", command}, discardCommandErrors_, {});
  bool missing = result.kind == StartResult::kFailed &&
                 (result.hostError == ENOENT || result.hostError == EACCES ||
                  result.hostError == ENOTDIR);
  if (missing && fallBackToSystemShell_ && shell != "/bin/sh") {
    result =
        run("/bin/sh", {"/bin/sh", "-c", command}, discardCommandErrors_, {});
  }
  return result;
}

StartResult HostCommandInterpreter::runProgram(const std::string& program) {
  ShellStart start(program, environment_.get("ENV"));
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), start.arguments().begin(),
                   start.arguments().end());
  return run(program, arguments, false, start.variables());
}

StartResult HostCommandInterpreter::run(
    const std::string& program, const std::vector<std::string>& arguments,
    bool discardErrors, const std::vector<std::string>& extraVariables) {
  auto replaced = [&](std::string_view entry) {
    if (entry.substr(0, 5) == "PATH=") return true;
    for (const std::string& extra : extraVariables) {
      std::string_view name(extra.data(), extra.find('=') + 1);
      if (entry.substr(0, name.size()) == name) return true;
    }
    return false;
  };
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) {
    std::string_view entry(*v);
    if (!replaced(entry)) variables.emplace_back(entry);
  }
  variables.insert(variables.end(), extraVariables.begin(),
                   extraVariables.end());
  variables.push_back("PATH=" +
                      childPath(programFolder_, environment_.get("PATH")));
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argumentCopies = arguments;
  std::vector<char*> argv;
  for (std::string& a : argumentCopies) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child starts with every signal at its default action and none
  // blocked, whatever this program does with them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGWINCH})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (discardErrors) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }

  int terminal = handover_.release ? handover_.release() : -1;
  // The child leads a process group of its own, so that the player a shell
  // starts is ended with it; that group takes the terminal's foreground
  // before the program starts, so that it can read keys at once.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETPGROUP);
  if (terminal >= 0) {
    posix_spawn_file_actions_addtcsetpgrp_np(&actions, terminal);
  }
  pid_t pid = 0;
  int error = 0;
  host_signals::startChild([&] {
    error = program.find('/') != std::string::npos
                ? posix_spawn(&pid, program.c_str(), &actions, &attributes,
                              argv.data(), envp.data())
                : posix_spawnp(&pid, program.c_str(), &actions, &attributes,
                               argv.data(), envp.data());
    return error == 0 ? pid : 0;
  });
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  StartResult result;
  if (error != 0) {
    result.kind = (error == ENOMEM || error == EAGAIN)
                      ? StartResult::kOutOfMemory
                      : StartResult::kFailed;
    result.hostError = error;
  } else {
    waitForChild(pid, terminal, handover_.release);
    host_signals::forgetChild();
  }
  if (terminal >= 0) setForeground(terminal, getpgrp());
  if (handover_.reclaim) handover_.reclaim();
  return result;
}

}  // namespace platform
