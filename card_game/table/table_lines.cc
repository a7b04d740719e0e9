/*
 * Writes the table's lines at fixed screen places through the console channel, from the hands, the
 * session's bankroll, bet and outcome. Repeated lines pass the caller's `spoken` flag to
 * writeRepeated, blanks go to the screen only, and the card lines share writeCardsLine and
 * writeDealerTwoCards, differing only in wording and place.
 */
#include "card_game/table/table_lines.h"

#include <string>

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "card_game/table/hand.h"
#include "card_game/table/money.h"
#include "card_game/table/random_source.h"
#include "card_game/table/shoe.h"

namespace felthand {
namespace {

// Builds the opening, the card count on the spoken channel, the label, then each name followed by
// " and " except the last; three cards give " Your 3 Cards Are Three and Five and Three".
void writeCardsLine(Game& game, const Hand& hand, int row, int column,
                    std::string_view opening, std::string_view label,
                    float pauseSeconds) {
  moveCursor(game.console, row, column);
  writeSpoken(game.console, opening, false);
  writeNumber(game.console, hand.cardCount(), Channel::kSpoken);
  writeSpoken(game.console, label, false);
  for (int i = 0; i < hand.cardCount(); ++i) {
    std::string text = cardName(game.shoe, hand.cards[i]);
    if (i + 1 < hand.cardCount()) text += " and ";
    writeSpoken(game.console, text, false);
    // The pause follows every name, the last included, so three cards pause three times.
    if (pauseSeconds > 0) pause(game.console, pauseSeconds);
  }
}

void writeDealerTwoCards(Game& game, std::string_view wording) {
  // Reads cards[0] and cards[1] directly, so the dealer hand must already hold two cards.
  const Hand& dealer = game.round.dealerHand;
  writeAt(game, 15, 2,
          std::string(wording) + cardName(game.shoe, dealer.cards[0]) +
              " and " + cardName(game.shoe, dealer.cards[1]),
          true);
}

}  // namespace

void writeAt(Game& game, int row, int column, std::string_view text,
             bool lineEnd) {
  moveCursor(game.console, row, column);
  writeSpoken(game.console, text, lineEnd);
}

void blankAt(Game& game, int row, int column, int count, bool lineEnd) {
  moveCursor(game.console, row, column);
  writeScreenOnly(game.console, std::string(count, ' '), lineEnd);
}

void writeBankrollLine(Game& game, bool spoken) {
  moveCursor(game.console, 3, 3);
  writeRepeated(game.console, "You have $ ", spoken);
  writeAmount(game, game.session.bankroll, spoken);
}

void writeBetLine(Game& game, bool spoken) {
  const int hands = game.session.handsPlayed;
  // The hint runs before the cursor moves to row 5, since it writes and blanks rows 20 and 22
  // itself.
  if (hands == 3 || hands == 10 || hands == 25 || hands == 50) {
    showToggleHint(game);
  }
  moveCursor(game.console, 5, 3);
  writeRepeated(game.console, "bet = $ ", spoken);
  writeAmount(game, game.session.bet, spoken);
  if (spoken) pause(game.console, 1.5f);
}

void writePlayerCardsLine(Game& game, float pauseSeconds) {
  writeCardsLine(game, game.round.playerHand, 7, 2, " Your", "Cards Are ",
                 pauseSeconds);
}

void writeDealerCardsLine(Game& game) {
  writeCardsLine(game, game.round.dealerHand, 15, 3, "The",
                 "Dealers Cards Are ", 0.4f);
}

// cards[1] is the face-up card; cards[0] stays hidden behind "Question".
void writeUpCardLine(Game& game) {
  writeAt(game, 15, 3,
          "Dealers cards are Question and " +
              cardName(game.shoe, game.round.dealerHand.cards[1]),
          true);
}

void writeDealerTurnTwoCards(Game& game) {
  writeDealerTwoCards(game, " The 2 dealers Cards Are ");
}

void writeBlackjackTwoCards(Game& game) {
  writeDealerTwoCards(game, " The 2 Dealers Cards Are ");
}

void writeDecisionPrompt(Game& game, bool spoken) {
  moveCursor(game.console, 20, 11);
  writeRepeated(game.console, "S = Stay  D = Double down", spoken);
  moveCursor(game.console, 22, 11);
  writeRepeated(game.console, "H = Hit", spoken);
}

void writeContinuePrompt(Game& game, bool spoken) {
  moveCursor(game.console, 22, 3);
  writeRepeated(game.console, "Press Space Bar to continue or E to Exit",
                spoken);
}

void writeOutcomeLine(Game& game) {
  writeAt(game, 20, 2, game.session.outcomeText, true);
}

void showToggleHint(Game& game) {
  // One of two clips: a draw of 1 plays "wl", any other "fs".
  playClip(game, randomWholeNumber(game.random, 2) == 1 ? "wl" : "fs");
  writeAt(game, 20, 11, " press the letter T to toggle", true);
  writeAt(game, 22, 11, " the speaking of the repeated information", true);
  pause(game.console, 2.5f);
  // The 32 and 45 blanks cover the 29- and 41-character hint lines, on the screen only, so the
  // clearing is never spoken.
  blankAt(game, 20, 11, 32, true);
  blankAt(game, 22, 11, 45, true);
}

}  // namespace felthand
