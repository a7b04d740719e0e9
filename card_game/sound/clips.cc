#include "card_game/sound/clips.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "card_game/console/console.h"
#include "card_game/sound/clip_news.h"
#include "card_game/table/random_source.h"

namespace felthand {
namespace {

// The longest command line the interpreter takes.
constexpr std::size_t kLongestClipCommand = 124;
// A run of "win" clips ends here even if the bankroll would give more.
constexpr int kMostWinClips = 100;

// Why the command interpreter could not be started, naming what COMSPEC
// (or its absence) made the game try, or the command it would not take.
std::string interpreterFailure(Game& game, int hostError,
                               std::string_view command) {
  std::optional<std::string> comspec = game.platform.environment.get("COMSPEC");
  std::string why = std::generic_category().message(hostError);
  if (hostError == EINVAL) {
    // Control characters shown as ^@, ^A ... ^?, so that the report itself
    // stays one plain line.
    std::string shown;
    for (char c : command) {
      auto code = static_cast<unsigned char>(c);
      if (code < 0x20 || code == 0x7f) {
        shown += '^';
        shown += static_cast<char>(code ^ 0x40);
      } else {
        shown += c;
      }
    }
    return "the clip command made from felthand.cfg cannot be run (" + why +
           "): " + shown;
  }
  if (comspec.has_value() && !comspec->empty()) {
    return "COMSPEC names nothing that can be run: " + *comspec + " (" + why +
           ")";
  }
  return "the command interpreter /bin/sh cannot be started (" + why + ")";
}

}  // namespace

SoundSwitches readSoundSwitches(std::string_view commandTail) {
  auto has = [&](std::string_view word) {
    return commandTail.find(word) != std::string_view::npos;
  };
  SoundSwitches switches;
  switches.noKnuckles = has("NOKNUCKLES");
  switches.noQuip = has("/NOQUIP");
  switches.noCash = has("/NOCASH");
  switches.noSlide = has("NOSLIDE");
  return switches;
}

std::string clipCommand(const Game& game, std::string_view clip) {
  std::string command = game.sound.playerCommand;
  command += ' ';
  command += clip;
  command += ".wav > nul";
  return command;
}

void playClip(Game& game, std::string_view clip) {
  std::string command = clipCommand(game, clip);
  if (command.size() > kLongestClipCommand) {
    throw FatalError("Illegal function call",
                     "the clip command made from felthand.cfg is " +
                         std::to_string(command.size()) +
                         " characters long, more than " +
                         std::to_string(kLongestClipCommand) + ": " + command);
  }
  game.platform.screen.present();
  ClipNews news(game);
  platform::StartResult result = game.platform.interpreter.runCommandLine(
      command, [&news](const platform::ChildNews& n) { news.hear(n); });
  switch (result.kind) {
    case platform::StartResult::kStarted:
      break;
    case platform::StartResult::kOutOfMemory:
      throw FatalError("Out of memory");
    case platform::StartResult::kFailed:
      throw FatalError("Illegal function call",
                       interpreterFailure(game, result.hostError, command));
  }
  news.clipEnded();
  restoreCursor(game.console);
}

void playWinRemark(Game& game) {
  if (!game.sound.switches.noSlide) playClip(game, "win");
  if (game.sound.switches.noQuip) return;
  int r = randomWholeNumber(game.random, 5);
  playClip(game, "win" + std::to_string(r));
}

void playLoseRemark(Game& game) {
  if (!game.sound.switches.noSlide) playClip(game, "lose");
  if (game.sound.switches.noQuip) return;
  int r = randomWholeNumber(game.random, 4);
  playClip(game, "lose" + std::to_string(r));
}

void playPushRemark(Game& game) {
  if (game.sound.switches.noQuip) return;
  int r = randomWholeNumber(game.random, 3);
  playClip(game, "push" + std::to_string(r));
}

int resultWinClips(float bankroll, float startingBankroll) {
  if (!(bankroll > startingBankroll)) return 0;
  // One "win", and one more for every half of the starting amount that the
  // bankroll lies above it. A start of zero or less gives no more after the
  // first; a half too small to change the running amount would never end
  // the count, which then stops at the most clips.
  int clips = 1;
  if (!(startingBankroll > 0)) return clips;
  float half = startingBankroll / 2;
  float x = bankroll;
  while (clips < kMostWinClips) {
    float next = x - half;
    if (!(next < x)) return kMostWinClips;
    x = next;
    if (x < startingBankroll) break;
    ++clips;
  }
  return clips;
}

void playResultClips(Game& game, float bankroll, float startingBankroll) {
  if (bankroll == startingBankroll) return;
  pause(game.console, 3.0f);
  if (bankroll < startingBankroll) {
    playClip(game, "lose");
    return;
  }
  int clips = resultWinClips(bankroll, startingBankroll);
  for (int i = 0; i < clips; ++i) playClip(game, "win");
}

}  // namespace felthand
