#include "card_game/table/settlement.h"

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "card_game/table/money.h"
#include "card_game/table/table_lines.h"

namespace felthand {

void writeBankrollAfterSettlement(Game& game) {
  blankAt(game, 3, 3, 60, true);
  writeAt(game, 3, 3, "You now have $ ", false);
  if (!game.sound.switches.noCash) {
    pause(game.console, 0.7f);
    playClip(game, "cr");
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
      session.outcomeText = " Your Black Jack Wins";
      writeOutcomeLine(game);
      pause(game.console, 5.5f);
      playWinRemark(game);
      session.bankroll += 1.5f * session.bet;
      break;
    case Settlement::kDealerBlackjack:
      writeBlackjackTwoCards(game);
      session.outcomeText = " Dealer Has Black Jack You Lose Your Bet";
      writeOutcomeLine(game);
      pause(game.console, 6.0f);
      playLoseRemark(game);
      session.bankroll -= session.bet;
      break;
    case Settlement::kBust:
      session.outcomeText = " busted equals loss of Bet";
      writeOutcomeLine(game);
      pause(game.console, 4.4f);
      playLoseRemark(game);
      session.bankroll -= session.bet;
      break;
    case Settlement::kDealerBusted:
      session.outcomeText = " Dealer Busted";
      writeOutcomeLine(game);
      pause(game.console, 1.0f);
      playWinRemark(game);
      session.bankroll += session.bet;
      break;
    case Settlement::kComparison: {
      const int player = game.round.playerHand.total;
      const int dealer = game.round.dealerHand.total;
      if (player > dealer) {
        session.bankroll += session.bet;
        session.outcomeText = " You Win";
      } else if (player < dealer) {
        session.bankroll -= session.bet;
        session.outcomeText = " Dealer Wins";
      } else {
        session.outcomeText = " A Push";
      }
      writeOutcomeLine(game);
      pause(game.console, 1.0f);
      if (player > dealer) {
        playWinRemark(game);
      } else if (player < dealer) {
        playLoseRemark(game);
      } else {
        playPushRemark(game);
      }
      break;
    }
    case Settlement::kNone:
      return;
  }
  writeBankrollAfterSettlement(game);
}

}  // namespace felthand
