#include "card_game/table/shoe.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "card_game/console/console.h"
#include "card_game/game.h"
#include "card_game/sound/clips.h"
#include "card_game/table/random_source.h"

namespace felthand {
namespace {

constexpr std::string_view kCardNameList =
    "Ace,Two,Three,Four,Five,Six,Seven,Eight,Nine,Ten,Jack,Queen,King";

int lastCardPosition(const Shoe& shoe) { return 52 * shoe.decksBuilt; }

// True when the position holds a card of the current shoe.
bool holdsCard(const Shoe& shoe, int position) {
  return position >= 1 && position <= lastCardPosition(shoe) &&
         position < Shoe::kPositions && shoe.shoeCards[position] != 0;
}

// A round that needs more cards than remain (it started just before the
// reshuffle mark and took many small cards) would run past the last card.
// Rather than deal a card that does not exist, the shoe is shuffled afresh
// at that moment, with the usual screen, messages and clips, and dealing
// goes on from its first position. Every ordinary round still only sees a
// shuffle between rounds.
void refillWhenEmpty(Game& game, int positionsNeeded) {
  Shoe& shoe = game.shoe;
  bool shortOfCards = false;
  for (int i = 0; i < positionsNeeded; ++i) {
    if (!holdsCard(shoe, shoe.position + i)) shortOfCards = true;
  }
  if (!shortOfCards) return;
  shuffleShoe(game);
  shoe.position = 1;
}

}  // namespace

void loadCardNames(Shoe& shoe) {
  shoe.cardNames[0].clear();
  std::size_t start = 0;
  for (int code = 1; code <= 13; ++code) {
    std::size_t comma = kCardNameList.find(',', start);
    if (comma == std::string_view::npos) comma = kCardNameList.size();
    shoe.cardNames[code] =
        std::string(kCardNameList.substr(start, comma - start));
    start = comma + 1;
  }
}

const std::string& cardName(const Shoe& shoe, int code) {
  if (code < 0 || code > 13) return shoe.cardNames[0];
  return shoe.cardNames[code];
}

void setShoeDeckCount(Shoe& shoe, float deckCount) {
  int whole = static_cast<int>(std::floor(deckCount));
  shoe.decksBuilt = std::clamp(whole, 1, Shoe::kMaxDecks);
  shoe.endMark = static_cast<float>(52 * shoe.decksBuilt + 1);
  shoe.reshuffleMark = shoe.endMark - 17;
}

void setDeckCount(Game& game, float deckCount) {
  game.session.deckCount = deckCount;
  setShoeDeckCount(game.shoe, deckCount);
}

void layOutDeck(Shoe& shoe) {
  for (int suit = 0; suit < 4; ++suit) {
    for (int code = 1; code <= 13; ++code) {
      if (shoe.position + 1 >= Shoe::kPositions) return;
      ++shoe.position;
      shoe.orderedPack[shoe.position] = code;
    }
  }
}

void drawShoe(Shoe& shoe, RandomSource& random) {
  shoe.shoeCards.fill(0);
  const int endMark = static_cast<int>(shoe.endMark);
  while (shoe.position != 0) {
    const int remaining = shoe.position;
    const int r = randomWholeNumber(random, remaining);
    const int target = endMark - remaining;
    if (target >= 0 && target < Shoe::kPositions) {
      shoe.shoeCards[target] = shoe.orderedPack[r];
    }
    // The cards after the drawn one close up in their order.
    for (int m = r; m < remaining; ++m) {
      shoe.orderedPack[m] = shoe.orderedPack[m + 1];
    }
    shoe.orderedPack[remaining] = 0;
    --shoe.position;
  }
}

void shuffleShoe(Game& game) {
  Shoe& shoe = game.shoe;
  clearScreen(game.console);
  reseedFromSeconds(game.random, secondsSinceMidnight(game.console));
  moveCursor(game.console, 1, 35);
  writeScreenOnly(game.console, "FELT-HAND", true);
  moveCursor(game.console, 3, 3);
  writeSpoken(game.console, " please wait while I shuffle the cards", true);
  pause(game.console, 2.0f);
  shoe.position = 0;
  shoe.orderedPack.fill(0);
  for (int deck = 1; deck <= shoe.decksBuilt; ++deck) {
    playClip(game, "shuffle");
    layOutDeck(shoe);
  }
  drawShoe(shoe, game.random);
  ++shoe.shuffleCount;
  moveCursor(game.console, 3, 3);
  writeSpoken(game.console, " O K let's play", true);
  pause(game.console, 1.0f);
  if (!game.sound.switches.noKnuckles) {
    const double draw = static_cast<double>(nextFraction(game.random)) * 3;
    if (static_cast<int>(std::floor(draw)) == 2) playClip(game, "kn");
  }
  shoe.position = 0;
}

bool reshuffleDue(const Shoe& shoe) {
  return static_cast<float>(shoe.position) > shoe.reshuffleMark;
}

std::array<int, 4> takeOpeningCards(Game& game) {
  Shoe& shoe = game.shoe;
  ++shoe.position;
  refillWhenEmpty(game, 4);
  std::array<int, 4> cards;
  for (int i = 0; i < 4; ++i) cards[i] = shoe.shoeCards[shoe.position + i];
  shoe.position += 4;
  return cards;
}

int takeNextCard(Game& game) {
  Shoe& shoe = game.shoe;
  refillWhenEmpty(game, 1);
  const int card = shoe.shoeCards[shoe.position];
  ++shoe.position;
  return card;
}

}  // namespace felthand
