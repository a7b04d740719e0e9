// One run of the wave player, from the command line to the last release.
#ifndef WAVE_PLAYER_SNDOUT_H_
#define WAVE_PLAYER_SNDOUT_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_news.h"
#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/console_channel.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "wave_player/holdings.h"
#include "wave_player/host/dos_files.h"
#include "wave_player/host/driver_linker.h"
#include "wave_player/host/instance_guard.h"
#include "wave_player/host/memory.h"
#include "wave_player/messages.h"
#include "wave_player/options.h"

namespace sndout {

// The host services, passed in from main (or from a test).
struct Services {
  platform::ConsoleChannel& out;
  platform::Keyboard& keyboard;
  platform::Clock& clock;
  platform::CommandInterpreter& interpreter;
  platform::Environment& environment;
  platform::MemoryAllocator& memory;
  platform::DosFiles& files;
  platform::DriverLinker& linker;
  platform::InstanceGuard& guard;
  // The program that started this one hears here what the keys did while
  // the sound played, and why there is no sound.
  platform::NewsOutlet& news;
};

// The driver path buffer holds 100 bytes, the shell path buffer as many.
constexpr std::size_t kPathLimit = 99;

constexpr const char* kDefaultSettings = "A220 I7 D1 H5 LPT:1 LPI:7";
// The game's effects volume (0 to 100), handed to the driver as the V field
// of the settings text unless TONEBOX gives one.
constexpr const char* kEffectsVolumeVariable = "FELTHAND_EFFECTS_VOLUME";

// Milliseconds between two passes of the output loop while the time limit
// is close or past, or the clock gives no reading. Otherwise the loop
// sleeps until a key, the end of the output (the driver announces it on the
// status word) or the limit. The wait blocks in poll(), so a short one costs
// a wake-up, not a busy core.
constexpr int kPassWaitMs = 3;

struct Run {
  explicit Run(Services& given)
      : services(given), reporter(given.out), held(given.memory, given.files) {}

  Services& services;
  Reporter reporter;
  RunOptions options;
  // Written by the driver from its playing side, so read through
  // std::atomic_ref. Alone in its 32-bit word, which the driver wakes futex
  // waiters on. Declared before `held`: the driver keeps its address until
  // it is unbound.
  alignas(4) std::uint16_t statusWord = 0;
  Holdings held;
  std::uint64_t clockStartMs = 0;
};

// The whole invocation; returns the exit status (1 only when an earlier
// instance waits for its shell, 0 otherwise).
int runSndout(Services& services, const std::vector<std::string>& arguments);

// One driver call with the given registers; returns AX.
std::uint16_t callDriver(Run& run, OvwdskRegisters registers);

// Asks the driver for its error and reports it (with the DOS error code line
// under /$). Nothing is printed for code 0.
void reportDriverError(Run& run);

// Finds, reads and binds OVWDSK.DRV into `run.held`. Returns false
// (reported) on failure.
bool loadDriver(Run& run);
bool queryVersion(Run& run);
bool passSettings(Run& run);

// Sets up the two buffers and plays the file.
void playWithBuffers(Run& run);

// Milliseconds since the run started; all ones when no time is available.
std::uint32_t readClock(Run& run);

// Where the DMA buffer starts in a block at physical `blockAddress`: at the
// block's start, or at the next 64 KB boundary when the buffer would reach it.
std::uint32_t dmaBufferAddress(std::uint32_t blockAddress);

// The shell the S key starts: COMSPEC, else SHELL, else /bin/sh.
std::string shellProgram(Run& run);

// The S key: an interactive shell, waited for.
void openDosShell(Run& run);
// The /X command, waited for; its result is ignored.
void runCommand(Run& run);

}  // namespace sndout

#endif  // WAVE_PLAYER_SNDOUT_H_
