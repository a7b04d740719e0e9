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
#include <sys/wait.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Starts the program in `folder` with exactly `environment`, without a
// controlling terminal, and collects its standard output.
Outcome runProgram(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment,
                   const fs::path& folder) {
  ExecLists lists(arguments, environment);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: no keys
    dup2(pipeFds[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execve(lists.argp[0], lists.argp.data(), lists.envpp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    outcome.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  return outcome;
}

// One step of a session on a terminal: wait until the output holds `awaited`
// (from the start), then type `keys`.
struct TerminalStep {
  std::string awaited;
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

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  int master = -1;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execve(lists.argp[0], lists.argp.data(), lists.envpp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Outcome outcome;
  std::size_t step = 0;
  auto deadline = start + std::chrono::seconds(20);
  for (;;) {
    if (step < steps.size() &&
        outcome.output.find(steps[step].awaited) != std::string::npos) {
      // Give the program a moment to come back to its key watch.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ssize_t ignored =
          ::write(master, steps[step].keys.data(), steps[step].keys.size());
      (void)ignored;
      ++step;
      continue;
    }
    struct pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(fds, 2, 100) < 0) break;
    char buffer[4096];
    if (fds[1].revents & POLLIN) {
      ssize_t ignored = read(master, buffer, sizeof buffer);  // the echo
      (void)ignored;
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  return outcome;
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
      {"version 3.04",
       {"/q", "ding"},
       {{"TESTDRV_VERSION", "0x0304"}},
       b + "Error SNDOUT51: Need OVWDSK.DRV version 3.05 or later.\n",
       "1 cx=1 from=./\n"},
      {"version with high bits",
       {"/q", "ding"},
       {{"TESTDRV_VERSION", "0x10000"}},
       "",
       play},
      {"settings 0x06 with TONEBOX",
       {"/q", "ding"},
       {{"TESTDRV_SETTINGS_AX", "6"}, {"TONEBOX", " a300 %s %n\t"}},
       b + "Error SNDOUT33: Base I/O address not set or it is invalid.\n",
       "1 cx=1 from=./\n0 settings=[ a300 %s %n\t]\n"},
      {"settings 0x40",
       {"/q", "ding"},
       {{"TESTDRV_SETTINGS_AX", "64"}},
       "",
       start},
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
           std::string(messageText(20)),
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
      {"shared object without the entry",
       fileBytes("/lib/x86_64-linux-gnu/libm.so.6"),
       "cannot be used: it has no entry ovwdsk_call.\n"},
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

// The samples SDL's disk output wrote, from the first one that is not
// silence up to the next silence.
std::vector<std::int16_t> playedStretch(const fs::path& raw) {
  std::ifstream in(raw, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> stretch;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto sample = static_cast<std::int16_t>(
        static_cast<unsigned char>(bytes[i]) |
        static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (sample != 0) {
      stretch.push_back(sample);
    } else if (!stretch.empty()) {
      break;
    }
  }
  return stretch;
}

// The shipped driver, playing into SDL's dummy output.
TEST_F(SndoutProgramTest, WithTheShippedDriver) {
  fs::remove(game_ / "OVWDSK.DRV");
  fs::copy_file(OVWDSK_DRIVER, game_ / "OVWDSK.DRV");
  write(game_ / "quiet.wav", silentWave(400));
  write(game_ / "text.wav", "no wave data here");
  std::map<std::string, std::string> dummy = {{"SDL_AUDIODRIVER", "dummy"}};

  Outcome played = run({"QUIET"}, dummy);
  EXPECT_EQ(played.output, banner_ + keyHelp_ + "Wave Output ended\n");
  EXPECT_GE(played.seconds, 0.35);

  Outcome limited = run({"/q", "/t:1", "quiet"}, dummy);
  EXPECT_EQ(limited.output, "");

  Outcome notWave = run({"/q", "/$", "text"}, dummy);
  EXPECT_EQ(notWave.output, banner_ +
                                "Error SNDOUT15: Unrecognized file format.\n"
                                "Dos error code :   0\n");

  dummy["TONEBOX"] = "A220 I7 D1 H3";
  Outcome badSettings = run({"/q", "quiet"}, dummy);
  EXPECT_EQ(badSettings.output,
            banner_ +
                "Error SNDOUT39: High DMA channel is not equal to Low "
                "DMA channel.\n");
}

// The shipped driver on SDL's disk output, which writes what is played to a
// file at real-time pace: the samples arrive unchanged, and /T:1 cuts a
// 3-second file after about a second.
TEST_F(SndoutProgramTest, ShippedDriverOnDiskOutput) {
  fs::remove(game_ / "OVWDSK.DRV");
  fs::copy_file(OVWDSK_DRIVER, game_ / "OVWDSK.DRV");
  fs::path played = root_ / "played.raw";
  std::map<std::string, std::string> disk = {
      {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", played.string()}};

  std::vector<std::int16_t> shortRamp = rampSamples(300);
  write(game_ / "short.wav", pcmWave(shortRamp));
  Outcome whole = run({"/q", "short"}, disk);
  EXPECT_EQ(whole.output, "");
  EXPECT_EQ(playedStretch(played), shortRamp);

  std::vector<std::int16_t> longRamp = rampSamples(3000);
  write(game_ / "long.wav", pcmWave(longRamp));
  fs::remove(played);
  Outcome limited = run({"/q", "/t:1", "long"}, disk);
  EXPECT_EQ(limited.output, "");
  EXPECT_GE(limited.seconds, 0.9);
  EXPECT_LT(limited.seconds, 2.5);
  std::vector<std::int16_t> stretch = playedStretch(played);
  EXPECT_GE(stretch.size(), 22050u * 8 / 10);
  EXPECT_LE(stretch.size(), 22050u * 16 / 10);
  ASSERT_LE(stretch.size(), longRamp.size());
  EXPECT_TRUE(std::equal(stretch.begin(), stretch.end(), longRamp.begin()))
      << "the played samples are not the file's, from its first on";
}

// Keys typed on the terminal while a long file plays.
TEST_F(SndoutProgramTest, KeysOnTheTerminal) {
  const std::string started = "key, to go to DOS\n\n";
  struct Case {
    const char* name;
    std::vector<TerminalStep> steps;
    std::string printed;  // between the key help and the end line
    std::string loop;     // driver calls of the output loop
  } cases[] = {
      {"Esc stops", {{started, "\x1b"}}, "Output stopped\n", "15\n"},
      {"arrow keys are ignored, Esc stops",
       {{started, "\x1b[A"}, {started, "x\x1b"}},
       "Output stopped\n",
       "15\n"},
      {"Space pauses, any key goes on",
       {{started, " "},
        {"Press any key to continue\n", "\x1b"},
        {"continue\n", "\x1b"}},
       "Pause...\nPress any key to continue\nOutput stopped\n",
       "13\n14\n15\n"},
      {"S opens the shell",
       {{started, "s"},
        {"to return to SNDOUT\n", "exit\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       "Type \"EXIT\" to return to SNDOUT\n\nReturn to SNDOUT\nOutput "
       "stopped\n",
       "15\n"},
      {"a second instance from the shell refuses",
       {{started, "S"},
        {"to return to SNDOUT\n", "SNDOUT /q ding; REPORT $?; exit\n"},
        {"\nReturn to SNDOUT\n", "\x1b"}},
       "Type \"EXIT\" to return to SNDOUT\n"
       "\nThe program is currently in DOS shell.\t\t\t\t\n"
       "Type \"EXIT\" to return\n"
       "inner status 1\n"
       "\nReturn to SNDOUT\nOutput stopped\n",
       "15\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_ / "log");
    auto environment = environment_;
    environment["TESTDRV_PLAY_MS"] = "20000";
    environment["COMSPEC"] = "/bin/sh";
    Outcome o = runOnTerminal({"ding"}, environment, game_, c.steps);
    EXPECT_EQ(o.output, banner_ + keyHelp_ + c.printed + "Wave Output ended\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(log(), playLog("./", "ding.wav", c.loop));
    EXPECT_LT(o.seconds, 10.0);
  }
}

}  // namespace
}  // namespace sndout
