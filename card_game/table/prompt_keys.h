// The key wait of the decision and the continue prompts.
#ifndef CARD_GAME_TABLE_PROMPT_KEYS_H_
#define CARD_GAME_TABLE_PROMPT_KEYS_H_

#include "card_game/game.h"

namespace felthand {

enum class Prompt { kDecision, kContinue };
enum class PromptAnswer { kStay, kDoubleDown, kHit, kNextRound, kSessionEnd };

// Waits for a key or a joystick button at `prompt`. Keys and
// presses that came before the wait are thrown away; T toggles, F1 to F5
// (and ; < = > ?) repeat lines; only the answers above leave the wait.
PromptAnswer waitAtPrompt(Game& game, Prompt prompt);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_PROMPT_KEYS_H_
