#include "card_game/table/bet_question.h"

#include <string>

#include "card_game/console/console.h"
#include "card_game/table/table_lines.h"

namespace felthand {

void askBet(Game& game) {
  GameSession& session = game.session;
  for (;;) {
    moveCursor(game.console, 5, 3);
    writeRepeated(game.console, "How much is your bet ",
                  session.speakRepeatedInfo);
    float bet;
    if (session.buttonAPressed) {
      bet = static_cast<float>(numericValue(session.lastBetText));
    } else {
      std::string item;
      for (;;) {
        moveCursor(game.console, 5, 24);
        writeScreenOnly(game.console, "? ", false);
        std::string line = readLine(game.console);
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t last = line.find_last_not_of(' ');
        item = first == std::string::npos
                   ? ""
                   : line.substr(first, last - first + 1);
        bool redo = false;
        if (!item.empty() && item.front() == '"') {
          const std::size_t close = item.find('"', 1);
          std::string rest =
              close == std::string::npos ? "" : item.substr(close + 1);
          item = item.substr(
              1, close == std::string::npos ? std::string::npos : close - 1);
          redo = rest.find(',') != std::string::npos;
        } else {
          redo = item.find(',') != std::string::npos;
        }
        if (!redo) break;
        moveCursor(game.console, 6, 3);
        writeScreenOnly(game.console, "Redo from start", false);
        blankAt(game, 5, 24, 57, false);
      }
      if (!item.empty()) session.lastBetText = item;
      const float value = static_cast<float>(numericValue(session.lastBetText));
      if (!session.lastBetText.empty() && session.lastBetText.back() == '%') {
        bet = session.bankroll * value / 100.0f;
      } else {
        bet = value;
      }
    }
    moveCursor(game.console, 5, 3);
    writeScreenOnly(game.console, std::string(71 * 5, ' '), false);
    if (bet > session.bankroll) {
      beep(game.console);
      session.buttonAPressed = false;
      continue;
    }
    if (bet <= 1) bet = 1;
    session.bet = bet;
    return;
  }
}

}  // namespace felthand
