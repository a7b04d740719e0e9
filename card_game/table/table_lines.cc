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

void writeCardsLine(Game& game, const Hand& hand, int row, int column,
                    std::string_view opening, std::string_view label,
                    float pauseSeconds) {
  moveCursor(game, row, column);
  writeSpoken(game, opening, false);
  writeNumber(game, hand.cardCount(), Channel::kSpoken);
  writeSpoken(game, label, false);
  for (int i = 0; i < hand.cardCount(); ++i) {
    std::string text = cardName(game.shoe, hand.cards[i]);
    if (i + 1 < hand.cardCount()) text += " and ";
    writeSpoken(game, text, false);
    if (pauseSeconds > 0) pause(game, pauseSeconds);
  }
}

void writeDealerTwoCards(Game& game, std::string_view wording) {
  const Hand& dealer = game.round.dealerHand;
  writeAt(game, 15, 2,
          std::string(wording) + cardName(game.shoe, dealer.cards[0]) +
              " and " + cardName(game.shoe, dealer.cards[1]),
          true);
}

}  // namespace

void writeAt(Game& game, int row, int column, std::string_view text,
             bool lineEnd) {
  moveCursor(game, row, column);
  writeSpoken(game, text, lineEnd);
}

void blankAt(Game& game, int row, int column, int count, bool lineEnd) {
  moveCursor(game, row, column);
  writeScreenOnly(game, std::string(count, ' '), lineEnd);
}

void writeAmountSpoken(Game& game, float amount) {
  const bool remembered = game.session.speakRepeatedInfo;
  game.session.speakRepeatedInfo = true;
  writeAmount(game, amount);
  game.session.speakRepeatedInfo = remembered;
}

void writeBankrollLine(Game& game) {
  moveCursor(game, 3, 3);
  writeRepeated(game, "You have $ ");
  writeAmount(game, game.session.bankroll);
}

void writeBetLine(Game& game) {
  const int hands = game.session.handsPlayed;
  if (hands == 3 || hands == 10 || hands == 25 || hands == 50) {
    showToggleHint(game);
  }
  moveCursor(game, 5, 3);
  writeRepeated(game, "bet = $ ");
  writeAmount(game, game.session.bet);
  if (game.session.speakRepeatedInfo) pause(game, 1.5f);
}

void writePlayerCardsLine(Game& game, float pauseSeconds) {
  writeCardsLine(game, game.round.playerHand, 7, 2, " Your", "Cards Are ",
                 pauseSeconds);
}

void writeDealerCardsLine(Game& game) {
  writeCardsLine(game, game.round.dealerHand, 15, 3, "The",
                 "Dealers Cards Are ", 0.4f);
}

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

void writeDecisionPrompt(Game& game) {
  moveCursor(game, 20, 11);
  writeRepeated(game, "S = Stay  D = Double down");
  moveCursor(game, 22, 11);
  writeRepeated(game, "H = Hit");
}

void writeContinuePrompt(Game& game) {
  moveCursor(game, 22, 3);
  writeRepeated(game, "Press Space Bar to continue or E to Exit");
}

void writeOutcomeLine(Game& game) {
  writeAt(game, 20, 2, game.session.outcomeText, true);
}

void showToggleHint(Game& game) {
  playClip(game, randomWholeNumber(game.random, 2) == 1 ? "wl" : "fs");
  writeAt(game, 20, 11, " press the letter T to toggle", true);
  writeAt(game, 22, 11, " the speaking of the repeated information", true);
  pause(game, 2.5f);
  blankAt(game, 20, 11, 32, true);
  blankAt(game, 22, 11, 45, true);
}

}  // namespace felthand
