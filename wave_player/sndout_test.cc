/*
 * Runs the command-line core `runSndout` against fakes and checks what it prints, which driver
 * calls it makes and in what order, what memory it asks for, which files it searches, reads and
 * rewinds, and that it gives everything back. FakeDriver records each driver request as a string
 * that starts with its function number and plays output on the virtual clock. FakeLinker hands out
 * FakeImage objects that forward to that one driver and count their unbinding. Bench wires every
 * fake into one Services and hooks the clock's advance to `driver.update()`, so output ends as
 * waits move time forward. Tests that need a fresh set of fakes for each case build their own
 * Bench inside the loop.
 */
#include "wave_player/sndout.h"

#include <gtest/gtest.h>

#include "tests/fake_host.h"
#include "wave_player/testing/fake_dos_host.h"

namespace sndout {
namespace {

using fakes::FakeClock;
using fakes::FakeMemory;

// A driver that answers as the test sets it and plays on the virtual clock:
// output ends `playMs` after the start (time paused not counted), or
// `stopLagMs` after a Stop.
class FakeDriver {
 public:
  // Holds the clock by reference, so the clock must outlive the driver; Bench declares `clock`
  // before `driver` for this reason.
  explicit FakeDriver(FakeClock& clock) : clock_(clock) {}

  // Calls `update()` both before and after handling the request, so the status word reflects the
  // time on entry and also any change made by this call, such as a stop with no lag. The entry is
  // pushed after the first switch so that the cx, ax or fd fields are part of it. The result
  // depends only on the function: the configured value for settings, version, initialise, error
  // and start, and 0 for every other function.
  std::uint16_t call(OvwdskRegisters* r) {
    update();
    std::string entry = std::to_string(r->function);
    switch (r->function) {
      case OVWDSK_SET_SETTINGS:
        // Copies the text at the given address into a string, so the test can still compare it
        // after the core has freed or changed its buffer.
        settings = static_cast<const char*>(r->address);
        break;
      case OVWDSK_QUERY_VERSION:
        *static_cast<std::uint32_t*>(r->address) = version;
        break;
      case OVWDSK_SET_DISK_BUFFER:
        entry += " cx=" + std::to_string(r->cx);
        break;
      case OVWDSK_SET_DMA_BUFFER:
        // Rebuilds a 32-bit address from dx as the high word and ax as the low word. For example,
        // dx=0x0002 and ax=0x0000 give 0x20000, the value DmaBufferIsHandedOverInsideItsBlock
        // expects.
        dmaAddress = (static_cast<std::uint32_t>(r->dx) << 16) | r->ax;
        dmaPointer = r->address;
        entry += " cx=" + std::to_string(r->cx);
        break;
      case OVWDSK_GET_ERROR:
        // The host error goes back in dx, apart from the driver error code that GET_ERROR returns.
        r->dx = dosError;
        break;
      case OVWDSK_SET_STATUS_ADDRESS:
        // Keeps the core's status word; a later start writes through it, so the core must hand it
        // over before it starts output.
        status = static_cast<std::uint16_t*>(r->address);
        break;
      case OVWDSK_START_OUTPUT:
        entry += " fd=" + std::to_string(r->ax);
        // Output begins only when the start succeeds and `playMs` is positive. With `playMs` 0 the
        // status word stays 0, so the core sees the end before its first pass.
        if (startResult == 0 && playMs > 0) {
          *status = 1;
          // For example, a start at 1000 ms with `playMs` 500 ends output at 1500, the time
          // QuietPlayPrintsNothing checks.
          endAt = clock_.nowMs() + playMs;
        }
        break;
      case OVWDSK_PAUSE:
        // While `pausedAt` is nonzero, `update()` never ends output by time. Zero means "not
        // paused", which works because Bench's clock starts at 1000.
        pausedAt = clock_.nowMs();
        break;
      case OVWDSK_CONTINUE:
        // Moves the end later by the time spent paused. A pause from 4000 to 7000 adds 3000 ms,
        // which is how TimeLimit's paused case ends at 9000.
        endAt += clock_.nowMs() - pausedAt;
        pausedAt = 0;
        break;
      case OVWDSK_STOP:
        ++stops;
        // Only the first stop sets the end time. Repeated stops are counted but do not push the
        // end later, so output ends `stopLagMs` after the first stop.
        if (stopAt == 0) stopAt = clock_.nowMs() + stopLagMs;
        break;
    }
    calls.push_back(entry);
    // With `stopLagMs` 0 this second update ends output inside the same Stop call.
    update();
    switch (r->function) {
      case OVWDSK_SET_SETTINGS:
        return settingsBits;
      case OVWDSK_QUERY_VERSION:
        return versionResult;
      case OVWDSK_INITIALISE:
        return initResult;
      case OVWDSK_GET_ERROR:
        return error;
      case OVWDSK_START_OUTPUT:
        return startResult;
      default:
        return 0;
    }
  }

  // Ends the output when its time has come.
  void update() {
    // Does nothing before a status address exists or once output has ended, so `endedAtMs` keeps
    // the time of the first end.
    if (status == nullptr || *status == 0) return;
    // A pause blocks the natural end but not a requested stop.
    bool ended = pausedAt == 0 && clock_.nowMs() >= endAt;
    bool stopped = stopAt != 0 && clock_.nowMs() >= stopAt;
    if (ended || stopped) {
      *status = 0;
      endedAtMs = clock_.nowMs();
    }
  }

  // One entry per driver request, in order, for example "5 cx=2" or "11 fd=6".
  std::vector<std::string> calls;
  std::string settings;
  std::uint16_t settingsBits = 0;
  // Version 0x0305 is the lowest value the core accepts; DriverRefusals shows 0x0304 being
  // refused.
  std::uint32_t version = 0x0305;
  std::uint16_t versionResult = 0;
  std::uint16_t initResult = 0;
  std::uint16_t startResult = 0;
  std::uint16_t error = 0;
  std::uint16_t dosError = 0;
  std::uint64_t playMs = 0;
  std::uint64_t stopLagMs = 0;
  std::uint32_t dmaAddress = 0;
  void* dmaPointer = nullptr;
  int stops = 0;
  // Stays 0 until output ends, so tests that compare it also show that output ended.
  std::uint64_t endedAtMs = 0;

 private:
  FakeClock& clock_;
  std::uint16_t* status = nullptr;
  // `endAt`, `pausedAt` and `stopAt` use 0 to mean "unset".
  std::uint64_t endAt = 0;
  std::uint64_t pausedAt = 0;
  std::uint64_t stopAt = 0;
};

// Counts its unbinding, and an unbinding after the memory the image was
// read into has gone back.
class FakeImage : public platform::DriverImage {
 public:
  // Keeps the linked bytes' address so the destructor can tell whether that memory was still held
  // when the image was destroyed.
  FakeImage(FakeDriver& driver, const FakeMemory& memory, const void* bytes,
            int& unbinds, int& unboundTooLate)
      : driver_(driver),
        memory_(memory),
        bytes_(bytes),
        unbinds_(unbinds),
        unboundTooLate_(unboundTooLate) {}
  // Destruction stands for unbinding. If the bytes are no longer in `memory.live`, the core
  // released the image's memory before dropping the image, and `expectEverythingReleased` requires
  // that count to be 0.
  ~FakeImage() override {
    ++unbinds_;
    if (memory_.live.count(const_cast<void*>(bytes_)) == 0) ++unboundTooLate_;
  }
  // Every image from one linker talks to the same FakeDriver, so the call record is shared across
  // images.
  std::uint16_t call(OvwdskRegisters* r) override { return driver_.call(r); }

 private:
  FakeDriver& driver_;
  const FakeMemory& memory_;
  const void* bytes_;
  int& unbinds_;
  int& unboundTooLate_;
};

class FakeLinker : public platform::DriverLinker {
 public:
  FakeLinker(FakeDriver& driver, const FakeMemory& memory)
      : driver_(driver), memory_(memory) {}
  // The image needs `needs` bytes (0: all of the head it was shown).
  platform::Status loadedLength(const void*, std::size_t size,
                                std::uint64_t* length) override {
    // Records the head size even when refusing. LargeDriverFileWithASmallLoadedPart shows a head
    // of 4096 bytes for a larger file, and QuietPlay shows 1000 for a 1000-byte file.
    headSizes.push_back(size);
    // A refusal leaves `*length` unwritten and returns error code 8.
    if (!refusal.empty()) return platform::Status::error(refusal, 8);
    *length = needs != 0 ? needs : size;
    return platform::Status::ok();
  }
  platform::Status link(
      const std::string& hostPath, const void* bytes, std::size_t size,
      std::unique_ptr<platform::DriverImage>* image) override {
    // Path and size are recorded before the failure check, so a failed link still appears in
    // `linked`; this is why `expectEverythingReleased` subtracts one when `fail` is set.
    linked.push_back(hostPath);
    linkedSizes.push_back(size);
    if (fail) return platform::Status::error("it has no entry", 8);
    *image = std::make_unique<FakeImage>(driver_, memory_, bytes, unbinds,
                                         unboundTooLate);
    return platform::Status::ok();
  }
  std::vector<std::string> linked;
  std::vector<std::size_t> headSizes;
  std::vector<std::size_t> linkedSizes;
  std::uint64_t needs = 0;
  std::string refusal;
  bool fail = false;
  int unbinds = 0;
  int unboundTooLate = 0;

 private:
  FakeDriver& driver_;
  const FakeMemory& memory_;
};

// Keeps each news line sent, without its line end.
class FakeNewsOutlet : public platform::NewsOutlet {
 public:
  void send(const platform::ChildNews& news) override {
    std::string line = platform::newsLine(news);
    // Drops the final character, the line end. An empty line stays empty because the wrapped count
    // makes `substr` take the whole string.
    lines.push_back(line.substr(0, line.size() - 1));
  }
  std::vector<std::string> lines;
};

// The fakes around one run of the core.
struct Bench {
  Bench() {
    // A 1000-byte driver file and a wave named DING.WAV, which the argument "ding" resolves to, as
    // the error messages in other tests show.
    files.contents["OVWDSK.DRV"] = std::string(1000, 'd');
    files.contents["DING.WAV"] = "RIFF";
  }

  // The hooks are set here rather than in the constructor, so a case can change `childMs` or the
  // keyboard first. The exit status is also kept in `status`.
  int run(std::vector<std::string> arguments) {
    // The driver plays on the virtual clock; output ends with the sound.
    clock.onAdvance = [this] { driver.update(); };
    keyboard.waitsMayRunOut = true;
    interpreter.runMs = childMs;
    status = runSndout(services, arguments);
    return status;
  }

  // The driver calls between Initialise and Terminate of a plain play.
  std::vector<std::string> playCalls(std::vector<std::string> loop) {
    // The fixed prefix runs from the version query to the start with the wave's handle 6. The
    // loop's own calls follow, then the two closing calls "6" and "4". Changing the core's call
    // order breaks every test that compares against this list.
    std::vector<std::string> calls = {"1",       "0", "3",      "5 cx=2",
                                      "2 cx=16", "8", "11 fd=6"};
    calls.insert(calls.end(), loop.begin(), loop.end());
    calls.push_back("6");
    calls.push_back("4");
    return calls;
  }

  void expectEverythingReleased() {
    EXPECT_TRUE(memory.live.empty());
    EXPECT_EQ(memory.badReleases, 0);
    EXPECT_TRUE(files.openFiles.empty());
    // Each linked image must be unbound exactly once; a failed link produced no image to unbind.
    EXPECT_EQ(linker.unbinds,
              static_cast<int>(linker.linked.size()) - (linker.fail ? 1 : 0));
    EXPECT_EQ(linker.unboundTooLate, 0);
  }

  // The calls of the interpreter: "program:" and the program for a shell,
  // "command:" and the line for a command line.
  std::vector<std::string> interpreterCalls() const {
    std::vector<std::string> calls;
    for (const auto& r : interpreter.runs) {
      calls.push_back((r.program ? "program:" : "command:") + r.line);
    }
    return calls;
  }

  fakes::EventLog log;
  // Starting at 1000 keeps the driver's 0 sentinels from matching a real time, and tests give key
  // and end times as absolute virtual milliseconds.
  FakeClock clock{log, 1000};  // a run starting at 1000 ms
  fakes::FakeConsole out{log, clock};
  fakes::FakeJoystick joystick{clock};
  fakes::FakeKeyboard keyboard{clock, joystick};
  fakes::FakeInterpreter interpreter{log, clock};
  fakes::FakeEnvironment environment;
  FakeMemory memory;
  fakes::FakeFiles files;
  FakeDriver driver{clock};
  FakeLinker linker{driver, memory};
  fakes::FakeGuard guard;
  FakeNewsOutlet news;
  // Members are built in declaration order, so Services must come after every fake it refers to.
  Services services{out,    keyboard, clock,  interpreter, environment,
                    memory, files,    linker, guard,       news};
  // How long each interpreter child runs in virtual milliseconds; it is copied into the
  // interpreter by `run`.
  std::uint64_t childMs = 0;
  int status = -1;
  const std::string banner{bannerText()};
  const std::string keyHelp =
      "During the voice output, you can use\n"
      "\t[Esc]   key, to stop the voice immediately\n"
      "\t[Space] key, to pause the voice\n"
      "\t[S]     key, to go to DOS\n\n";
};

// Inheriting Bench lets test bodies use its fakes directly. Tests that loop over cases build a
// separate `Bench t` for each case instead.
class SndoutTest : public ::testing::Test, public Bench {};

TEST_F(SndoutTest, QuietPlayPrintsNothingAndCallsTheDriverInOrder) {
  driver.playMs = 500;
  EXPECT_EQ(run({"/q", "ding"}), 0);
  EXPECT_EQ(out.bytes, "");
  EXPECT_EQ(driver.calls, playCalls({}));
  // With no TONEBOX set, the core sends its default settings string.
  EXPECT_EQ(driver.settings, "A220 I7 D1 H5 LPT:1 LPI:7");
  EXPECT_GE(driver.endedAtMs, 1500u);
  // The end is seen at most one pass wait after the driver ended.
  EXPECT_LE(driver.endedAtMs, 1500u + kPassWaitMs);
  // Driver image, DMA block, disk buffer of 16 units.
  EXPECT_EQ(memory.requests, (std::vector<std::uint32_t>{63, 1024, 4096}));
  // The driver's head, then its loaded part after a rewind.
  EXPECT_EQ(files.readSizes, (std::vector<std::size_t>{1000, 1000}));
  // Handle 5 is the driver file, rewound before its loaded part is read; handle 6 is the wave, the
  // same handle passed as fd to start.
  EXPECT_EQ(files.rewound, (std::vector<int>{5, 6}));
  EXPECT_EQ(linker.linkedSizes, std::vector<std::size_t>{1000});
  expectEverythingReleased();
}

TEST_F(SndoutTest, TheLoopSleepsUntilAKeyOrTheEndOfOutput) {
  driver.playMs = 1000;
  run({"/q", "ding"});
  // Without a time limit nothing else can end a pass: one wait covers the
  // whole output, watching the status word, and its end is seen at once.
  EXPECT_EQ(keyboard.waits(), 1);
  EXPECT_EQ(keyboard.watchedWaits(), 1);
  EXPECT_EQ(driver.endedAtMs, 2000u);
}

TEST_F(SndoutTest, WithATimeLimitTheLoopSleepsUntilItFallsDue) {
  driver.playMs = 20000;
  driver.stopLagMs = 2 * kPassWaitMs;
  keyboard.pressAt(1500, "k");
  run({"/q", "/t:2", "ding"});
  // A wait until the key, a wait until the limit is close, then a pass
  // every kPassWaitMs that asks for the stop until the driver has ended.
  EXPECT_EQ(keyboard.watchedWaits(), 2);
  // The bound allows the two watched waits, up to two passes for each `kPassWaitMs` of stop lag,
  // and one spare wait.
  EXPECT_LE(keyboard.waits(), 2 + 2 * 2 + 1);
  EXPECT_NEAR(static_cast<double>(driver.endedAtMs), 3000.0 + 2 * kPassWaitMs,
              kPassWaitMs);
}

TEST_F(SndoutTest, NormalPlayReportsEachStage) {
  driver.playMs = 100;
  // TONEBOX is passed as typed, with lower case and a double blank, and /b:4 is still read after
  // the file name.
  environment.values["TONEBOX"] = "a240  i5 x";
  run({"ding", "/b:4"});
  EXPECT_EQ(out.bytes, banner + keyHelp + "Wave Output ended\n");
  EXPECT_EQ(driver.settings, "a240  i5 x");
  EXPECT_EQ(memory.requests, (std::vector<std::uint32_t>{63, 1024, 1024}));
}

TEST_F(SndoutTest, TheEffectsVolumeGoesAheadOfTheSettings) {
  struct Case {
    const char* volume;   // null: not set
    const char* tonebox;  // null: not set
    std::string settings;
  } cases[] = {
      {nullptr, nullptr, "A220 I7 D1 H5 LPT:1 LPI:7"},
      {"", nullptr, "A220 I7 D1 H5 LPT:1 LPI:7"},
      {"40", nullptr, "V40 A220 I7 D1 H5 LPT:1 LPI:7"},
      {"40", "A240 I5 D1 H5 V90", "V40 A240 I5 D1 H5 V90"},
      // A blank would make a field of its own: the value is refused whole.
      {"40 OUT:elsewhere", nullptr, "V? A220 I7 D1 H5 LPT:1 LPI:7"},
      {"-5", nullptr, "V? A220 I7 D1 H5 LPT:1 LPI:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume == nullptr ? "(unset)" : c.volume);
    // Each case needs its own environment, so it gets a fresh Bench rather than using the
    // fixture's.
    Bench t;
    t.driver.playMs = 10;
    if (c.volume != nullptr) {
      t.environment.values["FELTHAND_EFFECTS_VOLUME"] = c.volume;
    }
    if (c.tonebox != nullptr) t.environment.values["TONEBOX"] = c.tonebox;
    t.run({"/q", "ding"});
    EXPECT_EQ(t.driver.settings, c.settings);
  }
}

TEST_F(SndoutTest, OutputEndedBeforeTheFirstPass) {
  driver.playMs = 0;
  run({"ding"});
  EXPECT_EQ(out.bytes, banner + keyHelp + "Wave Output ended\n");
  // Output ended before the loop could wait even once.
  EXPECT_EQ(keyboard.waits(), 0);
}

TEST_F(SndoutTest, EmptyCommandLineShowsHelpWithoutTheGuard) {
  guard.waiting = true;
  // The help path returns 0 before the guard is consulted.
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(out.bytes.substr(0, banner.size()), banner);
  EXPECT_NE(out.bytes.find("Usage : SNDOUT filename"), std::string::npos);
  EXPECT_TRUE(driver.calls.empty());
}

TEST_F(SndoutTest, GuardRefusesBeforeReadingSwitches) {
  guard.waiting = true;
  // The guard refuses with exit status 1 before /q is read, so its message appears without a
  // banner.
  EXPECT_EQ(run({"/q", "ding"}), 1);
  EXPECT_EQ(out.bytes,
            "\nThe program is currently in DOS shell.\t\t\t\t\n"
            "Type \"EXIT\" to return\n");
  EXPECT_TRUE(linker.linked.empty());
}

TEST_F(SndoutTest, CommandLineErrorsNeverLoadTheDriver) {
  // An unknown switch still returns 0 and stops before any driver search or linking.
  EXPECT_EQ(run({"/z", "ding"}), 0);
  EXPECT_TRUE(files.searched.empty());
  EXPECT_TRUE(linker.linked.empty());
}

TEST_F(SndoutTest, DriverSearchOrder) {
  struct Case {
    std::optional<std::string> sound;
    std::vector<std::string> present;
    std::vector<std::string> searched;
    // The search tries SOUND + "\\DRV\\OVWDSK.DRV" first and then the bare name. A trailing
    // backslash in SOUND is kept, which gives a double backslash.
    std::string loaded;  // empty: not found
  } cases[] = {
      {"C:\\SB",
       {"C:\\SB\\DRV\\OVWDSK.DRV", "OVWDSK.DRV"},
       {"C:\\SB\\DRV\\OVWDSK.DRV"},
       "host:C:\\SB\\DRV\\OVWDSK.DRV"},
      {"C:\\SB\\",
       {"C:\\SB\\\\DRV\\OVWDSK.DRV"},
       {"C:\\SB\\\\DRV\\OVWDSK.DRV"},
       "host:C:\\SB\\\\DRV\\OVWDSK.DRV"},
      {"C:\\SB",
       {"OVWDSK.DRV"},
       {"C:\\SB\\DRV\\OVWDSK.DRV", "OVWDSK.DRV"},
       "host:OVWDSK.DRV"},
      {std::nullopt, {"OVWDSK.DRV"}, {"OVWDSK.DRV"}, "host:OVWDSK.DRV"},
      {std::nullopt, {}, {"OVWDSK.DRV"}, ""},
      // 84 characters and the 15 of the driver's name fill the 99 exactly.
      {std::string(84, 's'),
       {std::string(84, 's') + "\\DRV\\OVWDSK.DRV"},
       {std::string(84, 's') + "\\DRV\\OVWDSK.DRV"},
       "host:" + std::string(84, 's') + "\\DRV\\OVWDSK.DRV"},
      // One more does not fit: that copy is never looked for.
      {std::string(85, 's'),
       {std::string(85, 's') + "\\DRV\\OVWDSK.DRV", "OVWDSK.DRV"},
       {"OVWDSK.DRV"},
       "host:OVWDSK.DRV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound.value_or("(unset)").substr(0, 12));
    // Console, files, environment and linker are fresh for each case; the clock, keyboard, memory
    // and driver come from the fixture.
    fakes::FakeConsole caseOut{log, clock};
    fakes::FakeFiles caseFiles;
    fakes::FakeEnvironment caseEnvironment;
    FakeLinker caseLinker(driver, memory);
    for (const auto& name : c.present) caseFiles.contents[name] = "image";
    if (c.sound) caseEnvironment.values["SOUND"] = *c.sound;
    Services s{caseOut, keyboard,  clock,      interpreter, caseEnvironment,
               memory,  caseFiles, caseLinker, guard,       news};
    // The wave "missing" is absent, so a run that finds the driver also searches for the wave
    // afterwards; only the leading searches are compared.
    runSndout(s, {"/q", "missing"});
    // Checks that at least the expected number of searches happened before comparing the prefix.
    EXPECT_EQ(caseFiles.searched.size() >= c.searched.size(), true);
    EXPECT_EQ(std::vector<std::string>(
                  caseFiles.searched.begin(),
                  caseFiles.searched.begin() +
                      static_cast<long>(std::min(caseFiles.searched.size(),
                                                 c.searched.size()))),
              c.searched);
    if (c.loaded.empty()) {
      EXPECT_TRUE(caseLinker.linked.empty());
      // An error line brings the banner even under /q.
      EXPECT_EQ(caseOut.bytes,
                banner + "Error SNDOUT27: Driver 'OVWDSK.DRV' not found.\n");
    } else {
      EXPECT_EQ(caseLinker.linked, std::vector<std::string>{c.loaded});
    }
  }
}

TEST_F(SndoutTest, DriverLoadFailures) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> arrange;
    std::string output;
  } cases[] = {
      {"open fails", [](Bench& t) { t.files.failOpen = true; },
       "Error SNDOUT17: File 'OVWDSK.DRV' cannot be opened or file not "
       "found.\n"},
      {"no memory", [](Bench& t) { t.memory.failAtRequest = 1; },
       "Error SNDOUT09: Memory allocation error.\n"},
      {"read fails", [](Bench& t) { t.files.failRead = true; }, ""},
      {"no entry", [](Bench& t) { t.linker.fail = true; },
       "Driver 'OVWDSK.DRV' cannot be used: it has no entry.\n"},
      {"not a driver", [](Bench& t) { t.linker.refusal = "it is not one"; },
       "Driver 'OVWDSK.DRV' cannot be used: it is not one.\n"},
      {"cut short", [](Bench& t) { t.linker.needs = 1001; },
       "Driver 'OVWDSK.DRV' cannot be used: it is cut short (1000 of 1001 "
       "bytes).\n"},
      // The most DOS gives in one block is 0xFFFF paragraphs.
      {"loaded part beyond one block",
       [](Bench& t) {
         // 0xFFFF1 bytes round up to 0x10000 paragraphs, one more than the 0xFFFF a single block
         // allows.
         t.files.contents["OVWDSK.DRV"] = std::string(0xFFFF1, 'd');
         t.linker.needs = 0xFFFF1;
       },
       "Error SNDOUT09: Memory allocation error.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench t;
    c.arrange(t);
    EXPECT_EQ(t.run({"/q", "ding"}), 0);
    // A read failure prints nothing. All other failures print the banner and their line, the
    // driver is never called, and everything is still released.
    EXPECT_EQ(t.out.bytes, c.output.empty() ? "" : t.banner + c.output);
    EXPECT_TRUE(t.driver.calls.empty());
    t.expectEverythingReleased();
  }
}

// Only the part of the image that binding loads is read and held in memory,
// so a large file (symbols, debugging data, a sanitizer's runtime tables)
// passes as long as that part fits one block.
TEST_F(SndoutTest, LargeDriverFileWithASmallLoadedPart) {
  files.contents["OVWDSK.DRV"] = std::string(1'600'000, 'd');
  linker.needs = 0xFFFF0;
  driver.playMs = 10;
  run({"/q", "ding"});
  EXPECT_EQ(out.bytes, "");
  // Only 4096 bytes of the 1,600,000-byte file are shown to the linker as the head.
  EXPECT_EQ(linker.headSizes, std::vector<std::size_t>{4096});
  EXPECT_EQ(files.readSizes, (std::vector<std::size_t>{4096, 0xFFFF0}));
  // 0xFFFF0 bytes are exactly 0xFFFF paragraphs, the largest single block, so this request
  // succeeds where 0xFFFF1 fails.
  EXPECT_EQ(memory.requests.front(), 0xFFFFu);
  EXPECT_EQ(linker.linkedSizes, std::vector<std::size_t>{0xFFFF0});
  expectEverythingReleased();
}

TEST_F(SndoutTest, DriverRefusals) {
  struct Case {
    const char* name;
    std::function<void(FakeDriver&)> arrange;
    std::string output;
    std::vector<std::string> calls;
  } cases[] = {
      {"version 3.04",
       [](FakeDriver& d) { d.version = 0x0304; },
       "Error SNDOUT51: Need OVWDSK.DRV version 3.05 or later.\n",
       {"1"}},
      {"version query fails",
       [](FakeDriver& d) { d.versionResult = 1; },
       "Error SNDOUT51: Need OVWDSK.DRV version 3.05 or later.\n",
       {"1"}},
      {"high bits pass",
       [](FakeDriver& d) { d.version = 0x00010000; },
       "",
       {"1", "0", "3", "5 cx=2", "2 cx=16", "8", "11 fd=6", "6", "4"}},
      {"settings 0x06",
       [](FakeDriver& d) { d.settingsBits = 0x06; },
       "Error SNDOUT33: Base I/O address not set or it is invalid.\n",
       {"1", "0"}},
      {"settings 0x01",
       [](FakeDriver& d) { d.settingsBits = 0x01; },
       "Error SNDOUT32: A null Tonebox environment pointer is given.\n",
       {"1", "0"}},
      {"settings 0x30",
       [](FakeDriver& d) { d.settingsBits = 0x30; },
       "Error SNDOUT36: 16 bit DMA channel is not set or it is invalid.\n",
       {"1", "0"}},
      {"settings 0x20",
       [](FakeDriver& d) { d.settingsBits = 0x20; },
       "Error SNDOUT39: High DMA channel is not equal to Low DMA channel.\n",
       {"1", "0"}},
      {"settings 0x40",
       [](FakeDriver& d) { d.settingsBits = 0x40; },
       "Error SNDOUT26: Tonebox enviroment setting error.\n",
       {"1", "0"}},
      {"settings 0x80",
       [](FakeDriver& d) { d.settingsBits = 0x80; },
       "",
       {"1", "0"}},
      {"initialise fails",
       [](FakeDriver& d) {
         // Driver error 10 after a failed initialise maps to SNDOUT07, and "6" follows "3" to
         // fetch that error.
         d.initResult = 1;
         d.error = 10;
       },
       "Error SNDOUT07: Tonebox 16 not found or I/O address incorrect.\n",
       {"1", "0", "3", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench t;
    c.arrange(t.driver);
    EXPECT_EQ(t.run({"/q", "ding"}), 0);
    EXPECT_EQ(t.out.bytes, c.output.empty() ? "" : t.banner + c.output);
    EXPECT_EQ(t.driver.calls, c.calls);
    t.expectEverythingReleased();
  }
}

TEST_F(SndoutTest, DriverErrorReportWithDosCode) {
  struct Case {
    std::uint16_t code;
    bool showDos;
    std::string output;
  } cases[] = {
      {2, false, "Error SNDOUT10: Another wave process is currently on.\n"},
      {2, true,
       "Error SNDOUT10: Another wave process is currently on.\n"
       "Dos error code :   5\n"},
      // Not an error line: no banner before it in quiet mode.
      {9, true, "-Dos error code :   5\n"},
      {20, true, "-Dos error code :   5\n"},
      {9, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Bench t;
    t.driver.initResult = 1;
    t.driver.error = c.code;
    t.driver.dosError = 5;
    t.run(c.showDos ? std::vector<std::string>{"/q", "/$", "ding"}
                    : std::vector<std::string>{"/q", "ding"});
    if (c.output.starts_with("-")) {
      EXPECT_EQ(t.out.bytes, c.output.substr(1));
    } else {
      EXPECT_EQ(t.out.bytes, c.output.empty() ? "" : t.banner + c.output);
    }
    // /$ adds one more "6" entry, the request that fetches the host code in dx.
    EXPECT_EQ(std::count(t.driver.calls.begin(), t.driver.calls.end(), "6"),
              c.showDos ? 2 : 1);
  }
}

TEST_F(SndoutTest, UnopenableWaveFileIsReportedAndTheDriverStillTerminated) {
  const struct {
    const char* name;
    const char* argument;
    const char* failRewindOf;
    const char* shown;
  } cases[] = {
      {"missing", "..\\clips\\missing", "", "..\\CLIPS\\MISSING.WAV"},
      {"cannot be put at its start", "ding", "DING.WAV", "DING.WAV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench t;
    t.files.failRewindOf = c.failRewindOf;
    t.run({"/q", c.argument});
    EXPECT_EQ(t.out.bytes, t.banner + "Error SNDOUT17: File '" + c.shown +
                               "' cannot be opened or file not found.\n");
    // No start call is made, but the closing "4" still is.
    EXPECT_EQ(t.driver.calls, (std::vector<std::string>{"1", "0", "3", "5 cx=2",
                                                        "2 cx=16", "8", "4"}));
    t.expectEverythingReleased();
  }
}

TEST_F(SndoutTest, StartRefusedGivesTheDriverReportOnly) {
  driver.startResult = 1;
  driver.error = 7;
  run({"ding"});
  // No key help is printed because output never started, even though the run is not quiet.
  EXPECT_EQ(out.bytes, banner + "Error SNDOUT15: Unrecognized file format.\n");
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"1", "0", "3", "5 cx=2", "2 cx=16", "8",
                                      "11 fd=6", "6", "4"}));
  expectEverythingReleased();
}

TEST_F(SndoutTest, ErrorHeldAfterOutputReplacesTheEndLine) {
  driver.playMs = 50;
  // A driver error still held after a successful play replaces "Wave Output ended" with its own
  // line.
  driver.error = 3;
  run({"ding"});
  EXPECT_EQ(out.bytes,
            banner + keyHelp + "Error SNDOUT11: Read wave file error.\n");
}

TEST_F(SndoutTest, CloseFailureIsReportedAndOutputStillEnds) {
  driver.playMs = 50;
  files.failClose = true;
  run({"ding"});
  // The close failure is printed before the end line, and output still ends.
  EXPECT_EQ(out.bytes, banner + keyHelp +
                           "Error SNDOUT18: File 'DING.WAV' cannot be closed.\n"
                           "Wave Output ended\n");
}

TEST_F(SndoutTest, NoMemoryForABufferEndsQuietlyAfterTerminate) {
  for (int failing : {2, 3}) {
    SCOPED_TRACE(failing);
    Bench t;
    // Request 2 is the DMA block and request 3 the disk buffer. Each failure prints only the
    // banner and still ends with "4".
    t.memory.failAtRequest = failing;
    t.run({"ding"});
    EXPECT_EQ(t.out.bytes, t.banner);
    EXPECT_EQ(t.driver.calls.back(), "4");
    // Failing at the disk buffer leaves one more driver call, the DMA buffer handed over before
    // that request.
    EXPECT_EQ(t.driver.calls.size(), failing == 2 ? 4u : 5u);
    t.expectEverythingReleased();
  }
}

TEST(DmaBufferAddress, StaysWithinOne64KPage) {
  struct Case {
    std::uint32_t block;
    std::uint32_t buffer;
  } cases[] = {{0x1E000, 0x20000}, {0x1DFF0, 0x1DFF0}, {0x10000, 0x10000},
               {0x1FFF0, 0x20000}, {0x2E010, 0x30000}, {0xFFFFE010, 0x0}};
  for (const Case& c : cases) {
    EXPECT_EQ(dmaBufferAddress(c.block), c.buffer) << std::hex << c.block;
  }
}

TEST_F(SndoutTest, DmaBufferIsHandedOverInsideItsBlock) {
  // The first block (0x50000) holds the driver image and the second (0x1E000) is the DMA block,
  // which moves to 0x20000.
  memory.nextAddress = {0x50000, 0x1E000};
  driver.playMs = 10;
  run({"/q", "ding"});
  EXPECT_EQ(driver.dmaAddress, 0x20000u);
  ASSERT_EQ(memory.requests.size(), 3u);
}

TEST_F(SndoutTest, KeysDuringOutput) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::string>> keys;
    std::vector<std::string> loop;
    std::string printed;
    // "15" entries are stops and "13"/"14" are pause and continue. Esc during a pause only
    // resumes; a two-byte extended key and other keys are reported as ignored, and S makes no
    // driver call.
    std::vector<std::string> news;  // the news lines sent, in order
  } cases[] = {
      {"Esc", {{1100, "\x1b"}}, {"15"}, "Output stopped\n", {"stopped"}},
      {"extended and other keys ignored",
       {{1100, std::string("\0\x3b", 2)},
        {1200, "x"},
        {1250, "\r"},
        {1300, "\x1b"}},
       {"15"},
       "Output stopped\n",
       {"key-ignored F1", "key-ignored x", "key-ignored Enter", "stopped"}},
      {"Space then Esc only ends the pause",
       {{1100, " "}, {1200, "\x1b"}},
       {"13", "14"},
       "Pause...\nPress any key to continue\n",
       {"paused", "resumed"}},
      {"S opens the shell",
       {{1100, "s"}},
       {},
       "Type \"EXIT\" to return to SNDOUT\n\nReturn to SNDOUT\n",
       {"shell-opened", "shell-closed"}},
      {"no key", {}, {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench t;
    t.driver.playMs = 2000;
    for (const auto& [atMs, key] : c.keys) t.keyboard.pressAt(atMs, key);
    t.run({"ding"});
    EXPECT_EQ(t.out.bytes,
              t.banner + t.keyHelp + c.printed + "Wave Output ended\n");
    EXPECT_EQ(t.driver.calls, t.playCalls(c.loop));
    EXPECT_EQ(t.news.lines, c.news);
  }
}

TEST_F(SndoutTest, NoSoundOutputIsNewsWithItsReason) {
  const struct {
    const char* name;
    bool atStart;  // refused by Start output, else by Initialise
    std::uint16_t code;
    std::vector<std::string> arguments;
    std::vector<std::string> news;
  } cases[] = {
      {"no output at initialise",
       false,
       10,
       {"/q", "ding"},
       {"no-output Error SNDOUT07: Tonebox 16 not found or I/O address "
        "incorrect (host error 19: No such device)"}},
      {"no output at the start, host error shown too",
       true,
       10,
       {"/q", "/$", "ding"},
       {"no-output Error SNDOUT07: Tonebox 16 not found or I/O address "
        "incorrect (host error 19: No such device)"}},
      {"another driver error is no such news", true, 2, {"/q", "ding"}, {}},
      {"a wave the driver cannot play neither", true, 19, {"ding"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench t;
    t.driver.playMs = 500;
    t.driver.dosError = 19;
    t.driver.error = c.code;
    (c.atStart ? t.driver.startResult : t.driver.initResult) = 1;
    t.run(c.arguments);
    // Only driver error 10 becomes no-output news, with the host error's text. /$ does not change
    // that news.
    EXPECT_EQ(t.news.lines, c.news);
  }
}

TEST_F(SndoutTest, ShellChoiceAndFailures) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool showDos;
    // The fake's errno is 12 for no memory, 2 for any other failure.
    platform::StartResult::Kind result;
    std::string program;  // empty: never started
    std::string printed;
  } cases[] = {
      {{{"COMSPEC", "/bin/bash"}, {"SHELL", "/bin/zsh"}},
       false,
       {},
       "/bin/bash",
       ""},
      {{{"SHELL", "/bin/zsh"}}, false, {}, "/bin/zsh", ""},
      {{}, false, {}, "/bin/sh", ""},
      {{{"COMSPEC", std::string(99, 'c')}},
       false,
       {},
       std::string(99, 'c'),
       ""},
      {{{"COMSPEC", std::string(100, 'c')}},
       true,
       {},
       "",
       "Error SNDOUT19: DOS shell error.\n\nDos error code :  36\n"},
      {{{"COMSPEC", "/nonexistent"}},
       true,
       platform::StartResult::kFailed,
       "/nonexistent",
       "Error SNDOUT19: DOS shell error.\n\nDos error code :   2\n"},
      {{{"COMSPEC", "/nonexistent"}},
       false,
       platform::StartResult::kOutOfMemory,
       "/nonexistent",
       "Error SNDOUT19: DOS shell error.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Bench t;
    t.environment.values = c.environment;
    t.interpreter.result = c.result;
    t.driver.playMs = 2000;
    t.keyboard.pressAt(1100, "S");
    t.run(c.showDos ? std::vector<std::string>{"/q", "/$", "ding"}
                    : std::vector<std::string>{"/q", "ding"});
    EXPECT_EQ(t.out.bytes, c.printed.empty() ? "" : t.banner + c.printed);
    EXPECT_EQ(t.interpreterCalls(),
              c.program.empty()
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{"program:" + c.program});
  }
}

TEST_F(SndoutTest, CommandRunsOnceAfterStartWithItsText) {
  driver.playMs = 100;
  run({"/x=echo hi", "ding"});
  // Runs with its letters as typed: Linux commands are case-sensitive.
  EXPECT_EQ(interpreterCalls(), std::vector<std::string>{"command:echo hi"});
  EXPECT_EQ(out.bytes,
            banner + keyHelp + "\nReturn to SNDOUT\nWave Output ended\n");
}

TEST_F(SndoutTest, TimeLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::uint64_t playMs;
    std::vector<std::pair<std::uint64_t, std::string>> keys;
    std::uint64_t childMs;
    // The limit counts from the start at 1000. /t:5 ends at 6000, /t:30 outlives a 20 s file and
    // ends at 21000, and a 3 s pause moves 6000 to 9000.
    std::uint64_t endedAt;  // virtual ms; the run starts at 1000
  } cases[] = {
      {"stops after 5 s of a 20 s file",
       {"/q", "/t:5", "ding"},
       20000,
       {},
       0,
       6000},
      {"limit longer than the file",
       {"/q", "/t:30", "ding"},
       20000,
       {},
       0,
       21000},
      // Paused from 3 s to 6 s: the 3 s paused do not count.
      {"a pause in the middle",
       {"/q", "/t:5", "ding"},
       20000,
       {{4000, " "}, {7000, "k"}},
       0,
       9000},
      {"a pause soon after the start",
       {"/q", "/t:100", "ding"},
       200000,
       {{2000, " "}, {5000, "k"}},
       0,
       104000},
      // A command that outlasts the limit: the first pass stops output.
      {"command outlasts the limit",
       {"/q", "/t:2", "/x=sleep", "ding"},
       20000,
       {},
       7000,
       8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench t;
    t.driver.playMs = c.playMs;
    for (const auto& [atMs, key] : c.keys) t.keyboard.pressAt(atMs, key);
    t.childMs = c.childMs;
    t.run(c.arguments);
    // Allows two pass waits of error on each side.
    EXPECT_NEAR(static_cast<double>(t.driver.endedAtMs),
                static_cast<double>(c.endedAt), 2.0 * kPassWaitMs);
  }
}

// Space after the limit passed, while the driver is still stopping: no time
// remains, so the first pass after the pause asks for the stop again.
TEST_F(SndoutTest, PauseAfterTheLimitPassedLeavesNoTime) {
  driver.playMs = 20000;
  driver.stopLagMs = 8000;
  // The limit falls at 3000: that pass asks for the stop, then reads Space.
  keyboard.pressAt(3000, " ");
  keyboard.pressAt(5000, "k");
  run({"/q", "/t:2", "ding"});
  // Skips the seven fixed calls before the loop and the two closing calls after it.
  std::vector<std::string> loop(driver.calls.begin() + 7,
                                driver.calls.end() - 2);
  ASSERT_GE(loop.size(), 4u);
  // Stop at the limit, pause, continue, then a stop asked for again because no time remains.
  EXPECT_EQ(std::vector<std::string>(loop.begin(), loop.begin() + 4),
            (std::vector<std::string>{"15", "13", "14", "15"}));
}

TEST_F(SndoutTest, StopIsRepeatedUntilTheDriverEndsOutput) {
  driver.playMs = 20000;
  driver.stopLagMs = 100;
  run({"/t:1", "ding"});
  // With 100 ms of lag, each pass in that time asks for the stop again.
  EXPECT_GE(driver.stops, 100 / kPassWaitMs);
  // /t without /q also prints "Timer Started".
  EXPECT_EQ(out.bytes, banner + keyHelp + "Timer Started\nWave Output ended\n");
}

TEST_F(SndoutTest, MissingClockIsReportedOnEveryPass) {
  driver.playMs = 3 * kPassWaitMs;  // three passes
  // Reads from the third onward fail, so every pass prints the message once and, with no time to
  // measure, never asks for a stop.
  clock.unavailableFromRead = 3;    // the start and the timer read it fine
  run({"/t:1", "ding"});
  std::string notAvailable = "Processor time not available.\n";
  EXPECT_EQ(out.bytes, banner + keyHelp + "Timer Started\n" + notAvailable +
                           notAvailable + notAvailable + "Wave Output ended\n");
  EXPECT_EQ(driver.stops, 0);
}

}  // namespace
}  // namespace sndout
