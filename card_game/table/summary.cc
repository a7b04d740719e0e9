/*
 * Writes the closing summary: the hands played, the starting money, and the bankroll cut down to
 * whole cents. Then come the result clips, a verdict, and a wait for any key before the "tl" clip.
 * It sets speakRepeatedInfo, so both amounts are spoken. It also changes session.bankroll itself:
 * first the cut to cents, then to 0 when less than 5 cents remain.
 */
#include "card_game/table/summary.h"

#include <cmath>

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "card_game/table/money.h"
#include "card_game/table/table_lines.h"

namespace felthand {

void showSummary(Game& game) {
  GameSession& session = game.session;
  clearScreen(game.console);
  session.speakRepeatedInfo = true;
  writeAt(game, 1, 35, "Felt - Hand", true);
  writeAt(game, 6, 3, "You played", false);
  writeNumber(game.console, session.handsPlayed, Channel::kSpoken);
  writeSpoken(game.console, "hands", true);
  writeAt(game, 8, 3, "You started with $ ", false);
  writeAmount(game, session.startingBankroll, session.speakRepeatedInfo);
  writeAt(game, 10, 3,
          session.bankroll >= 0 ? "    You now have $ " : "    You now owe $ ",
          false);
  // This floors rather than rounds: 10.555 becomes 10.55 while the start is written as 10.56, and
  // 100.004 becomes 100, which then counts as breaking even.
  session.bankroll = static_cast<float>(
      std::floor(static_cast<double>(session.bankroll) * 100.0) / 100.0);
  writeAmount(game, session.bankroll, session.speakRepeatedInfo);
  playResultClips(game, session.bankroll, session.startingBankroll);
  moveCursor(game.console, 12, 3);
  // This is set after the amount and the clips, so the 0 affects only the verdict: 0.03 left
  // counts as bankrupt while 0.03 is still written.
  if (session.bankroll < 0.05f) session.bankroll = 0;
  if (session.bankroll >= session.startingBankroll) {
    writeSpoken(game.console,
                session.bankroll > session.startingBankroll
                    ? "Wow you quit while you were ahead"
                    : "Cool you broke even",
                true);
  } else {
    writeSpoken(game.console, "Oh well easy come easy go", true);
    if (session.bankroll <= 0) {
      writeAt(game, 14, 3, "But you are bankrupt", true);
    }
  }
  writeAt(game, 21, 3, "Thank you for playing come back soon!", true);
  moveCursor(game.console, 23, 3, true);
  writeSpoken(game.console, "Press Any Key", false);
  waitForAnyKey(game.console);
  clearScreen(game.console);
  playClip(game, "tl");
}

}  // namespace felthand
