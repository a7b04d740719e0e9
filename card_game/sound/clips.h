// Sound effects: clips played by running the chosen wave player.
#ifndef CARD_GAME_SOUND_CLIPS_H_
#define CARD_GAME_SOUND_CLIPS_H_

#include <string>
#include <string_view>

#include "card_game/game.h"

namespace felthand {

// Fills the sound switches from the command tail (already upper-cased).
SoundSwitches readSoundSwitches(std::string_view commandTail);

// The clip command: playerCommand, a blank, the clip name, ".wav > nul".
std::string clipCommand(const Game& game, std::string_view clip);

// Runs playerCommand + " " + clip + ".wav > nul" through the command
// interpreter and returns when it has ended; then puts the cursor back at
// the game's last place. What the player must hear of the clip player's
// news is told meanwhile and at its end (see clip_news.h). Throws FatalError
// ("Out of memory" or "Illegal function call") when the interpreter cannot be
// started or the command is longer than 124 characters.
void playClip(Game& game, std::string_view clip);

// The remarks after a settlement.
void playWinRemark(Game& game);
void playLoseRemark(Game& game);
void playPushRemark(Game& game);

// The summary's result clips for the final bankroll against the start.
// Pauses 3 seconds and plays "lose" once, or "win" resultWinClips() times;
// nothing (and no pause) when the two are equal.
void playResultClips(Game& game, float bankroll, float startingBankroll);
// How many "win" clips the result gives: 1 plus one for every whole half of
// the start that the bankroll lies above it, at most 100; 0 unless the
// bankroll is above the start. A start of zero or less gives 1.
int resultWinClips(float bankroll, float startingBankroll);

}  // namespace felthand

#endif  // CARD_GAME_SOUND_CLIPS_H_
