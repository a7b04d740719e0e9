// The shoe: one to six decks in random order, dealt position by position.
#ifndef CARD_GAME_TABLE_SHOE_H_
#define CARD_GAME_TABLE_SHOE_H_

#include <array>
#include <string>

namespace felthand {

struct Game;
struct RandomSource;

struct Shoe {
  static constexpr int kPositions = 314;  // six decks plus position 0
  static constexpr int kMaxDecks = 6;
  std::array<std::string, 14> cardNames;  // index 0 is the empty text
  std::array<int, kPositions> orderedPack{};
  std::array<int, kPositions> shoeCards{};
  // 0 right after a shuffle; during a round the position of the next card.
  int position = 0;
  float endMark = 0;
  float reshuffleMark = 0;
  // Whole decks laid out by every shuffle (1 to 6). A fractional deck count
  // is cut to its whole part, and both marks follow the decks really built,
  // so every position from 1 to 52 x decksBuilt holds a card.
  int decksBuilt = 1;
  // How many times the shoe has been shuffled in this run.
  int shuffleCount = 0;
};

// Fills the card names: index 0 empty, 1 to 13 "Ace" to "King".
void loadCardNames(Shoe& shoe);
// The name of a card code 0 to 13; any other code gives the empty text.
const std::string& cardName(const Shoe& shoe, int code);

// Takes the deck count of the setup questions (1 to 6, fractions allowed),
// stores it in the session and sets the shoe's marks.
void setDeckCount(Game& game, float deckCount);
// The same on the shoe alone.
void setShoeDeckCount(Shoe& shoe, float deckCount);

// The two halves of a shuffle that involve no screen or clip: lay out one
// fresh deck (Ace to King four times) after the cards already laid out, and
// draw every laid-out card into the shoe in random order. After the draw
// the position is 0.
void layOutDeck(Shoe& shoe);
void drawShoe(Shoe& shoe, RandomSource& random);

// The whole shuffle with its screen, messages and clips; position ends at 0.
void shuffleShoe(Game& game);
// True when the position has passed the reshuffle mark.
bool reshuffleDue(const Shoe& shoe);
// The four opening cards of a round in dealing order: player, dealer,
// player, dealer. Passes over one position first.
std::array<int, 4> takeOpeningCards(Game& game);
// One card for a hit, a double down or a dealer draw.
int takeNextCard(Game& game);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_SHOE_H_
