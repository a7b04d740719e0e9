/*
 * Keeps a 24-bit linear congruential generator in RandomSource; every draw advances the state, and
 * a clock reading can be folded into bits 8 to 23.
 */
#include "card_game/table/random_source.h"

#include <cmath>
#include <cstring>

namespace felthand {

float nextFraction(RandomSource& random) {
  // The 64-bit product keeps state times multiplier, both below 2^24, from overflowing before the
  // modulo.
  random.state = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(random.state) * 16598013u + 12820163u) %
      16777216u);
  return static_cast<float>(random.state) / 16777216.0f;
}

void reseedFromSeconds(RandomSource& random, float secondsSinceMidnight) {
  double wide = secondsSinceMidnight;
  std::uint64_t bits;
  std::memcpy(&bits, &wide, sizeof bits);
  // At 43200 seconds the top word is 0x40E5 and the next is 0x1800; their XOR, 0x58E5, shifted by
  // 8 keeps the old low byte.
  auto w2 = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  auto w3 = static_cast<std::uint32_t>((bits >> 48) & 0xFFFF);
  random.state = ((w2 ^ w3) << 8) | (random.state & 0xFF);
}

int randomWholeNumber(RandomSource& random, int n) {
  // Done in double so the largest fraction times n stays below n: for n = 5, floor gives 4, plus 1
  // is 5.
  double product = static_cast<double>(nextFraction(random)) * n;
  return static_cast<int>(std::floor(product)) + 1;
}

}  // namespace felthand
