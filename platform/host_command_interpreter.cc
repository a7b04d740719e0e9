#include "platform/host_command_interpreter.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// Hands this program's terminal back to the shell when the child was
// stopped by Ctrl-Z (see waitForChild), then continues the child's group.
void continueStopped(pid_t pid, int status, int terminal,
                     const std::function<int()>& rehand) {
  if (terminal >= 0 && WSTOPSIG(status) == SIGTSTP) {
    setForeground(terminal, getpgrp());
    static_cast<void>(raise(SIGTSTP));
    if (rehand) rehand();
    setForeground(terminal, pid);
  }
  kill(-pid, SIGCONT);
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
    continueStopped(pid, status, terminal, rehand);
  }
}

// What the two helpers of waitWithNews hand to the waiting thread, in the
// order it happened. Owned by the helpers as well, so that whichever ends
// last frees it.
struct ChildEvents {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<ChildNews> news;
  std::deque<int> statuses;  // from waitpid
};

// Cuts what the pipe brings into lines. A line longer than kLongestNewsLine
// is dropped whole, and a line of an unknown kind is passed over.
class NewsLines {
 public:
  template <typename Take>
  void add(const char* bytes, std::size_t size, const Take& take) {
    for (std::size_t i = 0; i < size; ++i) {
      char c = bytes[i];
      if (c != '\n') {
        if (line_.size() < kLongestNewsLine - 1) {
          line_ += c;
        } else {
          overlong_ = true;
        }
        continue;
      }
      std::optional<ChildNews> news;
      if (!overlong_) news = parseNewsLine(line_);
      line_.clear();
      overlong_ = false;
      if (news) take(std::move(*news));
    }
  }

 private:
  std::string line_;
  bool overlong_ = false;
};

// Reads the news pipe until every writer has closed it, or until `quit`
// is readable (the child has ended: what is in the pipe by then is read,
// and a grandchild that still holds it open is not waited for).
void readNews(int newsFd, int quit,
              const std::shared_ptr<ChildEvents>& events) {
  NewsLines lines;
  auto take = [&events](ChildNews news) {
    std::lock_guard<std::mutex> held(events->lock);
    events->news.push_back(std::move(news));
    events->changed.notify_one();
  };
  auto readNow = [&] {
    char chunk[512];
    for (;;) {
      ssize_t n = read(newsFd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0 ? false : (errno == EAGAIN);
      lines.add(chunk, static_cast<std::size_t>(n), take);
    }
  };
  for (;;) {
    pollfd watched[2] = {{newsFd, POLLIN, 0}, {quit, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0 && !readNow()) return;
    if (watched[1].revents != 0) {
      readNow();
      return;
    }
  }
}

// Passes each change of the child (a stop, its end) on, until its end.
void watchChild(pid_t pid, const std::shared_ptr<ChildEvents>& events) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    // Reaped elsewhere (the signal thread ends the child's group on the
    // way out): nothing more will come.
    if (done < 0) status = 0;
    {
      std::lock_guard<std::mutex> held(events->lock);
      events->statuses.push_back(status);
      events->changed.notify_one();
    }
    if (done < 0 || !WIFSTOPPED(status)) return;
  }
}

// Wakes the news reader. Should the write fail, a byte already waiting in
// the pipe wakes it as well.
void wakeReader(int quit) {
  [[maybe_unused]] ssize_t written = write(quit, "", 1);
}

// waitForChild, with the child's news delivered to `listener` meanwhile on
// this thread. Two helpers do the waiting in the kernel: one for the
// child's changes (a stop never wakes a poll on the process itself), one
// reading the pipe; this thread sleeps until either has something, so
// that it never looks like a program waiting in poll for its keys.
void waitWithNews(pid_t pid, int terminal, const std::function<int()>& rehand,
                  int newsFd, const ChildNewsListener& listener) {
  auto events = std::make_shared<ChildEvents>();
  int quit[2];
  if (pipe2(quit, O_CLOEXEC) != 0) {
    waitForChild(pid, terminal, rehand);
    return;
  }
  std::thread reader;
  std::thread waiter;
  try {
    reader = std::thread(readNews, newsFd, quit[0], events);
    waiter = std::thread(watchChild, pid, events);
  } catch (const std::system_error&) {
    // Without its helpers the news is lost, but the child is waited for.
    waitForChild(pid, terminal, rehand);
    if (reader.joinable()) {
      wakeReader(quit[1]);
      reader.join();
    }
    close(quit[0]);
    close(quit[1]);
    return;
  }
  std::exception_ptr failure;
  auto deliver = [&](std::deque<ChildNews>& news) {
    for (const ChildNews& n : news) {
      if (failure) break;
      try {
        listener(n);
      } catch (...) {
        // The child is still waited for; the failure comes out after.
        failure = std::current_exception();
      }
    }
  };
  for (bool ended = false; !ended;) {
    std::deque<ChildNews> news;
    std::deque<int> statuses;
    {
      std::unique_lock<std::mutex> held(events->lock);
      events->changed.wait(held, [&] {
        return !events->news.empty() || !events->statuses.empty();
      });
      news.swap(events->news);
      statuses.swap(events->statuses);
    }
    deliver(news);
    for (int status : statuses) {
      if (!WIFSTOPPED(status)) {
        ended = true;
        break;
      }
      continueStopped(pid, status, terminal, rehand);
    }
  }
  waiter.join();
  wakeReader(quit[1]);
  reader.join();
  close(quit[0]);
  close(quit[1]);
  // What the child wrote just before it ended.
  deliver(events->news);
  if (failure) std::rethrow_exception(failure);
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

StartResult HostCommandInterpreter::runCommandLine(
    std::string_view line, const ChildNewsListener& listener) {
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
      run(shell, {shell, "-c", command}, discardCommandErrors_, {}, listener);
  bool missing = result.kind == StartResult::kFailed &&
                 (result.hostError == ENOENT || result.hostError == EACCES ||
                  result.hostError == ENOTDIR);
  if (missing && fallBackToSystemShell_ && shell != "/bin/sh") {
    result = run("/bin/sh", {"/bin/sh", "-c", command}, discardCommandErrors_,
                 {}, listener);
  }
  return result;
}

StartResult HostCommandInterpreter::runProgram(const std::string& program) {
  ShellStart start(program, environment_.get("ENV"));
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), start.arguments().begin(),
                   start.arguments().end());
  return run(program, arguments, false, start.variables(), {});
}

StartResult HostCommandInterpreter::run(
    const std::string& program, const std::vector<std::string>& arguments,
    bool discardErrors, const std::vector<std::string>& extraVariables,
    const ChildNewsListener& listener) {
  const std::string newsEntry = std::string(kChildNewsVariable) + "=";
  // A news pipe named in this program's own environment is not the
  // child's: only the one made here is passed on.
  auto replaced = [&](std::string_view entry) {
    if (entry.substr(0, 5) == "PATH=") return true;
    if (entry.substr(0, newsEntry.size()) == newsEntry) return true;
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
  // Both ends close-on-exec; the write end is opened to the child alone by
  // the spawn's own dup2 onto itself. Without a pipe the child simply has
  // no news to give.
  int news[2] = {-1, -1};
  if (listener && pipe2(news, O_CLOEXEC | O_NONBLOCK) == 0) {
    // The child's writes are its own to make non-blocking.
    fcntl(news[1], F_SETFL, fcntl(news[1], F_GETFL) & ~O_NONBLOCK);
    variables.push_back(newsEntry + std::to_string(news[1]));
  }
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
  if (news[1] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, news[1], news[1]);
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
  if (news[1] >= 0) close(news[1]);
  StartResult result;
  if (error != 0) {
    result.kind = (error == ENOMEM || error == EAGAIN)
                      ? StartResult::kOutOfMemory
                      : StartResult::kFailed;
    result.hostError = error;
  } else if (news[0] >= 0) {
    try {
      waitWithNews(pid, terminal, handover_.release, news[0], listener);
    } catch (...) {
      close(news[0]);
      host_signals::forgetChild();
      if (terminal >= 0) setForeground(terminal, getpgrp());
      if (handover_.reclaim) handover_.reclaim();
      throw;
    }
    host_signals::forgetChild();
  } else {
    waitForChild(pid, terminal, handover_.release);
    host_signals::forgetChild();
  }
  if (news[0] >= 0) close(news[0]);
  if (terminal >= 0) setForeground(terminal, getpgrp());
  if (handover_.reclaim) handover_.reclaim();
  return result;
}

}  // namespace platform
