#include "card_game/table/round.h"

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "card_game/table/bet_question.h"
#include "card_game/table/deal.h"
#include "card_game/table/hand.h"
#include "card_game/table/money.h"
#include "card_game/table/prompt_keys.h"
#include "card_game/table/settlement.h"
#include "card_game/table/shoe.h"
#include "card_game/table/table_lines.h"

namespace felthand {
namespace {

// The pause of a refused double down: short and fixed, not scaled.
constexpr int kRefusalPauseMs = 200;

// The dealer reveals both cards and draws to the rule; returns the
// settlement kind.
Settlement dealerTurn(Game& game) {
  writeDealerTurnTwoCards(game);
  for (;;) {
    switch (evaluateDealerHand(game)) {
      case DealerStep::kBust:
        return Settlement::kDealerBusted;
      case DealerStep::kStand:
        return Settlement::kComparison;
      case DealerStep::kDraw:
        playClip(game, "deal");
        game.round.dealerHand.cards.push_back(takeNextCard(game));
        writeDealerCardsLine(game);
        break;
    }
  }
}

// Returns true when the double down is allowed and its card dealt.
bool doubleDown(Game& game) {
  moveCursor(game.console, 25, 3);
  writeSpoken(game.console, " double down", false);
  blankAt(game, 25, 3, 13, false);
  Hand& player = game.round.playerHand;
  const bool allowed =
      player.cardCount() <= 2 && (player.total == 10 || player.total == 11);
  if (!allowed) {
    beep(game.console);
    writeAt(game, 22, 3, "you can't do that", true);
    game.platform.clock.sleepMs(kRefusalPauseMs);
    blankAt(game, 22, 3, 20, true);
    beep(game.console);
    return false;
  }
  game.session.bet = multiplyAmount(game.session.bet, 2);
  writeAt(game, 5, 3, "Bet = $ ", false);
  writeAmount(game, game.session.bet, /*spoken=*/true);
  pause(game.console, 1.0f);
  playClip(game, "deal");
  player.cards.push_back(takeNextCard(game));
  game.round.doubledDown = true;
  writePlayerCardsLine(game, 0.7f);
  return true;
}

void clearDecisionPrompt(Game& game) {
  for (int column = 11; column <= 36; column += 5) {
    blankAt(game, 20, column, 5, true);
    blankAt(game, 22, column, 5, true);
  }
}

// From the total line to the settlement; kNone when the session ends at
// the decision prompt.
Settlement playerTurn(Game& game) {
  Round& round = game.round;
  for (;;) {
    evaluatePlayerHand(game);
    if (!round.dealerUpCardAnnounced) {
      writeUpCardLine(game);
      round.dealerUpCardAnnounced = true;
    }
    const bool dealerBlackjack = dealerHasBlackjack(game);
    if (round.playerHand.isBlackjack && !dealerBlackjack) {
      return Settlement::kPlayerBlackjack;
    }
    if (dealerBlackjack) return Settlement::kDealerBlackjack;
    if (round.playerHand.total > 21) return Settlement::kBust;
    if (round.doubledDown) return dealerTurn(game);
    for (bool decided = false; !decided;) {
      writeDecisionPrompt(game, game.session.speakRepeatedInfo);
      const PromptAnswer answer = waitAtPrompt(game, Prompt::kDecision);
      if (answer == PromptAnswer::kSessionEnd) return Settlement::kNone;
      clearDecisionPrompt(game);
      switch (answer) {
        case PromptAnswer::kHit:
          playClip(game, "deal");
          blankAt(game, 25, 3, 5, false);
          round.playerHand.cards.push_back(takeNextCard(game));
          writePlayerCardsLine(game, 0);
          decided = true;
          break;
        case PromptAnswer::kDoubleDown:
          decided = doubleDown(game);
          break;
        case PromptAnswer::kStay:
          blankAt(game, 25, 3, 6, false);
          return dealerTurn(game);
        default:
          break;
      }
    }
  }
}

}  // namespace

RoundEnd playRound(Game& game) {
  GameSession& session = game.session;
  clearScreen(game.console);
  moveCursor(game.console, 1, 35);
  writeScreenOnly(game.console, "FELT-HAND", true);
  game.round.dealerUpCardAnnounced = false;
  game.round.settlement = Settlement::kNone;
  session.outcomeText.clear();
  writeBankrollLine(game, session.speakRepeatedInfo);
  if (!(session.bankroll > 0.04f)) return RoundEnd::kSessionEnd;
  askBet(game);
  writeBetLine(game, session.speakRepeatedInfo);
  deal(game);
  const Settlement kind = playerTurn(game);
  if (kind == Settlement::kNone) return RoundEnd::kSessionEnd;
  settle(game, kind);
  writeContinuePrompt(game, session.speakRepeatedInfo);
  if (waitAtPrompt(game, Prompt::kContinue) == PromptAnswer::kSessionEnd) {
    return RoundEnd::kSessionEnd;
  }
  if (reshuffleDue(game.shoe)) shuffleShoe(game);
  return RoundEnd::kNextRound;
}

}  // namespace felthand
