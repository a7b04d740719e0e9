/*
 * Runs the key wait shared by the decision prompt and the continue prompt, and repeats table lines
 * on request. waitAtPrompt drains pending keys and joystick presses, then polls until a key or a
 * button arrives. Buttons are mapped onto the letters they stand for. It then either returns an
 * answer, or handles T or a repeat key and drains and waits again. repeatLines picks, for F1 to
 * F5, the lines that fit the prompt and the round's settlement, with speaking forced on.
 * session.buttonAPressed is left holding the last poll of button 1.
 */
#include "card_game/table/prompt_keys.h"

#include <string>

#include "card_game/console/console.h"
#include "card_game/table/hand.h"
#include "card_game/table/settlement.h"
#include "card_game/table/table_lines.h"
#include "platform/ascii_case.h"
#include "platform/keyboard.h"

namespace felthand {
namespace {

using platform::character::kEnter;
using platform::character::kEsc;
using platform::character::kSpace;
// Polls made to throw away keys and presses left from before the wait; the drain runs again after
// every key that does not leave the wait.
constexpr int kDiscardCount = 32;

// The lines of a repeat key, spoken whatever the player chose for repeated
// information.
void repeatLines(Game& game, Prompt prompt, int code) {
  const bool atContinue = prompt == Prompt::kContinue;
  const Round& round = game.round;
  switch (code) {
    case platform::scan::kF1:
      // After settlement, F1 gives the bankroll line with the cash clip; at the decision prompt it
      // gives the plain bankroll line.
      if (atContinue) {
        writeBankrollAfterSettlement(game);
      } else {
        writeBankrollLine(game, /*spoken=*/true);
      }
      writeBetLine(game, /*spoken=*/true);
      break;
    case platform::scan::kF2:
      writePlayerCardsLine(game, 0);
      evaluatePlayerHand(game);
      break;
    case platform::scan::kF3:
      // At the decision prompt the hole card is still hidden. After a bust it stays hidden too,
      // since the dealer never played; otherwise the dealer's cards are named.
      if (!atContinue) {
        writeUpCardLine(game);
      } else if (round.playerHand.isBlackjack) {
        writeDealerTurnTwoCards(game);
      } else if (round.settlement == Settlement::kDealerBlackjack) {
        writeBlackjackTwoCards(game);
      } else if (round.settlement == Settlement::kBust) {
        writeUpCardLine(game);
      } else {
        writeDealerCardsLine(game);
        evaluateDealerHand(game);
      }
      break;
    case platform::scan::kF4:
      if (atContinue) {
        writeContinuePrompt(game, /*spoken=*/true);
      } else {
        writeDecisionPrompt(game, /*spoken=*/true);
      }
      break;
    case platform::scan::kF5:
      writeOutcomeLine(game);
      // Before the round is settled the line is empty: a voice says why,
      // and the stream stays as it is.
      if (game.session.outcomeText.empty()) {
        game.platform.console.sayOnly(platform::ConsoleChannel::Spoken::kText,
                                      "No outcome yet");
      }
      break;
  }
}

}  // namespace

PromptAnswer waitAtPrompt(Game& game, Prompt prompt) {
  const bool atContinue = prompt == Prompt::kContinue;
  GameSession& session = game.session;
  for (;;) {
    for (int i = 0; i < kDiscardCount; ++i) {
      pollKey(game.console);
      // Updated on every poll, so a button 1 press that ends the wait stays recorded for the bet
      // question of the next round.
      session.buttonAPressed = readButton(game.console, 1);
      readButton(game.console, 2);
    }
    std::string key;
    while (key.empty()) {
      key = pollKey(game.console);
      session.buttonAPressed = readButton(game.console, 1);
      // Button 2 is read after button 1, so with both pressed its letter wins: E at the continue
      // prompt, S at the decision prompt.
      if (session.buttonAPressed) key = atContinue ? " " : "h";
      if (readButton(game.console, 2)) key = atContinue ? "e" : "s";
      if (key.empty()) {
        // Sleeps until input or the joystick poll interval, so the buttons are still polled while
        // no key comes.
        game.platform.keyboard.waitForInput(
            game.platform.joystick.pollIntervalMs());
      }
    }
    // Extended keys come as a zero byte then the scan code, so the last byte is the code; a plain
    // ; < = > or ? has the same code as F1 to F5 and repeats the same lines.
    const int code = static_cast<unsigned char>(key.back());
    // Esc is tested on the code, before lowercasing, at both prompts.
    if (code == kEsc) return PromptAnswer::kSessionEnd;
    key = platform::toLowerAscii(key);
    // Letters that belong to one prompt fall through at the other and are ignored, as E is at the
    // decision prompt.
    if (!atContinue) {
      if (key == "s") return PromptAnswer::kStay;
      if (key == "d") return PromptAnswer::kDoubleDown;
      if (key == "h") return PromptAnswer::kHit;
    } else if (key == "e") {
      return PromptAnswer::kSessionEnd;
    }
    if (key == "t") {
      toggleSpeaking(game.console, session.speakRepeatedInfo);
      continue;
    }
    if (code >= platform::scan::kF1 && code <= platform::scan::kF5) {
      repeatLines(game, prompt, code);
      continue;
    }
    if (atContinue && (code == kSpace || code == kEnter)) {
      return PromptAnswer::kNextRound;
    }
  }
}

}  // namespace felthand
