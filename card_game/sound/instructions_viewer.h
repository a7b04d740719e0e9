// The instructions viewer: reads "felthand.txt" aloud through the console
// channel and offers to read it again.
#ifndef CARD_GAME_SOUND_INSTRUCTIONS_VIEWER_H_
#define CARD_GAME_SOUND_INSTRUCTIONS_VIEWER_H_

#include "card_game/console/console.h"
#include "card_game/game.h"

namespace felthand {

inline constexpr char kInstructionsFile[] = "felthand.txt";

// Shows the file until "n" is pressed at the question to read it again, or
// shows the missing-file message when the file is missing, empty or cannot
// be read. Returns the last key read: "n" after a reading, the key that
// closed the message otherwise.
KeyPress showInstructions(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_SOUND_INSTRUCTIONS_VIEWER_H_
