/*
 * Settles a finished round. For each kind of settlement it writes the outcome line and keeps it,
 * pauses, and plays a win, lose or push remark. It then moves the bet into or out of the bankroll
 * and writes the new bankroll. announceOutcome stores the text in session.outcomeText before
 * writing it, so the line can be written again later. settle records the kind in
 * game.round.settlement before any output, and kNone records it and returns with no output and no
 * change of money.
 */
#include "card_game/table/settlement.h"

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "card_game/table/money.h"
#include "card_game/table/table_lines.h"

namespace felthand {
namespace {

// The outcome line, kept for the F5 key, and the pause before the remark.
void announceOutcome(Game& game, const char* text, float pauseSeconds) {
  game.session.outcomeText = text;
  writeOutcomeLine(game);
  pause(game.console, pauseSeconds);
}

}  // namespace

void writeBankrollAfterSettlement(Game& game) {
  // Blanks 60 columns of row 3 first, so nothing of an earlier, longer bankroll line is left after
  // the new amount.
  blankAt(game, 3, 3, 60, true);
  writeAt(game, 3, 3, "You now have $ ", false);
  if (!game.sound.switches.noCash) {
    pause(game.console, 0.7f);
    playClip(game, "cr");
    // Puts the cursor back at column 18, just after the 15-character prefix written from column 3,
    // so the amount follows the prefix once the clip has played.
    moveCursor(game.console, 3, 18);
  }
  writeAmount(game, game.session.bankroll, /*spoken=*/true);
}

void settle(Game& game, Settlement kind) {
  GameSession& session = game.session;
  game.round.settlement = kind;
  switch (kind) {
    case Settlement::kPlayerBlackjack:
      writeBlackjackTwoCards(game);
      announceOutcome(game, " Your Black Jack Wins", 5.5f);
      playWinRemark(game);
      // A blackjack pays 3 to 2: with a bet of 10 and a bankroll of 100, the bankroll becomes 115.
      session.bankroll =
          addAmounts(session.bankroll, multiplyAmount(session.bet, 1.5f));
      break;
    case Settlement::kDealerBlackjack:
      writeBlackjackTwoCards(game);
      announceOutcome(game, " Dealer Has Black Jack You Lose Your Bet", 6.0f);
      playLoseRemark(game);
      // A loss adds the negated bet: a bankroll of 100 with a bet of 10 becomes 90.
      session.bankroll = addAmounts(session.bankroll, -session.bet);
      break;
    case Settlement::kBust:
      announceOutcome(game, " busted equals loss of Bet", 4.4f);
      playLoseRemark(game);
      session.bankroll = addAmounts(session.bankroll, -session.bet);
      break;
    case Settlement::kDealerBusted:
      announceOutcome(game, " Dealer Busted", 1.0f);
      playWinRemark(game);
      session.bankroll = addAmounts(session.bankroll, session.bet);
      break;
    case Settlement::kComparison: {
      // Only the two hand totals decide this case. Equal totals are a push and leave the bankroll
      // as it was.
      const int player = game.round.playerHand.total;
      const int dealer = game.round.dealerHand.total;
      if (player > dealer) {
        announceOutcome(game, " You Win", 1.0f);
        playWinRemark(game);
        session.bankroll = addAmounts(session.bankroll, session.bet);
      } else if (player < dealer) {
        announceOutcome(game, " Dealer Wins", 1.0f);
        playLoseRemark(game);
        session.bankroll = addAmounts(session.bankroll, -session.bet);
      } else {
        announceOutcome(game, " A Push", 1.0f);
        playPushRemark(game);
      }
      break;
    }
    case Settlement::kNone:
      return;
  }
  // Every kind but kNone reaches this line, after the bankroll has changed or, for a push, stayed
  // the same.
  writeBankrollAfterSettlement(game);
}

}  // namespace felthand
