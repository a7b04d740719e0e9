// The session record: state that lives longer than one round.
#ifndef CARD_GAME_TABLE_SESSION_RECORD_H_
#define CARD_GAME_TABLE_SESSION_RECORD_H_

#include <string>

namespace felthand {

struct GameSession {
  float bankroll = 0;
  float startingBankroll = 0;
  float bet = 0;
  std::string lastBetText;
  int handsPlayed = 0;
  float deckCount = 0;
  bool buttonAPressed = false;
  bool speakRepeatedInfo = true;
  std::string outcomeText;
  // The number picture of the money display, kept for the whole run: empty
  // at the start, replaced by every amount above zero.
  std::string amountPicture;
};

}  // namespace felthand

#endif  // CARD_GAME_TABLE_SESSION_RECORD_H_
