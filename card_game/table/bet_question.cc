/*
 * Reads the round's bet, either from a typed line or by replaying the last typed text after
 * joystick button 1. parseBetLine trims the line, strips one pair of leading quotes and reports a
 * comma outside them. askBet asks again until a line has no second item, keeps any non-empty text
 * in session.lastBetText and turns a trailing percent sign into a share of the bankroll through
 * percentOf. It repeats the whole question while the bet exceeds the bankroll.
 */
#include "card_game/table/bet_question.h"

#include <string>
#include <string_view>
#include <utility>

#include "card_game/console/console.h"
#include "card_game/table/money.h"
#include "card_game/table/table_lines.h"

namespace felthand {

BetLine parseBetLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(' ');
  // last cannot be npos here because a non-blank was found; for "  10%  " first is 2, last is 4
  // and item is "10%".
  std::string_view item = line.substr(first, last - first + 1);
  if (item.front() != '"') {
    return {std::string(item), item.find(',') != std::string_view::npos};
  }
  const std::size_t close = item.find('"', 1);
  // An unclosed quote takes the rest of the item and never asks for a redo, even when a comma
  // follows.
  if (close == std::string_view::npos) return {std::string(item.substr(1))};
  // Text after the closing quote is dropped; only a comma in it counts, as a second item.
  const std::string_view rest = item.substr(close + 1);
  return {std::string(item.substr(1, close - 1)),
          rest.find(',') != std::string_view::npos};
}

void askBet(Game& game) {
  GameSession& session = game.session;
  for (;;) {
    moveCursor(game.console, 5, 3);
    writeRepeated(game.console, "How much is your bet ",
                  session.speakRepeatedInfo);
    float bet;
    // This path replays lastBetText without looking at a trailing percent sign.
    if (session.buttonAPressed) {
      bet = static_cast<float>(numericValue(session.lastBetText));
    } else {
      std::string item;
      for (;;) {
        moveCursor(game.console, 5, 24);
        writeScreenOnly(game.console, "? ", false);
        BetLine typed = parseBetLine(readLine(game.console));
        item = std::move(typed.text);
        if (!typed.redo) break;
        moveCursor(game.console, 6, 3);
        writeEditorMessage(game.console, "Redo from start");
        blankAt(game, 5, 24, 57, false);
      }
      // An empty line keeps the previous text, so Enter alone repeats the last bet.
      if (!item.empty()) session.lastBetText = item;
      const float value = static_cast<float>(numericValue(session.lastBetText));
      if (!session.lastBetText.empty() && session.lastBetText.back() == '%') {
        bet = percentOf(session.bankroll, value);
      } else {
        bet = value;
      }
    }
    moveCursor(game.console, 5, 3);
    writeScreenOnly(game.console, std::string(71 * 5, ' '), false);
    if (bet > session.bankroll) {
      beep(game.console);
      // Clearing the button makes the retry read a typed line instead of replaying the same
      // refused text.
      session.buttonAPressed = false;
      continue;
    }
    // Zero, negative and fractional bets up to 1 all become 1.
    if (bet <= 1) bet = 1;
    session.bet = bet;
    return;
  }
}

}  // namespace felthand
