#include "wave_player/sndout.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "driver/driver_codes.h"

namespace sndout {
namespace {

constexpr const char* kDriverName = "OVWDSK.DRV";
constexpr const char* kDriverBelowSound = "\\DRV\\OVWDSK.DRV";
// The most DOS hands out in one block: 0xFFFF paragraphs.
constexpr std::uint64_t kDriverMemoryLimit = 0xFFFF0;

constexpr const char* kInShellText =
    "\nThe program is currently in DOS shell.\t\t\t\t\nType \"EXIT\" to "
    "return\n";

// Settings error bits, in the order they are reported, with their messages.
constexpr struct {
  std::uint16_t mask;
  Message message;
} kSettingsBits[] = {{ovwdsk::kSettingsNull, Message::kNullSettings},
                     {ovwdsk::kSettingsBadPort, Message::kBaseAddressNotSet},
                     {ovwdsk::kSettingsBadIrq, Message::kIrqNotSet},
                     {ovwdsk::kSettingsBadDma8, Message::kDma8NotSet},
                     {ovwdsk::kSettingsBadDma16, Message::kDma16NotSet},
                     {ovwdsk::kSettingsDmaMismatch, Message::kHighDmaNotLowDma},
                     {ovwdsk::kSettingsBadVolume, Message::kSettingsError}};

// The driver path the search settles on, or nothing when there is none.
std::optional<std::string> findDriver(Run& run, std::string* hostPath) {
  platform::DosFiles& files = run.services.files;
  if (auto sound = run.services.environment.get("SOUND")) {
    std::string path = *sound + kDriverBelowSound;
    // A SOUND value too long for the path buffer names no driver; the
    // search goes on in the current directory.
    if (path.size() <= kPathLimit && files.findFile(path, hostPath)) {
      return path;
    }
  }
  if (files.findFile(kDriverName, hostPath)) return std::string(kDriverName);
  return std::nullopt;
}

bool initialise(Run& run) {
  if (callDriver(run, {.function = OVWDSK_INITIALISE}) == 0) return true;
  reportDriverError(run);
  return false;
}

void terminate(Run& run) { callDriver(run, {.function = OVWDSK_TERMINATE}); }

// Why there is no sound, in one line: the error line's words and the
// host's error number with its meaning.
std::string noOutputReason(Message message, std::uint16_t hostError) {
  std::string words(messageText(message));
  while (!words.empty() && (words.back() == '\n' || words.back() == '.')) {
    words.pop_back();
  }
  std::string number = std::to_string(static_cast<int>(message));
  if (number.size() < 2) number.insert(0, "0");
  std::string reason = "Error SNDOUT" + number + ": " + words;
  if (hostError != 0) {
    reason += " (host error " + std::to_string(hostError) + ": " +
              std::strerror(hostError) + ")";
  }
  return reason;
}

}  // namespace

std::uint16_t callDriver(Run& run, OvwdskRegisters registers) {
  return run.held.driver()->call(&registers);
}

void reportDriverError(Run& run) {
  OvwdskRegisters registers{.function = OVWDSK_GET_ERROR};
  std::uint16_t code = run.held.driver()->call(&registers);
  if (code == 0) return;
  std::optional<Message> message = messageForDriverCode(code);
  if (message) run.reporter.errorLine(*message);
  if (run.options.showDosErrors) {
    OvwdskRegisters again{.function = OVWDSK_GET_ERROR};
    run.held.driver()->call(&again);
    run.reporter.dosErrorLine(again.dx);
  }
  if (code == ovwdsk::kNoAudioOutput) {
    // The host's error comes with the code, in DX.
    run.services.news.send({platform::ChildNews::kNoOutput,
                            noOutputReason(*message, registers.dx)});
  }
}

bool loadDriver(Run& run) {
  Holdings& held = run.held;
  platform::DosFiles& files = run.services.files;
  std::string hostPath;
  std::optional<std::string> path = findDriver(run, &hostPath);
  if (!path) {
    run.reporter.errorLine(Message::kDriverNotFound, kDriverName);
    return false;
  }
  if (!held.openFile(hostPath).isOk()) {
    run.reporter.errorLine(Message::kCannotOpen, *path);
    return false;
  }
  // Only the part of the image that binding loads is read into memory (the
  // symbols and debugging data after it never are), and the memory limit
  // applies to that part: a driver of 64 KB or more is not cut short. Its
  // length is told from the image's first bytes.
  std::uint64_t length = 0;
  if (!files.length(held.file(), &length).isOk()) {
    run.reporter.errorLine(Message::kMemoryAllocation);
    return false;
  }
  char head[platform::kDriverHeadBytes];
  std::size_t headSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof head));
  if (!files.read(held.file(), head, headSize).isOk() ||
      !files.rewind(held.file()).isOk()) {
    return false;
  }
  std::uint64_t loaded = 0;
  platform::Status measured =
      run.services.linker.loadedLength(head, headSize, &loaded);
  if (!measured.isOk()) {
    run.reporter.unusableDriverLine(*path, measured.message());
    return false;
  }
  if (loaded > length) {
    run.reporter.unusableDriverLine(
        *path, "it is cut short (" + std::to_string(length) + " of " +
                   std::to_string(loaded) + " bytes)");
    return false;
  }
  if (loaded > kDriverMemoryLimit ||
      !held.allocate(Block::kDriverImage,
                     static_cast<std::uint32_t>((loaded + 15) / 16))) {
    run.reporter.errorLine(Message::kMemoryAllocation);
    return false;
  }
  void* image = held.block(Block::kDriverImage).data;
  // A read that fails ends the load with nothing said, as the rules have
  // it; an image read but refused by the linker is named with the reason.
  if (!files.read(held.file(), image, static_cast<std::size_t>(loaded))
           .isOk()) {
    return false;
  }
  platform::Status linked = run.services.linker.link(
      hostPath, image, static_cast<std::size_t>(loaded), &held.driver());
  if (!linked.isOk()) {
    run.reporter.unusableDriverLine(*path, linked.message());
    held.driver().reset();
    return false;
  }
  // The image is in memory: a close that fails loses nothing.
  static_cast<void>(held.closeFile());
  return true;
}

bool queryVersion(Run& run) {
  std::uint32_t version = 0;
  OvwdskRegisters registers{
      .function = OVWDSK_QUERY_VERSION, .cx = 1, .address = &version};
  if (callDriver(run, registers) != 0 || version < ovwdsk::kDriverVersion) {
    run.reporter.errorLine(Message::kNeedNewerDriver);
    return false;
  }
  return true;
}

bool passSettings(Run& run) {
  std::string settings =
      run.services.environment.get("TONEBOX").value_or(kDefaultSettings);
  // The game's effects volume goes first, so that a V field of TONEBOX,
  // given later, wins; a bad value is a bad setting like any other.
  // Any text but digits (a blank would start another field) stands as a
  // field that is not accepted.
  auto volume = run.services.environment.get(kEffectsVolumeVariable);
  if (volume && !volume->empty()) {
    const bool digits = std::all_of(volume->begin(), volume->end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    settings = "V" + (digits ? *volume : std::string("?")) + " " + settings;
  }
  OvwdskRegisters registers{.function = OVWDSK_SET_SETTINGS,
                            .address = settings.data()};
  std::uint16_t bits = callDriver(run, registers);
  if (bits == 0) return true;
  for (const auto& bit : kSettingsBits) {
    if (bits & bit.mask) {
      run.reporter.errorLine(bit.message);
      break;
    }
  }
  return false;
}

std::uint32_t readClock(Run& run) {
  return static_cast<std::uint32_t>(run.services.clock.monotonicMs() -
                                    run.clockStartMs);
}

int runSndout(Services& services, const std::vector<std::string>& arguments) {
  Run run(services);
  run.clockStartMs = services.clock.monotonicMs();
  if (arguments.empty()) {
    printHelp(&run.reporter);
    return 0;
  }
  if (services.guard.earlierInstanceWaiting()) {
    run.reporter.print(kInShellText);
    return 1;
  }
  if (parseArguments(arguments, &run.options, &run.reporter) !=
      ParseOutcome::kPlay) {
    return 0;
  }
  if (!loadDriver(run)) return 0;
  if (queryVersion(run) && passSettings(run) && initialise(run)) {
    playWithBuffers(run);
    terminate(run);
  }
  return 0;
}

}  // namespace sndout
