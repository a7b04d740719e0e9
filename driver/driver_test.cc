// Tests of OVWDSK.DRV through its one exported entry, loaded by path as the
// wave player loads it. It plays on the private PulseAudio daemon of this
// build (tools/private-pulse), whose null sink keeps real-time pace and is
// recorded from its monitor where the samples matter; the ALSA fallback
// plays into ALSA's file plugin.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/ovwdsk_abi.h"
#include "driver/test_waves.h"
#include "platform/voice_activity.h"
#include "tests/sink_capture.h"

namespace {

using namespace ovwdsk_test;
using felthand_test::privatePulseServer;
using felthand_test::SinkCapture;
using felthand_test::soundedStretch;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kDefaultSettings[] = "A220 I7 D1 H5 LPT:1 LPI:7";

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(OVWDSK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    entry_ = reinterpret_cast<OvwdskEntry>(dlsym(library_, OVWDSK_ENTRY_NAME));
    ASSERT_NE(entry_, nullptr);
    char pattern[] = "/tmp/ovwdsk_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("PULSE_SERVER", privatePulseServer().c_str(), 1);
    unsetenv("ALSA_CONFIG_PATH");
  }

  void TearDown() override {
    if (entry_ != nullptr) call(OVWDSK_TERMINATE);
    for (int fd : fds_) close(fd);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    if (library_ != nullptr) dlclose(library_);
  }

  uint16_t call(uint16_t function, uint16_t ax = 0, uint16_t cx = 0,
                uint16_t dx = 0, uint16_t si = 0, void* address = nullptr) {
    OvwdskRegisters r{function, ax, cx, dx, si, address};
    const uint16_t result = entry_(&r);
    lastDx_ = r.dx;
    return result;
  }

  // Driver code and host errno from Get error.
  std::pair<uint16_t, uint16_t> error() {
    const uint16_t code = call(OVWDSK_GET_ERROR);
    return {code, lastDx_};
  }

  // Settings, initialise and the three addresses, in the wave player's order.
  void prepare(const char* settings = kDefaultSettings) {
    ASSERT_EQ(
        call(OVWDSK_SET_SETTINGS, 0, 0, 0, 0, const_cast<char*>(settings)), 0);
    ASSERT_EQ(call(OVWDSK_INITIALISE), 0) << error().first;
    call(OVWDSK_SET_DMA_BUFFER, 0, 2, 0, 0, dma_.data());
    call(OVWDSK_SET_DISK_BUFFER, 0, 16, 0, 0, disk_.data());
    call(OVWDSK_SET_STATUS_ADDRESS, 0, 1, 0, 0, &status_);
  }

  // Writes `bytes` to a file and opens it for reading.
  int openBytes(const std::string& bytes) {
    const std::string path = dir_ + "/f" + std::to_string(fds_.size());
    std::ofstream(path, std::ios::binary) << bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }

  uint16_t start(int fd) {
    return call(OVWDSK_START_OUTPUT, static_cast<uint16_t>(fd), 0, 0);
  }

  uint16_t status() {
    return std::atomic_ref<uint16_t>(status_).load(std::memory_order_seq_cst);
  }

  // Waits up to `limit` for the status word to fall to 0.
  bool waitForEnd(milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (status() != 0) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
  }

  // Leaves no sound server to answer, and gives ALSA only the devices of
  // `asoundrc`: a "default" that writes what it plays to `raw`, unless empty.
  void useAlsaOnly(const std::string& raw) {
    useAlsaConfig(raw.empty() ? ""
                              : "pcm.!default { type file slave { pcm { type "
                                "null } } file \"" +
                                    raw + "\" format raw }\n");
  }

  // Leaves no sound server to answer, and gives ALSA only the devices of
  // the configuration text `asoundrc`.
  void useAlsaConfig(const std::string& asoundrc) {
    // A new name each time: ALSA reads its configuration again only when
    // the list of files, or their times, change.
    const std::string config =
        dir_ + "/asound" + std::to_string(++alsaConfigs_) + ".conf";
    std::ofstream(config) << asoundrc;
    setenv("PULSE_SERVER", (dir_ + "/no-server").c_str(), 1);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  }

  static std::vector<int16_t> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  // Open descriptors whose target (as /proc/self/fd names it) `counted`
  // picks; all of them without one.
  static size_t descriptorCount(
      const std::function<bool(const std::string&)>& counted = nullptr) {
    size_t n = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      if (!counted ||
          counted(std::filesystem::read_symlink(entry.path(), ignored))) {
        ++n;
      }
    }
    return n;
  }

  // The sound server's socket and the memory it shares with us: the
  // descriptors of a connection.
  static size_t connectionDescriptorCount() {
    return descriptorCount([](const std::string& target) {
      return target.rfind("socket:", 0) == 0 ||
             target.rfind("anon_inode:", 0) == 0 ||
             target.find("memfd:") != std::string::npos;
    });
  }

  // After an output, the connection's own thread closes it once Terminate
  // has returned: true once nothing of it is open any more.
  static bool connectionClosed(milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (connectionDescriptorCount() != 0) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
  }

  // Descriptors open on the test's own files, the driver's copies included.
  size_t fileDescriptorCount() const {
    return descriptorCount([this](const std::string& target) {
      return target.rfind(dir_ + "/", 0) == 0;
    });
  }

  // The raw output holds `expected` once, with only silence around it.
  static void expectPlayedExactly(const std::vector<int16_t>& raw,
                                  const std::vector<int16_t>& expected) {
    size_t first = 0;
    while (first < raw.size() && raw[first] == 0) ++first;
    ASSERT_GE(raw.size() - first, expected.size()) << "samples missing";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           raw.begin() + static_cast<ptrdiff_t>(first)));
    for (size_t i = first + expected.size(); i < raw.size(); ++i) {
      ASSERT_EQ(raw[i], 0) << "extra sample at " << i;
    }
  }

  void* library_ = nullptr;
  OvwdskEntry entry_ = nullptr;
  uint16_t lastDx_ = 0;
  std::string dir_;
  std::vector<int> fds_;
  std::vector<unsigned char> dma_ = std::vector<unsigned char>(16384);
  std::vector<unsigned char> disk_ = std::vector<unsigned char>(16 * 4096);
  alignas(2) uint16_t status_ = 0;
  int alsaConfigs_ = 0;
};

// ---- settings and version -------------------------------------------------

struct SettingsCase {
  const char* text;
  uint16_t bits;
};

TEST_F(DriverTest, SettingsAnswerTheErrorBitsOfEachBadField) {
  const SettingsCase cases[] = {
      {kDefaultSettings, 0},
      {nullptr, 0x01},
      {"", 0x02 | 0x04 | 0x08 | 0x10},
      {"I7 D1 H5", 0x02},
      {"A230 I7 D1 H5", 0x02},
      {"A2G0 I7 D1 H5", 0x02},
      {"A I7 D1 H5", 0x02},
      {"A220 D1 H5", 0x04},
      {"A220 I4 D1 H5", 0x04},
      {"A220 I7x D1 H5", 0x04},
      {"A220 I7 D2 H5", 0x08},
      {"A220 I7 H5", 0x08},
      {"A220 I7 D1", 0x10},
      {"A220 I7 D1 H4", 0x10},
      {"A220 I7 D1 H8", 0x10},
      // A low 16-bit channel is shared with the 8-bit one.
      {"A220 I7 D1 H3", 0x20},
      {"A220 I7 D1 H1", 0},
      {"A220 I7 D9 H3", 0x08},
      {"A220", 0x04 | 0x08 | 0x10},
      {"a240 i5 d3 h7", 0},
      {"  A280\tI10   D0 H6  ", 0},
      {"H5 D1 I7 A220", 0},
      {"A220 I7 D1 H5 T6 P330 LPT:2 LPI:5", 0},
      {"A220 I7 D1 H5 OUT:\"Speakers of the den\" LPT:1", 0},
      {"A220 I7 D1 H5 OUT:hw0", 0},
      // The effects volume: 0 to 100, decimal.
      {"A220 I7 D1 H5 V0", 0},
      {"A220 I7 D1 H5 V100", 0},
      {"v48 A220 I7 D1 H5", 0},
      {"A220 I7 D1 H5 V101", 0x40},
      {"A220 I7 D1 H5 V", 0x40},
      {"A220 I7 D1 H5 V5x", 0x40},
      {"A220 I7 D1 H5 V-1", 0x40},
      {"A220 I7 D1 H5 V?", 0x40},
      {"A230 I7 D1 H5 V1000", 0x02 | 0x40},
      // Given twice, the second counts, refused or not.
      {"V50 A220 I7 D1 H5 V200", 0x40},
      {"V200 A220 I7 D1 H5 V50", 0},
  };
  for (const SettingsCase& c : cases) {
    EXPECT_EQ(call(OVWDSK_SET_SETTINGS, 0, 0, 0, 0, const_cast<char*>(c.text)),
              c.bits)
        << (c.text ? c.text : "(null)");
  }
}

TEST_F(DriverTest, VersionIsAtLeast305) {
  uint32_t version = 0;
  EXPECT_EQ(call(OVWDSK_QUERY_VERSION, 0, 1, 0, 0, &version), 0);
  EXPECT_GE(version, 0x0305u);
  EXPECT_NE(call(OVWDSK_QUERY_VERSION, 0, 1, 0, 0, nullptr), 0);
}

// ---- initialise -----------------------------------------------------------

TEST_F(DriverTest, InitialiseAnswersCode10WhenNoOutputCanBeOpened) {
  struct Case {
    const char* name;
    bool server;      // the private daemon answers
    bool alsaDevice;  // else ALSA has a "default" device
    std::string settings;
    uint16_t code;
    int hostErrno = 0;  // 0: any reason
  };
  // No sink or device has a name this long; it is not cut to one that does.
  const std::string tooLong = "A220 I7 D1 H5 OUT:" + std::string(256, 'x');
  const Case cases[] = {
      {"server", true, false, kDefaultSettings, 0},
      {"server, its sink by name", true, false, "A220 I7 D1 H5 OUT:felthand",
       0},
      // A name meant for the server is not looked for in ALSA.
      {"server without the sink named", true, true,
       "A220 I7 D1 H5 OUT:\"no such sink\"", 10},
      {"ALSA only", false, true, kDefaultSettings, 0},
      {"ALSA only, a device it does not have", false, true,
       "A220 I7 D1 H5 OUT:nosuchdevice", 10},
      {"neither", false, false, kDefaultSettings, 10},
      {"server, a name longer than any", true, false, tooLong, 10,
       ENAMETOOLONG},
      {"ALSA only, a name longer than any", false, true, tooLong, 10,
       ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.server) {
      setenv("PULSE_SERVER", privatePulseServer().c_str(), 1);
      unsetenv("ALSA_CONFIG_PATH");
    } else {
      useAlsaOnly(c.alsaDevice ? dir_ + "/alsa.raw" : "");
    }
    ASSERT_EQ(call(OVWDSK_SET_SETTINGS, 0, 0, 0, 0,
                   const_cast<char*>(c.settings.c_str())),
              0);
    EXPECT_EQ(call(OVWDSK_INITIALISE), c.code);
    const auto [code, hostErrno] = error();
    EXPECT_EQ(code, c.code);
    // The host's reason comes with the code, for sndout's /$.
    if (c.code != 0) {
      EXPECT_NE(hostErrno, 0);
    }
    if (c.hostErrno != 0) {
      EXPECT_EQ(hostErrno, c.hostErrno);
    }
    call(OVWDSK_TERMINATE);
  }
}

// ---- start output: refusals ------------------------------------------------

std::string wrongTagWave(uint16_t tag) {
  FmtFields f;
  f.tag = tag;
  return riffWave(fmtChunk(f) + chunk("data", std::string(64, '\x10')));
}

// Found by the fuzz target: a GSM header whose LIST chunk claims more than
// the file holds and carries a size word of 0xFFFFFFF8.
constexpr char kWrappingListFile[] =
    "\x52\x49\x46\x46\xb6\x00\x00\x00\x57\x41\x56\x45\x66\x6d\x74\x20"
    "\x14\x00\x00\x00\x31\x00\x01\x00\x40\x1f\x00\x00\x59\x06\x00\x00"
    "\x41\x00\x00\x00\x02\x40\x40\x01\x66\x61\x63\x74\x04\x00\x00\x00"
    "\x90\x01\x00\x00\x4c\x49\x53\x54\x64\x61\x74\x61\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xf8\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x82\x00\xff\xff\xff"
    "\xff\xff\xff\xff\xff\xff\x00\x59\x06\x00\x00\x41\x00\x00\x00\x00"
    "\x00\x08\xae\xa1\x52";

// Found by the fuzz target: after a list, a chunk of size 0xFFFBFFFF at an
// offset that is no multiple of four.
constexpr char kChunkPastTheEndFile[] =
    "RIFF\x82\x00\x00\x00WAVELIST\x12\x00\x00\x00\x07\x00\x33\x00"
    "\x00\x00\x00\x00\x00\x00\x66\x00\x00\x00\x00\x00\x00\x00IN\xef\xff"
    "\xff\xff\xfb\xff\xe1\xff\xcd\xff\xdc\xff\x0d\x00\x4b";

TEST_F(DriverTest, StartOutputRefusesWhatItCannotPlay) {
  FmtFields zeroChannels;
  zeroChannels.channels = 0;
  FmtFields slow;
  slow.rate = 10;
  FmtFields absurd;
  absurd.rate = 4000000000u;
  FmtFields nine;
  nine.channels = 9;
  const std::string someData = chunk("data", std::string(64, '\x20'));
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t code;
  } cases[] = {
      {"empty file", "", 7},
      {"text", "This is not a sound at all, just some words.\n", 7},
      {"eleven bytes of a header", riffWave("").substr(0, 11), 7},
      {"an AIFF header", "FORM" + le32(100) + "AIFFCOMM", 7},
      {"RIFF but not WAVE", "RIFF" + le32(4) + "AVI ", 7},
      {"header cut inside fmt", riffWave(fmtChunk({}).substr(0, 12)), 19},
      {"no fmt chunk", riffWave(someData), 19},
      {"zero channels", riffWave(fmtChunk(zeroChannels) + someData), 19},
      {"10 Hz", riffWave(fmtChunk(slow) + someData), 19},
      {"4 GHz", riffWave(fmtChunk(absurd) + someData), 19},
      {"nine channels", riffWave(fmtChunk(nine) + someData), 19},
      {"unknown encoding 0x7777", wrongTagWave(0x7777), 19},
      // Metadata whose size words wrap the decoder's position around: it
      // would read the same bytes forever.
      {"metadata list with a wrapping size",
       riffWave(
           fmtChunk({}) +
           chunk("LIST", "INFOabcd" + le32(0xFFFFFFF8) + std::string(8, '\0')) +
           someData),
       19},
      {"fuzzed header with a wrapping list",
       std::string(kWrappingListFile, sizeof kWrappingListFile - 1), 19},
      // A chunk ahead of the samples that claims to run far past the end of
      // the file: found by the fuzz target, it sent the decoder's header
      // reader round in circles until the deadline.
      {"fuzzed header with a chunk past the end",
       std::string(kChunkPastTheEndFile, sizeof kChunkPastTheEndFile - 1), 19},
      {"a chunk ahead of the samples past the end",
       riffWave(fmtChunk({}) + chunk("JUNK", "junk", 0x7FFFFFFF) + someData),
       19},
  };
  prepare();
  std::vector<int> files;
  for (const Case& c : cases) files.push_back(openBytes(c.bytes));
  // The connection's own may still be coming: its handshake runs on.
  const size_t descriptors = fileDescriptorCount();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(start(files[i]), cases[i].code);
    // Refused on sight: no host error, and no header read given up late.
    EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{cases[i].code, 0}));
    EXPECT_EQ(status(), 0);
  }
  // Every refusal let go of the driver's own copy of the descriptor.
  EXPECT_EQ(fileDescriptorCount(), descriptors);
}

// A header the decoder refuses costs the driver only its own copy of the
// descriptor: another thread's descriptors, which may take the same number
// the moment it is free, are never closed under it.
TEST_F(DriverTest, ARefusedHeaderClosesNoOtherThreadsDescriptor) {
  prepare();
  const int file = openBytes(riffWave(chunk("data", std::string(64, ' '))));
  std::atomic<bool> done{false};
  std::atomic<int> lost{0};
  std::thread other([&] {
    while (!done.load()) {
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      std::this_thread::yield();
      if (fcntl(fd, F_GETFD) < 0) {
        ++lost;  // closed by someone else; nothing of ours to close
      } else {
        close(fd);
      }
    }
  });
  for (int i = 0; i < 2000 && lost.load() == 0; ++i) {
    ASSERT_EQ(start(file), 19);
  }
  done = true;
  other.join();
  EXPECT_EQ(lost.load(), 0);
}

TEST_F(DriverTest, HeaderThatKeepsTheDecoderBusyIsGivenUp) {
  // A wrapping size word deeper inside a metadata list than the driver's own
  // look-ahead reads: only the deadline on the header read stops it, before
  // the samples or after them.
  const std::string filler(1 << 20, '\0');
  const std::string list =
      chunk("LIST", "INFOabcd" + le32(1 << 20) + filler + "abcd" +
                        le32(0xFFFFFFF8) + std::string(8, '\0'));
  const std::string data = chunk("data", std::string(64, '\x20'));
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"list before the data", fmtChunk({}) + list + data},
      {"list after the data", fmtChunk({}) + data + list},
  };
  prepare();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = openBytes(riffWave(c.body));
    const auto before = Clock::now();
    alarm(20);  // a hang ends the test instead of the whole run
    EXPECT_EQ(start(fd), 19);
    alarm(0);
    EXPECT_LT(Clock::now() - before, milliseconds(5000));
    EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{19, ETIMEDOUT}));
    EXPECT_EQ(status(), 0);
  }
  // The driver still plays the next file.
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(100, 1)))), 0);
  EXPECT_TRUE(waitForEnd(milliseconds(2000)));
}

// The driver's copy of the file stays open while the file plays, and the
// wave player starts shells and commands meanwhile: the copy must not pass
// into them. Both ways of reading the header (on the caller's thread, and
// on a thread of its own) hold it.
TEST_F(DriverTest, TheDriversCopyOfTheFileIsClosedOnExec) {
  const std::string data = int16Bytes(testSignal(22050, 1));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain header", riffWave(fmtChunk({}) + chunk("data", data))},
      {"header with a list",
       riffWave(fmtChunk({}) + chunk("LIST", "INFOINAM" + le32(4) + "abc") +
                chunk("data", data))},
  };
  prepare();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = openBytes(c.bytes);
    const std::string path =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
    ASSERT_EQ(start(fd), 0) << error().first;
    int copies = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      const int number = std::stoi(entry.path().filename().string());
      if (number == fd ||
          std::filesystem::read_symlink(entry.path(), ignored) != path) {
        continue;
      }
      ++copies;
      EXPECT_NE(fcntl(number, F_GETFD) & FD_CLOEXEC, 0)
          << "descriptor " << number;
    }
    EXPECT_EQ(copies, 1);
    call(OVWDSK_STOP);
  }
}

TEST_F(DriverTest, StartOutputAnswersDescriptorAndSetupFaults) {
  prepare();
  const std::string wave = pcm16Wave(22050, 1, testSignal(100, 1));

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  fds_.push_back(pipeFds[0]);
  fds_.push_back(pipeFds[1]);
  EXPECT_EQ(start(pipeFds[0]), 5);
  EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{5, ESPIPE}));

  const int closed = openBytes(wave);
  close(closed);
  fds_.pop_back();
  EXPECT_EQ(start(closed), 3);
  EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{3, EBADF}));

  EXPECT_EQ(call(OVWDSK_START_OUTPUT, openBytes(wave), 0, 1), 18);

  call(OVWDSK_SET_DISK_BUFFER, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(start(openBytes(wave)), 8);
  EXPECT_EQ(status(), 0);
}

TEST_F(DriverTest, SecondStartAnswersCode2AndLeavesTheFirstPlaying) {
  prepare();
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(22050, 1)))), 0);
  EXPECT_NE(status(), 0);
  EXPECT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(100, 1)))), 2);
  EXPECT_EQ(error().first, 2);
  EXPECT_NE(status(), 0);
  call(OVWDSK_STOP);
  EXPECT_EQ(status(), 0);
  // Once stopped, the next file starts and its error code is cleared.
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(100, 1)))), 0);
  EXPECT_EQ(error().first, 0);
  EXPECT_TRUE(waitForEnd(milliseconds(2000)));
}

// ---- start output: odd files that play and end cleanly --------------------

TEST_F(DriverTest, OddFilesEndCleanlyWithTheStatusWordAtZero) {
  // Half a second: still playing when the word is read right after
  // Start output, however loaded the machine.
  const std::vector<int16_t> signal = testSignal(22050 / 2, 1);
  const std::string data = int16Bytes(signal);
  const std::string fmt = fmtChunk({});
  FmtFields stereo;
  stereo.channels = 2;
  FmtFields u8;
  u8.bits = 8;
  FmtFields f32;
  f32.tag = 3;
  f32.bits = 32;
  struct Case {
    const char* name;
    std::string bytes;
    // Nothing to play: the server may confirm the drain before Start output
    // has returned.
    bool mayEndAtOnce = false;
  } cases[] = {
      {"plain", riffWave(fmt + chunk("data", data))},
      {"cut inside the data",
       riffWave(fmt + chunk("data", data)).substr(0, 44 + 16001)},
      {"data size far beyond the file",
       riffWave(fmt + chunk("data", data, 0xFFFFFFF0u))},
      {"RIFF size far beyond the file",
       riffWave(fmt + chunk("data", data), 0xFFFFFFF0u)},
      {"no data at all", riffWave(fmt + chunk("data", "")), true},
      {"chunks before and after",
       riffWave(chunk("JUNK", std::string(13, 'j')) + fmt +
                chunk("LIST", "INFOxxxx") + chunk("data", data) +
                chunk("zzzz", "tail"))},
      {"extensible",
       riffWave(fmtChunkExtensible(stereo) + chunk("data", data))},
      // The decoder leaves a list at a data marker inside it, whatever the
      // list's size said.
      // Entry sizes of 2 GB or more that the decoder's list reader gets past:
      // a text entry that long ends the list, and a step back that lands
      // elsewhere reads on from there.
      {"list with a text entry of 2 GB",
       riffWave(fmt + chunk("LIST", "INFOINAM" + le32(0x80000000) + "abcd") +
                chunk("data", data))},
      {"list with a size that steps back elsewhere",
       riffWave(fmt +
                chunk("LIST", "INFOabcd" + le32(0xFFFFFFF6) + "xxlabl" +
                                  le32(5) + "xx" + "abcd" + le32(0xFFFFFFF1) +
                                  "x") +
                chunk("data", data))},
      {"list whose size ends inside the data marker",
       riffWave(fmt + chunk("LIST", "INFOINAM" + le32(4) + "abc", 18) +
                chunk("data", data))},
      {"list whose size runs into the data",
       riffWave(fmt + chunk("LIST", "INFOINAM" + le32(4) + "abc", 100) +
                chunk("data", data))},
      {"chunk after the data past the end of the file",
       riffWave(fmt + chunk("data", data) + "JUNK" + le32(0xFFFBFFFF) + "j")},
      {"last chunk of odd size without its pad byte",
       riffWave(fmt + chunk("data", data) + chunk("zzzz", "odd"))
           .substr(0, 44 + data.size() + 11)},
      {"RF64", rf64Wave({}, data)},
      {"8-bit", riffWave(fmtChunk(u8) + chunk("data", data))},
      {"float", riffWave(fmtChunk(f32) + chunk("data", data))},
  };
  std::vector<int> files;
  for (const Case& c : cases) files.push_back(openBytes(c.bytes));
  // Counted with what a Terminate after an output leaves (the loop that
  // its thread closes, freed by the next Initialise), but without a
  // connection.
  const int warmUp = openBytes(cases[0].bytes);
  prepare();
  ASSERT_EQ(start(warmUp), 0) << error().first;
  ASSERT_TRUE(waitForEnd(milliseconds(2000)));
  call(OVWDSK_TERMINATE);
  ASSERT_TRUE(connectionClosed(milliseconds(2000)));
  const size_t descriptors = descriptorCount();
  prepare();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(start(files[i]), 0) << error().first;
    if (!cases[i].mayEndAtOnce) {
      EXPECT_NE(status(), 0);
    }
    EXPECT_TRUE(waitForEnd(milliseconds(2000)));
    EXPECT_EQ(error().first, 0);
  }
  call(OVWDSK_TERMINATE);
  EXPECT_TRUE(connectionClosed(milliseconds(2000)));
  EXPECT_EQ(descriptorCount(), descriptors);
}

TEST_F(DriverTest, TerminateEndsARunningOutput) {
  prepare();
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(22050, 1)))), 0);
  EXPECT_NE(status(), 0);
  call(OVWDSK_TERMINATE);
  EXPECT_EQ(status(), 0);
  // Without Initialise again there is no output to start.
  EXPECT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(100, 1)))), 10);
}

TEST_F(DriverTest, AConnectionWithoutAnOutputWaitsAndClosesWithTerminate) {
  // The connection idles between Initialise and Start output.
  prepare();
  std::this_thread::sleep_for(milliseconds(200));
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(441, 1)))), 0);
  EXPECT_TRUE(waitForEnd(milliseconds(2000)));
  call(OVWDSK_TERMINATE);
  ASSERT_TRUE(connectionClosed(milliseconds(2000)));
  // With no output ever started, Terminate closes the connection itself.
  prepare();
  EXPECT_NE(connectionDescriptorCount(), 0u);
  call(OVWDSK_TERMINATE);
  EXPECT_EQ(connectionDescriptorCount(), 0u);
}

// ---- real-time output -------------------------------------------------------

TEST_F(DriverTest, SamplesReachTheSinkUnchangedAndInTime) {
  prepare();
  const std::vector<int16_t> signal = testSignal(22050, 1);  // 1 s
  SinkCapture capture(dir_ + "/sink.raw");
  ASSERT_TRUE(capture.recording());
  const auto started = Clock::now();
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, signal))), 0);
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_NE(status(), 0) << "ended before its samples could be played";
  ASSERT_TRUE(waitForEnd(milliseconds(3000)));
  // The word falls when the server confirms the drain: once the sink has
  // taken the last sample, which it does up to its latency (about 10 ms)
  // before that sample would be heard. So about the file's second: not
  // clearly before it, and not long after it.
  const auto took = Clock::now() - started;
  EXPECT_GE(took, milliseconds(970));
  EXPECT_LT(took, milliseconds(1300));
  EXPECT_EQ(error().first, 0);
  call(OVWDSK_TERMINATE);
  expectPlayedExactly(capture.stop(), signal);
}

// The samples scaled as a mixer at that volume would: (volume / 100)^3,
// rounded.
TEST_F(DriverTest, TheEffectsVolumeScalesTheSamples) {
  const struct {
    const char* settings;
    double gain;
  } cases[] = {
      {"A220 I7 D1 H5 V50", 0.125},
      {"A220 I7 D1 H5 V80", 0.512},
  };
  const std::vector<int16_t> signal = testSignal(22050 / 4, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    prepare(c.settings);
    SinkCapture capture(dir_ + "/sink" + std::to_string(c.gain) + ".raw");
    ASSERT_TRUE(capture.recording());
    ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, signal))), 0);
    ASSERT_TRUE(waitForEnd(milliseconds(3000)));
    call(OVWDSK_TERMINATE);
    std::vector<int16_t> expected;
    for (int16_t v : signal) {
      expected.push_back(static_cast<int16_t>(std::lround(v * c.gain)));
    }
    while (!expected.empty() && expected.front() == 0) {
      expected.erase(expected.begin());
    }
    while (!expected.empty() && expected.back() == 0) expected.pop_back();
    const std::vector<int16_t> played = soundedStretch(capture.stop());
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_EQ(played, expected);
  }
}

// The game tells the driver through its voice-activity record that its
// voice speaks: a clip started then is 20 dB down from its first sample,
// and comes back to full gain in a short ramp once the voice is done.
TEST_F(DriverTest, AClipSoundsUnderTheVoiceAndComesBackAfterIt) {
  std::string error;
  auto activity = platform::VoiceActivity::create(&error);
  ASSERT_NE(activity, nullptr) << error;
  setenv("FELTHAND_VOICE_ACTIVITY",
         std::to_string(activity->descriptor()).c_str(), 1);
  activity->setBusy(true);
  prepare();
  const std::vector<int16_t> signal = testSignal(22050 * 3 / 2, 1);  // 1.5 s
  SinkCapture capture(dir_ + "/sink.raw");
  ASSERT_TRUE(capture.recording());
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, signal))), 0);
  std::this_thread::sleep_for(milliseconds(500));
  activity->setBusy(false);
  ASSERT_TRUE(waitForEnd(milliseconds(4000)));
  call(OVWDSK_TERMINATE);
  unsetenv("FELTHAND_VOICE_ACTIVITY");

  std::vector<int16_t> raw = capture.stop();
  size_t first = 0;
  while (first < raw.size() && raw[first] == 0) ++first;
  ASSERT_GE(raw.size() - first, signal.size());
  const int16_t* played = raw.data() + first;
  // Ducked from the first sample for as long as the voice spoke: at least
  // the half second before it fell silent (and what the server held then)...
  const auto ducked = [&](size_t i) {
    return played[i] == std::lround(signal[i] * 0.1f);
  };
  size_t rise = 0;
  while (rise < signal.size() && ducked(rise)) ++rise;
  EXPECT_GE(rise, 22050u * 45 / 100);
  ASSERT_LT(rise, signal.size() - 22050 / 10) << "never came back";
  // ...then back to full gain in a ramp of 40 ms: the gain only rises, by
  // no more than the ramp's step from one sample to the next (no click);
  // where the signal is large enough, each sample shows its gain...
  const size_t rampEnd = rise + 22050 * 45 / 1000;
  double last = 0.1;
  int rising = 0;
  for (size_t i = rise; i < rampEnd; ++i) {
    if (std::abs(signal[i]) < 2000) continue;
    const double gain = static_cast<double>(played[i]) / signal[i];
    ASSERT_GE(gain, last - 0.001) << "sample " << i;
    ASSERT_LE(gain - last, 0.01) << "a step at sample " << i;
    if (gain > last + 0.001) ++rising;
    last = gain;
  }
  EXPECT_GT(rising, 10) << "no ramp: the gain stepped";
  // ...and from there on, every sample as the file holds it.
  for (size_t i = rampEnd; i < signal.size(); ++i) {
    ASSERT_EQ(played[i], signal[i]) << "sample " << i;
  }
}

TEST_F(DriverTest, StopEndsTheOutputAtOnce) {
  prepare();
  const std::vector<int16_t> signal = testSignal(22050, 1);
  SinkCapture capture(dir_ + "/sink.raw");
  ASSERT_TRUE(capture.recording());
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, signal))), 0);
  std::this_thread::sleep_for(milliseconds(300));
  const auto before = Clock::now();
  call(OVWDSK_STOP);
  EXPECT_EQ(status(), 0);
  EXPECT_LT(Clock::now() - before, milliseconds(100));
  EXPECT_EQ(error().first, 0);
  // Stopping again, or with nothing playing, changes nothing.
  call(OVWDSK_STOP);
  EXPECT_EQ(status(), 0);
  // What the server held was dropped: the sink played the file's beginning
  // only, and nothing after the stop.
  const std::vector<int16_t> played = soundedStretch(capture.stop());
  EXPECT_GT(played.size(), 22050u / 10);
  EXPECT_LT(played.size(), 22050u * 6 / 10);
  ASSERT_LE(played.size(), signal.size());
  EXPECT_TRUE(std::equal(played.begin(), played.end(), signal.begin()));
}

TEST_F(DriverTest, PauseHoldsTheOutputUntilContinue) {
  prepare();
  const std::vector<int16_t> signal = testSignal(22050 / 2, 1);  // 0.5 s
  SinkCapture capture(dir_ + "/sink.raw");
  ASSERT_TRUE(capture.recording());
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, signal))), 0);
  std::this_thread::sleep_for(milliseconds(200));
  call(OVWDSK_PAUSE);
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_NE(status(), 0) << "output ran on while paused";
  const auto resumed = Clock::now();
  call(OVWDSK_CONTINUE);
  ASSERT_TRUE(waitForEnd(milliseconds(2000)));
  EXPECT_GE(Clock::now() - resumed, milliseconds(100));
  call(OVWDSK_TERMINATE);
  // The pause put silence in the output, never lost or repeated samples.
  std::vector<int16_t> raw = capture.stop();
  const std::vector<int16_t> played = soundedStretch(raw);
  EXPECT_GT(played.size(), signal.size() + 22050 / 4) << "no pause heard";
  std::vector<int16_t> samples = played;
  std::erase(samples, int16_t{0});
  EXPECT_EQ(samples, signal);
}

// Without a sound server the driver plays through ALSA, here its file
// plugin, which writes the samples exactly as the driver handed them.
TEST_F(DriverTest, AlsaFallbackPlaysTheSamplesUnchanged) {
  struct Case {
    uint32_t rate;
    uint16_t channels;
  } cases[] = {{22050, 1}, {11025, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) +
                 " channels");
    const std::string raw = dir_ + "/alsa.raw";
    std::filesystem::remove(raw);
    useAlsaOnly(raw);
    prepare();
    const std::vector<int16_t> signal = testSignal(c.rate / 5, c.channels);
    ASSERT_EQ(start(openBytes(pcm16Wave(c.rate, c.channels, signal))), 0);
    ASSERT_TRUE(waitForEnd(milliseconds(3000)));
    EXPECT_EQ(error().first, 0);
    call(OVWDSK_TERMINATE);
    expectPlayedExactly(readRaw(raw), signal);
  }
}

// ALSA's default device may itself be a client of a sound server that takes
// the connection and never answers; its open then waits for ever. Such a
// device counts as none after the bound for an output to become ready, and
// the opening left behind closes what it opened once it comes back.
TEST_F(DriverTest, AnAlsaDeviceThatNeverOpensCountsAsNone) {
  const std::string socketPath = dir_ + "/hung-server";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connections wait in the backlog, taken and never answered.
  ASSERT_EQ(listen(listener, 8), 0);
  const size_t sockets = descriptorCount([](const std::string& target) {
    return target.rfind("socket:", 0) == 0;
  });
  useAlsaConfig("pcm.!default { type pulse server \"unix:" + socketPath +
                "\" }\n");
  ASSERT_EQ(call(OVWDSK_SET_SETTINGS, 0, 0, 0, 0,
                 const_cast<char*>(kDefaultSettings)),
            0);
  const auto before = Clock::now();
  alarm(20);  // a hang ends the test instead of the whole run
  EXPECT_EQ(call(OVWDSK_INITIALISE), 10);
  alarm(0);
  const auto took = Clock::now() - before;
  EXPECT_GE(took, milliseconds(900));
  EXPECT_LT(took, milliseconds(3000));
  EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{10, ETIMEDOUT}));
  // The server goes away: the opening left behind fails and lets go of its
  // connection.
  close(listener);
  const auto until = Clock::now() + milliseconds(5000);
  while (descriptorCount([](const std::string& target) {
           return target.rfind("socket:", 0) == 0;
         }) > sockets - 1 &&
         Clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(descriptorCount([](const std::string& target) {
              return target.rfind("socket:", 0) == 0;
            }),
            sockets - 1);
}

// Whether one of this process's threads waits in the kernel to write to a
// pipe that is full, as /proc tells where each thread sleeps.
bool aThreadWaitsToWriteToAPipe() {
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    if (std::getline(wchan, where) &&
        where.find("pipe_write") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A device that stops taking frames (here ALSA's file plugin writing into a
// pipe that nobody reads) holds the player in a write for ever. Stop and
// Terminate leave it there after a bound, the next Start output is refused,
// and the player closes the device once the device lets it go.
TEST_F(DriverTest,
       AlsaStopAndTerminateAreBoundedOnADeviceThatStopsTakingFrames) {
  const std::string fifo = dir_ + "/nobody-reads";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open, so that the plugin's own open does not wait for a reader; never
  // read until the end.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fds_.push_back(reader);
  useAlsaOnly(fifo);
  prepare();
  // Two seconds of 44.1 kHz stereo: far more than the pipe holds.
  ASSERT_EQ(start(openBytes(pcm16Wave(44100, 2, testSignal(88200, 2)))), 0);
  // The pipe fills up, and the player waits in its next write.
  const auto until = Clock::now() + milliseconds(10000);
  while (!aThreadWaitsToWriteToAPipe() && Clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(aThreadWaitsToWriteToAPipe());
  // Each gives the player its bound, then leaves it in the device.
  const struct {
    const char* name;
    uint16_t function;
  } steps[] = {{"stop", OVWDSK_STOP}, {"terminate", OVWDSK_TERMINATE}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = Clock::now();
    alarm(20);  // a hang ends the test instead of the whole run
    call(step.function);
    alarm(0);
    EXPECT_LT(Clock::now() - before, milliseconds(2500));
    EXPECT_EQ(status(), 0);
    if (step.function == OVWDSK_STOP) {
      // The device is still held: nothing more can be played on it.
      EXPECT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(100, 1)))), 10);
      EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{10, ETIMEDOUT}));
    }
  }
  // Read the pipe: the player's write returns, and it closes the device,
  // which closes the pipe's writing end.
  pollfd wait{reader, POLLIN, 0};
  char bytes[65536];
  bool ended = false;
  const auto drainUntil = Clock::now() + milliseconds(10000);
  while (!ended && Clock::now() < drainUntil) {
    if (poll(&wait, 1, 100) <= 0) continue;
    const ssize_t n = read(reader, bytes, sizeof bytes);
    ended = n == 0;
  }
  EXPECT_TRUE(ended) << "the device was never closed";
}

// ---- the sound server's connection ---------------------------------------

// What `command` prints, run with the test's environment (its PULSE_SERVER).
std::string commandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char block[512];
  size_t got;
  while ((got = fread(block, 1, sizeof block, pipe)) > 0)
    text.append(block, got);
  pclose(pipe);
  return text;
}

// Waits up to `limit` for `holds()`.
bool waitFor(const std::function<bool()>& holds, milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!holds()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

bool serverListsTheDriver() {
  return commandOutput("pactl list clients 2>/dev/null")
             .find("application.name = \"OVWDSK.DRV\"") != std::string::npos;
}

// The build's private daemon, stopped with SIGSTOP for as long as the
// object lives.
class StoppedPrivateServer {
 public:
  StoppedPrivateServer() {
    std::string socket = privatePulseServer().substr(std::strlen("unix:"));
    std::ifstream pidFile(socket.substr(0, socket.rfind('/')) + "/pulse.pid");
    pidFile >> pid_;
    if (pid_ > 0 && kill(pid_, SIGSTOP) != 0) pid_ = 0;
  }
  ~StoppedPrivateServer() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  StoppedPrivateServer(const StoppedPrivateServer&) = delete;
  StoppedPrivateServer& operator=(const StoppedPrivateServer&) = delete;
  bool stopped() const { return pid_ > 0; }

 private:
  pid_t pid_ = 0;
};

// libpulse gives a handshake 30 seconds to be answered, and counts them
// whether or not anything reads the answers: the connection must be made
// whole while the caller does nothing but wait, as sndout does between
// Initialise and Start output while it opens its file. A server that is
// slow to answer (held here until the connection is on its way) shows
// whether anything reads its answers once they come.
TEST_F(DriverTest, InitialiseCompletesTheHandshakeWhileTheCallerWaits) {
  ASSERT_EQ(call(OVWDSK_SET_SETTINGS, 0, 0, 0, 0,
                 const_cast<char*>(kDefaultSettings)),
            0);
  auto sockets = [] {
    return descriptorCount([](const std::string& target) {
      return target.rfind("socket:", 0) == 0;
    });
  };
  const size_t before = sockets();
  std::optional<StoppedPrivateServer> held(std::in_place);
  ASSERT_TRUE(held->stopped());
  std::atomic<int> answer{-1};
  std::thread initialise([&] { answer = call(OVWDSK_INITIALISE); });
  EXPECT_TRUE(waitFor([&] { return sockets() > before; }, milliseconds(5000)));
  held.reset();
  initialise.join();
  ASSERT_EQ(answer.load(), 0);
  EXPECT_TRUE(waitFor(serverListsTheDriver, milliseconds(5000)))
      << "the server never learnt the client's name";
  call(OVWDSK_SET_DMA_BUFFER, 0, 2, 0, 0, dma_.data());
  call(OVWDSK_SET_DISK_BUFFER, 0, 16, 0, 0, disk_.data());
  call(OVWDSK_SET_STATUS_ADDRESS, 0, 1, 0, 0, &status_);
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(441, 1)))), 0);
  EXPECT_TRUE(waitForEnd(milliseconds(2000)));
}

// A listening socket that takes connections (the kernel completes them) and
// never reads or answers; with `full`, its queue is full, so that a further
// connection is never even taken.
class SilentListener {
 public:
  SilentListener(const std::string& unixPath, bool tcp, bool full) {
    if (tcp) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
          listen(fd_, full ? 0 : 8) != 0 ||
          getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) !=
              0) {
        return;
      }
      server_ = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
      if (full) {
        // A backlog of 0 holds one connection that nobody accepts.
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(filler_, reinterpret_cast<sockaddr*>(&address), length) !=
            0) {
          server_.clear();
        }
      }
    } else {
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (unixPath.size() >= sizeof address.sun_path) return;
      std::strcpy(address.sun_path, unixPath.c_str());
      if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) ==
              0 &&
          listen(fd_, 8) == 0) {
        server_ = "unix:" + unixPath;
      }
    }
  }
  ~SilentListener() {
    if (filler_ >= 0) close(filler_);
    if (fd_ >= 0) close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  // The PULSE_SERVER that names it; empty when it could not be made.
  const std::string& server() const { return server_; }

 private:
  int fd_ = -1;
  int filler_ = -1;
  std::string server_;
};

// A server that takes the connection and never answers counts as none,
// within the ready bound: the ALSA device is tried, and without one the
// answer is code 10 with the real cause, a timeout.
TEST_F(DriverTest, AServerThatNeverAnswersCountsAsNoneWithinTheBound) {
  enum class Server { kUnixListener, kTcpListener, kTcpFull, kStopped };
  struct Case {
    const char* name;
    Server server;
    bool alsaDevice;
    uint16_t code;
    int hostErrno;
  };
  const Case cases[] = {
      {"unix listener, no ALSA", Server::kUnixListener, false, 10, ETIMEDOUT},
      {"unix listener, ALSA", Server::kUnixListener, true, 0, 0},
      {"TCP listener, no ALSA", Server::kTcpListener, false, 10, ETIMEDOUT},
      {"TCP port that never accepts, no ALSA", Server::kTcpFull, false, 10,
       ETIMEDOUT},
      {"stopped daemon, no ALSA", Server::kStopped, false, 10, ETIMEDOUT},
      {"stopped daemon, ALSA", Server::kStopped, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = dir_ + "/alsa.raw";
    std::filesystem::remove(raw);
    useAlsaOnly(c.alsaDevice ? raw : "");
    SilentListener listener(dir_ + "/silent", c.server == Server::kTcpListener,
                            c.server == Server::kTcpFull);
    std::optional<StoppedPrivateServer> stopped;
    if (c.server == Server::kStopped) {
      stopped.emplace();
      ASSERT_TRUE(stopped->stopped());
      setenv("PULSE_SERVER", privatePulseServer().c_str(), 1);
    } else {
      ASSERT_FALSE(listener.server().empty());
      setenv("PULSE_SERVER", listener.server().c_str(), 1);
    }
    ASSERT_EQ(call(OVWDSK_SET_SETTINGS, 0, 0, 0, 0,
                   const_cast<char*>(kDefaultSettings)),
              0);
    const auto before = Clock::now();
    EXPECT_EQ(call(OVWDSK_INITIALISE), c.code);
    // The bound (about a second), and the ALSA open after it.
    EXPECT_LT(Clock::now() - before, milliseconds(3000));
    EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{c.code, c.hostErrno}));
    if (c.code == 0) {
      call(OVWDSK_SET_DMA_BUFFER, 0, 2, 0, 0, dma_.data());
      call(OVWDSK_SET_DISK_BUFFER, 0, 16, 0, 0, disk_.data());
      call(OVWDSK_SET_STATUS_ADDRESS, 0, 1, 0, 0, &status_);
      const std::vector<int16_t> signal = testSignal(2205, 1);
      ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, signal))), 0);
      EXPECT_TRUE(waitForEnd(milliseconds(3000)));
      call(OVWDSK_TERMINATE);
      expectPlayedExactly(readRaw(raw), signal);
    }
    call(OVWDSK_TERMINATE);
    std::filesystem::remove(dir_ + "/silent");
  }
}

TEST_F(DriverTest, StartOutputGivesUpOnAServerThatStoppedAnswering) {
  prepare();
  ASSERT_TRUE(waitFor(serverListsTheDriver, milliseconds(5000)));
  const int file = openBytes(pcm16Wave(22050, 1, testSignal(2205, 1)));
  StoppedPrivateServer stopped;
  ASSERT_TRUE(stopped.stopped());
  const auto before = Clock::now();
  EXPECT_EQ(start(file), 10);
  EXPECT_LT(Clock::now() - before, milliseconds(3000));
  EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{10, ETIMEDOUT}));
  EXPECT_EQ(status(), 0);
}

// The private daemon's sink, suspended for as long as the object lives.
class SuspendedSink {
 public:
  SuspendedSink() {
    suspended_ = std::system("pactl suspend-sink felthand 1") == 0;
  }
  ~SuspendedSink() {
    if (suspended_) std::system("pactl suspend-sink felthand 0");
  }
  SuspendedSink(const SuspendedSink&) = delete;
  SuspendedSink& operator=(const SuspendedSink&) = delete;
  bool suspended() const { return suspended_; }

 private:
  bool suspended_ = false;
};

// A sink that never plays holds the stream's drain for ever: after the
// stall guard's 5 seconds of no progress, the output ends with an error.
// Real time on purpose: the guard's bound is what is tested.
TEST_F(DriverTest, AStreamThatMakesNoProgressEndsAfterTheStallGuard) {
  prepare();
  SuspendedSink suspended;
  ASSERT_TRUE(suspended.suspended());
  const auto started = Clock::now();
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(22050, 1)))), 0);
  ASSERT_TRUE(waitForEnd(milliseconds(15000))) << "held by the sink";
  const auto took = Clock::now() - started;
  EXPECT_GE(took, milliseconds(4900));
  EXPECT_LT(took, milliseconds(9000));
  EXPECT_EQ(error(), (std::pair<uint16_t, uint16_t>{10, ETIMEDOUT}));
}

// A pause is no stall: a stream held longer than the guard's bound plays on
// after Continue.
TEST_F(DriverTest, APauseLongerThanTheStallGuardIsNoStall) {
  prepare();
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(22050 / 2, 1)))), 0);
  call(OVWDSK_PAUSE);
  EXPECT_FALSE(waitForEnd(milliseconds(6500))) << "ended while paused";
  call(OVWDSK_CONTINUE);
  EXPECT_TRUE(waitForEnd(milliseconds(3000)));
  EXPECT_EQ(error().first, 0);
}

// The user's folder of the autospawn test's child: set only in that child.
constexpr char kUserHomeVariable[] = "OVWDSK_TEST_USER_HOME";

// A user's PulseAudio exits once it has been idle a while, and libpulse
// starts it again for the next client that connects to the default server.
// The driver connects as paplay does: the next clip brings it back. libpulse
// never starts a server for root, so the test runs again as a child of its
// own without root's privileges (a new process: threads and fork do not mix
// under the sanitizers), which plays as that user.
TEST_F(DriverTest, TheNextClipBringsBackAServerThatExitedIdle) {
  char pattern[] = "/tmp/ovwdsk_autospawn_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  const std::string config = home + "/.config/pulse";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(home + "/runtime");
  // Idle for a second and the server ends; the null sink is its only sink.
  std::ofstream(config + "/daemon.conf") << "exit-idle-time = 1\n";
  std::ofstream(config + "/default.pa")
      << "load-module module-null-sink sink_name=felthand rate=22050 "
         "channels=1\n"
         "load-module module-native-protocol-unix auth-anonymous=1\n";
  std::ofstream(home + "/client.conf")
      << "autospawn = yes\ndaemon-binary = /usr/bin/pulseaudio\n";
  std::ofstream(home + "/asound.conf");  // no ALSA device to fall back on
  const bool root = getuid() == 0;
  if (root) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(home)) {
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
  }
  chmod((home + "/runtime").c_str(), 0700);

  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                 setuid(65534) != 0)) {
      _exit(126);
    }
    setenv(kUserHomeVariable, home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (home + "/client.conf").c_str(), 1);
    unsetenv("PULSE_RUNTIME_PATH");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    execl("/proc/self/exe", "driver_test",
          "--gtest_filter=DriverTest.PlaysAsAUserWhoseServerExitedIdle",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string text;
  char block[512];
  ssize_t got;
  while ((got = read(output[0], block, sizeof block)) > 0) {
    text.append(block, static_cast<size_t>(got));
  }
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::remove_all(home);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// The child of the test above.
TEST_F(DriverTest, PlaysAsAUserWhoseServerExitedIdle) {
  const char* home = std::getenv(kUserHomeVariable);
  if (home == nullptr) {
    GTEST_SKIP() << "runs as the child of TheNextClipBringsBackAServer...";
  }
  setenv("ALSA_CONFIG_PATH", (std::string(home) + "/asound.conf").c_str(), 1);
  unsetenv("PULSE_SERVER");  // the default server, where autospawn applies
  ASSERT_EQ(std::system("pulseaudio --start --log-target=stderr"), 0);
  pid_t daemon = 0;
  std::ifstream(std::string(home) + "/runtime/pulse/pid") >> daemon;
  ASSERT_GT(daemon, 0);
  // Gone for good: a daemon still on its way out holds the lock that
  // starting another one takes.
  ASSERT_TRUE(
      waitFor([&] { return kill(daemon, 0) != 0; }, milliseconds(15000)))
      << "the server did not exit when idle";
  prepare();
  const auto started = Clock::now();
  ASSERT_EQ(start(openBytes(pcm16Wave(22050, 1, testSignal(6615, 1)))), 0);
  EXPECT_TRUE(waitForEnd(milliseconds(10000)));
  // The sink takes samples at their real pace: 0.3 s of them took less only
  // if they were never played.
  EXPECT_GE(Clock::now() - started, milliseconds(280));
  EXPECT_EQ(error().first, 0);
  EXPECT_EQ(std::system("pulseaudio --check"), 0) << "no server after all";
  call(OVWDSK_TERMINATE);
  std::system("pulseaudio --kill");
}

// ---- random sequences ------------------------------------------------------

// The driver's calls made in a random order and at random moments, as a
// player's keys and a game's clips can make them; every answer is checked.
// Each run prints its seed; that number given in FELTHAND_STRESS_SEED makes
// the same calls again.
TEST_F(DriverTest, RandomSequencesOfCallsKeepTheirAnswers) {
  const char* given = std::getenv("FELTHAND_STRESS_SEED");
  const uint32_t seed =
      given != nullptr ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10))
                       : std::random_device{}();
  std::cout << "FELTHAND_STRESS_SEED=" << seed << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);
  auto pick = [&](int below) {
    return std::uniform_int_distribution<int>(0, below - 1)(random);
  };

  // Clips from a hundredth of a second to half a second; each start opens
  // its file again, at offset 0.
  std::vector<std::string> clips;
  for (size_t frames : {220, 2205, 11025}) {
    clips.push_back(dir_ + "/clip" + std::to_string(frames) + ".wav");
    std::ofstream(clips.back(), std::ios::binary)
        << pcm16Wave(22050, 1, testSignal(frames, 1));
  }
  prepare();
  bool initialised = true;
  enum Operation {
    kInitialise,
    kStart,
    kPause,
    kContinue,
    kStop,
    kTerminate,
    kOperations
  };
  const char* names[] = {"Initialise", "Start", "Pause",
                         "Continue",   "Stop",  "Terminate"};
  const auto giveUp = Clock::now() + std::chrono::seconds(20);
  for (int step = 0; step < 300 && Clock::now() < giveUp; ++step) {
    // Starts come more often than the rest, so that most calls meet an
    // output in some state.
    const int roll = pick(kOperations + 3);
    const auto op = static_cast<Operation>(roll >= kOperations ? kStart : roll);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + names[op]);
    switch (op) {
      case kInitialise:
        EXPECT_EQ(call(OVWDSK_INITIALISE), 0) << error().second;
        initialised = true;
        break;
      case kStart: {
        const bool wasPlaying = status() != 0;
        const int fd = open(clips[pick(3)].c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        fds_.push_back(fd);
        const uint16_t answer = start(fd);
        if (!initialised) {
          EXPECT_EQ(answer, 10);
        } else if (wasPlaying) {
          // It may have ended between the look and the call.
          EXPECT_TRUE(answer == 0 || answer == 2) << answer;
        } else {
          EXPECT_EQ(answer, 0) << error().second;
        }
        break;
      }
      case kPause:
        call(OVWDSK_PAUSE);
        break;
      case kContinue:
        call(OVWDSK_CONTINUE);
        break;
      case kStop:
        call(OVWDSK_STOP);
        EXPECT_EQ(status(), 0);
        break;
      case kTerminate:
        call(OVWDSK_TERMINATE);
        EXPECT_EQ(status(), 0);
        initialised = false;
        break;
      case kOperations:
        break;
    }
    // Only the refusals of this sequence may be left for Get error.
    const uint16_t code = error().first;
    EXPECT_TRUE(code == 0 || code == 2 || code == 10) << code;
    std::this_thread::sleep_for(std::chrono::microseconds(pick(30000)));
  }
  // The driver still plays a whole clip, and lets go of everything at the
  // end.
  call(OVWDSK_STOP);
  if (!initialised) {
    EXPECT_EQ(call(OVWDSK_INITIALISE), 0);
  }
  const int fd = open(clips[1].c_str(), O_RDONLY);
  fds_.push_back(fd);
  ASSERT_EQ(start(fd), 0) << error().second;
  EXPECT_TRUE(waitForEnd(milliseconds(3000)));
  EXPECT_EQ(error().first, 0);
  call(OVWDSK_TERMINATE);
  EXPECT_EQ(connectionDescriptorCount(), 0u);
}

}  // namespace
