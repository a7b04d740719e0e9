// Runs the real sndout program against the test driver, through the real
// search, read and binding of OVWDSK.DRV, in a folder of its own, and
// compares what it prints byte for byte.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_key_map.h"
#include "tests/sink_capture.h"
#include "wave_player/messages.h"

namespace sndout {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::string output;
  int status = -1;
  double seconds = 0;
};

// sndout's argument and environment lists for execve, built before the
// fork so that the child only has to call it.
struct ExecLists {
  ExecLists(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment) {
    argv.push_back(SNDOUT_PROGRAM);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (const auto& [name, value] : environment) {
      envp.push_back(name + "=" + value);
    }
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : envp) envpp.push_back(e.data());
    envpp.push_back(nullptr);
  }
  std::vector<std::string> argv;
  std::vector<std::string> envp;
  std::vector<char*> argp;
  std::vector<char*> envpp;
};

// A started program: its pid, the read end of its standard output and, on
// a terminal, the terminal's master side.
struct Child {
  pid_t pid = -1;
  int output = -1;
  int master = -1;
  std::chrono::steady_clock::time_point start;
};

// Starts the program in `folder` with exactly the lists' arguments and
// environment and its standard output on a pipe. On a terminal, a
// pseudo-terminal is its controlling terminal (the keys typed); otherwise
// it has none, and /dev/null as its standard input.
Child startChild(const ExecLists& lists, const fs::path& folder,
                 bool onTerminal) {
  Child child;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return child;
  child.start = std::chrono::steady_clock::now();
  child.pid =
      onTerminal ? forkpty(&child.master, nullptr, nullptr, nullptr) : fork();
  if (child.pid == 0) {
    if (!onTerminal) {
      setsid();
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
    }
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execve(lists.argp[0], lists.argp.data(), lists.envpp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  child.output = pipeFds[0];
  return child;
}

// Waits for the child to end; its exit status and the time it ran.
Outcome finish(Child& child, std::string output) {
  close(child.output);
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (child.master >= 0) close(child.master);
  Outcome outcome;
  outcome.output = std::move(output);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.seconds = std::chrono::duration<double>(
                        std::chrono::steady_clock::now() - child.start)
                        .count();
  return outcome;
}

// Starts the program in `folder` with exactly `environment`, without a
// controlling terminal, and collects its standard output.
Outcome runProgram(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment,
                   const fs::path& folder) {
  ExecLists lists(arguments, environment);
  Child child = startChild(lists, folder, /*onTerminal=*/false);
  if (child.pid < 0) return {};
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(child.output, buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  return finish(child, std::move(output));
}

// The youngest process below `pid` (the program, or the shell it runs):
// the one the keys typed are for.
pid_t keyReader(pid_t pid) {
  for (;;) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" +
                           std::to_string(pid) + "/children");
    pid_t child = 0;
    if (!(children >> child)) return pid;
    pid = child;
  }
}

// Whether the process sleeps waiting for input: in poll(2) or select(2),
// or in a read of the terminal. It pauses in nanosleep and waits for a
// child in wait4, which tell those apart. Nothing when the kernel does not
// show wait channels.
std::optional<bool> waitsForInput(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
  std::string channel;
  if (!(file >> channel) || channel == "0") return std::nullopt;
  return channel.find("poll") != std::string::npos ||
         channel.find("select") != std::string::npos ||
         channel.find("wait_woken") != std::string::npos ||
         channel.find("n_tty_read") != std::string::npos;
}

// Waits until the process the keys are for has sat waiting for input for
// a few checks in a row: a key typed before its key watch starts could be
// thrown away, or read by the wrong process. The checks span more than the
// terminal's 25 ms escape delay: an Esc typed while the one before is still
// held for it would be taken with it as one key.
void waitUntilReadingKeys(pid_t pid,
                          std::chrono::steady_clock::time_point deadline) {
  constexpr int kQuietChecks = 10;  // 5 ms apart
  int quiet = 0;
  while (quiet < kQuietChecks && std::chrono::steady_clock::now() < deadline) {
    const std::optional<bool> waiting = waitsForInput(keyReader(pid));
    if (!waiting) {
      // No wait channel to read: allow for the way back to the key watch.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return;
    }
    quiet = *waiting ? quiet + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// One step of a session on a terminal: wait until the output holds `awaited`
// (from the start), then type `keys`.
struct TerminalStep {
  std::string awaited;  // empty: typed at once, before the program reads keys
  std::string keys;
};

// Starts the program with a pseudo-terminal as its controlling terminal (the
// keys typed) while its standard output still goes to a pipe.
Outcome runOnTerminal(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      const fs::path& folder,
                      const std::vector<TerminalStep>& steps) {
  auto withTerm = environment;
  withTerm["TERM"] = "xterm";
  ExecLists lists(arguments, withTerm);
  Child child = startChild(lists, folder, /*onTerminal=*/true);
  if (child.pid < 0) return {};
  std::string output;
  std::size_t step = 0;
  auto deadline = child.start + std::chrono::seconds(20);
  auto typed = child.start;
  for (;;) {
    if (step < steps.size() &&
        output.find(steps[step].awaited) != std::string::npos) {
      const bool atOnce = steps[step].awaited.empty();
      if (!atOnce) waitUntilReadingKeys(child.pid, deadline);
      // An Esc that follows the keys before it within the escape delay
      // reads as part of them (Esc twice is one Esc): a user types slower.
      if (!atOnce && steps[step].keys.starts_with('\x1b')) {
        std::this_thread::sleep_until(
            typed + std::chrono::milliseconds(3 * platform::kSequenceGapMs));
      }
      ssize_t ignored = ::write(child.master, steps[step].keys.data(),
                                steps[step].keys.size());
      (void)ignored;
      typed = std::chrono::steady_clock::now();
      ++step;
      continue;
    }
    struct pollfd fds[2] = {{child.output, POLLIN, 0},
                            {child.master, POLLIN, 0}};
    if (poll(fds, 2, 100) < 0) break;
    char buffer[4096];
    if (fds[1].revents & POLLIN) {
      ssize_t ignored = read(child.master, buffer, sizeof buffer);  // the echo
      (void)ignored;
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(child.output, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      break;
    }
  }
  return finish(child, std::move(output));
}

class SndoutProgramTest : public ::testing::Test {
 protected:
  SndoutProgramTest() {
    char pattern[] = "/tmp/sndoutXXXXXX";
    root_ = mkdtemp(pattern);
    game_ = root_ / "game";
    fs::create_directories(game_);
    fs::create_directories(root_ / "clips");
    fs::create_directories(root_ / "bin");
    write(game_ / "ding.wav", "RIFF....WAVE");
    write(root_ / "clips" / "Ding.wav", "RIFF....WAVE");
    fs::copy_file(SNDOUT_TEST_DRIVER, game_ / "OVWDSK.DRV");
    fs::create_symlink(SNDOUT_PROGRAM, root_ / "bin" / "SNDOUT");
    write(root_ / "bin" / "REPORT", "#!/bin/sh\necho \"inner status $1\"\n");
    fs::permissions(root_ / "bin" / "REPORT", fs::perms::owner_all);
    environment_ = {{"PATH", (root_ / "bin").string() + ":/usr/bin:/bin"},
                    {"TESTDRV_LOG", (root_ / "log").string()}};
  }
  ~SndoutProgramTest() override { fs::remove_all(root_); }

  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
  }

  Outcome run(std::vector<std::string> arguments,
              std::map<std::string, std::string> extra = {}) {
    auto environment = environment_;
    for (auto& [name, value] : extra) environment[name] = value;
    return runProgram(arguments, environment, game_);
  }

  std::string log() {
    std::ifstream in(root_ / "log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The log of a whole play of `file` by the driver in `from`.
  std::string playLog(const std::string& from, const std::string& file,
                      const std::string& loop = "") {
    return "1 cx=1 from=" + from +
           "\n0 settings=[A220 I7 D1 H5 LPT:1 LPI:7]\n3\n"
           "5 si=0 cx=2 within-64k\n2 si=0 cx=16\n8 si=0 cx=1\n"
           "11 dx=0 file=" +
           file + "\n" + loop + "6\n4\n";
  }

  fs::path root_, game_;
  std::map<std::string, std::string> environment_;
  const std::string banner_{bannerText()};
  const std::string keyHelp_ =
      "During the voice output, you can use\n"
      "\t[Esc]   key, to stop the voice immediately\n"
      "\t[Space] key, to pause the voice\n"
      "\t[S]     key, to go to DOS\n\n";
};

TEST_F(SndoutProgramTest, ClipCommandOfTheGamePlaysSilently) {
  Outcome o = run({"/q", "DING.wav"});
  EXPECT_EQ(o.output, "");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(log(), playLog("./", "ding.wav"));
}

TEST_F(SndoutProgramTest, PlaysToTheEndWithEveryLine) {
  Outcome o = run({"..\\clips\\ding", "/b:2"}, {{"TESTDRV_PLAY_MS", "200"}});
  EXPECT_EQ(o.output, banner_ + keyHelp_ + "Wave Output ended\n");
  EXPECT_EQ(o.status, 0);
  std::string expected = playLog("./", "Ding.wav");
  expected.replace(expected.find("cx=16"), 5, "cx=2");
  EXPECT_EQ(log(), expected);
  EXPECT_GE(o.seconds, 0.2);
}

TEST_F(SndoutProgramTest, TimeLimitStopsOutput) {
  Outcome o = run({"ding", "/t:1"}, {{"TESTDRV_PLAY_MS", "20000"}});
  EXPECT_EQ(o.output,
            banner_ + keyHelp_ + "Timer Started\nWave Output ended\n");
  EXPECT_NE(log().find("\n15\n"), std::string::npos);
  EXPECT_GE(o.seconds, 0.95);
  EXPECT_LT(o.seconds, 5.0);
}

TEST_F(SndoutProgramTest, DriverFoundBelowSoundBeforeTheCurrentFolder) {
  fs::create_directories(root_ / "Tone" / "drv");
  fs::copy_file(SNDOUT_TEST_DRIVER, root_ / "Tone" / "drv" / "ovwdsk.drv");
  std::string sound = (root_ / "tone").string();
  Outcome o = run({"/q", "ding"}, {{"SOUND", sound}});
  EXPECT_EQ(o.output, "");
  EXPECT_EQ(log(), playLog((root_ / "Tone").string() + "/drv/", "ding.wav"));
}

TEST_F(SndoutProgramTest, DriverInTheCurrentFolderWhenNoneBelowSound) {
  struct Case {
    std::string sound;
  } cases[] = {
      {(root_ / "clips").string()},
      {"/nonexistent"},
      {""},
      // Too long for the path buffer, even though a driver lies below it.
      {(root_ / std::string(90, 'x')).string()},
  };
  fs::create_directories(root_ / std::string(90, 'x') / "DRV");
  fs::copy_file(SNDOUT_TEST_DRIVER,
                root_ / std::string(90, 'x') / "DRV" / "OVWDSK.DRV");
  for (const Case& c : cases) {
    fs::remove(root_ / "log");
    Outcome o = run({"/q", "ding"}, {{"SOUND", c.sound}});
    EXPECT_EQ(o.output, "") << c.sound;
    EXPECT_EQ(log(), playLog("./", "ding.wav")) << c.sound;
  }
}

// Each failure as the user sees it, and the driver calls behind it.
TEST_F(SndoutProgramTest, Failures) {
  const std::string play = playLog("./", "ding.wav");
  const std::string start =
      "1 cx=1 from=./\n0 settings=[A220 I7 D1 H5 LPT:1 LPI:7]\n";
  const std::string& b = banner_;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string output;
    std::string log;  // "-": not compared
  } cases[] = {
      {"settings 0x06 with TONEBOX",
       {"/q", "ding"},
       {{"TESTDRV_SETTINGS_AX", "6"}, {"TONEBOX", " a300 %s %n\t"}},
       b + "Error SNDOUT33: Base I/O address not set or it is invalid.\n",
       "1 cx=1 from=./\n0 settings=[ a300 %s %n\t]\n"},
      {"initialise fails with /$",
       {"/q", "/$", "ding"},
       {{"TESTDRV_INIT_AX", "1"},
        {"TESTDRV_ERROR", "2"},
        {"TESTDRV_DOS_ERROR", "5"}},
       b + "Error SNDOUT10: Another wave process is currently on.\n"
           "Dos error code :   5\n",
       start + "3\n6\n6\n"},
      {"initialise fails, code 9",
       {"/q", "/$", "ding"},
       {{"TESTDRV_INIT_AX", "1"},
        {"TESTDRV_ERROR", "9"},
        {"TESTDRV_DOS_ERROR", "31"}},
       // Not an error line: no banner before it in quiet mode.
       "Dos error code :  31\n",
       start + "3\n6\n6\n"},
      {"start refused",
       {"/q", "ding"},
       {{"TESTDRV_START_AX", "1"}, {"TESTDRV_ERROR", "19"}},
       b + "Error SNDOUT49: Unsupported wave data format.\n",
       play},
      {"error held after output",
       {"/q", "ding"},
       {{"TESTDRV_ERROR", "7"}},
       b + "Error SNDOUT15: Unrecognized file format.\n",
       play.substr(0, play.size() - 4) + "6\n6\n4\n"},
      {"missing wave file",
       {"/q", "..\\clips\\missing.wav"},
       {},
       b + "Error SNDOUT17: File '..\\CLIPS\\MISSING.WAV' cannot be opened "
           "or file not found.\n",
       start + "3\n5 si=0 cx=2 within-64k\n2 si=0 cx=16\n8 si=0 cx=1\n4\n"},
      {"file name holding format directives",
       {"/q", "%s%n%x"},
       {},
       b + "Error SNDOUT17: File '%S%N%X.WAV' cannot be opened or file not "
           "found.\n",
       "-"},
      {"several bad switches in quiet mode",
       {"/q", "/z", "/b:99", "/t:-5", "/x", "ding"},
       {},
       b +
           "Error SNDOUT05: Unknown switch /Z.\n"
           "Error SNDOUT00: Buffer size /B:99 too big. Set to maximum = 32\n"
           "Error SNDOUT04: Invalid timer value /T:-5. ( range = 1 - 65535 )\n"
           "Error SNDOUT20: " +
           std::string(messageText(Message::kBadCommandLine)),
       ""},
      {"no file name",
       {"/q"},
       {},
       b + "Error SNDOUT06: No file name supplied.\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_ / "log");
    Outcome o = run(c.arguments, c.environment);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.status, 0);
    if (c.log != "-") {
      EXPECT_EQ(log(), c.log);
    }
  }
}

TEST_F(SndoutProgramTest, NoDriverAnywhere) {
  fs::remove(game_ / "OVWDSK.DRV");
  Outcome o = run({"/q", "ding"}, {{"SOUND", (root_ / "clips").string()}});
  EXPECT_EQ(o.output,
            banner_ + "Error SNDOUT27: Driver 'OVWDSK.DRV' not found.\n");
  EXPECT_EQ(o.status, 0);
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The offset just past the last byte a loadable segment takes from the file.
std::uint64_t loadedEnd(const std::string& image) {
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  std::uint64_t end = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment,
                sizeof segment);
    if (segment.p_type == PT_LOAD) {
      end = std::max<std::uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
  }
  return end;
}

// Every driver file that is there and read but cannot be bound ends the run
// with the banner and one line naming the file and why, exit status 0, and
// never a crash: before, an image cut short below its loadable end killed
// sndout with SIGBUS, and the rest were silent.
TEST_F(SndoutProgramTest, DriverFilesThatCannotServe) {
  const std::string shipped = fileBytes(OVWDSK_DRIVER);
  const std::uint64_t shippedEnd = loadedEnd(shipped);
  ASSERT_GT(shippedEnd, 8192u);
  std::string random(8192, '\0');
  std::uint32_t x = 12345;
  for (char& c : random) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 16);
  }
  std::string foreign = shipped;
  foreign[18] = static_cast<char>(EM_AARCH64);
  foreign[19] = 0;
  // Its headers whole, the rest of what the loader maps random: the loader
  // itself crashed on it.
  std::string randomBody = shipped;
  for (std::size_t at = 4096; at < shippedEnd; ++at) {
    x = x * 1103515245 + 12345;
    randomBody[at] = static_cast<char>(x >> 16);
  }
  std::string oneBitOff = shipped;
  oneBitOff[shippedEnd / 2] = static_cast<char>(oneBitOff[shippedEnd / 2] ^ 4);
  const std::string cut = "cannot be used: it is cut short (";
  struct Case {
    const char* name;
    std::string bytes;
    std::string line;  // after "Driver 'OVWDSK.DRV' "
  } cases[] = {
      {"empty file", "",
       "cannot be used: it is too short to be a driver (0 "
       "bytes).\n"},
      {"text", "MZ this is no driver",
       "cannot be used: it is too short to be a driver (20 bytes).\n"},
      {"text of a page", std::string(4096, 'x'),
       "cannot be used: it is not a driver image.\n"},
      {"random bytes", random, "cannot be used: it is not a driver image.\n"},
      {"first page of the shipped driver", shipped.substr(0, 4096),
       cut + "4096 of " + std::to_string(shippedEnd) + " bytes).\n"},
      {"one byte short of its loadable end", shipped.substr(0, shippedEnd - 1),
       cut + std::to_string(shippedEnd - 1) + " of " +
           std::to_string(shippedEnd) + " bytes).\n"},
      {"built for another machine", foreign,
       "cannot be used: it is built for another kind of machine.\n"},
      {"shared object not built as a driver",
       fileBytes("/lib/x86_64-linux-gnu/libm.so.6"),
       "cannot be used: it has no checksum.\n"},
      {"headers whole, body random", randomBody,
       "cannot be used: it is damaged (its checksum does not match).\n"},
      {"one bit changed", oneBitOff,
       "cannot be used: it is damaged (its checksum does not match).\n"},
  };
  for (const Case& c : cases) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"ding"}, {"/q", "/$", "ding"}}) {
      SCOPED_TRACE(std::string(c.name) + " " + arguments.front());
      fs::remove(game_ / "OVWDSK.DRV");
      write(game_ / "OVWDSK.DRV", c.bytes);
      Outcome o = run(arguments);
      EXPECT_EQ(o.output, banner_ + "Driver 'OVWDSK.DRV' " + c.line);
      EXPECT_EQ(o.status, 0);
    }
  }
  // A folder by the driver's name is not the driver.
  fs::remove(game_ / "OVWDSK.DRV");
  fs::create_directories(game_ / "ovwdsk.drv");
  Outcome o = run({"/q", "ding"});
  EXPECT_EQ(o.output,
            banner_ + "Error SNDOUT27: Driver 'OVWDSK.DRV' not found.\n");
}

// Should the loader or the driver's start-up crash all the same, no core
// file of the player's size is left in the game folder at every clip: the
// core size limit is 0 while the driver is loaded, and back afterwards for
// what the player starts.
TEST_F(SndoutProgramTest, NoCoreFileWhileTheDriverLoads) {
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max != RLIM_INFINITY && core.rlim_max < 4096) {
    GTEST_SKIP() << "cores are not allowed here at all";
  }
  const rlimit allowed{core.rlim_max == RLIM_INFINITY ? 1 << 20 : core.rlim_max,
                       core.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
  // The sanitizers turn cores off themselves unless told not to.
  const std::string cores = "disable_coredump=0";
  Outcome o = run({"/q", "/X=cat /proc/self/limits > limits.txt", "ding"},
                  {{"TESTDRV_LOG_CORE_LIMIT", "1"},
                   {"ASAN_OPTIONS", cores},
                   {"TSAN_OPTIONS", cores},
                   {"UBSAN_OPTIONS", cores}});
  setrlimit(RLIMIT_CORE, &core);
  EXPECT_EQ(o.status, 0);
  const std::string calls = log();
  EXPECT_EQ(calls.substr(0, calls.find('\n') + 1), "loaded core-limit=0\n");
  // The command's own: "Max core file size  SOFT  HARD  bytes".
  std::ifstream limits(game_ / "limits.txt");
  std::string line;
  while (std::getline(limits, line) &&
         !line.starts_with("Max core file size")) {
  }
  ASSERT_FALSE(line.empty()) << "the command never ran";
  std::istringstream fields(line.substr(std::strlen("Max core file size")));
  std::string soft;
  fields >> soft;
  EXPECT_EQ(soft, std::to_string(allowed.rlim_cur));
}

TEST_F(SndoutProgramTest, HelpScreens) {
  Outcome empty = run({});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.output.substr(0, banner_.size()), banner_);
  EXPECT_NE(empty.output.find("\t/Q      set to quiet mode\n"),
            std::string::npos);
  Outcome asked = run({"/q", "/?", "ding"});
  EXPECT_EQ(asked.output, empty.output);
  EXPECT_EQ(asked.status, 0);
}

TEST_F(SndoutProgramTest, AnInstanceStartedByTheCommandRefuses) {
  Outcome o = run({"/x=SNDOUT /q inner; REPORT $?", "ding"},
                  {{"TESTDRV_PLAY_MS", "300"}});
  EXPECT_EQ(o.output, banner_ + keyHelp_ +
                          "\nThe program is currently in DOS shell.\t\t\t\t\n"
                          "Type \"EXIT\" to return\n"
                          "inner status 1\n"
                          "\nReturn to SNDOUT\nWave Output ended\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(log(), playLog("./", "ding.wav"));
}

TEST_F(SndoutProgramTest, InstancesOneAfterAnotherNeverRefuse) {
  // Run through the shell as the game runs its clips.
  Outcome o = runProgram({"/q", "ding"}, environment_, game_);  // first
  Outcome second = runProgram({"/q", "ding"}, environment_, game_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(log(), playLog("./", "ding.wav") + playLog("./", "ding.wav"));
}

// A PCM wave file holding `samples`, 22050 Hz mono 16-bit.
std::string pcmWave(const std::vector<std::int16_t>& samples) {
  auto data = static_cast<std::uint32_t>(samples.size() * 2);
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                       static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  std::string body;
  for (std::int16_t sample : samples) {
    body += u16(static_cast<std::uint16_t>(sample));
  }
  return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
         u32(22050) + u32(44100) + u16(2) + u16(16) + "data" + u32(data) + body;
}

// `ms` milliseconds of silence.
std::string silentWave(int ms) {
  return pcmWave(std::vector<std::int16_t>(22050 * ms / 1000, 0));
}

// `ms` milliseconds of samples that never repeat within 30000 and are never
// 0, so a played stretch can be told from the silence around it.
std::vector<std::int16_t> rampSamples(int ms) {
  std::vector<std::int16_t> samples(22050 * ms / 1000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(1 + i % 30000);
  }
  return samples;
}

// The shipped driver, playing on the private PulseAudio daemon.
TEST_F(SndoutProgramTest, WithTheShippedDriver) {
  fs::remove(game_ / "OVWDSK.DRV");
  fs::copy_file(OVWDSK_DRIVER, game_ / "OVWDSK.DRV");
  write(game_ / "quiet.wav", silentWave(400));
  write(game_ / "text.wav", "no wave data here");
  std::map<std::string, std::string> server = {
      {"PULSE_SERVER", felthand_test::privatePulseServer()}};

  Outcome played = run({"QUIET"}, server);
  EXPECT_EQ(played.output, banner_ + keyHelp_ + "Wave Output ended\n");
  EXPECT_GE(played.seconds, 0.35);

  Outcome limited = run({"/q", "/t:1", "quiet"}, server);
  EXPECT_EQ(limited.output, "");

  Outcome notWave = run({"/q", "/$", "text"}, server);
  EXPECT_EQ(notWave.output, banner_ +
                                "Error SNDOUT15: Unrecognized file format.\n"
                                "Dos error code :   0\n");

  auto badSettings = server;
  badSettings["TONEBOX"] = "A220 I7 D1 H3";
  EXPECT_EQ(run({"/q", "quiet"}, badSettings).output,
            banner_ +
                "Error SNDOUT39: High DMA channel is not equal to Low "
                "DMA channel.\n");

  // No sound server and no ALSA device: one line says that no output was
  // found, and /$ adds the host's reason (2, no such device).
  write(root_ / "asound.conf", "");
  std::map<std::string, std::string> nothing = {
      {"PULSE_SERVER", (root_ / "no-server").string()},
      {"ALSA_CONFIG_PATH", (root_ / "asound.conf").string()}};
  const std::string noOutput =
      "Error SNDOUT07: Tonebox 16 not found or I/O address incorrect.\n";
  EXPECT_EQ(run({"quiet"}, nothing).output, banner_ + noOutput);
  EXPECT_EQ(run({"/$", "quiet"}, nothing).output,
            banner_ + noOutput + "Dos error code :   2\n");
}

// The shipped driver on the private daemon, recorded from its sink: the
// samples arrive unchanged, a 1-second file takes about a second, and /T:1
// cuts a 3-second file after a second.
TEST_F(SndoutProgramTest, ShippedDriverOnTheSoundServer) {
  fs::remove(game_ / "OVWDSK.DRV");
  fs::copy_file(OVWDSK_DRIVER, game_ / "OVWDSK.DRV");
  std::map<std::string, std::string> server = {
      {"PULSE_SERVER", felthand_test::privatePulseServer()}};

  std::vector<std::int16_t> shortRamp = rampSamples(1000);
  write(game_ / "short.wav", pcmWave(shortRamp));
  std::vector<std::int16_t> played;
  {
    felthand_test::SinkCapture capture((root_ / "short.raw").string());
    ASSERT_TRUE(capture.recording());
    Outcome whole = run({"/q", "short"}, server);
    EXPECT_EQ(whole.output, "");
    // The drain is confirmed once the sink has taken the last sample, up to
    // its latency (about 10 ms) before it is heard.
    EXPECT_GE(whole.seconds, 0.97);
    EXPECT_LT(whole.seconds, 1.5);
    played = felthand_test::soundedStretch(capture.stop());
  }
  EXPECT_EQ(played, shortRamp);

  std::vector<std::int16_t> longRamp = rampSamples(3000);
  write(game_ / "long.wav", pcmWave(longRamp));
  felthand_test::SinkCapture capture((root_ / "long.raw").string());
  ASSERT_TRUE(capture.recording());
  Outcome limited = run({"/q", "/t:1", "long"}, server);
  EXPECT_EQ(limited.output, "");
  EXPECT_GE(limited.seconds, 0.9);
  EXPECT_LT(limited.seconds, 2.0);
  std::vector<std::int16_t> stretch =
      felthand_test::soundedStretch(capture.stop());
  EXPECT_GE(stretch.size(), 22050u * 8 / 10);
  EXPECT_LE(stretch.size(), 22050u * 14 / 10);
  ASSERT_LE(stretch.size(), longRamp.size());
  EXPECT_TRUE(std::equal(stretch.begin(), stretch.end(), longRamp.begin()))
      << "the played samples are not the file's, from its first on";
}

// Keys typed on the terminal while a long file plays.
TEST_F(SndoutProgramTest, KeysOnTheTerminal) {
  const std::string started = "key, to go to DOS\n\n";
  const std::string shellOpened = "Type \"EXIT\" to return to SNDOUT\n";
  // The user's own start-up files, which the shells must still read.
  fs::create_directories(root_ / "home");
  write(root_ / "home" / ".bashrc", "echo bashrc read\n");
  write(root_ / "home" / "it's rc", "echo shrc read\n");
  const std::string home = (root_ / "home").string();
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<TerminalStep> steps;
    std::string printed;  // between the key help and the end line
    std::string loop;     // driver calls of the output loop
  } cases[] = {
      {"Esc stops", {}, {{started, "\x1b"}}, "Output stopped\n", "15\n"},
      // The terminal is set up for keys once the sound has started; what
      // was typed before waits for it.
      {"Esc typed while it starts stops",
       {},
       {{"", "\x1b"}},
       "Output stopped\n",
       "15\n"},
      {"arrow keys are ignored, Esc stops",
       {},
       {{started, "\x1b[A"}, {started, "x\x1b"}},
       "Output stopped\n",
       "15\n"},
      {"Space pauses, any key goes on",
       {},
       {{started, " "},
        {"Press any key to continue\n", "\x1b"},
        {"continue\n", "\x1b"}},
       "Pause...\nPress any key to continue\nOutput stopped\n",
       "13\n14\n15\n"},
      {"S opens the shell",
       {},
       {{started, "s"},
        {"to return to SNDOUT\n", "exit\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       shellOpened + "\nReturn to SNDOUT\nOutput stopped\n",
       "15\n"},
      {"a second instance from the shell refuses",
       {},
       {{started, "S"},
        {"to return to SNDOUT\n", "SNDOUT /q ding; REPORT $?; exit\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       shellOpened + "\nThe program is currently in DOS shell.\t\t\t\t\n"
                     "Type \"EXIT\" to return\n"
                     "inner status 1\n"
                     "\nReturn to SNDOUT\nOutput stopped\n",
       "15\n"},
      // EXIT, as the message says, in the shells a user is likely to get;
      // each still reads the user's own start-up file.
      {"EXIT leaves sh, and no ENV is left set",
       {},
       {{started, "s"},
        {"to return to SNDOUT\n", "echo \"ENV is ${ENV-unset}\"; EXIT\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       shellOpened + "ENV is unset\n\nReturn to SNDOUT\nOutput stopped\n",
       "15\n"},
      {"EXIT leaves dash, which reads the user's ENV",
       {{"COMSPEC", "/bin/dash"}, {"HOME", home}, {"ENV", "$HOME/it's rc"}},
       {{started, "s"},
        {"shrc read\n", "echo \"ENV is $ENV\"; EXIT\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       shellOpened +
           "shrc read\nENV is $HOME/it's rc\n\nReturn to SNDOUT\nOutput "
           "stopped\n",
       "15\n"},
      {"EXIT leaves bash, which reads the user's ~/.bashrc",
       {{"COMSPEC", "/bin/bash"}, {"HOME", home}},
       {{started, "s"},
        {"bashrc read\n", "EXIT 3\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       shellOpened + "bashrc read\n\nReturn to SNDOUT\nOutput stopped\n",
       "15\n"},
      {"EXIT leaves the SHELL taken when COMSPEC is not set",
       {{"COMSPEC", ""}, {"SHELL", "/bin/bash"}, {"HOME", home}},
       {{started, "s"},
        {"bashrc read\n", "EXIT\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       shellOpened + "bashrc read\n\nReturn to SNDOUT\nOutput stopped\n",
       "15\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_ / "log");
    auto environment = environment_;
    environment["TESTDRV_PLAY_MS"] = "20000";
    environment["COMSPEC"] = "/bin/sh";
    for (const auto& [name, value] : c.environment) environment[name] = value;
    if (environment["COMSPEC"].empty()) environment.erase("COMSPEC");
    Outcome o = runOnTerminal({"ding"}, environment, game_, c.steps);
    EXPECT_EQ(o.output, banner_ + keyHelp_ + c.printed + "Wave Output ended\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(log(), playLog("./", "ding.wav", c.loop));
    EXPECT_LT(o.seconds, 10.0);
  }
}

// The terminal is set up for keys only once the sound has started; a
// signal from then on puts it back before the program dies of it, and one
// before leaves nothing to put back.
TEST_F(SndoutProgramTest, ASignalDuringTheSoundPutsTheTerminalBack) {
  auto environment = environment_;
  environment["TERM"] = "xterm";
  environment["TESTDRV_PLAY_MS"] = "20000";
  for (bool keysAskedFor : {true, false}) {
    SCOPED_TRACE(keysAskedFor ? "while it waits for keys" : "at its start");
    ExecLists lists({"ding"}, environment);
    Child child = startChild(lists, game_, /*onTerminal=*/true);
    ASSERT_GT(child.pid, 0);
    const auto deadline = child.start + std::chrono::seconds(20);
    termios modes{};
    if (keysAskedFor) {
      std::string output;
      while (output.find("key, to go to DOS\n\n") == std::string::npos &&
             std::chrono::steady_clock::now() < deadline) {
        struct pollfd out = {child.output, POLLIN, 0};
        char buffer[4096];
        if (poll(&out, 1, 100) > 0) {
          ssize_t n = read(child.output, buffer, sizeof buffer);
          if (n <= 0) break;
          output.append(buffer, static_cast<std::size_t>(n));
        }
      }
      waitUntilReadingKeys(child.pid, deadline);
      ASSERT_EQ(tcgetattr(child.master, &modes), 0);
      EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u) << "keys not set up";
    }
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ASSERT_EQ(tcgetattr(child.master, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
    close(child.output);
    close(child.master);
  }
}

}  // namespace
}  // namespace sndout
