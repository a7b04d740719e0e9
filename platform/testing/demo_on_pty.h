// The demo program (testing/host_demo_main.cc) on a pseudo-terminal of the
// test's own, with TERM=xterm and standard output on /dev/null. The test
// plays the terminal: it sends bytes as keys, sees every byte the demo
// writes to the terminal, and answers the demo's cursor position questions
// or leaves them unanswered.
#ifndef PLATFORM_TESTING_DEMO_ON_PTY_H_
#define PLATFORM_TESTING_DEMO_ON_PTY_H_

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::testing {

class DemoOnPty {
 public:
  // `mode` is the demo's option ("--no-draw", "--silent-children"; empty:
  // drawn). A `cursorAnswer` other than empty is sent back for every
  // cursor position question the demo asks.
  DemoOnPty(const std::string& mode, std::string cursorAnswer = "")
      : cursorAnswer_(std::move(cursorAnswer)) {
    char pattern[] = "/tmp/demo_pty_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    result_ = dir_ + "/result";
    std::vector<std::string> arguments = {HOST_DEMO_PATH, result_};
    if (!mode.empty()) arguments.push_back(mode);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string term = "TERM=xterm";
    char* envp[] = {term.data(), nullptr};
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
  }
  ~DemoOnPty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  DemoOnPty(const DemoOnPty&) = delete;
  DemoOnPty& operator=(const DemoOnPty&) = delete;

  bool started() { return pid_ > 0 && waitForResult("pid ", 1); }

  std::string result() const {
    std::ifstream in(result_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // Every byte the demo has written to the terminal so far.
  const std::string& written() const { return written_; }

  static int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos;
         at += part.size()) {
      ++n;
    }
    return n;
  }
  // Real time on purpose: the demo runs on its own. Takes in what the demo
  // writes to the terminal meanwhile.
  bool waitForResult(const std::string& part, int times) {
    for (int waited = 0; waited < 5000; waited += 10) {
      if (count(result(), part) >= times) return true;
      takeWritten(10);
    }
    return count(result(), part) >= times;
  }
  // Sends "q", which ends the demo, and takes in everything it writes
  // until it has closed the terminal.
  bool finish() {
    if (!send("q")) return false;
    for (int waited = 0; waited < 5000; waited += 10) {
      if (!takeWritten(10)) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return true;
      }
    }
    return false;
  }
  bool send(const std::string& bytes) {
    return write(master_, bytes.data(), bytes.size()) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  // Takes in what the demo has written within `timeoutMs`; false once the
  // demo has closed its side of the terminal.
  bool takeWritten(int timeoutMs) {
    char buffer[4096];
    pollfd in{master_, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0) return true;
    if ((in.revents & POLLIN) == 0) return (in.revents & POLLHUP) == 0;
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    int questionsBefore = count(written_, "\033[6n");
    written_.append(buffer, static_cast<std::size_t>(n));
    if (cursorAnswer_.empty()) return true;
    for (int i = questionsBefore; i < count(written_, "\033[6n"); ++i) {
      send(cursorAnswer_);
    }
    return true;
  }

  std::string cursorAnswer_;
  std::string dir_, result_;
  std::string written_;
  int master_ = -1;
  pid_t pid_ = -1;
};

}  // namespace platform::testing

#endif  // PLATFORM_TESTING_DEMO_ON_PTY_H_
