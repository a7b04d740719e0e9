// The bet question at the start of every round.
#ifndef CARD_GAME_TABLE_BET_QUESTION_H_
#define CARD_GAME_TABLE_BET_QUESTION_H_

#include <string>
#include <string_view>

#include "card_game/game.h"

namespace felthand {

// One line typed at the bet question, read as the old line input read an
// item: blanks around it dropped, a text in double quotes taken without
// them. A comma outside the quotes is a second item, which the question
// refuses with "Redo from start".
struct BetLine {
  std::string text;
  bool redo = false;
};
BetLine parseBetLine(std::string_view line);

// Reads the bet: a typed line, or the last typed text again after joystick
// button 1. A trailing "%" takes that share of the bankroll. A bet above the
// bankroll beeps and asks again; one of 1 or less becomes 1.
void askBet(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_BET_QUESTION_H_
