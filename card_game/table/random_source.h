// The game's one pseudo-random generator.
#ifndef CARD_GAME_TABLE_RANDOM_SOURCE_H_
#define CARD_GAME_TABLE_RANDOM_SOURCE_H_

#include <cstdint>

namespace felthand {

struct RandomSource {
  std::uint32_t state = 0x050000;  // 24 bits
};

// Advances the state; a fraction from 0 up to but never reaching 1.
float nextFraction(RandomSource& random);
// Mixes a clock reading (seconds since midnight) into bits 8 to 23.
void reseedFromSeconds(RandomSource& random, float secondsSinceMidnight);
// A whole number from 1 to n.
int randomWholeNumber(RandomSource& random, int n);

}  // namespace felthand

#endif  // CARD_GAME_TABLE_RANDOM_SOURCE_H_
