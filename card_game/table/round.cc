/*
 * Plays one round of blackjack on the shared Game and loops rounds into a session. playRound
 * resets the round's flags, writes the bankroll, asks the bet, deals and runs the player's turn.
 * The player's turn covers the decision prompt, the double down and the dealer's turn. playRound
 * then settles the money and waits at the continue prompt. playSession repeats rounds, and
 * showSummary ends the program by throwing ProgramEnd. The display steps only read game.session
 * and game.round, so the repeat keys can redraw any line at either prompt, and session.promptKind
 * must be set before each waitAtPrompt call.
 */
#include "card_game/table/round.h"

#include <cmath>
#include <string>
#include <string_view>

#include "card_game/console/console.h"
#include "card_game/sound/clips.h"
#include "card_game/table/hand.h"
#include "card_game/table/money.h"
#include "card_game/table/shoe.h"

namespace felthand {
namespace {

constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr int kSpace = 32;
// F1 to F5 are the scan codes 59 to 63, which are also the codes of ; to ?.
constexpr int kF1 = 59;
constexpr int kF5 = 63;
// Polls that drain pending keys and joystick presses before each wait.
constexpr int kDiscardCount = 32;
// The pause of a refused double down: short and fixed, not scaled.
constexpr int kRefusalPauseMs = 200;

void writeAt(Game& game, int row, int column, std::string_view text,
             bool lineEnd) {
  moveCursor(game, row, column);
  writeSpoken(game, text, lineEnd);
}

// Erases with blanks on the screen only, so nothing is spoken for the erasing.
void blankAt(Game& game, int row, int column, int count, bool lineEnd) {
  moveCursor(game, row, column);
  writeScreenOnly(game, std::string(count, ' '), lineEnd);
}

// Writes the amount with speaking forced on for the moment.
void writeAmountSpoken(Game& game, float amount) {
  // The previous setting is put back, so only this one amount ignores the player's choice.
  const bool remembered = game.session.speakRepeatedInfo;
  game.session.speakRepeatedInfo = true;
  writeAmount(game, amount);
  game.session.speakRepeatedInfo = remembered;
}

// ---- Display steps: they write from the current state and change nothing.

void writeBankrollLine(Game& game) {
  moveCursor(game, 3, 3);
  writeRepeated(game, "You have $ ");
  writeAmount(game, game.session.bankroll);
}

void writeBetLine(Game& game) {
  const int hands = game.session.handsPlayed;
  // handsPlayed grows in deal, so at the bet line the hint shows in the fourth, eleventh,
  // twenty-sixth and fifty-first rounds; F1 calls this again after the deal and so sees the
  // round's own number.
  if (hands == 3 || hands == 10 || hands == 25 || hands == 50) {
    showToggleHint(game);
  }
  moveCursor(game, 5, 3);
  writeRepeated(game, "bet = $ ");
  writeAmount(game, game.session.bet);
  // The pause only follows a bet line that was spoken.
  if (game.session.speakRepeatedInfo) pause(game, 1.5f);
}

// " Your 3 Cards Are Ace and Two and Five", pausing after each name when
// `pauseSeconds` is above zero.
void writeCardsLine(Game& game, const Hand& hand, int row, int column,
                    std::string_view opening, std::string_view label,
                    float pauseSeconds) {
  // For Ace, Two, Five this writes the opening, 3, the label, then "Ace and ", "Two and " and
  // "Five"; when pausing, the pause also follows the last name.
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

void writePlayerCardsLine(Game& game, float pauseSeconds) {
  writeCardsLine(game, game.round.playerHand, 7, 2, " Your", "Cards Are ",
                 pauseSeconds);
}

void writeDealerCardsLine(Game& game) {
  writeCardsLine(game, game.round.dealerHand, 15, 3, "The",
                 "Dealers Cards Are ", 0.4f);
}

// cards[1] is the dealer's second card and the one shown; the first stays hidden as Question.
void writeUpCardLine(Game& game) {
  writeAt(game, 15, 3,
          "Dealers cards are Question and " +
              cardName(game.shoe, game.round.dealerHand.cards[1]),
          true);
}

void writeDealerTwoCards(Game& game, std::string_view wording) {
  const Hand& dealer = game.round.dealerHand;
  writeAt(game, 15, 2,
          std::string(wording) + cardName(game.shoe, dealer.cards[0]) +
              " and " + cardName(game.shoe, dealer.cards[1]),
          true);
}

// The two wordings differ only in the capital D; the tests tell the dealer's turn from a blackjack
// settlement by it.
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

void writeBankrollAfterSettlement(Game& game) {
  // Row 3 is blanked first, since the new line can be shorter than the old one.
  blankAt(game, 3, 3, 60, true);
  writeAt(game, 3, 3, "You now have $ ", false);
  if (!game.sound.switches.noCash) {
    pause(game, 0.7f);
    playClip(game, "cr");
    // Column 18 is just past the 15 characters of "You now have $ " written from column 3, where
    // the amount goes after the clip.
    moveCursor(game, 3, 18);
  }
  // Spoken whatever the player chose for repeated information.
  writeAmountSpoken(game, game.session.bankroll);
}

// ---- The key wait of both prompts.

enum class PromptAnswer { kStay, kDoubleDown, kHit, kNextRound, kSessionEnd };

void repeatLines(Game& game, int code) {
  // Which prompt is waiting comes from session.promptKind, which the caller sets before
  // waitAtPrompt.
  const bool atContinue = game.session.promptKind == PromptKind::kContinue;
  const Round& round = game.round;
  switch (code) {
    case kF1:
      if (atContinue) {
        writeBankrollAfterSettlement(game);
      } else {
        writeBankrollLine(game);
      }
      writeBetLine(game);
      break;
    case kF1 + 1:
      // A zero pause: the repeated cards are named without stops.
      writePlayerCardsLine(game, 0);
      evaluatePlayerHand(game);
      break;
    case kF1 + 2:
      // After the round the checks go in this order: a player blackjack, a dealer blackjack, a
      // bust, then a dealer who played.
      if (!atContinue) {
        writeUpCardLine(game);
      } else if (round.playerHand.isBlackjack) {
        writeDealerTurnTwoCards(game);
      } else if (round.settlement == Settlement::kDealerBlackjack) {
        writeBlackjackTwoCards(game);
      } else if (round.settlement == Settlement::kBust) {
        // After a bust the dealer never played, so the hole card stays hidden.
        writeUpCardLine(game);
      } else {
        writeDealerCardsLine(game);
        evaluateDealerHand(game);
      }
      break;
    case kF1 + 3:
      if (atContinue) {
        writeContinuePrompt(game);
      } else {
        writeDecisionPrompt(game);
      }
      break;
    case kF5:
      // Before settlement playRound has cleared outcomeText, so this writes only a line end.
      writeOutcomeLine(game);
      break;
  }
}

// Waits for a key or a joystick button at the current prompt. Keys and
// presses that came before the wait are thrown away; T toggles, F1 to F5
// (and ; < = > ?) repeat lines; only the answers below leave the wait.
PromptAnswer waitAtPrompt(Game& game) {
  const bool atContinue = game.session.promptKind == PromptKind::kContinue;
  GameSession& session = game.session;
  for (;;) {
    // Drains keys and presses from before the wait; this runs again after every key that does not
    // leave the wait.
    for (int i = 0; i < kDiscardCount; ++i) {
      pollKey(game);
      session.buttonAPressed = readButton(game, 1);
      readButton(game, 2);
    }
    std::string key;
    while (key.empty()) {
      key = pollKey(game);
      session.buttonAPressed = readButton(game, 1);
      // Button 1 stands for Space at the continue prompt and for H at the decision prompt; button
      // 2, read second, wins over it.
      if (session.buttonAPressed) key = atContinue ? " " : "h";
      if (readButton(game, 2)) key = atContinue ? "e" : "s";
      if (key.empty()) {
        game.platform.keyboard.waitForInput(
            game.platform.joystick.pollIntervalMs());
      }
    }
    // Extended keys arrive as a zero byte then the scan code; the last byte gives the code either
    // way.
    const int code = static_cast<unsigned char>(key.back());
    if (code == kEsc) return PromptAnswer::kSessionEnd;
    key = toLowerAscii(key);
    // Letters of the other prompt fall through and are ignored.
    if (!atContinue) {
      if (key == "s") return PromptAnswer::kStay;
      if (key == "d") return PromptAnswer::kDoubleDown;
      if (key == "h") return PromptAnswer::kHit;
    } else if (key == "e") {
      return PromptAnswer::kSessionEnd;
    }
    if (key == "t") {
      toggleSpeaking(game);
      continue;
    }
    const bool remembered = session.speakRepeatedInfo;
    // Repeat keys speak their lines whatever the setting; it is put back on both paths.
    session.speakRepeatedInfo = true;
    if (code >= kF1 && code <= kF5) {
      repeatLines(game, code);
      session.speakRepeatedInfo = remembered;
      continue;
    }
    session.speakRepeatedInfo = remembered;
    if (atContinue && (code == kSpace || code == kEnter)) {
      return PromptAnswer::kNextRound;
    }
  }
}

// ---- The round's states.

// Reads the bet: a typed line, or the last typed text again after joystick
// button 1. A trailing "%" takes that share of the bankroll.
void askBet(Game& game) {
  GameSession& session = game.session;
  for (;;) {
    moveCursor(game, 5, 3);
    writeRepeated(game, "How much is your bet ");
    float bet;
    // After button 1 at the continue prompt, the last typed text is reused as a plain number, so a
    // trailing % is not applied on this path.
    if (session.buttonAPressed) {
      bet = static_cast<float>(numericValue(session.lastBetText));
    } else {
      std::string item;
      for (;;) {
        moveCursor(game, 5, 24);
        writeScreenOnly(game, "? ", false);
        std::string line = readLine(game);
        // Blanks around the entry are dropped; an all-blank line gives an empty item.
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t last = line.find_last_not_of(' ');
        item = first == std::string::npos
                   ? ""
                   : line.substr(first, last - first + 1);
        bool redo = false;
        // A leading quote takes the text up to the closing quote, or to the end when there is
        // none; only a comma after the closing quote asks again.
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
        moveCursor(game, 6, 3);
        // Shown on the screen but not spoken, as the bet tests check; the entry field from column
        // 24 is then blanked for the next try.
        writeEditorMessage(game, "Redo from start");
        blankAt(game, 5, 24, 57, false);
      }
      // An empty entry keeps the text of the last bet.
      if (!item.empty()) session.lastBetText = item;
      const float value = static_cast<float>(numericValue(session.lastBetText));
      if (!session.lastBetText.empty() && session.lastBetText.back() == '%') {
        // "10%" with a bankroll of 200 bets 20.
        bet = session.bankroll * value / 100.0f;
      } else {
        bet = value;
      }
    }
    moveCursor(game, 5, 3);
    // 355 blanks written from row 5, column 3 erase the bet question and its entry.
    writeScreenOnly(game, std::string(71 * 5, ' '), false);
    // A bet above the bankroll beeps and asks again; clearing buttonAPressed makes the next pass
    // read a typed entry instead of reusing the same text.
    if (bet > session.bankroll) {
      beep(game);
      session.buttonAPressed = false;
      continue;
    }
    // The one-dollar floor comes after the bankroll check, so a bankroll of 0.5 with 0.3 typed
    // bets 1.
    if (bet <= 1) bet = 1;
    session.bet = bet;
    return;
  }
}

void deal(Game& game) {
  Round& round = game.round;
  round.doubledDown = false;
  // The hand is counted here, after the bet line has been written.
  ++game.session.handsPlayed;
  round.playerHand = Hand();
  round.dealerHand = Hand();
  const std::array<int, 4> cards = takeOpeningCards(game);
  // Cards go out player, dealer, player, dealer, so dealerHand.cards[1] is the fourth card taken.
  Hand* receivers[4] = {&round.playerHand, &round.dealerHand, &round.playerHand,
                        &round.dealerHand};
  for (int i = 0; i < 4; ++i) {
    receivers[i]->cards.push_back(cards[i]);
    playClip(game, "deal");
  }
  const Hand& player = round.playerHand;
  writeAt(game, 7, 3,
          "your 2 cards are " + cardName(game.shoe, player.cards[0]) + " and " +
              cardName(game.shoe, player.cards[1]),
          true);
}

void settle(Game& game, Settlement kind) {
  GameSession& session = game.session;
  // The kind is recorded before anything else, so the repeat keys at the continue prompt can
  // choose their lines by it.
  game.round.settlement = kind;
  switch (kind) {
    case Settlement::kPlayerBlackjack:
      writeBlackjackTwoCards(game);
      session.outcomeText = " Your Black Jack Wins";
      writeOutcomeLine(game);
      pause(game, 5.5f);
      playWinRemark(game);
      // Blackjack pays 3 to 2: a bet of 5 on 100 leaves 107.5.
      session.bankroll += 1.5f * session.bet;
      break;
    case Settlement::kDealerBlackjack:
      writeBlackjackTwoCards(game);
      session.outcomeText = " Dealer Has Black Jack You Lose Your Bet";
      writeOutcomeLine(game);
      pause(game, 6.0f);
      playLoseRemark(game);
      session.bankroll -= session.bet;
      break;
    case Settlement::kBust:
      session.outcomeText = " busted equals loss of Bet";
      writeOutcomeLine(game);
      pause(game, 4.4f);
      playLoseRemark(game);
      session.bankroll -= session.bet;
      break;
    case Settlement::kDealerBusted:
      session.outcomeText = " Dealer Busted";
      writeOutcomeLine(game);
      pause(game, 1.0f);
      playWinRemark(game);
      session.bankroll += session.bet;
      break;
    case Settlement::kComparison: {
      // The totals are the ones left by the last evaluations in playerTurn and dealerTurn; equal
      // totals leave the bankroll as it was.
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
      pause(game, 1.0f);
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
      // kNone changes nothing and skips the bankroll line.
      return;
  }
  writeBankrollAfterSettlement(game);
}

// The dealer reveals both cards and draws to the rule; returns the
// settlement kind.
Settlement dealerTurn(Game& game) {
  // Both cards are named first. evaluateDealerHand then writes the total and decides, and each
  // drawn card is followed by the full card line before the next evaluation. As the tests show, a
  // soft 17 draws.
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
  moveCursor(game, 25, 3);
  writeSpoken(game, " double down", false);
  // The spoken choice is blanked at once; 13 columns cover its 12 characters.
  blankAt(game, 25, 3, 13, false);
  Hand& player = game.round.playerHand;
  // Only two cards totalling 10 or 11 qualify, so a soft 16 or a ten reached on three cards is
  // refused.
  const bool allowed =
      player.cardCount() <= 2 && (player.total == 10 || player.total == 11);
  if (!allowed) {
    beep(game);
    writeAt(game, 22, 3, "you can't do that", true);
    // Sleeps on the clock itself, so the gap between the beeps is 200 ms whatever the delay
    // factor.
    game.platform.clock.sleepMs(kRefusalPauseMs);
    blankAt(game, 22, 3, 20, true);
    beep(game);
    // decided stays false in playerTurn, so the decision prompt is shown again.
    return false;
  }
  // Doubling is not checked against the bankroll: a lost 20 on a bankroll of 10 leaves -10.
  game.session.bet = 2 * game.session.bet;
  writeAt(game, 5, 3, "Bet = $ ", false);
  writeAmountSpoken(game, game.session.bet);
  pause(game, 1.0f);
  playClip(game, "deal");
  player.cards.push_back(takeNextCard(game));
  // With doubledDown set, the next pass of playerTurn evaluates the three cards and goes straight
  // to the dealer's turn.
  game.round.doubledDown = true;
  writePlayerCardsLine(game, 0.7f);
  return true;
}

void clearDecisionPrompt(Game& game) {
  // Six blanks of five cover columns 11 to 40 on both prompt rows.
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
    // The up card is named once a round; playRound clears the flag.
    if (!round.dealerUpCardAnnounced) {
      writeUpCardLine(game);
      round.dealerUpCardAnnounced = true;
    }
    const bool dealerBlackjack = dealerHasBlackjack(game);
    // A player blackjack wins only when the dealer has none; when both have one, the dealer's
    // blackjack settles the round.
    if (round.playerHand.isBlackjack && !dealerBlackjack) {
      return Settlement::kPlayerBlackjack;
    }
    if (dealerBlackjack) return Settlement::kDealerBlackjack;
    // Tested on every pass, so a hit that takes the total past 21 ends the turn.
    if (round.playerHand.total > 21) return Settlement::kBust;
    if (round.doubledDown) return dealerTurn(game);
    // Repeats the prompt until a hit is taken or a double down is allowed.
    for (bool decided = false; !decided;) {
      writeDecisionPrompt(game);
      // Set before the wait, which reads it to map the buttons and pick the valid letters.
      game.session.promptKind = PromptKind::kDecision;
      const PromptAnswer answer = waitAtPrompt(game);
      if (answer == PromptAnswer::kSessionEnd) return Settlement::kNone;
      clearDecisionPrompt(game);
      switch (answer) {
        case PromptAnswer::kHit:
          playClip(game, "deal");
          blankAt(game, 25, 3, 5, false);
          round.playerHand.cards.push_back(takeNextCard(game));
          writePlayerCardsLine(game, 0);
          // A hit goes back to the top of the outer loop, where the new hand is evaluated.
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

void showToggleHint(Game& game) {
  // One fraction from game.random chooses between the two clips, each with one chance in two.
  playClip(game, randomWholeNumber(game.random, 2) == 1 ? "wl" : "fs");
  // Written with writeAt, so the hint is spoken even with repeated information off.
  writeAt(game, 20, 11, " press the letter T to toggle", true);
  writeAt(game, 22, 11, " the speaking of the repeated information", true);
  pause(game, 2.5f);
  blankAt(game, 20, 11, 32, true);
  blankAt(game, 22, 11, 45, true);
}

RoundEnd playRound(Game& game) {
  GameSession& session = game.session;
  clearScreen(game);
  moveCursor(game, 1, 35);
  writeScreenOnly(game, "FELT-HAND", true);
  // The round's flags and outcome text are reset before anything is written, so the repeat keys
  // see only this round.
  game.round.dealerUpCardAnnounced = false;
  game.round.settlement = Settlement::kNone;
  session.outcomeText.clear();
  writeBankrollLine(game);
  // The bankroll line is written before this check, so it appears even when the session ends here;
  // 0.05 plays on, while 0.04 and below end it.
  if (!(session.bankroll > 0.04f)) return RoundEnd::kSessionEnd;
  askBet(game);
  writeBetLine(game);
  deal(game);
  const Settlement kind = playerTurn(game);
  // Esc at the decision prompt leaves the round unsettled and the bankroll untouched.
  if (kind == Settlement::kNone) return RoundEnd::kSessionEnd;
  settle(game, kind);
  writeContinuePrompt(game);
  session.promptKind = PromptKind::kContinue;
  if (waitAtPrompt(game) == PromptAnswer::kSessionEnd) {
    return RoundEnd::kSessionEnd;
  }
  // The reshuffle check runs only after the continue key.
  if (reshuffleDue(game.shoe)) shuffleShoe(game);
  return RoundEnd::kNextRound;
}

void showSummary(Game& game) {
  GameSession& session = game.session;
  clearScreen(game);
  // Forced on for the summary; it is never restored, because the summary ends the program.
  session.speakRepeatedInfo = true;
  writeAt(game, 1, 35, "Felt - Hand", true);
  writeAt(game, 6, 3, "You played", false);
  writeNumber(game, session.handsPlayed, Channel::kSpoken);
  writeSpoken(game, "hands", true);
  writeAt(game, 8, 3, "You started with $ ", false);
  writeAmount(game, session.startingBankroll);
  // The have-or-owe wording is chosen before the rounding below.
  writeAt(game, 10, 3,
          session.bankroll >= 0 ? "    You now have $ " : "    You now owe $ ",
          false);
  // Rounded down to the cent: 107.499 becomes 107.49 and -0.005 becomes -0.01.
  session.bankroll = static_cast<float>(
      std::floor(static_cast<double>(session.bankroll) * 100.0) / 100.0);
  writeAmount(game, session.bankroll);
  playResultClips(game, session.bankroll, session.startingBankroll);
  moveCursor(game, 12, 3);
  // After the clips are chosen from the rounded amount, anything below five cents, negatives
  // included, counts as zero for the remarks.
  if (session.bankroll < 0.05f) session.bankroll = 0;
  if (session.bankroll >= session.startingBankroll) {
    writeSpoken(game,
                session.bankroll > session.startingBankroll
                    ? "Wow you quit while you were ahead"
                    : "Cool you broke even",
                true);
  } else {
    writeSpoken(game, "Oh well easy come easy go", true);
    if (session.bankroll <= 0) {
      writeAt(game, 14, 3, "But you are bankrupt", true);
    }
  }
  writeAt(game, 21, 3, "Thank you for playing come back soon!", true);
  moveCursor(game, 23, 3, true);
  writeSpoken(game, "Press Any Key", false);
  waitForAnyKey(game);
  clearScreen(game);
  playClip(game, "tl");
  // The summary ends the program by throwing and never returns to playSession.
  throw ProgramEnd{};
}

void playSession(Game& game) {
  // The shoe is shuffled once at the start; later reshuffles happen inside playRound.
  shuffleShoe(game);
  for (;;) {
    // The loop has no exit of its own; the session ends only through showSummary's throw.
    if (playRound(game) == RoundEnd::kSessionEnd) showSummary(game);
  }
}

}  // namespace felthand
