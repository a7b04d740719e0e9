// The shoe: one to six decks in random order, dealt position by position.
#ifndef CARD_GAME_TABLE_SHOE_H_
#define CARD_GAME_TABLE_SHOE_H_

#include <array>
#include <string>

namespace felthand {

struct Shoe {
  static constexpr int kPositions = 314;  // six decks plus position 0
  std::array<std::string, 14> cardNames;  // index 0 is the empty text
  std::array<int, kPositions> orderedPack{};
  std::array<int, kPositions> shoeCards{};
  int position = 0;
  float endMark = 0;
  float reshuffleMark = 0;
};

}  // namespace felthand

#endif  // CARD_GAME_TABLE_SHOE_H_
