// Choosing the wave player: the configuration file "felthand.cfg" and the
// selection dialogue that writes it.
#ifndef CARD_GAME_SOUND_PLAYER_SELECTION_H_
#define CARD_GAME_SOUND_PLAYER_SELECTION_H_

#include <cstddef>
#include <optional>
#include <string>

#include "card_game/game.h"

namespace felthand {

inline constexpr char kConfigurationFile[] = "felthand.cfg";
// The most characters of the first line that are kept. Anything longer is
// already far past the longest clip command, so it still ends the game at
// the first clip; the rest of the line is never read.
inline constexpr std::size_t kLongestConfiguredCommand = 256;

// The first line of "felthand.cfg" (up to CR LF, CR or LF, or the end of the
// file), or nothing when the file is missing, empty or cannot be read.
std::optional<std::string> readConfiguration(Game& game);

// The dialogue: the player tries players by ear until one is accepted with
// "y"; sets playerCommand, writes "felthand.cfg" and clears the screen.
// Throws FatalError naming the error when the file cannot be written.
void runPlayerSelection(Game& game);

// Sets playerCommand from "felthand.cfg", or runs the selection.
void choosePlayer(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_SOUND_PLAYER_SELECTION_H_
