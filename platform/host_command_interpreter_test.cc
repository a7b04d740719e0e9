/*
 * Checks the host command interpreter from outside: the helpers rewriteNullDevice and childPath
 * against tables of input and expected output, executableFolder against the test binary's own
 * location, and then real child processes run in a scratch folder. Each fixture test builds an
 * interpreter through make(), whose hand-over callbacks only record "release" and "reclaim" in
 * call order, and reads back what the child wrote through slurp(). MapEnvironment lets a test set
 * PATH or COMSPEC for the interpreter without touching the process environment. The news tests
 * pass a listener and have the shell print lines to the descriptor the news variable names.
 */
#include "platform/host_command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The last rows are near misses that must stay untouched: "nul" inside a file name, a longer word,
// a path ending in nul, nul with no redirection before it, and a redirection with no target or a
// shorter one.
TEST(RewriteNullDeviceTest, SendsNulRedirectionsToDevNull) {
  struct Case {
    std::string line;
    std::string rewritten;
  };
  const Case cases[] = {
      {"sndout /q deal.wav > nul", "sndout /q deal.wav > /dev/null"},
      {"sndout /q deal.wav > NUL", "sndout /q deal.wav > /dev/null"},
      {"play x.wav >Nul", "play x.wav >/dev/null"},
      {"play x.wav >> nul", "play x.wav >> /dev/null"},
      {"play x.wav 2>nul", "play x.wav 2>/dev/null"},
      {"play x.wav < nul", "play x.wav < /dev/null"},
      {"a > nul; b > nul", "a > /dev/null; b > /dev/null"},
      {"a >\tnul|b", "a >\t/dev/null|b"},
      // Not the null device: other names, or "nul" as part of a word.
      {"play nul.wav", "play nul.wav"},
      {"play > nul.wav", "play > nul.wav"},
      {"play > null", "play > null"},
      {"play > nulx", "play > nulx"},
      {"play > ./nul", "play > ./nul"},
      {"echo nul", "echo nul"},
      {"play >", "play >"},
      {"play > nu", "play > nu"},
      {"", ""},
  };
  // The streamed line names the failing row, since a table loop reports no index.
  for (const Case& c : cases) {
    EXPECT_EQ(rewriteNullDevice(c.line), c.rewritten) << c.line;
  }
}

// Rows cover entries meaning the current directory ("." and empty entries at the start, middle and
// end) and an unset PATH; e.g. "/opt/game" with ".:/usr/bin::/bin:" gives
// "/opt/game:/usr/bin:/bin".
TEST(ChildPathTest, ProgramFolderFirstAndNoCurrentDirectory) {
  struct Case {
    std::string folder;
    std::optional<std::string> inherited;
    std::string path;
  };
  // The second row shows that a set but empty PATH counts as inherited: no system folders are
  // added, only the program folder remains.
  const Case cases[] = {
      {"/opt/game", "/usr/bin:/bin", "/opt/game:/usr/bin:/bin"},
      {"/opt/game", "", "/opt/game"},
      {"/opt/game", ".:/usr/bin::/bin:", "/opt/game:/usr/bin:/bin"},
      {"/opt/game", ":/usr/bin", "/opt/game:/usr/bin"},
      {"/opt/game", std::nullopt, "/opt/game:/usr/local/bin:/usr/bin:/bin"},
      {"", "/usr/bin:.:/bin", "/usr/bin:/bin"},
      {"", std::nullopt, "/usr/local/bin:/usr/bin:/bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(childPath(c.folder, c.inherited), c.path)
        << c.folder << " + " << c.inherited.value_or("(unset)");
  }
}

// Depends on the test binary being named host_command_interpreter_test; renaming the build target
// fails this test.
TEST(ExecutableFolderTest, IsTheFolderOfThisTest) {
  std::string folder = executableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) /
                                      "host_command_interpreter_test"));
}

// Names set in `values` win; any other name falls through to the real process environment, so a
// test can override a variable but cannot make a really set one look unset.
class MapEnvironment : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) override {
    auto it = values.find(name);
    if (it != values.end()) return it->second;
    const char* real = std::getenv(name.c_str());
    if (real == nullptr) return std::nullopt;
    return std::string(real);
  }
  std::map<std::string, std::string> values;
};

// Runs commands in a scratch folder and records the terminal hand-over.
class HostCommandInterpreterTest : public testing::Test {
 protected:
  // mkdtemp fills in the X's in place, so `pattern` holds the new folder's name afterwards; moving
  // the working directory into it makes relative names in command lines, such as out.txt, land
  // there.
  void SetUp() override {
    char pattern[] = "/tmp/host_interp_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // The old working directory is restored first so the scratch folder is not the current one while
  // it is removed.
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(dir_);
  }
  // The folder need not exist; it only shows up as the first PATH entry. release returns -1, so no
  // terminal's foreground is given to the child during tests.
  HostCommandInterpreter make(std::string folder = "/opt/felt") {
    HostCommandInterpreter::Handover handover;
    handover.release = [this] {
      events_.push_back("release");
      return -1;
    };
    handover.reclaim = [this] { events_.push_back("reclaim"); };
    return HostCommandInterpreter(env_, handover, folder);
  }
  // A missing file reads as an empty string rather than failing, so absent output shows up as a
  // plain mismatch.
  std::string slurp(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::filesystem::path oldCwd_;
  MapEnvironment env_;
  std::vector<std::string> events_;
};

// An unrewritten "> NUL" would create a file called NUL in the scratch folder, so its absence
// shows the rewrite reached the shell.
TEST_F(HostCommandInterpreterTest, RunsLineThroughShellWithNulRewritten) {
  auto interpreter = make();
  StartResult result =
      interpreter.runCommandLine("echo spoken > NUL; echo kept > out.txt", {});
  EXPECT_EQ(result.kind, StartResult::kStarted);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/NUL"));
  EXPECT_EQ(slurp("out.txt"), "kept\n");
  EXPECT_EQ(events_, (std::vector<std::string>{"release", "reclaim"}));
}

// The inherited "." is dropped and the folder given to make() comes first, so the shell sees
// "/opt/felt:/usr/bin:/bin".
TEST_F(HostCommandInterpreterTest, ChildPathStartsWithProgramFolder) {
  env_.values["PATH"] = ".:/usr/bin:/bin";
  auto interpreter = make("/opt/felt");
  interpreter.runCommandLine("printf %s \"$PATH\" > path.txt", {});
  EXPECT_EQ(slurp("path.txt"), "/opt/felt:/usr/bin:/bin");
}

// $$ is the shell's own process id, so readlink shows where that shell's standard error points;
// only after setDiscardCommandErrors(true) must it be /dev/null.
TEST_F(HostCommandInterpreterTest, ErrorOutputOfLinesCanBeDiscarded) {
  auto interpreter = make();
  interpreter.runCommandLine("readlink /proc/$$/fd/2 > kept.txt", {});
  interpreter.setDiscardCommandErrors(true);
  interpreter.runCommandLine("readlink /proc/$$/fd/2 > discarded.txt", {});
  EXPECT_NE(slurp("kept.txt"), "/dev/null\n");
  EXPECT_EQ(slurp("discarded.txt"), "/dev/null\n");
}

// The same interpreter fails with the missing COMSPEC and nothing runs, then succeeds once
// fall-back is on, so the setting takes effect on later calls.
TEST_F(HostCommandInterpreterTest, MissingComspecCanGiveWayToTheSystemShell) {
  env_.values["COMSPEC"] = "/nonexistent/command.com";
  auto interpreter = make();
  EXPECT_EQ(interpreter.runCommandLine("echo no > a.txt", {}).kind,
            StartResult::kFailed);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/a.txt"));
  interpreter.setFallBackToSystemShell(true);
  EXPECT_EQ(interpreter.runCommandLine("echo yes > b.txt", {}).kind,
            StartResult::kStarted);
  EXPECT_EQ(slurp("b.txt"), "yes\n");
}

// A nonzero exit status still counts as started, since the status is not kept.
TEST_F(HostCommandInterpreterTest, ExitStatusIsNotAFailure) {
  auto interpreter = make();
  EXPECT_EQ(interpreter.runCommandLine("exit 3", {}).kind,
            StartResult::kStarted);
}

// The host takes a command as a C string: a NUL would cut it short, and the
// shell would run what is left (the redirection to the null device lost
// with the rest). Control characters have no place in a command line
// either. Such a line is refused whole, and nothing runs.
TEST_F(HostCommandInterpreterTest, ALineWithControlCharactersIsRefusedWhole) {
  struct Case {
    std::string line;
    bool runs;
  };
  // Passing 29 to the string constructor keeps the NUL and what follows it; the literal alone
  // would end at the NUL. Only the Tab row and the row with bytes above 0x7f run; DEL (0x7f) is
  // refused like the bytes below 0x20.
  const Case cases[] = {
      {std::string("echo ran > ran.txt\0; echo cut", 29), false},
      {std::string("\0", 1) + "echo ran > ran.txt", false},
      {"echo ran > ran.txt\r", false},
      {"echo ran > ran.txt\n", false},
      {"echo ran\x1b[2J > ran.txt", false},
      {"echo ran\x01 > ran.txt", false},
      {"echo ran\x7f > ran.txt", false},
      {"echo\tran > ran.txt", true},
      {"echo r\xc3\xa9n > ran.txt", true},
  };
  for (const Case& c : cases) {
    // Each row starts with no ran.txt, no recorded events and a fresh interpreter, so nothing left
    // by an earlier row can make it pass.
    std::filesystem::remove(dir_ + "/ran.txt");
    events_.clear();
    auto interpreter = make();
    StartResult result = interpreter.runCommandLine(c.line, {});
    // Bytes below 0x20 are shown as '^' so a failure message stays on one line and sends no
    // control sequence to the terminal.
    std::string shown = c.line;
    for (char& ch : shown) {
      if (static_cast<unsigned char>(ch) < 0x20) ch = '^';
    }
    EXPECT_EQ(std::filesystem::exists(dir_ + "/ran.txt"), c.runs) << shown;
    if (c.runs) {
      EXPECT_EQ(result.kind, StartResult::kStarted) << shown;
      continue;
    }
    EXPECT_EQ(result.kind, StartResult::kFailed) << shown;
    EXPECT_EQ(result.hostError, EINVAL) << shown;
    // Nothing was handed over.
    EXPECT_TRUE(events_.empty()) << shown;
  }
}

// The script writes each argument followed by '|', so args.txt shows exactly what COMSPEC
// received: "-c", then the rewritten line as one argument.
TEST_F(HostCommandInterpreterTest, ComspecNamesTheInterpreter) {
  // A stand-in interpreter that records its arguments.
  std::string fake = dir_ + "/fakesh";
  {
    std::ofstream script(fake);
    script << "#!/bin/sh\nprintf '%s|' \"$@\" > " << dir_ << "/args.txt\n";
  }
  // owner_all gives the owner read, write and execute, so the script can be run by its path.
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  env_.values["COMSPEC"] = fake;
  auto interpreter = make();
  EXPECT_EQ(interpreter.runCommandLine("sndout /q tl.wav > nul", {}).kind,
            StartResult::kStarted);
  EXPECT_EQ(slurp("args.txt"), "-c|sndout /q tl.wav > /dev/null|");
}

// Rows with a COMSPEC go through runCommandLine with "true"; the rest go through runProgram: a
// missing path, a bare name found nowhere on PATH, and an existing file without execute
// permission, which gives EACCES.
TEST_F(HostCommandInterpreterTest, FailuresToStartAreReportedWithErrno) {
  struct Case {
    std::string comspec;  // empty: use runProgram on `program`
    std::string program;
    int error;
  };
  std::string notExecutable = dir_ + "/plain.txt";
  std::ofstream(notExecutable) << "text";
  const Case cases[] = {
      {dir_ + "/missing-shell", "", ENOENT},
      {"", dir_ + "/missing-program", ENOENT},
      {"", "no-such-program-anywhere-xyz", ENOENT},
      {"", notExecutable, EACCES},
  };
  for (const Case& c : cases) {
    events_.clear();
    // COMSPEC is cleared at the top of each row so an earlier row's value cannot leak into a
    // runProgram row.
    env_.values.erase("COMSPEC");
    auto interpreter = make();
    StartResult result;
    if (!c.comspec.empty()) {
      env_.values["COMSPEC"] = c.comspec;
      result = interpreter.runCommandLine("true", {});
    } else {
      result = interpreter.runProgram(c.program);
    }
    EXPECT_EQ(result.kind, StartResult::kFailed) << c.comspec << c.program;
    EXPECT_EQ(result.hostError, c.error) << c.comspec << c.program;
    // The terminal is taken back even when nothing ran.
    EXPECT_EQ(events_, (std::vector<std::string>{"release", "reclaim"}));
  }
}

TEST_F(HostCommandInterpreterTest, RunProgramFindsNameOnPathAndWaits) {
  auto interpreter = make();
  // `true` is found on PATH; waiting means the child has ended on return.
  EXPECT_EQ(interpreter.runProgram("true").kind, StartResult::kStarted);
  // done.txt exists right after runProgram returns only if it waited out the script's 0.2 s sleep.
  std::string script = dir_ + "/slow";
  std::ofstream(script) << "#!/bin/sh\nsleep 0.2\necho done > " << dir_
                        << "/done.txt\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_EQ(interpreter.runProgram(script).kind, StartResult::kStarted);
  EXPECT_EQ(slurp("done.txt"), "done\n");
}

// A child that writes news as the clip player does: the line's words are
// sent one by one to the descriptor the variable names.
constexpr const char* kNewsOf =
    "n() { printf '%s\\n' \"$*\" >&\"$FELTHAND_CLIP_NEWS\"; }; ";

// The shell function n prints its arguments as one line on the descriptor whose number
// FELTHAND_CLIP_NEWS holds. The child waits up to 3000 × 0.01 s for the file "heard", so "on" in
// seen.txt shows the first news arrived while the child still ran. The "bogus line" is expected to
// be dropped, and "key-ignored Page Up" to become kKeyIgnored with "Page Up" as its detail.
TEST_F(HostCommandInterpreterTest, NewsReachesTheListenerWhileTheChildRuns) {
  HostCommandInterpreter interpreter = make();
  std::vector<ChildNews> heard;
  std::thread::id listenerThread;
  // The child goes on only once the listener has heard its first news
  // (it waits for the file the listener makes), so that news cannot have
  // waited for the child's end.
  StartResult result = interpreter.runCommandLine(
      std::string(kNewsOf) +
          "n paused; i=0; while [ ! -e heard ] && [ $i -lt 3000 ]; do "
          "sleep 0.01; i=$((i+1)); done; [ -e heard ] && echo on > seen.txt; "
          "n bogus line; n key-ignored Page Up; n resumed",
      [&](const ChildNews& news) {
        listenerThread = std::this_thread::get_id();
        // Only the first news creates "heard" (in the scratch folder, the working directory),
        // which ends the child's wait loop.
        if (heard.empty()) std::ofstream("heard") << "yes";
        heard.push_back(news);
      });
  EXPECT_EQ(result.kind, StartResult::kStarted);
  EXPECT_EQ(slurp("seen.txt"), "on\n");
  EXPECT_EQ(heard, (std::vector<ChildNews>{{ChildNews::kPaused, ""},
                                           {ChildNews::kKeyIgnored, "Page Up"},
                                           {ChildNews::kResumed, ""}}));
  // The listener is expected to be called on the thread that called runCommandLine.
  EXPECT_EQ(listenerThread, std::this_thread::get_id());
  EXPECT_EQ(events_, (std::vector<std::string>{"release", "reclaim"}));
}

// The shell stops itself with SIGSTOP between its two news lines; the run must still end with
// kStarted and both lines heard, so the stop neither ends the wait early nor loses what follows
// it.
TEST_F(HostCommandInterpreterTest, AStoppedChildIsContinuedAndItsNewsKept) {
  HostCommandInterpreter interpreter = make();
  std::vector<ChildNews> heard;
  StartResult result = interpreter.runCommandLine(
      std::string(kNewsOf) + "n paused; kill -STOP $$; n resumed",
      [&](const ChildNews& news) { heard.push_back(news); });
  EXPECT_EQ(result.kind, StartResult::kStarted);
  EXPECT_EQ(heard, (std::vector<ChildNews>{{ChildNews::kPaused, ""},
                                           {ChildNews::kResumed, ""}}));
}

// The first run passes a listener, so its shell sees the pipe's number, which must be above 2; the
// second passes none, and without.txt must read "unset" although this process set the variable to
// "7".
TEST_F(HostCommandInterpreterTest, TheNewsPipeIsTheChildsOnlyExtraDescriptor) {
  HostCommandInterpreter interpreter = make();
  // A variable of this program's own never reaches a child: only the pipe
  // made for it does.
  setenv(kChildNewsVariable, "7", 1);
  // What a program the shell runs is given: the shell's own descriptors
  // are close-on-exec, and ls's own listing of the folder is left out.
  interpreter.runCommandLine(
      "printf %s \"$FELTHAND_CLIP_NEWS\" > news.txt; "
      "exec ls -l /proc/self/fd > fds.txt",
      [](const ChildNews&) {});
  interpreter.runCommandLine(
      "printf %s \"${FELTHAND_CLIP_NEWS-unset}\" > without.txt", {});
  unsetenv(kChildNewsVariable);
  std::string news = slurp("news.txt");
  ASSERT_FALSE(news.empty());
  EXPECT_GT(std::stoi(news), 2);
  std::istringstream listing(slurp("fds.txt"));
  std::vector<std::string> open;
  std::string pipeTarget;
  for (std::string line; std::getline(listing, line);) {
    std::size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    std::string target = line.substr(arrow + 4);
    // Targets under /proc are skipped: they are ls's own open of the listing it prints.
    if (target.rfind("/proc/", 0) == 0) continue;
    // In an ls -l line the descriptor number is the last word before " -> ".
    std::size_t name = line.rfind(' ', arrow - 1) + 1;
    open.push_back(line.substr(name, arrow - name));
    if (open.back() == news) pipeTarget = target;
  }
  // Besides the pipe, only what this program was itself given to pass on
  // (its standard streams, and whatever its starter left open to it).
  std::vector<std::string> expected = {news};
  // Expected are the pipe plus this process's descriptors that are open and lack close-on-exec,
  // which any child inherits anyway; a failing F_GETFD skips numbers no longer open.
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    std::string name = entry.path().filename();
    int fd = std::stoi(name);
    if (name != news && fcntl(fd, F_GETFD) >= 0 &&
        (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) {
      expected.push_back(name);
    }
  }
  std::sort(expected.begin(), expected.end());
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, expected);
  // A link target starting with "pipe:" shows the descriptor is a pipe.
  EXPECT_EQ(pipeTarget.rfind("pipe:", 0), 0u) << pipeTarget;
  EXPECT_EQ(slurp("without.txt"), "unset");
}

// The first line is 50 bytes longer than kLongestNewsLine and is dropped, yet the "stopped" after
// it is heard; the final "paused" has no newline, so it is expected to be dropped too.
TEST_F(HostCommandInterpreterTest, AnOverlongNewsLineIsDroppedWhole) {
  HostCommandInterpreter interpreter = make();
  std::vector<ChildNews> heard;
  const std::string longDetail(kLongestNewsLine + 50, 'x');
  interpreter.runCommandLine(
      std::string(kNewsOf) + "n no-output " + longDetail +
          "; n stopped; printf 'paused' >&\"$FELTHAND_CLIP_NEWS\"",
      [&](const ChildNews& news) { heard.push_back(news); });
  // The line cut off by the child's end carries no news either.
  EXPECT_EQ(heard, (std::vector<ChildNews>{{ChildNews::kStopped, ""}}));
}

// The listener throws on the first news; calls staying at 1 shows it is not called again, while
// end.txt and the recorded events show the child still ran to its end and the terminal was
// reclaimed before the exception reached the caller.
TEST_F(HostCommandInterpreterTest, AListenerThatThrowsFailsTheRunAfterItsEnd) {
  HostCommandInterpreter interpreter = make();
  int calls = 0;
  EXPECT_THROW(
      interpreter.runCommandLine(
          std::string(kNewsOf) + "n paused; n resumed; echo done > end.txt",
          [&](const ChildNews&) {
            ++calls;
            throw std::runtime_error("listener");
          }),
      std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(slurp("end.txt"), "done\n");
  EXPECT_EQ(events_, (std::vector<std::string>{"release", "reclaim"}));
}

}  // namespace
}  // namespace platform
