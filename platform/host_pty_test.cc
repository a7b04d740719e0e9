// The host services in a real pseudo-terminal: a tmux pane runs the demo
// program, and the test looks at the pane, the demo's standard output, the
// keys it read and the terminal's modes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/host_shell_start.h"

namespace {

namespace fs = std::filesystem;
using platform::shellQuoted;

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Processor time (user + system) of a process in clock ticks.
long cpuTicks(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields after the name start at field 3; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

class PtyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed";
    }
    char pattern[] = "/tmp/host_pty_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A server of its own for every test: a server being shut down by the
    // previous test must not take the next one's session with it.
    static int serial = 0;
    socket_ = "felt-host-pty-" + std::to_string(getpid()) + "-" +
              std::to_string(++serial);
  }
  void TearDown() override {
    if (dir_.empty()) return;
    tmux("kill-server 2>/dev/null");
    fs::remove_all(dir_);
  }

  std::string tmux(const std::string& arguments) {
    return runCommand("tmux -f /dev/null -L " + socket_ + " " + arguments);
  }
  void startPane(int columns, int rows) {
    tmux("new-session -d -s t -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " sh");
  }
  // Types a shell command line into the pane.
  void type(const std::string& line) {
    tmux("send-keys -t t -l " + shellQuoted(line));
    tmux("send-keys -t t Enter");
  }
  void keys(const std::string& names) { tmux("send-keys -t t " + names); }
  std::string screen() { return tmux("capture-pane -p -t t"); }
  std::string format(const std::string& f) {
    std::string out = tmux("display-message -p -t t " + shellQuoted(f));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Real time on purpose: the pane runs on its own.
  bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  bool resultHas(const std::string& text) {
    return waitFor(
        [&] { return readFile(result()).find(text) != std::string::npos; });
  }
  bool screenHas(const std::string& text) {
    return waitFor([&] { return screen().find(text) != std::string::npos; });
  }
  pid_t demoPid() {
    if (!resultHas("pid ")) {
      ADD_FAILURE() << "the demo did not start; the pane shows:\n" << screen();
      return -1;
    }
    std::string r = readFile(result());
    return static_cast<pid_t>(std::stol(r.substr(r.find("pid ") + 4)));
  }
  std::string demoCommand(const std::string& arguments) {
    return shellQuoted(HOST_DEMO_PATH) + " " + shellQuoted(result()) +
           arguments;
  }
  std::string result() { return dir_ + "/result"; }
  std::string output() { return dir_ + "/stdout"; }
  std::string after() { return dir_ + "/stty-after"; }
  // The terminal's modes as `stty -a` prints them, read from outside.
  std::string paneModes() {
    return runCommand("stty -a -F " + format("#{pane_tty}"));
  }
  static bool canonicalWithEcho(const std::string& modes) {
    return modes.find(" icanon") != std::string::npos &&
           modes.find("-icanon") == std::string::npos &&
           modes.find(" echo ") != std::string::npos &&
           modes.find("-echo ") == std::string::npos;
  }

  std::string dir_;
  std::string socket_;
};

struct SignalCase {
  int signal;
  const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class DrawnScreenTest : public PtyTest,
                        public testing::WithParamInterface<SignalCase> {};

TEST_P(DrawnScreenTest, DrawsReadsKeysAndRestoresOnSignal) {
  startPane(100, 30);
  type("echo MARKER-BEFORE; " + demoCommand("") + " > " +
       shellQuoted(output()) + "; stty -a > " + shellQuoted(after()));
  pid_t pid = demoPid();
  ASSERT_GT(pid, 0);

  // The screen is drawn on the alternate screen with both lines; standard
  // output carries only the spoken line, with CR LF.
  ASSERT_TRUE(screenHas("Screen only line")) << screen();
  EXPECT_NE(screen().find("  Spoken line"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("MARKER-BEFORE"), std::string::npos) << screen();
  EXPECT_EQ(format("#{alternate_on}"), "1");
  EXPECT_FALSE(canonicalWithEcho(paneModes()));

  struct KeyCase {
    const char* tmuxName;
    const char* reported;
  };
  for (const KeyCase& k :
       {KeyCase{"F1", "key 00 3b"}, KeyCase{"Up", "key 00 48"},
        KeyCase{"Escape", "key 1b"}, KeyCase{"Enter", "key 0d"},
        KeyCase{"F12", "key 00 86"}, KeyCase{"y", "key 79"}}) {
    keys(k.tmuxName);
    EXPECT_TRUE(resultHas(k.reported)) << k.tmuxName << "\n"
                                       << readFile(result());
  }
  ASSERT_TRUE(screenHas("Key 79"));
  // Sequences for keys the PC did not have (Ctrl-Up, Shift-F1, an unknown
  // one) are dropped whole; none of them reads as Esc.
  for (const char* sequence :
       {"\\033[1;5A", "\\033[1;2P", "\\033[99~", "\\033[200;3x"}) {
    tmux("send-keys -t t \"$(printf '" + std::string(sequence) + "')\"");
  }
  keys("n");
  ASSERT_TRUE(resultHas("key 6e"));
  std::string r = readFile(result());
  EXPECT_EQ(r.substr(r.find("key 79")), "key 79\nkey 6e\n");

  ASSERT_EQ(kill(pid, GetParam().signal), 0);
  // The demo dies of the signal itself.
  ASSERT_TRUE(waitFor([&] { return kill(pid, 0) != 0; }));
  // Read from outside: a shell abandons the rest of its line after a child
  // killed by SIGINT, so the pane's own stty may not run.
  EXPECT_TRUE(canonicalWithEcho(paneModes())) << paneModes();
  EXPECT_TRUE(waitFor([&] { return format("#{alternate_on}") == "0"; }));
  EXPECT_EQ(format("#{cursor_flag}"), "1");
  EXPECT_TRUE(screenHas("MARKER-BEFORE")) << screen();
  EXPECT_EQ(readFile(output()), "Spoken line\r\nSecond spoken\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, DrawnScreenTest,
                         testing::Values(SignalCase{SIGTERM, "Term"},
                                         SignalCase{SIGHUP, "Hup"},
                                         SignalCase{SIGINT, "Int"}),
                         [](const testing::TestParamInfo<SignalCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(PtyTest, ChildGetsTheTerminalInItsNormalModeAndScreenComesBack) {
  startPane(100, 30);
  type(demoCommand("") + " > " + shellQuoted(output()));
  pid_t pid = demoPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(screenHas("Screen only line"));
  keys("c");
  ASSERT_TRUE(resultHas("child done"));
  EXPECT_TRUE(canonicalWithEcho(readFile(result() + ".child")))
      << readFile(result() + ".child");
  // Back in the program: its modes, its screen (what the child wrote on the
  // terminal is drawn over), its keys.
  EXPECT_TRUE(waitFor([&] {
    return screen().find("CHILD-WROTE-THIS") == std::string::npos;
  })) << screen();
  EXPECT_TRUE(screenHas("Key 63"));
  EXPECT_NE(screen().find("Screen only line"), std::string::npos);
  EXPECT_FALSE(canonicalWithEcho(paneModes()));
  keys("F2");
  EXPECT_TRUE(resultHas("key 00 3c"));

  // A signal while a child runs ends the child too.
  keys("s");
  ASSERT_TRUE(
      waitFor([&] { return !readFile(result() + ".sleeper").empty(); }));
  pid_t sleeper =
      static_cast<pid_t>(std::stol(readFile(result() + ".sleeper")));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(waitFor([&] { return kill(pid, 0) != 0; }));
  EXPECT_TRUE(waitFor([&] {
    // Gone, or a zombie waiting for the shell to reap it.
    std::string stat = readFile("/proc/" + std::to_string(sleeper) + "/stat");
    return stat.empty() || stat.find(") Z") != std::string::npos;
  }));
  EXPECT_TRUE(canonicalWithEcho(paneModes()));
  EXPECT_TRUE(waitFor([&] { return format("#{alternate_on}") == "0"; }));
}

// The game's children: what is typed while they run is not echoed over the
// drawn table, and a child that draws nothing leaves the screen as it is.
TEST_F(PtyTest, SilentChildGetsNoEchoAndTheScreenIsNotDrawnAgain) {
  startPane(100, 30);
  std::string bytes = dir_ + "/tty";
  type(demoCommand(" --silent-children") + " > " + shellQuoted(output()));
  ASSERT_GT(demoPid(), 0);
  ASSERT_TRUE(screenHas("Screen only line"));
  tmux("pipe-pane -o -t t " + shellQuoted("cat >> " + shellQuoted(bytes)));
  keys("w");
  ASSERT_TRUE(resultHas("child done"));
  std::string modes = readFile(result() + ".child");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find("-echo "), std::string::npos) << modes;
  keys("F2");
  ASSERT_TRUE(resultHas("key 00 3c"));
  ASSERT_TRUE(screenHas("Key 00 3c"));
  std::string sent = readFile(bytes);
  EXPECT_EQ(sent.find("Screen only line"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("\033[2J"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("\033[J"), std::string::npos) << sent;
  keys("q");
  EXPECT_TRUE(waitFor([&] { return format("#{alternate_on}") == "0"; }));
}

// A process's state letter from /proc (R, S, T, Z...), or 0 when gone.
char processState(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size()
             ? 0
             : stat[close + 2];
}

// The child runs in a process group of its own, which holds the terminal:
// Ctrl-Z stops it and then the program, so the shell has its terminal; `fg`
// brings both back, and the child still holds the terminal.
TEST_F(PtyTest, CtrlZDuringAChildStopsBothAndFgContinuesBoth) {
  startPane(100, 30);
  type(demoCommand("") + " > " + shellQuoted(output()));
  pid_t pid = demoPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(screenHas("Screen only line"));
  keys("s");
  ASSERT_TRUE(
      waitFor([&] { return !readFile(result() + ".sleeper").empty(); }));
  pid_t sleeper =
      static_cast<pid_t>(std::stol(readFile(result() + ".sleeper")));
  EXPECT_EQ(getpgid(sleeper), sleeper);
  EXPECT_NE(getpgid(pid), sleeper);

  keys("C-z");
  EXPECT_TRUE(waitFor([&] { return processState(pid) == 'T'; }))
      << processState(pid);
  EXPECT_TRUE(waitFor([&] { return canonicalWithEcho(paneModes()); }))
      << paneModes();
  EXPECT_EQ(processState(sleeper), 'T');
  type("fg");
  EXPECT_TRUE(waitFor([&] {
    return processState(pid) != 'T' && processState(sleeper) != 'T';
  })) << processState(pid)
      << processState(sleeper);
  // The child has the terminal again, in its modes.
  EXPECT_TRUE(waitFor([&] {
    return runCommand("ps -o tpgid= -p " + std::to_string(pid))
               .find(std::to_string(sleeper)) != std::string::npos;
  }));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(waitFor([&] { return kill(pid, 0) != 0; }));
  EXPECT_TRUE(waitFor([&] {
    char state = processState(sleeper);
    return state == 0 || state == 'Z';
  }));
  EXPECT_TRUE(canonicalWithEcho(paneModes()));
}

TEST_F(PtyTest, BellGoesToTheTerminalNeverToStandardOutput) {
  startPane(100, 30);
  tmux("set-option -g bell-action any");
  type(demoCommand("") + " > " + shellQuoted(output()));
  ASSERT_GT(demoPid(), 0);
  ASSERT_TRUE(screenHas("Screen only line"));
  EXPECT_EQ(format("#{window_bell_flag}"), "0");
  keys("b");
  ASSERT_TRUE(resultHas("key 62"));
  EXPECT_TRUE(waitFor([&] { return format("#{window_bell_flag}") == "1"; }));
  keys("q");
  EXPECT_TRUE(waitFor([&] { return format("#{alternate_on}") == "0"; }));
  EXPECT_EQ(readFile(output()), "Spoken line\r\nSecond spoken\r\n");
}

TEST_F(PtyTest, KeysWithoutDrawingLeaveTheTerminalAsItWas) {
  startPane(100, 30);
  type("echo MARKER-BEFORE; " + demoCommand(" --no-draw") + " > " +
       shellQuoted(output()) + "; stty -a > " + shellQuoted(after()));
  pid_t pid = demoPid();
  ASSERT_GT(pid, 0);
  // What the terminal showed stays visible while keys are read.
  EXPECT_NE(screen().find("MARKER-BEFORE"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("Screen only line"), std::string::npos) << screen();
  EXPECT_EQ(format("#{alternate_on}"), "0");
  EXPECT_FALSE(canonicalWithEcho(paneModes()));

  // Waiting for a key costs no processor time.
  long before = cpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long used = cpuTicks(pid) - before;
  EXPECT_GE(before, 0);
  EXPECT_LE(used, 2) << "clock ticks used while waiting 2 s";

  keys("Left");
  EXPECT_TRUE(resultHas("key 00 4b")) << readFile(result());
  keys("q");
  ASSERT_TRUE(waitFor([&] { return !readFile(after()).empty(); }));
  EXPECT_TRUE(canonicalWithEcho(readFile(after()))) << readFile(after());
  EXPECT_NE(screen().find("MARKER-BEFORE"), std::string::npos) << screen();
  EXPECT_EQ(readFile(output()), "Spoken line\r\nSecond spoken\r\n");
}

TEST_F(PtyTest, CtrlZGivesTheTerminalBackUntilContinued) {
  startPane(100, 30);
  type(demoCommand(" --no-draw") + " > " + shellQuoted(output()));
  pid_t pid = demoPid();
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(canonicalWithEcho(paneModes()));
  keys("C-z");
  EXPECT_TRUE(waitFor([&] { return canonicalWithEcho(paneModes()); }))
      << paneModes();
  type("fg");
  EXPECT_TRUE(waitFor([&] { return !canonicalWithEcho(paneModes()); }));
  keys("Home");
  EXPECT_TRUE(resultHas("key 00 47"));
  keys("q");
  EXPECT_TRUE(waitFor([&] { return kill(pid, 0) != 0; }));
}

TEST_F(PtyTest, ScreenReaderModeGivesTheTerminalOnlyTheConsoleStream) {
  startPane(100, 30);
  type("FELTHAND_SCREEN_READER=1 " + demoCommand("") + "; echo EXIT-$?");
  ASSERT_GT(demoPid(), 0);
  ASSERT_TRUE(screenHas("Second spoken"));
  // Exactly the console stream: each spoken line once, nothing else.
  std::string shown = screen();
  for (const char* line : {"Spoken line", "Second spoken"}) {
    EXPECT_EQ(shown.find(line), shown.rfind(line)) << shown;
  }
  EXPECT_EQ(shown.find("Screen only line"), std::string::npos) << shown;
  EXPECT_EQ(format("#{alternate_on}"), "0");
  keys("F1");
  EXPECT_TRUE(resultHas("key 00 3b"));
  keys("q");
  EXPECT_TRUE(screenHas("EXIT-0"));

  // Standard output sent elsewhere: the terminal still hears every line.
  fs::remove(result());
  type("clear; FELTHAND_SCREEN_READER=1 " + demoCommand("") + " > " +
       shellQuoted(output()) + "; echo EXIT-$?");
  ASSERT_GT(demoPid(), 0);
  EXPECT_TRUE(screenHas("Spoken line"));
  keys("q");
  EXPECT_TRUE(screenHas("EXIT-0"));
  EXPECT_EQ(readFile(output()), "Spoken line\r\nSecond spoken\r\n");
}

// A screen reader follows what reaches the terminal: in screen-reader mode
// that is lines and nothing else, around children too, from start to end.
// Keys decode without the keypad's transmit mode, in which the terminal
// sends the cursor keys' other sequences.
TEST_F(PtyTest, ScreenReaderModeSendsOnlyLinesAndKeysStillDecode) {
  startPane(100, 30);
  std::string bytes = dir_ + "/tty";
  type("clear");
  ASSERT_TRUE(
      waitFor([&] { return screen().find("clear") == std::string::npos; }));
  tmux("pipe-pane -o -t t " + shellQuoted("cat >> " + shellQuoted(bytes)));
  type("FELTHAND_SCREEN_READER=1 " + demoCommand("") + " > /dev/null");
  ASSERT_GT(demoPid(), 0);
  ASSERT_TRUE(screenHas("Second spoken"));
  EXPECT_EQ(format("#{keypad_cursor_flag}"), "0");
  struct KeyCase {
    const char* tmuxName;
    const char* reported;
  };
  const KeyCase cases[] = {
      {"F1", "key 00 3b"},  {"F5", "key 00 3f"},   {"F12", "key 00 86"},
      {"Up", "key 00 48"},  {"Left", "key 00 4b"}, {"Home", "key 00 47"},
      {"End", "key 00 4f"}, {"DC", "key 00 53"},   {"NPage", "key 00 51"},
      {"w", "child done"},  {"Down", "key 00 50"}, {"Escape", "key 1b"},
  };
  for (const KeyCase& k : cases) {
    keys(k.tmuxName);
    EXPECT_TRUE(resultHas(k.reported)) << k.tmuxName << "\n"
                                       << readFile(result());
  }
  keys("q");
  ASSERT_TRUE(waitFor([&] { return kill(demoPid(), 0) != 0; }));
  tmux("pipe-pane -t t");
  std::string sent = readFile(bytes);
  EXPECT_NE(sent.find("Spoken line"), std::string::npos) << sent;
  EXPECT_EQ(sent.find('\033'), std::string::npos) << sent;
}

TEST_F(PtyTest, StandardOutputOnTheDrawnTerminalIsShownOnlyThroughTheScreen) {
  startPane(100, 30);
  type("clear; " + demoCommand("") + "; echo EXIT-$?");
  ASSERT_GT(demoPid(), 0);
  ASSERT_TRUE(screenHas("Screen only line"));
  // Once, at their places on the screen.
  ASSERT_TRUE(screenHas("Second spoken"));
  std::string shown = screen();
  for (const char* line : {"Spoken line", "Second spoken"}) {
    EXPECT_EQ(shown.find(line), shown.rfind(line)) << shown;
  }
  EXPECT_NE(shown.find("\n\n  Spoken line"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n\n  Second spoken"), std::string::npos) << shown;
  keys("q");
  ASSERT_TRUE(screenHas("EXIT-0"));
  // Nothing was written to the terminal's own screen behind the drawing.
  EXPECT_EQ(screen().find("Spoken line"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("Second spoken"), std::string::npos) << screen();
}

TEST_F(PtyTest, SmallTerminalShowsWhatFits) {
  startPane(12, 6);
  type(demoCommand("") + " > " + shellQuoted(output()));
  ASSERT_GT(demoPid(), 0);
  ASSERT_TRUE(screenHas("  Spoken lin")) << screen();
  EXPECT_NE(screen().find("  Screen onl"), std::string::npos) << screen();
  keys("Down");
  EXPECT_TRUE(resultHas("key 00 50"));
  keys("q");
  EXPECT_TRUE(waitFor([&] { return format("#{alternate_on}") == "0"; }));
}

}  // namespace
