// Everything one run of the game holds, and the services it talks to.
#ifndef CARD_GAME_GAME_H_
#define CARD_GAME_GAME_H_

#include "card_game/console/console.h"
#include "card_game/fatal_error.h"
#include "card_game/platform.h"
#include "card_game/sound/sound_state.h"
#include "card_game/table/hand.h"
#include "card_game/table/random_source.h"
#include "card_game/table/session_record.h"
#include "card_game/table/shoe.h"

namespace felthand {

struct Game {
  explicit Game(Platform& services) : platform(services), console(services) {}

  Platform& platform;
  Console console;
  GameSession session;
  RandomSource random;
  SoundState sound;
  Shoe shoe;
  Round round;
};

}  // namespace felthand

#endif  // CARD_GAME_GAME_H_
