// The playback session: buffers, the start of output, and the output loop
// with its keys, its time limit, the DOS shell and the /X command.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "wave_player/sndout.h"

namespace sndout {
namespace {

constexpr std::uint32_t kDmaBlockParagraphs = 1024;  // 16 KB
constexpr std::uint32_t kDmaBufferBytes = 8192;
constexpr std::uint32_t kNoTime = 0xFFFFFFFFu;
constexpr std::uint16_t kIoHandle = 0;

constexpr const char* kKeyHelp[] = {
    "During the voice output, you can use",
    "\t[Esc]   key, to stop the voice immediately",
    "\t[Space] key, to pause the voice",
    "\t[S]     key, to go to DOS\n",
};

struct Session {
  bool timeLimitGiven = false;
  std::uint32_t stopAt = 0;  // clock reading at which output is to stop
};

std::uint16_t status(Run& run) {
  return std::atomic_ref<std::uint16_t>(run.statusWord)
      .load(std::memory_order_acquire);
}

void stopOutput(Run& run) {
  callDriver(run, {.function = OVWDSK_STOP, .dx = kIoHandle});
}

void timeCheck(Run& run, Session& session) {
  std::uint32_t now = readClock(run);
  if (now == kNoTime) {
    run.reporter.say("Processor time not available.\n");
    return;
  }
  if (now >= session.stopAt) stopOutput(run);
}

// Waits for a key without using the processor meanwhile; returns its text.
std::string waitForKey(Run& run) {
  for (;;) {
    std::string key = run.services.keyboard.pollKey();
    if (!key.empty()) return key;
    run.services.keyboard.waitForInput(-1);
  }
}

void pauseOutput(Run& run, Session& session) {
  callDriver(run, {.function = OVWDSK_PAUSE, .dx = kIoHandle});
  // Time left before the limit. A limit already passed leaves none: output
  // stops at the first pass after the pause.
  std::uint32_t remaining = 0;
  if (session.timeLimitGiven) {
    std::uint32_t now = readClock(run);
    if (now != kNoTime && now < session.stopAt)
      remaining = session.stopAt - now;
  }
  run.reporter.say("Pause...\nPress any key to continue\n");
  run.services.news.send({platform::ChildNews::kPaused, ""});
  waitForKey(run);
  run.services.news.send({platform::ChildNews::kResumed, ""});
  callDriver(run, {.function = OVWDSK_CONTINUE, .dx = kIoHandle});
  if (session.timeLimitGiven) {
    std::uint32_t now = readClock(run);
    // Without a clock reading the limit stays as it was; the time check
    // reports the missing clock.
    if (now != kNoTime) session.stopAt = now + remaining;
  }
}

// Sleeps until the next pass is due: a key may be waiting, the driver has
// cleared the status word, or the time limit falls due. Close to the limit,
// past it (Stop is asked for again on every pass) or without a clock reading
// (reported on every pass), passes come every kPassWaitMs instead.
void waitForNextPass(Run& run, const Session& session) {
  platform::Keyboard& keyboard = run.services.keyboard;
  // The word may have fallen since the loop looked: watching a 0 for a
  // change would wait for ever.
  std::uint16_t seen = status(run);
  if (seen == 0) return;
  int timeoutMs = -1;
  if (session.timeLimitGiven) {
    std::uint32_t now = readClock(run);
    if (now == kNoTime || now >= session.stopAt ||
        session.stopAt - now <= static_cast<std::uint32_t>(kPassWaitMs)) {
      keyboard.waitForInput(kPassWaitMs);
      return;
    }
    timeoutMs = static_cast<int>(
        std::min<std::uint32_t>(session.stopAt - now, 0x7FFFFFFF));
  }
  keyboard.waitForInputOrChange(&run.statusWord, seen, timeoutMs);
}

void outputLoop(Run& run, Session& session) {
  while (status(run) != 0) {
    if (session.timeLimitGiven) timeCheck(run, session);
    std::string key = run.services.keyboard.pollKey();
    if (key.empty()) {
      waitForNextPass(run, session);
      continue;
    }
    switch (key[0]) {
      case 27:
        stopOutput(run);
        run.reporter.say("Output stopped\n");
        run.services.news.send({platform::ChildNews::kStopped, ""});
        break;
      case ' ':
        pauseOutput(run, session);
        break;
      case 'S':
      case 's':
        run.services.news.send({platform::ChildNews::kShellOpened, ""});
        openDosShell(run);
        run.reporter.say("\nReturn to SNDOUT\n");
        run.services.news.send({platform::ChildNews::kShellClosed, ""});
        break;
      default:
        // Other keys, extended keys included, do nothing here and are gone.
        run.services.news.send(
            {platform::ChildNews::kKeyIgnored, platform::keyName(key)});
        break;
    }
  }
}

void playFile(Run& run) {
  Holdings& held = run.held;
  callDriver(run, {.function = OVWDSK_SET_STATUS_ADDRESS,
                   .cx = 1,
                   .si = kIoHandle,
                   .address = &run.statusWord});
  const std::string& name = run.options.fileName;
  std::string hostPath;
  // The driver reads from where the file stands: a file that cannot be put
  // at its start cannot be played from it.
  if (!run.services.files.findFile(name, &hostPath) ||
      !held.openFile(hostPath).isOk() ||
      !run.services.files.rewind(held.file()).isOk()) {
    run.reporter.errorLine(Message::kCannotOpen, name);
    return;
  }
  std::uint16_t started =
      callDriver(run, {.function = OVWDSK_START_OUTPUT,
                       .ax = static_cast<std::uint16_t>(held.file()),
                       .dx = kIoHandle});
  if (started != 0) {
    reportDriverError(run);
    return;
  }
  for (const char* line : kKeyHelp) run.reporter.say(std::string(line) + "\n");
  Session session;
  if (run.options.timeLimitGiven) {
    run.reporter.say("Timer Started\n");
    session.timeLimitGiven = true;
    session.stopAt = readClock(run) + run.options.timeLimitMs;
  }
  if (run.options.commandGiven) {
    runCommand(run);
    run.reporter.say("\nReturn to SNDOUT\n");
  }
  outputLoop(run, session);
  if (!held.closeFile().isOk()) {
    run.reporter.errorLine(Message::kCannotClose, name);
  }
  if (callDriver(run, {.function = OVWDSK_GET_ERROR}) != 0) {
    reportDriverError(run);
  } else {
    run.reporter.say("Wave Output ended\n");
  }
}

}  // namespace

std::uint32_t dmaBufferAddress(std::uint32_t blockAddress) {
  if ((blockAddress & 0xFFFFu) + kDmaBufferBytes >= 0x10000u) {
    return (blockAddress & 0xFFFF0000u) + 0x10000u;
  }
  return blockAddress;
}

void playWithBuffers(Run& run) {
  Holdings& held = run.held;
  if (!held.allocate(Block::kDmaBuffer, kDmaBlockParagraphs)) return;
  const platform::MemoryBlock& dmaBlock = held.block(Block::kDmaBuffer);
  std::uint32_t dma = dmaBufferAddress(dmaBlock.address);
  callDriver(run, {.function = OVWDSK_SET_DMA_BUFFER,
                   .ax = static_cast<std::uint16_t>(dma & 0xFFFFu),
                   .cx = 2,
                   .dx = static_cast<std::uint16_t>(dma >> 16),
                   .si = kIoHandle,
                   .address = static_cast<char*>(dmaBlock.data) +
                              (dma - dmaBlock.address)});
  std::uint32_t bufferSize = run.options.bufferSize;
  if (!held.allocate(Block::kDiskBuffer, bufferSize * 256)) return;
  callDriver(run, {.function = OVWDSK_SET_DISK_BUFFER,
                   .cx = static_cast<std::uint16_t>(bufferSize),
                   .si = kIoHandle,
                   .address = held.block(Block::kDiskBuffer).data});
  playFile(run);
}

std::string shellProgram(Run& run) {
  platform::Environment& environment = run.services.environment;
  if (auto comspec = environment.get("COMSPEC")) return *comspec;
  if (auto shell = environment.get("SHELL")) return *shell;
  return "/bin/sh";
}

void openDosShell(Run& run) {
  std::string shell = shellProgram(run);
  run.reporter.say("Type \"EXIT\" to return to SNDOUT\n");
  platform::StartResult result;
  // A name too long for the shell path buffer is not cut to another name;
  // the start fails as for a name that cannot be found.
  if (shell.size() > kPathLimit || shell.empty()) {
    result.kind = platform::StartResult::kFailed;
    result.hostError = shell.empty() ? ENOENT : ENAMETOOLONG;
  } else {
    result = run.services.interpreter.runProgram(shell);
  }
  if (result.kind != platform::StartResult::kStarted) {
    run.reporter.errorLine(Message::kShellError);
    if (run.options.showDosErrors) run.reporter.dosErrorLine(result.hostError);
  }
}

void runCommand(Run& run) {
  run.services.interpreter.runCommandLine(run.options.commandAsTyped, {});
}

}  // namespace sndout
