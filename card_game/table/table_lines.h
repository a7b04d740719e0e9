// The lines a round writes from the current state of the table; they change
// nothing. The round writes them in its steps, and the repeat keys write
// them again.
#ifndef CARD_GAME_TABLE_TABLE_LINES_H_
#define CARD_GAME_TABLE_TABLE_LINES_H_

#include <string_view>

#include "card_game/game.h"

namespace felthand {

// The text at a place, through the console channel.
void writeAt(Game& game, int row, int column, std::string_view text,
             bool lineEnd);
// `count` blanks at a place, screen only.
void blankAt(Game& game, int row, int column, int count, bool lineEnd);
// The lines below that hold repeated information are spoken when `spoken`:
// the player's speaking of repeated information as the round goes, always
// when a repeat key asks for them.

// "You have $ " and the bankroll, at row 3.
void writeBankrollLine(Game& game, bool spoken);
// The toggle hint when due, "bet = $ " and the bet, at row 5.
void writeBetLine(Game& game, bool spoken);
// " Your 3 Cards Are Ace and Two and Five", pausing after each name when
// `pauseSeconds` is above zero.
void writePlayerCardsLine(Game& game, float pauseSeconds);
// "The 3 Dealers Cards Are ...", pausing after each name.
void writeDealerCardsLine(Game& game);
// "Dealers cards are Question and " and the face-up card.
void writeUpCardLine(Game& game);
// Both dealer's cards in the wording of the dealer's turn.
void writeDealerTurnTwoCards(Game& game);
// Both dealer's cards in the wording of a blackjack settlement.
void writeBlackjackTwoCards(Game& game);
void writeDecisionPrompt(Game& game, bool spoken);
void writeContinuePrompt(Game& game, bool spoken);
// The outcome of the last settlement at row 20; only a line end during a
// round.
void writeOutcomeLine(Game& game);

// At the bet line of the 4th, 11th, 26th and 51st rounds: a random clip and
// the reminder that T toggles the speaking of repeated information.
void showToggleHint(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_TABLE_LINES_H_
