/*
 * Picks the command that plays wave clips. choosePlayer uses the first line of felthand.cfg when
 * the file can be read, and otherwise runs a dialogue. There the player picks one of three fixed
 * commands by number, hears two test clips through it, and accepts it with "y". The chosen command
 * goes into game.sound.playerCommand before the clips play, because playClip builds every clip
 * command from it; only the accepted one is written back to the file.
 */
#include "card_game/sound/player_selection.h"

#include <memory>

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "platform/keyboard.h"

namespace felthand {
namespace {

struct PlayerChoice {
  const char* line;
  const char* command;
};

// The key's value n selects entry n-1, so the order here is the menu's numbering.
constexpr PlayerChoice kPlayerChoices[] = {
    {" 1 = sndout", "sndout /q"},
    {" 2 = plany", "plany"},
    {" 3 = playwav", "playwav -b332255 -v30 -k"},
};

int askPlayerNumber(Game& game) {
  while (true) {
    moveCursor(game.console, 8, 1);
    writeSpoken(game.console,
                " Please press the number of the sound player program to try",
                true);
    for (int i = 0; i < 3; ++i) {
      moveCursor(game.console, 10 + i, 1);
      writeSpoken(game.console, kPlayerChoices[i].line, true);
    }
    KeyPress key = waitForKey(game.console);
    // Any other key redraws the menu and waits again.
    if (key.value >= 1 && key.value <= 3) return static_cast<int>(key.value);
  }
}

// Plays the two test clips and asks; true when the player accepts.
bool tryPlayer(Game& game) {
  while (true) {
    playClip(game, "wl");
    playClip(game, "fs");
    moveCursor(game.console, 15, 1);
    writeSpoken(game.console, " Press y to use this sound player", true);
    moveCursor(game.console, 16, 1);
    writeSpoken(game.console,
                " or if you didn't hear anything then press n to try a "
                "different player",
                true);
    KeyPress key = waitForKey(game.console);
    // F1 to F3 (or ; < =) play both test clips again.
    if (key.code >= platform::scan::kF1 && key.code <= platform::scan::kF3) {
      continue;
    }
    // Any key other than the retest keys and "y" returns to the number menu. An upper-case Y is
    // accepted too, since key text arrives lower-cased.
    return key.text == "y";
  }
}

}  // namespace

std::optional<std::string> readConfiguration(Game& game) {
  std::unique_ptr<platform::InputFile> file;
  if (!game.platform.files.openForReading(kConfigurationFile, &file).isOk()) {
    return std::nullopt;
  }
  std::string line;
  bool anyByte = false;
  char buffer[512];
  // Reading stops at the first CR or LF, or once the line passes 256 characters. A megabyte line
  // therefore costs only a few 512-byte reads before it is cut to 256.
  while (line.size() <= kLongestConfiguredCommand) {
    std::size_t count = 0;
    if (!file->read(buffer, sizeof buffer, &count).isOk()) return std::nullopt;
    if (count == 0) break;
    anyByte = true;
    std::string_view chunk(buffer, count);
    std::size_t end = chunk.find_first_of("\r\n");
    line.append(chunk.substr(0, end));
    if (end != std::string_view::npos) break;
  }
  // An empty file gives nothing, but a file that starts with a line end gives an empty command.
  if (!anyByte) return std::nullopt;
  if (line.size() > kLongestConfiguredCommand) {
    line.resize(kLongestConfiguredCommand);
  }
  return line;
}

void runPlayerSelection(Game& game) {
  while (true) {
    int number = askPlayerNumber(game);
    // The command is set before the trial because tryPlayer's test clips are built from it.
    game.sound.playerCommand = kPlayerChoices[number - 1].command;
    if (tryPlayer(game)) break;
  }
  platform::Status written = game.platform.files.replaceFile(
      kConfigurationFile, game.sound.playerCommand + "\r\n");
  if (!written.isOk()) {
    throw FatalError("Cannot write " + std::string(kConfigurationFile) + ": " +
                     written.message());
  }
  clearScreen(game.console);
}

void choosePlayer(Game& game) {
  if (std::optional<std::string> command = readConfiguration(game)) {
    game.sound.playerCommand = *command;
  } else {
    runPlayerSelection(game);
  }
}

}  // namespace felthand
