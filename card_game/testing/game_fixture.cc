/*
 * Seats the base fixture's game at the table: card names, one deck and the "sndout /q" player.
 */
#include "card_game/testing/game_fixture.h"

#include "card_game/table/shoe.h"

namespace fixtures {

TableFixture::TableFixture() {
  game.sound.playerCommand = "sndout /q";
  felthand::loadCardNames(game.shoe);
  felthand::setDeckCount(game, 1);
}

}  // namespace fixtures
